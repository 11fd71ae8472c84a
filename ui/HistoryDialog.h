#pragma once

#include "window/PortHistory.h"

#include <QDialog>

class WindowModel;

// The change history of the window's port in a read-only table (time, user,
// program, action, result, changes), newest at the bottom, with a line below
// it for what could not be shown. Closed by Close, Esc or its close box.
class HistoryDialog : public QDialog {
    Q_OBJECT
public:
    HistoryDialog(const WindowModel& model, const PortHistory& history, QWidget* owner);
};
