#include "TimerEventBlocker.h"

#include <QEvent>

TimerEventBlocker::TimerEventBlocker(QObject* target) : QObject(target) {
    target->installEventFilter(this);
}

bool TimerEventBlocker::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Timer) {
        ++blocked_;
        return true;
    }
    return QObject::eventFilter(watched, event);
}
