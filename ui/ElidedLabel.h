#pragma once

#include <QLabel>

// A one-line text that never draws outside its box: a text wider than the box
// is cut at the end and shown with an ellipsis. text() keeps the whole text,
// so reading it back and assistive technology lose nothing.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // Whether the text is wider than the box and so shown cut.
    bool isCut() const;
    // The text as drawn: the whole text, or its cut form.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
