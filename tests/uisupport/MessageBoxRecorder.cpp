#include "uisupport/MessageBoxRecorder.h"

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPushButton>

MessageBoxRecorder::MessageBoxRecorder() {
    qApp->installEventFilter(this);
}

MessageBoxRecorder::~MessageBoxRecorder() {
    qApp->removeEventFilter(this);
}

bool MessageBoxRecorder::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            QPushButton* preset = box->defaultButton();
            boxes_.push_back(
                Box{box->windowTitle().toStdString(), box->text().toStdString(), box->icon(),
                    box->parentWidget(), box->isModal(),
                    preset != nullptr ? box->standardButton(preset) : QMessageBox::NoButton});
            // Queued: runs once the box's own modal loop is turning.
            QMetaObject::invokeMethod(
                box,
                [this, box] {
                    if (whileOpen_) {
                        whileOpen_(*box);
                    }
                    const bool asks = box->button(QMessageBox::Yes) != nullptr;
                    box->done(asks ? answer_ : QMessageBox::Ok);
                },
                Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}
