// nolvane-screenshot LANG OUT.png [--connected [--service | --history] | --port-list]
//
// Renders the main window to a PNG in English (en), German (de) or the French
// column (fr): as it opens, or with --connected after connecting to a
// simulated inverse device in interval mode at COM9, and with --service also
// showing the service panel, or with --port-list with the port list dropped
// down (as the ports file and the machine's ports fill it). With --history it
// renders the History dialog instead, over a change history of its own: the
// window's Send of two changed settings and a zero, a command line's change of
// several settings by another user, a line that is no record. Uses the
// offscreen platform unless QT_QPA_PLATFORM names another.
#include "app/CVarnexConfigurationApp.h"
#include "history/HistoryAppend.h"
#include "settings/NumericLocale.h"
#include "sim/Simulator.h"
#include "ui/CVarnexConfigurationDlg.h"
#include "ui/ServiceKeyFilter.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

int usage() {
    std::fprintf(stderr, "usage: nolvane-screenshot en|de|fr OUT.png [--connected [--service | "
                         "--history] | --port-list]\n");
    return 2;
}

// Ticks until the connection's hold-off has passed and the poll has run.
constexpr int kTicksToFirstPolls = 5;

// Types text into one of the window's setting fields, as the operator would.
void typeInto(CVarnexConfigurationDlg& window, ControlId id, const QString& text) {
    if (auto* field = qobject_cast<QLineEdit*>(window.control(id))) {
        field->setText(text);
    }
}

// A change of COM9 as the command line records it, by another user, so that
// the dialog shows a row of several changed settings beside the window's.
bool appendCommandLineChange(const HistoryLocation& location, const DeviceSettings& before) {
    HistoryRecord record = newHistoryRecord(QStringLiteral("nolvane-cli"), HistoryAction::Apply);
    record.user = QStringLiteral("mkeller");
    record.port = QStringLiteral("COM9");
    record.target = QStringLiteral("/dev/ttyUSB0");
    record.firmware = QStringLiteral("Nolvane Dispenser Firmware 1.07,HW2");
    record.before = before;
    record.planned = 9;
    if (appendHistoryRecord(location, record)) {
        return false;
    }
    DeviceSettings after = before;
    after.dropNr = 44;
    after.interval = 60;
    after.intervalDispense = 12;
    record.after = after;
    record.sent = 9;
    record.saved = true;
    record.result = HistoryResult::Done;
    record.time = historyTimeNow();
    return !appendHistoryRecord(location, record);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        return usage();
    }
    const char* languages[] = {"en", "de", "fr"};
    int language = -1;
    for (int i = 0; i < 3; ++i) {
        if (std::strcmp(argv[1], languages[i]) == 0) {
            language = i;
        }
    }
    bool connected = false;
    bool service = false;
    bool portList = false;
    bool history = false;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--connected") == 0 && !portList) {
            connected = true;
        } else if (std::strcmp(argv[i], "--service") == 0 && connected && !history) {
            service = true;
        } else if (std::strcmp(argv[i], "--history") == 0 && connected && !service) {
            history = true;
        } else if (std::strcmp(argv[i], "--port-list") == 0 && !connected) {
            portList = true;
        } else {
            return usage();
        }
    }
    if (language < 0) {
        return usage();
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    CVarnexConfigurationApp::configure();

    QTemporaryDir deviceDir;
    std::unique_ptr<sim::Simulator> device;
    if (connected) {
        sim::Options options;
        options.operatingMode = 1;
        options.dropMode = 2;
        options.linkPath = (deviceDir.path() + QStringLiteral("/ttyUSB0")).toStdString();
        device = std::make_unique<sim::Simulator>(options);
        if (!device->start()) {
            std::fprintf(stderr, "simulator: %s\n", device->errorText().c_str());
            return 1;
        }
        qputenv("NOLVANE_DEVICE_DIR", deviceDir.path().toLocal8Bit());
    }
    const HistoryLocation historyFile{false, deviceDir.filePath(QStringLiteral("history.jsonl")),
                                      false};
    if (history) {
        QFile garbage(historyFile.path);
        if (!garbage.open(QIODevice::WriteOnly) || garbage.write("not a record\n") < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(historyFile.path));
            return 1;
        }
    }
    qputenv("NOLVANE_HISTORY", history ? QFile::encodeName(historyFile.path) : "off");

    CVarnexConfigurationDlg window([language] {
        useDotDecimalSeparator();
        return language;
    });
    window.show();
    if (connected) {
        auto* list = qobject_cast<QComboBox*>(window.control(IDC_PORT_LIST));
        window.comboSelect(IDC_PORT_LIST, list->findText(QStringLiteral("COM9")));
        window.OnPortSelected();
        for (int tick = 0; tick < kTicksToFirstPolls; ++tick) {
            window.OnTimer();
        }
        window.stopStatusTimer();
    }
    if (service) {
        const auto letter = static_cast<Qt::Key>(Qt::Key_A + (kServiceKeyLetter - 'A'));
        QKeyEvent key(QEvent::KeyPress, letter, Qt::AltModifier);
        QApplication::sendEvent(&window, &key);
    }
    if (history) {
        typeInto(window, IDC_INTERVAL_LEAD_TIME, QStringLiteral("4"));
        typeInto(window, IDC_INTERVAL_DISPENSE, QStringLiteral("8"));
        window.OnSendSettings();
        window.OnZero();
        if (!appendCommandLineChange(historyFile, window.model().context().deviceSettings)) {
            std::fprintf(stderr, "cannot append to %s\n", qPrintable(historyFile.path));
            return 1;
        }
        // The dialog is modal: it is drawn once it shows, then closed.
        QPixmap dialogShot;
        QTimer::singleShot(0, [&dialogShot] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                QApplication::processEvents();
                dialogShot = dialog->grab();
                dialog->close();
            }
        });
        window.OnShowHistory();
        if (dialogShot.isNull() || !dialogShot.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    QApplication::processEvents();
    QPixmap shot = window.grab();
    if (portList) {
        // The open list is a window of its own; it is drawn where it stands
        // over the main window.
        auto* list = qobject_cast<QComboBox*>(window.control(IDC_PORT_LIST));
        list->showPopup();
        QApplication::processEvents();
        QWidget* popup = list->view()->window();
        QPainter painter(&shot);
        painter.drawPixmap(popup->mapToGlobal(QPoint()) - window.mapToGlobal(QPoint()),
                           popup->grab());
    }
    if (!shot.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
