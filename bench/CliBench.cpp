#include "bench/CliBench.h"

#include "serial/SerialLink.h"

#include "bench/PortScanBench.h"
#include "bench/WireFloor.h"
#include "sim/Simulator.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The device a `ports` survey finds answering but not as a Nolvane.
constexpr const char* kOtherDeviceReply = "Acme Syringe Pump 2.10,R1";

// The README's example document: interval mode, so that `apply` sends and
// reads back every field.
constexpr const char* kDocument = R"({
  "format": "nolvane-configuration",
  "formatVersion": 1,
  "settings": {
    "operatingMode": 1, "dropMode": 2, "dropNr": 10, "leadTime": 2,
    "intervalDispense": 5, "idleTime": 13, "interval": 20, "timeBase": 1.0,
    "initSystem": 0, "keyMode": 1
  }
})";

// A private NOLVANE_DEVICE_DIR: simulated devices, silent pseudo-terminals
// and links to the ports of another directory, each behind its COM name.
class DeviceDirectory {
public:
    DeviceDirectory() : environment_(QProcessEnvironment::systemEnvironment()) {
        environment_.insert(QStringLiteral("NOLVANE_DEVICE_DIR"), directory_.path());
    }
    ~DeviceDirectory() {
        for (const int master : masters_) {
            close(master);
        }
    }
    DeviceDirectory(const DeviceDirectory&) = delete;
    DeviceDirectory& operator=(const DeviceDirectory&) = delete;

    std::string path(int com) const {
        return directory_.filePath(QString::fromStdString(deviceName(com))).toStdString();
    }
    QString file(const QString& name) const { return directory_.filePath(name); }
    const QProcessEnvironment& environment() const { return environment_; }

    // A simulated device behind COMn; null when it did not start. `created`,
    // when given, is taken right before the simulator exists, so that its
    // transcript's clock can be placed on this one.
    sim::Simulator* addDevice(int com, sim::Options options, Clock::time_point* created = nullptr) {
        options.linkPath = path(com);
        if (created != nullptr) {
            *created = Clock::now();
        }
        auto device = std::make_unique<sim::Simulator>(std::move(options));
        if (!device->start()) {
            problems += "COM" + std::to_string(com) + ": " + device->errorText() + "; ";
            return nullptr;
        }
        devices_.push_back(std::move(device));
        return devices_.back().get();
    }

    // A pseudo-terminal behind COMn that takes every byte and never answers:
    // its master stays open and unread.
    void addSilentPort(int com) {
        const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
            symlink(ptsname(master), path(com).c_str()) != 0) {
            problems += "COM" + std::to_string(com) + ": no silent pseudo-terminal; ";
            if (master >= 0) {
                close(master);
            }
            return;
        }
        masters_.push_back(master);
    }

    // COMn here names the same port as COMn of `other`.
    void addLink(int com, const DeviceDirectory& other) {
        char target[256] = {};
        const std::string source = other.path(com);
        if (readlink(source.c_str(), target, sizeof target - 1) <= 0 ||
            symlink(target, path(com).c_str()) != 0) {
            problems += "COM" + std::to_string(com) + ": no link; ";
        }
    }

    std::string problems;

private:
    QTemporaryDir directory_;
    QProcessEnvironment environment_;
    std::vector<std::unique_ptr<sim::Simulator>> devices_;
    std::vector<int> masters_;
};

struct CliRun {
    Clock::time_point start;
    double ms = 0.0;
    bool done = false;
    QByteArray output;
    std::string problem;
};

// One nolvane-cli from the call that starts it (fork and exec included) to
// the moment this process sees it end.
CliRun runCli(const QString& cli, const QStringList& arguments,
              const QProcessEnvironment& environment) {
    QProcess process;
    process.setProgram(cli);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    CliRun run;
    run.start = Clock::now();
    process.start();
    const bool finished = process.waitForFinished(60000);
    run.ms = milliseconds(Clock::now() - run.start);
    if (!finished) {
        process.kill();
        process.waitForFinished();
        run.problem = "nolvane-cli " + arguments.join(QLatin1Char(' ')).toStdString() + ": " +
                      process.errorString().toStdString();
        return run;
    }
    run.output = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        run.problem = "nolvane-cli " + arguments.join(QLatin1Char(' ')).toStdString() + ": exit " +
                      std::to_string(process.exitCode()) + ", " +
                      process.readAllStandardError().trimmed().toStdString();
        return run;
    }
    run.done = true;
    return run;
}

