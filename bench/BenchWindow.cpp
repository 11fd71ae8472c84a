#include "bench/BenchWindow.h"

#include "settings/NumericLocale.h"

#include <QCoreApplication>
#include <QEvent>

#include <string>

bool TimerEventEater::eventFilter(QObject*, QEvent* event) {
    return event->type() == QEvent::Timer;
}

BenchWindow::BenchWindow()
    : window_([] {
          useDotDecimalSeparator();
          return 0;
      }) {
    window_.installEventFilter(&eater_);
    window_.show();
    QCoreApplication::processEvents();
}

int BenchWindow::entryIndex(const char* entry) const {
    for (int index = 0; index < window_.comboCount(IDC_PORT_LIST); ++index) {
        char text[32];
        window_.comboItemText(IDC_PORT_LIST, index, text, sizeof text);
        if (std::string(text) == entry) {
            return index;
        }
    }
    return -1;
}
