#include "uisupport/TimerEventBlocker.h"

#include <QEvent>

TimerEventBlocker::TimerEventBlocker(QObject* target) : QObject(target) {
    target->installEventFilter(this);
}

bool TimerEventBlocker::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Timer) {
        if (passing_ > 0) {
            --passing_;
            return false;
        }
        ++blocked_;
        return true;
    }
    return QObject::eventFilter(watched, event);
}
