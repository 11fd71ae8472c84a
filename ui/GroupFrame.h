#pragma once

#include <QGroupBox>

// A group box drawn as a dialog template lays it out: its caption sits on the
// frame's top line, which the caption interrupts, so the box's top edge is the
// caption's top. (Qt's own styles put the caption above the frame, which would
// push the frame into the controls placed just below a group's top.)
class GroupFrame : public QGroupBox {
    Q_OBJECT
public:
    // Pixels the drawn frame line takes inside each side of the box (two
    // one-pixel lines, shadow and light, drawn half a pixel apart); what is
    // placed inside the frame keeps clear of them.
    static constexpr int kLineInset = 3;

    explicit GroupFrame(const QString& title, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
