#pragma once

#include <QObject>

// Eats every timer event sent to one object, so a test decides when the
// window's status timer ticks (by calling OnTimer() itself) and no real tick
// comes in between. The timer itself keeps running and can still be asserted.
class TimerEventBlocker : public QObject {
    Q_OBJECT
public:
    // Filters target until the blocker or the target is destroyed.
    explicit TimerEventBlocker(QObject* target);

    // Number of timer events eaten so far.
    int blockedTicks() const { return blocked_; }
    // Lets the next count timer events reach the target, as real ticks.
    void letThrough(int count) { passing_ += count; }
    int passingTicks() const { return passing_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int blocked_ = 0;
    int passing_ = 0;
};
