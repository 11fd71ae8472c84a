#include "bench/ExporterBench.h"

#include "bench/ProcessFigures.h"
#include "bench/WireFloor.h"
#include "sim/Simulator.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The device file name of COMn by the Linux table.
QString deviceName(int com) {
    if (com <= 8) {
        return QStringLiteral("ttyS%1").arg(com - 1);
    }
    if (com <= 24) {
        return QStringLiteral("ttyUSB%1").arg(com - 9);
    }
    return QStringLiteral("ttyACM%1").arg(com - 25);
}

// Simulated devices behind COM1 to COMn in a private device directory.
struct Devices {
    QTemporaryDir directory;
    std::vector<std::unique_ptr<sim::Simulator>> simulators;
    std::string problems;

    Devices(int count, const ExporterBenchOptions& options) {
        for (int com = 1; com <= count; ++com) {
            sim::Options device;
            device.pace = true;
            device.baud = options.baud;
            device.latencyMs = options.latencyMs;
            device.linkPath = directory.filePath(deviceName(com)).toStdString();
            auto simulator = std::make_unique<sim::Simulator>(device);
            if (!simulator->start()) {
                problems += "COM" + std::to_string(com) + ": " + simulator->errorText() + "; ";
            }
            simulators.push_back(std::move(simulator));
        }
    }
    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NOLVANE_DEVICE_DIR"), directory.path());
        environment.insert(QStringLiteral("NOLVANE_PORTS"),
                           QStringLiteral("/nonexistent/nolvane-bench/ports.conf"));
        return environment;
    }
};

// The exporter on a free loopback port.
struct Exporter {
    QProcess process;
    quint16 port = 0;

    Exporter(const QString& path, const QProcessEnvironment& environment,
             const QStringList& arguments = {}) {
        process.setProcessEnvironment(environment);
        process.start(path,
                      QStringList{QStringLiteral("--web.listen-address=127.0.0.1:0")} + arguments);
        static const QRegularExpression listening(QStringLiteral("port (\\d+)"));
        QByteArray errors;
        QElapsedTimer timer;
        timer.start();
        while (port == 0 && timer.elapsed() < 10000 && process.waitForReadyRead(100)) {
            errors += process.readAllStandardError();
            const QRegularExpressionMatch match = listening.match(QString::fromUtf8(errors));
            if (match.hasMatch()) {
                port = static_cast<quint16>(match.captured(1).toUInt());
            }
        }
        while (port == 0 && timer.elapsed() < 10000) {
            process.waitForReadyRead(100);
            errors += process.readAllStandardError();
            const QRegularExpressionMatch match = listening.match(QString::fromUtf8(errors));
            if (match.hasMatch()) {
                port = static_cast<quint16>(match.captured(1).toUInt());
            }
        }
    }
    ~Exporter() {
        process.terminate();
        if (!process.waitForFinished(15000)) {
            process.kill();
            process.waitForFinished();
        }
    }
};

// GETs of several targets at once, each on its own connection; the time until
// the last answer has come, and whether each began with "HTTP/1.1 200".
double getAll(quint16 port, const QStringList& targets, int& failed) {
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    std::vector<QByteArray> answers(targets.size());
    const Clock::time_point start = Clock::now();
    for (qsizetype i = 0; i < targets.size(); ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, port);
        sockets.push_back(std::move(socket));
    }
    for (qsizetype i = 0; i < targets.size(); ++i) {
        sockets[i]->waitForConnected(5000);
        sockets[i]->write("GET " + targets[i].toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        sockets[i]->flush();
    }
    bool open = true;
    QElapsedTimer limit;
    limit.start();
    while (open && limit.elapsed() < 60000) {
        open = false;
        for (qsizetype i = 0; i < targets.size(); ++i) {
            QTcpSocket& socket = *sockets[i];
            if (socket.state() == QAbstractSocket::ConnectedState) {
                open = true;
                socket.waitForReadyRead(1);
            }
            answers[i] += socket.readAll();
        }
    }
    const double ms = msSince(start);
    failed = 0;
    for (const QByteArray& answer : answers) {
        failed += answer.startsWith("HTTP/1.1 200") ? 0 : 1;
    }
    return ms;
}

// `nolvane-cli --all diff` over eight devices, the only ones in their device
// directory, while an exporter of their own probes each every second as
// Prometheus would: the share of runs that said a device was busy.
Figure measureBusyRefusals(const ExporterBenchOptions& options, const QString& cli,
                           std::string& problems) {
    Figure refused{"E5. nolvane-cli --all diff over 8 devices, each probed every second: runs "
                   "that found a device busy",
                   "%"};
    Devices devices(8, options);
    problems += devices.problems;
    Exporter exporter(options.exporter, devices.environment());
    if (exporter.port == 0) {
        refused.note = "The exporter did not start.";
        return refused;
    }
    QTemporaryDir documents;
    const QString document = documents.filePath(QStringLiteral("line.json"));
    {
        QProcess exported;
        exported.setProcessEnvironment(devices.environment());
        exported.start(cli, {QStringLiteral("--port"), QStringLiteral("COM1"),
                             QStringLiteral("export"), QStringLiteral("-o"), document});
        exported.waitForFinished(60000);
    }
    std::atomic<bool> scraping{true};
    std::atomic<int> scrapes{0};
    std::thread scraper([&] {
        QStringList targets;
        for (int com = 1; com <= 8; ++com) {
            targets << QStringLiteral("/probe?target=COM%1").arg(com);
        }
        while (scraping) {
            const Clock::time_point start = Clock::now();
            int ignored = 0;
            getAll(exporter.port, targets, ignored);
            ++scrapes;
            const double left = 1000.0 - msSince(start);
            if (left > 0) {
                QThread::msleep(static_cast<unsigned long>(left));
            }
        }
    });
    int busyRuns = 0;
    int otherFailures = 0;
    int runs = 0;
    const QStringList arguments{QStringLiteral("--all"), QStringLiteral("diff"), document};
    for (int run = 0; run < options.runs * 10; ++run) {
        QProcess process;
        process.setProcessEnvironment(devices.environment());
        process.start(cli, arguments);
        process.waitForFinished(60000);
        const QByteArray errors = process.readAllStandardError();
        ++runs;
        const bool busy = errors.contains("busy") || errors.contains("held by");
        busyRuns += busy ? 1 : 0;
        otherFailures += !busy && process.exitCode() != 0 ? 1 : 0;
        QThread::msleep(137);
    }
    scraping = false;
    scraper.join();
    refused.values.push_back(100.0 * busyRuns / std::max(1, runs));
    refused.note = std::to_string(busyRuns) + " of " + std::to_string(runs) +
                   " runs of `nolvane-cli --all diff` (" + cli.toStdString() +
                   "), one every 137 ms after the last, while " + std::to_string(scrapes) +
                   " scrapes of all eight went on; " + std::to_string(otherFailures) +
                   " runs failed otherwise.";
    return refused;
}

} // namespace

