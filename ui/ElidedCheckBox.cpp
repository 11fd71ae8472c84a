#include "ui/ElidedCheckBox.h"

#include <QStyleOptionButton>
#include <QStylePainter>

int ElidedCheckBox::captionWidth() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this).width();
}

bool ElidedCheckBox::isCut() const {
    return fontMetrics().horizontalAdvance(text()) > captionWidth();
}

QString ElidedCheckBox::shownText() const {
    return isCut() ? fontMetrics().elidedText(text(), Qt::ElideRight, captionWidth()) : text();
}

void ElidedCheckBox::paintEvent(QPaintEvent* event) {
    if (!isCut()) {
        QCheckBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = shownText();
    painter.drawControl(QStyle::CE_CheckBox, option);
}
