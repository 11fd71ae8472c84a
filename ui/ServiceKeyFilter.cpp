#include "ui/ServiceKeyFilter.h"

#include "window/WindowModel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

ServiceKeyFilter::ServiceKeyFilter(QWidget* window, WindowModel& model)
    : QObject(window), window_(window), model_(model) {
    qApp->installEventFilter(this);
}

bool ServiceKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    const int letterKey = Qt::Key_A + (kServiceKeyLetter - 'A');
    if (key->key() != letterKey || !(key->modifiers() & Qt::AltModifier)) {
        return false;
    }
    auto* target = static_cast<QWidget*>(watched);
    if (target != window_ && !window_->isAncestorOf(target)) {
        return false;
    }
    return model_.serviceKey();
}
