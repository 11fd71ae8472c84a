// nolvane-screenshot LANG OUT.png [--connected [--service] | --port-list]
//
// Renders the main window to a PNG in English (en), German (de) or the French
// column (fr): as it opens, or with --connected after connecting to a
// simulated inverse device in interval mode at COM9, and with --service also
// showing the service panel, or with --port-list with the port list dropped
// down (as the ports file and the machine's ports fill it). Uses the
// offscreen platform unless QT_QPA_PLATFORM names another.
#include "app/CVarnexConfigurationApp.h"
#include "settings/NumericLocale.h"
#include "sim/Simulator.h"
#include "ui/CVarnexConfigurationDlg.h"
#include "ui/ServiceKeyFilter.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

int usage() {
    std::fprintf(stderr, "usage: nolvane-screenshot en|de|fr OUT.png [--connected [--service] | "
                         "--port-list]\n");
    return 2;
}

// Ticks until the connection's hold-off has passed and the poll has run.
constexpr int kTicksToFirstPolls = 5;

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
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--connected") == 0 && !portList) {
            connected = true;
        } else if (std::strcmp(argv[i], "--service") == 0 && connected) {
            service = true;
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
