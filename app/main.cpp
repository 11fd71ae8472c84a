#include "app/CVarnexConfigurationApp.h"
#include "app/DisplayFailure.h"
#include "app/StartOptions.h"

#include <csignal>
#include <cstdio>

namespace {

void print(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
}

} // namespace

// The serial channel still open when the window closes (Esc, close box) is
// closed by its own clean-up at process exit.
int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    // Answered before the application object exists, which would need a display.
    switch (startRequest(arguments)) {
    case StartRequest::Help:
        print(startHelpText());
        return 0;
    case StartRequest::Version:
        print(startVersionText());
        return 0;
    case StartRequest::Window:
        break;
    }
    // A file size limit makes a write of the change history fail (EFBIG),
    // which the window reports, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // Without a display Qt cannot make the application object; the guard says
    // so in one line instead of Qt's abort.
    DisplayFailureGuard displayFailure;
    CVarnexConfigurationApp app(argc, argv);
    displayFailure.release();
    return app.run();
}
