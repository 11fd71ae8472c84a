#include "ui/ServiceKeyFilter.h"

#include "window/MainView.h"
#include "window/ServicePanel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

ServiceKeyFilter::ServiceKeyFilter(QWidget* window, AppContext& ctx, MainView& view)
    : QObject(window), window_(window), ctx_(ctx), view_(view) {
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
    toggleServicePanel(ctx_, view_);
    return true;
}
