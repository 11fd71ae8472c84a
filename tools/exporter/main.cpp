#include "exporter/Exporter.h"
#include "exporter/WebConfig.h"
#include "serial/PortsFile.h"
#include "serial/SignalPipe.h"
#include "settings/NumericLocale.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <optional>
#include <variant>

namespace {

// Not in Prometheus's list of exporters' ports, whose range 9100-9999 is
// taken in full.
constexpr char kDefaultListenAddress[] = "127.0.0.1:10042";
constexpr int kUsageError = 2;

constexpr char kHelp[] =
    "Usage: nolvane-exporter [OPTIONS]\n"
    "\n"
    "Prometheus exporter of Nolvane dispensers: probes a port when Prometheus\n"
    "scrapes /probe?target=COMn[&document=NAME], lists the ports where a Nolvane\n"
    "answers at /sd, its own metrics at /metrics.\n"
    "\n"
    "Options:\n"
    "  --web.listen-address ADDRESS  HOST:PORT, [IPv6]:PORT or :PORT to listen on\n"
    "                                (default 127.0.0.1:10042, loopback only)\n"
    "  --web.config.file FILE        web configuration file of Prometheus's exporters:\n"
    "                                tls_server_config, basic_auth_users or both\n"
    "  --documents DIR               the directory of the documents a probe may name\n"
    "  -h, --help                    this text\n"
    "  -v, --version                 the program's name and version\n";

void say(const QString& line) {
    std::fputs(qPrintable(QStringLiteral("nolvane-exporter: ") + line + QLatin1Char('\n')), stderr);
}

struct ListenAddress {
    QHostAddress host;
    quint16 port = 0;
};

// "HOST:PORT", "[IPv6]:PORT" or ":PORT" (every address), as Prometheus's
// exporters take it; HOST is an address or "localhost".
std::optional<ListenAddress> parseListenAddress(const QString& text) {
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0) {
        return std::nullopt;
    }
    QString host = text.left(colon);
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    if (!ok || port > 65535 || text.mid(colon + 1).startsWith(QLatin1Char('+'))) {
        return std::nullopt;
    }
    ListenAddress address;
    address.port = static_cast<quint16>(port);
    if (host.isEmpty()) {
        address.host = QHostAddress::Any;
        return address;
    }
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        host = host.mid(1, host.size() - 2);
        if (!host.contains(QLatin1Char(':'))) {
            return std::nullopt;
        }
    } else if (host.contains(QLatin1Char(':'))) {
        return std::nullopt;
    }
    if (host == QLatin1String("localhost")) {
        address.host = QHostAddress::LocalHost;
        return address;
    }
    if (!address.host.setAddress(host)) {
        return std::nullopt;
    }
    return address;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nolvane-exporter"));
    QCoreApplication::setApplicationVersion(QStringLiteral(NOLVANE_VERSION));
    useDotDecimalSeparator();
    std::signal(SIGPIPE, SIG_IGN);

    // Read by QCommandLineParser; the help is written here, so that it names
    // each value as the manual page does.
    QCommandLineParser parser;
    const QCommandLineOption listen(QStringLiteral("web.listen-address"), QString(),
                                    QStringLiteral("ADDRESS"),
                                    QLatin1String(kDefaultListenAddress));
    const QCommandLineOption webConfig(QStringLiteral("web.config.file"), QString(),
                                       QStringLiteral("FILE"));
    const QCommandLineOption documents(QStringLiteral("documents"), QString(),
                                       QStringLiteral("DIR"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    parser.addOptions({listen, webConfig, documents, help, version});
    if (!parser.parse(QCoreApplication::arguments())) {
        say(parser.errorText());
        return kUsageError;
    }
    if (parser.isSet(help)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("nolvane-exporter %s\n", NOLVANE_VERSION);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        say(QStringLiteral("takes no arguments besides its options: %1")
                .arg(parser.positionalArguments().join(QLatin1Char(' '))));
        return kUsageError;
    }
    const std::optional<ListenAddress> address = parseListenAddress(parser.value(listen));
    if (!address) {
        say(QStringLiteral("--web.listen-address %1 is not HOST:PORT").arg(parser.value(listen)));
        return kUsageError;
    }
    ExporterOptions options;
    if (parser.isSet(documents)) {
        options.documents = parser.value(documents);
        if (!QFileInfo(options.documents).isDir()) {
            say(QStringLiteral("--documents %1 is not a directory").arg(options.documents));
            return kUsageError;
        }
    }
    if (parser.isSet(webConfig)) {
        auto loaded = loadWebConfig(parser.value(webConfig));
        if (const auto* problem = std::get_if<QString>(&loaded)) {
            say(*problem);
            return kUsageError;
        }
        options.web = std::get<WebConfig>(std::move(loaded));
    }
    for (const QString& problem : describePortsFileProblems(loadPortsFile())) {
        say(problem);
    }

    // SIGTERM and SIGINT end the exporter cleanly: the probes in flight end
    // and close their ports first.
    SignalPipe signalPipe;
    Exporter exporter(std::move(options));
    if (!exporter.server().listen(address->host, address->port, exporter.options().web)) {
        say(QStringLiteral("cannot listen on %1: %2")
                .arg(parser.value(listen), exporter.server().errorString()));
        return 1;
    }
    say(QStringLiteral("listening on %1 port %2")
            .arg(address->host.toString())
            .arg(exporter.server().serverPort()));
    QSocketNotifier notifier(signalPipe.readEnd(), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &exporter, [&] {
        notifier.setEnabled(false);
        signalPipe.take();
        exporter.shutDown([] { QCoreApplication::exit(0); });
    });
    return QCoreApplication::exec();
}
