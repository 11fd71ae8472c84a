#include "app/CVarnexConfigurationApp.h"

#include "app/TerminationSignals.h"
#include "serial/SerialTrace.h"
#include "settings/NumericLocale.h"
#include "ui/CVarnexConfigurationDlg.h"
#include "ui/WindowImages.h"

CVarnexConfigurationApp::CVarnexConfigurationApp(int& argc, char** argv)
    : application_(argc, argv) {
    configure();
}

void CVarnexConfigurationApp::configure() {
    useDotDecimalSeparator();
    QApplication::setApplicationName(QStringLiteral("nolvane-config"));
    QApplication::setApplicationVersion(QStringLiteral(NOLVANE_VERSION));
    QApplication::setOrganizationName(QStringLiteral("Nolvane"));
    QGuiApplication::setDesktopFileName(QStringLiteral("nolvane-config"));
    QApplication::setWindowIcon(windowImages::applicationIcon());
}

int CVarnexConfigurationApp::runMainWindow() {
    TerminationSignals termination;
    // NOLVANE_TRACE names a file that records the window's serial traffic;
    // declared first, it outlives the window's channel.
    const std::unique_ptr<SerialTrace> trace = SerialTrace::fromEnvironment();
    CVarnexConfigurationDlg window;
    window.model().channel().setTrace(trace.get());
    // A shutdown, Ctrl+C or a closed terminal ends the program as Exit does:
    // the timer stops and the port is closed, which removes its lock file.
    // Exit ends only the window's own loop; a message box, the About box or a
    // menu open at that moment runs a loop of its own, so every loop is ended.
    QObject::connect(&termination, &TerminationSignals::received, &window, [&window] {
        window.OnExit();
        QCoreApplication::exit(0);
    });
    // The result is not looked at: Exit, Esc and the close box all end here.
    window.exec();
    return 0;
}

int CVarnexConfigurationApp::run() {
    return runMainWindow();
}
