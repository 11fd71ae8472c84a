#include "app/CVarnexConfigurationApp.h"

#include "ui/CVarnexConfigurationDlg.h"
#include "ui/WindowImages.h"

#include <clocale>

CVarnexConfigurationApp::CVarnexConfigurationApp(int& argc, char** argv)
    : application_(argc, argv) {
    configure();
}

void CVarnexConfigurationApp::configure() {
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("nolvane-config"));
    QApplication::setApplicationVersion(QStringLiteral(NOLVANE_VERSION));
    QApplication::setOrganizationName(QStringLiteral("Nolvane"));
    QGuiApplication::setDesktopFileName(QStringLiteral("nolvane-config"));
    QApplication::setWindowIcon(windowImages::applicationIcon());
}

int CVarnexConfigurationApp::runMainWindow() {
    CVarnexConfigurationDlg window;
    // The result is not looked at: Exit, Esc and the close box all end here.
    window.exec();
    return 0;
}

int CVarnexConfigurationApp::run() {
    return runMainWindow();
}
