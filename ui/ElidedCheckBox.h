#pragma once

#include <QCheckBox>

// A check box whose caption never draws outside its box: a caption wider than
// the room beside the indicator is cut at the end and shown with an ellipsis.
// text() keeps the whole caption, so reading it back and assistive technology
// lose nothing.
class ElidedCheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

    // Whether the caption is wider than its room and so shown cut.
    bool isCut() const;
    // The caption as drawn: the whole caption, or its cut form.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int captionWidth() const;
};
