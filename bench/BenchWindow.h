#pragma once

#include "ui/CVarnexConfigurationDlg.h"

#include <QObject>

class QEvent;

// The real window as the benchmarks drive it: English, shown and drawn, with
// its timer events eaten, so that the benchmark alone decides when a poll
// cycle runs and no tick of the running status timer comes in between.
class TimerEventEater : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override;
};

class BenchWindow {
public:
    BenchWindow();
    BenchWindow(const BenchWindow&) = delete;
    BenchWindow& operator=(const BenchWindow&) = delete;

    CVarnexConfigurationDlg& window() { return window_; }
    TimerEventEater& eater() { return eater_; }
    // The index of the port list entry with this text; -1 when none has it.
    int entryIndex(const char* entry) const;

private:
    CVarnexConfigurationDlg window_;
    TimerEventEater eater_;
};