// Records a run's value, or why it has none. A figure keeps its values and
// references in step, so a run that failed on either side counts for neither.
void record(Figure& figure, const CliRun& run, double reference, const CliRun* referenceRun,
            std::string& problems) {
    for (const CliRun* each : {&run, referenceRun}) {
        if (each != nullptr && !each->done && problems.find(each->problem) == std::string::npos) {
            problems += each->problem + "; ";
        }
    }
    if (!run.done || (referenceRun != nullptr && !referenceRun->done)) {
        return;
    }
    figure.values.push_back(run.ms);
    if (reference > 0.0) {
        figure.references.push_back(reference);
    }
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

void addProblems(Figure& figure, const std::string& problems) {
    if (!problems.empty()) {
        figure.note += " Failed runs or set-up: " + problems;
    }
}

// The time of the first command in the transcript that the simulator read
// after `since`, in seconds on the simulator's clock; -1 when there is none.
double firstCommandAfter(const std::string& transcript, double since) {
    std::ifstream file(transcript);
    std::string line;
    while (std::getline(file, line)) {
        const double seconds = std::strtod(line.c_str(), nullptr);
        if (seconds >= since) {
            return seconds;
        }
    }
    return -1.0;
}

sim::Options pacedDevice(const CliBenchOptions& options) {
    sim::Options device;
    device.pace = true;
    device.baud = options.baud;
    device.latencyMs = options.latencyMs;
    return device;
}

// `show` on COM9, start to exit, against the wire floor of its exchanges;
// the same runs give the time to the first byte, and `--help` between them the
// cost of starting and ending the process alone.
std::vector<Figure> measureShow(const CliBenchOptions& options) {
    Figure show{"8. nolvane-cli show: process start to exit", "ms"};
    show.referenceName = "wire floor";
    show.goal = "≤ 1.2x floor + 20 ms";
    show.limit = 1.2;
    show.allowance = 20.0;
    Figure firstByte{"8a. nolvane-cli: process start to first byte on the wire", "ms"};
    firstByte.goal = "< 20 ms";
    firstByte.limit = 20.0;
    Figure bare{"8b. nolvane-cli --help: process start to exit, no port", "ms"};

    DeviceDirectory directory;
    sim::Options deviceOptions = pacedDevice(options);
    const std::string transcript = directory.file(QStringLiteral("transcript")).toStdString();
    deviceOptions.transcriptPath = transcript;
    Clock::time_point created;
    sim::Simulator* device = directory.addDevice(9, deviceOptions, &created);
    std::string problems = directory.problems;
    if (device == nullptr) {
        addProblems(show, problems);
        return {show, firstByte, bare};
    }
    int exchanges = 0;
    for (int run = -1; run < options.runs; ++run) {
        device->clearReceived();
        const CliRun shown = runCli(
            options.cli, {QStringLiteral("--port"), QStringLiteral("COM9"), QStringLiteral("show")},
            directory.environment());
        device->waitForIdle();
        const WireTraffic traffic = trafficSeenBy(*device);
        const double since = std::chrono::duration<double>(shown.start - created).count();
        const double first = firstCommandAfter(transcript, since);
        const CliRun help =
            runCli(options.cli, {QStringLiteral("--help")}, directory.environment());
        if (run < 0) {
            continue;
        }
        exchanges = traffic.replies;
        record(show, shown, wireFloorMs(traffic, options.baud, options.latencyMs), nullptr,
               problems);
        if (shown.done && first >= 0.0) {
            firstByte.values.push_back((first - since) * 1000.0);
        }
        record(bare, help, 0.0, nullptr, problems);
    }
    show.note = "`nolvane-cli --port COM9 show`, " + std::to_string(exchanges) +
                " exchanges; timed from QProcess::start() to the end of waitForFinished(); "
                "the goal allows 20 ms for the process start: met when the median of "
                "(time - 20 ms) / floor is at most 1.2.";
    addProblems(show, problems);
    firstByte.note =
        "the runs of figure 8: from QProcess::start() (fork and exec included) to the "
        "simulator thread reading the first bytes the tool wrote (its transcript's "
        "timestamp of that read, on the same steady clock; the thread's wake-up included).";
    bare.note = "the process start, argument parsing and exit without a port: what figure 8 "
                "spends besides its exchanges.";
    return {show, firstByte, bare};
}

// How many ports a `ports --json` run listed in each state.
std::string portStates(const QByteArray& output) {
    std::map<QString, int> counts;
    for (const QByteArray& line : output.split('\n')) {
        if (!line.isEmpty()) {
            ++counts
                [QJsonDocument::fromJson(line).object().value(QStringLiteral("state")).toString()];
        }
    }
    std::string text;
    for (const auto& [state, count] : counts) {
        text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + state.toStdString();
    }
    return text;
}

// `ports` over 40 ports (16 paced Nolvanes, 8 other devices, 16 silent
// pseudo-terminals) and over the 24 devices alone, each run held against
// `ports` with one Nolvane as the only port.
std::vector<Figure> measurePorts(const CliBenchOptions& options) {
    Figure all{"9. nolvane-cli ports: 16 Nolvanes, 8 other devices, 16 silent ports", "ms"};
    Figure answering{"9a. nolvane-cli ports: 16 Nolvanes, 8 other devices", "ms"};
    // A port that never answers is identified only when the serial layer's
    // wait for a first byte has passed: the slowest single identification.
    Figure slowest{"9b. nolvane-cli ports: one silent port alone", "ms"};
    for (Figure* figure : {&all, &answering}) {
        figure->referenceName = "one device";
        figure->goal = "≤ 1.5x one device";
        figure->limit = 1.5;
    }

    DeviceDirectory full;
    DeviceDirectory devicesOnly;
    DeviceDirectory single;
    DeviceDirectory silentAlone;
    silentAlone.addSilentPort(9);
    sim::Options other = pacedDevice(options);
    other.versionReply = kOtherDeviceReply;
    // Every fifth port from COM1 on and from COM2 on is a Nolvane, from COM3
    // on another device, and the rest are silent: the kinds spread over the
    // three device name families.
    for (int com = 1; com <= 40; ++com) {
        const int kind = (com - 1) % 5;
        if (kind == 0 || kind == 1) {
            full.addDevice(com, pacedDevice(options));
            devicesOnly.addLink(com, full);
        } else if (kind == 2) {
            full.addDevice(com, other);
            devicesOnly.addLink(com, full);
        } else {
            full.addSilentPort(com);
        }
    }
    sim::Simulator* alone = single.addDevice(9, pacedDevice(options));
    std::string problems =
        full.problems + devicesOnly.problems + single.problems + silentAlone.problems;

    const QStringList arguments{QStringLiteral("--json"), QStringLiteral("ports")};
    std::string listedAll;
    std::string listedAnswering;
    std::string listedSingle;
    std::vector<double> floors;
    for (int run = -1; run < options.runs; ++run) {
        if (alone != nullptr) {
            alone->clearReceived();
        }
        const CliRun one = runCli(options.cli, arguments, single.environment());
        if (alone != nullptr && alone->waitForIdle()) {
            floors.push_back(wireFloorMs(trafficSeenBy(*alone), options.baud, options.latencyMs));
        }
        const CliRun everything = runCli(options.cli, arguments, full.environment());
        const CliRun devices = runCli(options.cli, arguments, devicesOnly.environment());
        const CliRun silent = runCli(options.cli, arguments, silentAlone.environment());
        if (run < 0) {
            continue;
        }
        record(slowest, silent, 0.0, nullptr, problems);
        record(all, everything, one.ms, &one, problems);
        record(answering, devices, one.ms, &one, problems);
        listedAll = portStates(everything.output);
        listedAnswering = portStates(devices.output);
        listedSingle = portStates(one.output);
    }
    const std::string reference =
        " Reference: `nolvane-cli --json ports` with one paced Nolvane as the only port (" +
        listedSingle +
        "), the same process start, identification and configuration read-back; "
        "its wire floor " +
        number(median(floors)) + " ms.";
    all.note = "`nolvane-cli --json ports` listed " + listedAll + "." + reference;
    answering.note = "the same devices without the silent ports, listed " + listedAnswering + ".";
    slowest.note = "the same process start and the serial layer's wait of " +
                   std::to_string(kWaitForDataMs) +
                   " ms for a first byte: the least that figure 9 can take.";
    addProblems(all, problems);
    return {all, answering, slowest};
}

// `apply --all` on 8 paced devices, each run held against `apply` of the same
// document on one of them by its port.
Figure measureApply(const CliBenchOptions& options) {
    Figure figure{"10. nolvane-cli apply --all: 8 devices", "ms"};
    figure.referenceName = "one device";
    figure.goal = "≤ 1.5x one device";
    figure.limit = 1.5;

    DeviceDirectory directory;
    sim::Simulator* first = directory.addDevice(9, pacedDevice(options));
    for (int com = 10; com <= 16; ++com) {
        directory.addDevice(com, pacedDevice(options));
    }
    std::string problems = directory.problems;
    const QString document = directory.file(QStringLiteral("document.json"));
    QFile file(document);
    if (!file.open(QIODevice::WriteOnly) || file.write(kDocument) < 0) {
        problems += "document not written; ";
    }
    file.close();

    std::vector<double> floors;
    for (int run = -1; run < options.runs; ++run) {
        if (first != nullptr) {
            first->clearReceived();
        }
        const CliRun one = runCli(
            options.cli,
            {QStringLiteral("--port"), QStringLiteral("COM9"), QStringLiteral("apply"), document},
            directory.environment());
        if (first != nullptr && first->waitForIdle()) {
            floors.push_back(wireFloorMs(trafficSeenBy(*first), options.baud, options.latencyMs));
        }
        const CliRun eight =
            runCli(options.cli, {QStringLiteral("--all"), QStringLiteral("apply"), document},
                   directory.environment());
        if (run >= 0) {
            record(figure, eight, one.ms, &one, problems);
        }
    }
    figure.note = "COM9 to COM16 are paced Nolvanes and the only ports; reference: "
                  "`nolvane-cli --port COM9 apply` of the same document (interval mode, every "
                  "field), started right before in each run, its wire floor " +
                  number(median(floors)) + " ms. Without --save.";
    addProblems(figure, problems);
    return figure;
}

} // namespace

std::vector<Figure> measureCli(const CliBenchOptions& options) {
    std::vector<Figure> figures = measureShow(options);
    for (Figure& figure : measurePorts(options)) {
        figures.push_back(std::move(figure));
    }
    figures.push_back(measureApply(options));
    return figures;
}
