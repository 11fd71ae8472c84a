// nolvane-screenshot LANG OUT.png [--open-port N]
//
// Renders the main window as it opens, in English (en), German (de) or the
// French column (fr), to a PNG. With --open-port the window first connects to
// COMn, as selecting it in the port list does. Uses the offscreen platform
// unless QT_QPA_PLATFORM names another.
#include "app/CVarnexConfigurationApp.h"
#include "settings/SettingsModel.h"
#include "ui/CVarnexConfigurationDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QPixmap>
#include <clocale>
#include <cstdio>
#include <cstring>

namespace {

int usage() {
    std::fprintf(stderr, "usage: nolvane-screenshot en|de|fr OUT.png [--open-port N]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        return usage();
    }
    const char* languages[] = {"en", "de", "fr"};
    int language = -1;
    for (int i = 0; i < 3; ++i) {
        if (std::strcmp(argv[1], languages[i]) == 0) {
            language = i;
        }
    }
    int port = 0;
    if (argc == 5) {
        if (std::strcmp(argv[3], "--open-port") != 0) {
            return usage();
        }
        port = std::atoi(argv[4]);
    }
    if (language < 0 || port < 0) {
        return usage();
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    CVarnexConfigurationApp::configure();

    CVarnexConfigurationDlg window([language] {
        appState.languageIndex = language;
        std::setlocale(LC_NUMERIC, "C");
    });
    window.show();
    if (port > 0) {
        auto* list = qobject_cast<QComboBox*>(window.control(IDC_PORT_LIST));
        const int index = list->findText(QStringLiteral("COM%1").arg(port));
        if (index < 0) {
            std::fprintf(stderr, "COM%d is not in the port list\n", port);
            return 1;
        }
        window.comboSelect(IDC_PORT_LIST, index);
        window.OnPortSelected();
        // Let the poll run a few cycles, so the window shows what the device reports.
        for (int tick = 0; tick < 4; ++tick) {
            window.OnTimer(kStatusTimerId);
        }
    }
    QApplication::processEvents();
    if (!window.grab().save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
