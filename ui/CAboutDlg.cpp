#include "ui/CAboutDlg.h"

#include "ui/DialogUnits.h"
#include "ui/WindowImages.h"

#include <QLabel>
#include <QPushButton>

namespace {

// The About box's size in dialog units.
constexpr int kWidthDlu = 216;
constexpr int kHeightDlu = 62;

} // namespace

CAboutDlg::CAboutDlg(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("IDD_ABOUTBOX"));
    setWindowTitle(QString::fromUtf8(kCaption));
    const QIcon icon = windowImages::applicationIcon();
    setWindowIcon(icon);
    const DialogUnits units = DialogUnits::forFont(font());
    setFixedSize(units.toPixelsX(kWidthDlu), units.toPixelsY(kHeightDlu));

    auto* iconLabel = new QLabel(this);
    iconLabel->setObjectName(QStringLiteral("icon"));
    const QRect iconRect = units.toPixels(14, 14, 20, 20);
    iconLabel->setGeometry(iconRect);
    iconLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    iconLabel->setPixmap(icon.pixmap(std::min(iconRect.width(), iconRect.height())));

    const auto addText = [&](const char* name, const char* text, QRect rect) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextFormat(Qt::PlainText); // ampersands show as they are
        label->setText(QString::fromUtf8(text));
        label->setGeometry(rect);
    };
    addText("version", kVersionLine, units.toPixels(42, 14, 163, 8));
    addText("legalNotice", kLegalNotice, units.toPixels(42, 26, 114, 8));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("IDOK"));
    ok->setGeometry(units.toPixels(159, 41, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
