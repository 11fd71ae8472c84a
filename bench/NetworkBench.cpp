#include "bench/NetworkBench.h"

#include "bench/BenchWindow.h"
#include "bench/ProcessFigures.h"
#include "bench/WireFloor.h"
#include "sim/Simulator.h"
#include "ui/CVarnexConfigurationDlg.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Whether something listens on 127.0.0.1:port, by the kernel's socket table,
// so that the check opens no connection to the device.
bool listensOnLoopback(uint16_t port) {
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray local =
        QStringLiteral("0100007F:%1").arg(port, 4, 16, QLatin1Char('0')).toUpper().toLatin1();
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> columns = line.simplified().split(' ');
        if (columns.size() > 3 && columns[1] == local && columns[3] == "0A") {
            return true;
        }
    }
    return false;
}

// How ser2net is set up: its TCP accepter's options, and whether it waits
// after each character from the device before it forwards what it has.
struct Ser2NetSettings {
    const char* name;
    const char* tcpAccepter;
    bool charDelay;
};

// ser2net's defaults, Nagle's algorithm off on its side, and that with no
// character delay either.
constexpr Ser2NetSettings kSettings[] = {
    {"ser2net defaults", "tcp", true},
    {"tcp(nodelay)", "tcp(nodelay)", true},
    {"tcp(nodelay), chardelay false", "tcp(nodelay)", false},
};

// ser2net in the foreground in front of the device, on 127.0.0.1 at a free
// port; stopped when destroyed.
class Ser2NetServer {
public:
    ~Ser2NetServer() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            process_.waitForFinished(2000);
        }
    }
    // The target to map, or empty when ser2net did not start.
    QString start(const QString& devicePath, bool rfc2217, const Ser2NetSettings& settings) {
        QString program = QStandardPaths::findExecutable(QStringLiteral("ser2net"));
        if (program.isEmpty()) {
            program = QStandardPaths::findExecutable(QStringLiteral("ser2net"),
                                                     {QStringLiteral("/usr/sbin")});
        }
        QTcpServer probe;
        if (program.isEmpty() || !directory_.isValid() ||
            !probe.listen(QHostAddress::LocalHost, 0)) {
            return {};
        }
        const uint16_t port = probe.serverPort();
        probe.close();
        const QString configPath = directory_.filePath(QStringLiteral("ser2net.yaml"));
        QFile config(configPath);
        if (!config.open(QIODevice::WriteOnly)) {
            return {};
        }
        QTextStream(&config) << "connection: &dispenser\n"
                             << "  accepter: " << (rfc2217 ? "telnet(rfc2217)," : "")
                             << settings.tcpAccepter << ",127.0.0.1," << port << "\n"
                             << "  connector: serialdev," << devicePath << ",115200n81,local\n"
                             << "  options:\n"
                             << "    chardelay: " << (settings.charDelay ? "true" : "false")
                             << "\n";
        config.close();
        process_.start(program, {QStringLiteral("-n"), QStringLiteral("-u"), QStringLiteral("-c"),
                                 configPath, QStringLiteral("-P"),
                                 directory_.filePath(QStringLiteral("ser2net.pid"))});
        const QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired() && process_.state() != QProcess::NotRunning) {
            if (listensOnLoopback(port)) {
                return QStringLiteral("%1://127.0.0.1:%2")
                    .arg(rfc2217 ? QStringLiteral("rfc2217") : QStringLiteral("tcp"))
                    .arg(port);
            }
            QThread::msleep(10);
        }
        return {};
    }

private:
    QTemporaryDir directory_;
    QProcess process_;
};

double elapsedMs(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void restoreVariable(const char* name, const QByteArray& previous) {
    if (previous.isEmpty()) {
        qunsetenv(name);
    } else {
        qputenv(name, previous);
    }
}

struct Way {
    std::string name;
    std::string entry;
};

} // namespace

