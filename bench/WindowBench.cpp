#include "bench/WindowBench.h"

#include "bench/BenchWindow.h"
#include "bench/ProcessFigures.h"
#include "bench/WireFloor.h"
#include "serial/SerialLink.h"
#include "settings/SettingsModel.h"
#include "sim/Simulator.h"
#include "ui/CVarnexConfigurationDlg.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <functional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

struct Measurement {
    double wallMs = 0.0;
    double cpuMs = 0.0;
};

Measurement measure(const std::function<void()>& handler) {
    const double cpuBefore = threadCpuSeconds();
    const Clock::time_point start = Clock::now();
    handler();
    const Clock::time_point end = Clock::now();
    return {std::chrono::duration<double, std::milli>(end - start).count(),
            (threadCpuSeconds() - cpuBefore) * 1000.0};
}

std::string cpuNote(const std::vector<double>& cpuMs, const std::vector<double>& wallMs) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "user-interface thread's processor time %.2f ms per run "
                  "(median), %.0f %% of the wall time",
                  median(cpuMs), 100.0 * median(cpuMs) / median(wallMs));
    return text;
}

// The real timer drives the window while the device falls silent: how long
// until the window shows the connection as lost, and the longest the event
// loop (and so the operator's input) waited meanwhile, seen by a 10-ms timer.
std::vector<Figure> measureSilentDeviceNoticed(CVarnexConfigurationDlg& window,
                                               TimerEventEater& eater, sim::Simulator& device,
                                               int comEntry, int runs) {
    Figure noticed{"7. Silent device: from falling silent to \"Connection error!\"", "ms"};
    noticed.note = "real 400-ms timer; three cycles in a row without an answer end the "
                   "connection";
    Figure inputWait{"7. Silent device: longest wait of input meanwhile", "ms"};
    inputWait.referenceName = "serial bound";
    inputWait.goal = "one cycle's bound";
    inputWait.limit = 1.05;
    window.removeEventFilter(&eater);
    for (int run = 0; run < runs; ++run) {
        device.setFault(sim::Fault::None);
        window.comboSelect(IDC_PORT_LIST, comEntry);
        window.OnPortSelected();
        // Past the hold-off, polling normally.
        const Clock::time_point polling = Clock::now() + std::chrono::milliseconds(1600);
        while (Clock::now() < polling) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        device.setFault(sim::Fault::Silent);
        const Clock::time_point start = Clock::now();
        Clock::time_point lastLoop = start;
        double longestGapMs = 0.0;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const Clock::time_point now = Clock::now();
            longestGapMs = std::max(
                longestGapMs, std::chrono::duration<double, std::milli>(now - lastLoop).count());
            lastLoop = now;
        });
        probe.start(10);
        while (window.isStatusTimerRunning() && Clock::now() - start < std::chrono::seconds(30)) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        noticed.values.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        inputWait.values.push_back(longestGapMs);
        inputWait.references.push_back(7.0 * kWaitForDataMs);
    }
    window.installEventFilter(&eater);
    device.setFault(sim::Fault::None);
    return {noticed, inputWait};
}

} // namespace

