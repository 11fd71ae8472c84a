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
    return help;
}

QString startVersionText() {
    return QStringLiteral("nolvane-config " NOLVANE_VERSION "\n");
}