std::vector<Figure> measureNetwork(const WindowBenchOptions& options) {
    QTemporaryDir directory;
    const QByteArray previousDirectory = qgetenv("NOLVANE_DEVICE_DIR");
    qputenv("NOLVANE_DEVICE_DIR", directory.path().toLocal8Bit());
    sim::Options deviceOptions;
    deviceOptions.pace = true;
    deviceOptions.baud = options.baud;
    deviceOptions.latencyMs = options.latencyMs;
    deviceOptions.dropMode = 2;
    deviceOptions.linkPath = directory.filePath(QStringLiteral("ttyUSB0")).toStdString();
    sim::Simulator device(deviceOptions);
    Figure missing{"8. Network port", "ms"};
    if (!device.start()) {
        missing.note = "the simulated device did not start";
        restoreVariable("NOLVANE_DEVICE_DIR", previousDirectory);
        return {missing};
    }
    // Each set of settings gets a raw and an RFC 2217 server, mapped to COM2
    // upwards; COM9 is the pseudo-terminal itself.
    const QString slave = QString::fromStdString(device.slavePath());
    std::vector<std::unique_ptr<Ser2NetServer>> servers;
    std::vector<Way> ways = {{"local pseudo-terminal", "COM9"}};
    QString mappings;
    for (const Ser2NetSettings& settings : kSettings) {
        for (const bool rfc2217 : {false, true}) {
            servers.push_back(std::make_unique<Ser2NetServer>());
            const QString target = servers.back()->start(slave, rfc2217, settings);
            if (target.isEmpty()) {
                missing.note = "ser2net did not start (Debian package ser2net)";
                restoreVariable("NOLVANE_DEVICE_DIR", previousDirectory);
                return {missing};
            }
            const std::string entry = "COM" + std::to_string(ways.size() + 1);
            mappings += QStringLiteral("%1 = %2\n").arg(QString::fromStdString(entry), target);
            ways.push_back(
                {std::string(rfc2217 ? "RFC 2217" : "raw TCP") + ", " + settings.name, entry});
        }
    }
    QFile ports(directory.filePath(QStringLiteral("ports.conf")));
    if (!ports.open(QIODevice::WriteOnly)) {
        missing.note = "no ports file";
        restoreVariable("NOLVANE_DEVICE_DIR", previousDirectory);
        return {missing};
    }
    ports.write(mappings.toUtf8());
    ports.close();
    const QByteArray previousPorts = qgetenv("NOLVANE_PORTS");
    qputenv("NOLVANE_PORTS", QFile::encodeName(ports.fileName()));

    std::vector<Figure> figures;
    {
        BenchWindow bench;
        CVarnexConfigurationDlg& window = bench.window();

        const std::string latency = std::to_string(options.latencyMs) + " ms latency";
        for (const Way& way : ways) {
            Figure connect{"11. Connect through " + way.name, "ms"};
            connect.referenceName = "wire floor";
            Figure poll{"12. One poll cycle through " + way.name, "ms"};
            poll.referenceName = "wire floor";
            const int entry = bench.entryIndex(way.entry.c_str());
            // Run -1 warms caches and is not counted.
            for (int run = -1; run < options.runs; ++run) {
                QCoreApplication::processEvents();
                device.waitForIdle();
                device.clearReceived();
                window.comboSelect(IDC_PORT_LIST, entry);
                Clock::time_point start = Clock::now();
                window.OnPortSelected();
                const double connectMs = elapsedMs(start);
                if (!window.isStatusTimerRunning()) {
                    connect.note = "the connect failed";
                    break;
                }
                device.waitForIdle();
                const double connectFloor =
                    wireFloorMs(trafficSeenBy(device), options.baud, options.latencyMs);
                for (int tick = 0; tick < 3; ++tick) {
                    window.OnTimer();
                }
                device.waitForIdle();
                device.clearReceived();
                start = Clock::now();
                window.OnTimer();
                const double pollMs = elapsedMs(start);
                device.waitForIdle();
                if (run >= 0) {
                    connect.values.push_back(connectMs);
                    connect.references.push_back(connectFloor);
                    poll.values.push_back(pollMs);
                    poll.references.push_back(
                        wireFloorMs(trafficSeenBy(device), options.baud, options.latencyMs));
                }
                window.OnDisconnect();
            }
            if (connect.note.empty()) {
                connect.note = "13 exchanges, " + latency;
                poll.note = "lone terminator and 7 queries, " + latency;
            }
            figures.push_back(std::move(connect));
            figures.push_back(std::move(poll));
        }
    }
    restoreVariable("NOLVANE_PORTS", previousPorts);
    restoreVariable("NOLVANE_DEVICE_DIR", previousDirectory);
    return figures;
}