std::vector<Figure> measureWindow(const WindowBenchOptions& options) {
    QTemporaryDir directory;
    qputenv("NOLVANE_DEVICE_DIR", directory.path().toLocal8Bit());
    sim::Options deviceOptions;
    deviceOptions.pace = true;
    deviceOptions.baud = options.baud;
    deviceOptions.latencyMs = options.latencyMs;
    // Interval mode: the poll cycle then asks every query it has.
    deviceOptions.dropMode = 2;
    deviceOptions.linkPath = directory.filePath(QStringLiteral("ttyUSB0")).toStdString();
    sim::Simulator device(deviceOptions);
    if (!device.start()) {
        std::fprintf(stderr, "simulated device did not start: %s\n", device.errorText().c_str());
        return {};
    }

    BenchWindow bench;
    CVarnexConfigurationDlg& window = bench.window();
    TimerEventEater& eater = bench.eater();

    const std::string latency = std::to_string(options.latencyMs) + " ms latency";
    Figure connect{"1. Connect: port selection to end of read-back", "ms"};
    connect.referenceName = "wire floor";
    connect.goal = "≤ 1.2x floor";
    connect.limit = 1.2;
    Figure poll{"2. One poll cycle", "ms"};
    poll.referenceName = "wire floor";
    poll.goal = "≤ 1.2x floor";
    poll.limit = 1.2;
    Figure silent{"4. Silent device: one poll cycle blocks the window", "ms"};
    silent.referenceName = "serial bound";
    silent.goal = "bounded by the serial layer";
    silent.limit = 1.05;
    Figure silentCpu{"4. Silent device: processor time during that cycle", "%"};
    silentCpu.goal = "near zero (< 1 %)";
    silentCpu.limit = 1.0;
    Figure trickle{"4b. Trickling device (a byte every 90 ms, no line end): one poll cycle", "ms"};
    trickle.referenceName = "silent bound";
    trickle.goal = "same order as a silent device (≤ 2x)";
    trickle.limit = 2.0;

    // The open alone, as the connect's first step does it, for the analysis of
    // the connect figure.
    Figure portOpen{"1a. Port open (part of the connect)", "ms"};
    for (int run = -1; run < options.runs; ++run) {
        SerialLink link;
        const Measurement m = measure([&link] { serialOpen(link, 9); });
        serialClose(link);
        if (run >= 0) {
            portOpen.values.push_back(m.wallMs);
        }
    }
    portOpen.note = "QSerialPort's open: lock file (written and synced to disk), line settings";

    const int comEntry = bench.entryIndex("COM9");
    std::vector<double> connectCpu;
    // Run -1 warms caches and is not counted.
    for (int run = -1; run < options.runs; ++run) {
        if (window.isStatusTimerRunning()) {
            window.OnDisconnect();
        }
        // The operator's selection comes from the event loop, which has drawn
        // the disconnected window by then; without this the connect's own
        // repaint of its status text would draw every control the disconnect
        // changed.
        QCoreApplication::processEvents();
        device.waitForIdle();
        device.clearReceived();
        window.comboSelect(IDC_PORT_LIST, comEntry);
        const Measurement m = measure([&] { window.OnPortSelected(); });
        if (!window.isStatusTimerRunning()) {
            connect.note = "the connect failed";
            return {connect};
        }
        device.waitForIdle();
        if (run >= 0) {
            connect.values.push_back(m.wallMs);
            connect.references.push_back(
                wireFloorMs(trafficSeenBy(device), options.baud, options.latencyMs));
            connectCpu.push_back(m.cpuMs);
        }
    }
    connect.note = "13 exchanges, " + latency + "; " + cpuNote(connectCpu, connect.values);

    for (int tick = 0; tick < 3; ++tick) {
        window.OnTimer();
    }
    std::vector<double> pollCpu;
    for (int run = -1; run < options.runs; ++run) {
        device.waitForIdle();
        device.clearReceived();
        const Measurement m = measure([&] { window.OnTimer(); });
        device.waitForIdle();
        if (run >= 0) {
            poll.values.push_back(m.wallMs);
            poll.references.push_back(
                wireFloorMs(trafficSeenBy(device), options.baud, options.latencyMs));
            pollCpu.push_back(m.cpuMs);
        }
    }
    poll.note = "lone terminator and 7 queries, " + latency + "; " + cpuNote(pollCpu, poll.values);

    device.setFault(sim::Fault::Silent);
    std::vector<double> silentCpuMs;
    for (int run = 0; run < options.runs; ++run) {
        device.waitForIdle();
        device.clearReceived();
        // Each run measures one cycle alone; three silent cycles in a row would
        // end the connection.
        window.context().appState.silentCycles = 0;
        const Measurement m = measure([&] { window.OnTimer(); });
        device.waitForIdle();
        const std::vector<std::string> queries = device.commands();
        silent.values.push_back(m.wallMs);
        silent.references.push_back(static_cast<double>(queries.size()) * kWaitForDataMs);
        silentCpu.values.push_back(100.0 * m.cpuMs / m.wallMs);
        silentCpuMs.push_back(m.cpuMs);
    }
    char boundNote[160];
    std::snprintf(boundNote, sizeof boundNote,
                  "bound: each of the 7 queries waits %d ms for a first byte; %.2f ms of "
                  "processor time per cycle (median)",
                  kWaitForDataMs, median(silentCpuMs));
    silent.note = boundNote;

    // Each reply trickles out behind the one before it, so the line never
    // falls quiet: every exchange meets bytes that do not make a line.
    device.setFault(sim::Fault::Trickle);
    int answeredCycles = 0;
    for (int run = 0; run < options.runs; ++run) {
        device.clearReceived();
        window.context().appState.silentCycles = 0;
        const Measurement m = measure([&] { window.OnTimer(); });
        const std::vector<std::string> queries = device.commands();
        trickle.values.push_back(m.wallMs);
        trickle.references.push_back(static_cast<double>(queries.size()) * kWaitForDataMs);
        answeredCycles += window.context().appState.silentCycles == 0 ? 1 : 0;
    }
    char trickleNote[200];
    std::snprintf(trickleNote, sizeof trickleNote,
                  "bound: each query gives up on a line %d ms after its first byte; cycles that "
                  "took a trickle for an answer: %d of %d",
                  kLineLimitMs, answeredCycles, options.runs);
    trickle.note = trickleNote;

    window.OnDisconnect();
    device.setFault(sim::Fault::None);
    const std::vector<Figure> lost =
        measureSilentDeviceNoticed(window, eater, device, comEntry, options.runs);
    return {connect, portOpen, poll, silent, silentCpu, trickle, lost[0], lost[1]};
}
