#pragma once

#include <QObject>

class WindowModel;
class QWidget;

// The service key is Alt with this letter.
constexpr char kServiceKeyLetter = 'S';

// Sees every key press of the application before it is dispatched, as the
// window's message pre-translation does, and hands the service key (Alt with
// kServiceKeyLetter, auto-repeats included; Shift and Ctrl not looked at)
// addressed to the window or one of its controls to the window's model,
// consuming it. Every other key goes on as usual.
class ServiceKeyFilter : public QObject {
    Q_OBJECT
public:
    // Installs itself on the application; removed again when destroyed.
    ServiceKeyFilter(QWidget* window, WindowModel& model);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    WindowModel& model_;
};