std::vector<Figure> measureExporter(const ExporterBenchOptions& options) {
    Figure one{"E1. nolvane-exporter: one probe over HTTP", "ms"};
    one.referenceName = "wire floor";
    one.goal = "≤ 1.1x floor";
    one.limit = 1.1;
    Figure forty{"E2. nolvane-exporter: 40 probes at once", "ms"};
    forty.referenceName = "one probe";
    forty.goal = "≤ 1.5x one probe";
    forty.limit = 1.5;
    Figure sd{"E3. nolvane-exporter /sd over 40 ports", "ms"};
    sd.referenceName = "nolvane-cli ports";
    Figure memory{"E4. nolvane-exporter: resident memory, idle after the probes", "MiB"};
    Figure cpu{"E4a. nolvane-exporter: processor time while nobody scrapes", "ms/min"};
    cpu.goal = "0";

    Devices devices(40, options);
    std::string problems = devices.problems;
    Exporter exporter(options.exporter, devices.environment());
    if (exporter.port == 0) {
        one.note = " The exporter did not start.";
        return {one};
    }
    sim::Simulator& first = *devices.simulators[8];
    int failed = 0;
    for (int run = -1; run < options.runs; ++run) {
        first.clearReceived();
        const double ms = getAll(exporter.port, {QStringLiteral("/probe?target=COM9")}, failed);
        first.waitForIdle();
        const WireTraffic traffic = trafficSeenBy(first);
        if (run < 0 || failed > 0) {
            continue;
        }
        one.values.push_back(ms);
        one.references.push_back(wireFloorMs(traffic, options.baud, options.latencyMs));
    }
    one.note = "GET /probe?target=COM9 on a fresh connection, from connect to the end of the "
               "answer; the floor is the probe's bytes at 10 bits each plus the latency per "
               "reply.";

    QStringList all;
    for (int com = 1; com <= 40; ++com) {
        all << QStringLiteral("/probe?target=COM%1").arg(com);
    }
    for (int run = 0; run < options.runs; ++run) {
        const double single = getAll(exporter.port, {QStringLiteral("/probe?target=COM9")}, failed);
        const double many = getAll(exporter.port, all, failed);
        if (failed > 0) {
            problems += std::to_string(failed) + " of 40 probes failed; ";
            continue;
        }
        forty.values.push_back(many);
        forty.references.push_back(single);
    }
    forty.note = "40 connections at once, each probing its own device, until the last answer; "
                 "against one probe measured just before.";

    for (int run = 0; run < options.runs; ++run) {
        const double discovery = getAll(exporter.port, {QStringLiteral("/sd")}, failed);
        QProcess cli;
        cli.setProcessEnvironment(devices.environment());
        const Clock::time_point start = Clock::now();
        cli.start(options.cli, {QStringLiteral("ports")});
        cli.waitForFinished(60000);
        const double ports = msSince(start);
        if (failed > 0 || cli.exitCode() != 0) {
            problems += "/sd or ports failed; ";
            continue;
        }
        sd.values.push_back(discovery);
        sd.references.push_back(ports);
    }
    sd.note = "Both survey the same 40 paced devices, each on a thread of its own; `ports` "
              "includes its process start.";

    memory.values.push_back(residentKiB(static_cast<pid_t>(exporter.process.processId())) / 1024.0);
    const double before = processCpuSeconds(static_cast<pid_t>(exporter.process.processId()));
    QThread::sleep(static_cast<unsigned long>(options.idleSeconds));
    const double after = processCpuSeconds(static_cast<pid_t>(exporter.process.processId()));
    cpu.values.push_back((after - before) * 1000.0 * 60.0 / options.idleSeconds);
    cpu.note = "Measured over " + std::to_string(options.idleSeconds) +
               " s with nothing scraping; the exporter has no timer of its own.";

    exporter.process.terminate();
    exporter.process.waitForFinished(15000);
    std::vector<Figure> figures{one, forty, sd, memory, cpu};
    figures.push_back(measureBusyRefusals(options, options.cli, problems));
    if (!options.cliBefore.isEmpty()) {
        Figure before = measureBusyRefusals(options, options.cliBefore, problems);
        before.name = "E5b. The same with the nolvane-cli of --cli-before";
        figures.push_back(std::move(before));
    }
    if (!problems.empty()) {
        figures.front().note += " Failed runs or set-up: " + problems;
    }
    return figures;
}
