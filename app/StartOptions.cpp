#include "app/StartOptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace {

// The parser of the program's own options. Single-dash words are taken as
// whole names, so that a Qt option such as -reverse is not read as -r -e -v.
void describeOptions(QCommandLineParser& parser) {
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral(
        "The window of the Nolvane Configuration Tool: reads a Nolvane liquid dispenser's\n"
        "configuration over a serial port, sends and saves changed settings, starts,\n"
        "stops and zeroes dispensing and follows the drop counter, run state and error\n"
        "code. Other arguments are Qt's own, for example -platform offscreen."));
    parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("show this text")));
    parser.addVersionOption();
}

} // namespace

StartRequest startRequest(const QStringList& arguments) {
    QCommandLineParser parser;
    describeOptions(parser);
    // Qt's own options are unknown to this parser; the ones it knows are
    // found all the same, and the rest goes to the application object.
    parser.parse(QStringList{QStringLiteral("nolvane-config")} + arguments);
    if (parser.isSet(QStringLiteral("help"))) {
        return StartRequest::Help;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        return StartRequest::Version;
    }
    return StartRequest::Window;
}

QString startHelpText() {
    QCommandLineParser parser;
    describeOptions(parser);
    // Without an application object the parser cannot name the program.
    QString help = parser.helpText();
    help.replace(0, help.indexOf(QLatin1Char('\n')),
                 QStringLiteral("Usage: nolvane-config [options]"));
    // The parser has no place for what the program reads besides its
    // arguments, nor for how it ends.
    help += QStringLiteral(
        "\nEnvironment:\n"
        "  DISPLAY, WAYLAND_DISPLAY   the desktop's display (X11 or Wayland)\n"
        "  QT_QPA_PLATFORM            Qt's platform, for example offscreen to run\n"
        "                             without a display (tests, screenshots)\n"
        "  NOLVANE_DEVICE_DIR         replaces /dev in the table of COM numbers\n"
        "  NOLVANE_PORTS              the ports file instead of\n"
        "                             $XDG_CONFIG_HOME/nolvane/ports.conf\n"
        "  NOLVANE_TRACE              a file that records every byte sent and received\n"
        "  NOLVANE_HISTORY            the change history file instead of\n"
        "                             $XDG_STATE_HOME/nolvane/history.jsonl; off: none\n"
        "  XDG_STATE_HOME             where nolvane/history.jsonl is kept\n"
        "                             (default ~/.local/state)\n"
        "  XDG_CONFIG_HOME            where nolvane/ports.conf is looked for\n"
        "                             (default ~/.config)\n"
        "  LC_ALL, LC_MESSAGES, LANG  the first one set chooses the language: German\n"
        "                             for a German locale, English otherwise\n"
        "\n"
        "Exit status: 0 the window was closed, 1 no display found (no window shown).\n");
    return help;
}

QString startVersionText() {
    return QStringLiteral("nolvane-config " NOLVANE_VERSION "\n");
}
