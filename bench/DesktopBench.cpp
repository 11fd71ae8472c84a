#include "bench/DesktopBench.h"

#include "bench/ProcessFigures.h"
#include "bench/XServer.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <memory>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

// How long a program is given to settle after its window is shown, before its
// resident memory is read.
constexpr int kSettleMs = 1000;
constexpr int kWindowTimeoutMs = 20000;
constexpr int kConnectTimeoutMs = 15000;
constexpr int kSelectionWaitMs = 2000;

double elapsedMs(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

double mib(long kib) {
    return static_cast<double>(kib) / 1024.0;
}

// A program started on the X server, ended (by its own process id) when this
// goes out of scope.
class Launched {
public:
    Launched(XServer& x, const QString& program, const QProcessEnvironment& environment) {
        process_.setProcessEnvironment(environment);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
        x.forgetEvents();
        const Clock::time_point start = Clock::now();
        process_.start(program, {});
        if (!process_.waitForStarted(kWindowTimeoutMs)) {
            return;
        }
        window_ = x.waitForWindowOf(static_cast<pid_t>(process_.processId()), kWindowTimeoutMs);
        startupMs_ = elapsedMs(start);
    }
    ~Launched() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    Launched(const Launched&) = delete;
    Launched& operator=(const Launched&) = delete;

    bool shown() const { return window_.has_value(); }
    uint32_t window() const { return *window_; }
    pid_t pid() const { return static_cast<pid_t>(process_.processId()); }
    double startupMs() const { return startupMs_; }

private:
    QProcess process_;
    std::optional<uint32_t> window_;
    double startupMs_ = 0.0;
};

// The simulated device's transcript: one line per received command.
class Transcript {
public:
    explicit Transcript(QString path) : path_(std::move(path)) {}
    // Marks the present end; counts below start there.
    void mark() { offset_ = QFileInfo(path_).size(); }
    int countSinceMark(const QByteArray& command) const {
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(offset_)) {
            return 0;
        }
        return static_cast<int>(file.readAll().count("\"" + command + "\""));
    }

private:
    QString path_;
    qint64 offset_ = 0;
};

bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    const Clock::time_point start = Clock::now();
    while (!condition()) {
        if (elapsedMs(start) > timeoutMs) {
            return false;
        }
        QThread::msleep(10);
    }
    return true;
}

// Runs xdotool on the display; true when it succeeded.
bool xdotool(const QString& display, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

// The operator's selection: the port list has the focus when the window
// opens; a browsing key opens it and Enter confirms the only entry. Each key
// is its own xdotool call: chained after windowfocus, xdotool would send them
// as synthetic events, which Qt ignores. Under Xvfb without a window manager
// the first key after the focus change is lost, so the selection is tried
// again until the device sees the identification query.
bool connectTool(const QString& display, const Launched& tool, Transcript& transcript) {
    transcript.mark();
    if (!xdotool(display, {QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                           QString::number(tool.window())})) {
        return false;
    }
    bool selected = false;
    for (int attempt = 0; attempt < 3 && !selected; ++attempt) {
        xdotool(display, {QStringLiteral("key"), QStringLiteral("Down")});
        QThread::msleep(500);
        xdotool(display, {QStringLiteral("key"), QStringLiteral("Return")});
        selected =
            waitFor([&] { return transcript.countSinceMark("?version") > 0; }, kSelectionWaitMs);
    }
    return selected &&
           waitFor([&] { return transcript.countSinceMark("?status") > 0; }, kConnectTimeoutMs);
}

} // namespace

std::vector<Figure> measureDesktop(const DesktopBenchOptions& options) {
    Figure startup{"5. Start-up to window shown, nolvane-config", "ms"};
    startup.referenceName = options.reference.toStdString();
    Figure referenceStartup{"5. Start-up to window shown, " + options.reference.toStdString(),
                            "ms"};
    Figure memory{"5. Resident memory with the window shown, nolvane-config", "MiB"};
    memory.referenceName = options.reference.toStdString();
    Figure connectedMemory{"5. Resident memory after connecting, nolvane-config", "MiB"};
    Figure idle{"3. Processor time, connected and idle-polling", "%"};
    idle.goal = "< 0.5 % of one core";
    idle.limit = 0.5;

    XServer x;
    QString error;
    if (!x.start(error)) {
        startup.note = "not measured: " + error.toStdString();
        return {startup};
    }
    const bool haveReference = !QStandardPaths::findExecutable(options.reference).isEmpty();
    const bool haveXdotool = !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();

    QTemporaryDir directory;
    const QString link = directory.filePath(QStringLiteral("ttyUSB0"));
    Transcript transcript(directory.filePath(QStringLiteral("transcript.txt")));
    QProcess device;
    device.setStandardOutputFile(QProcess::nullDevice());
    device.start(options.simulator,
                 {QStringLiteral("--link"), link, QStringLiteral("--pace"),
                  QStringLiteral("--latency"), QString::number(options.latencyMs),
                  QStringLiteral("--transcript"),
                  directory.filePath(QStringLiteral("transcript.txt"))});
    if (!device.waitForStarted(5000) || !waitFor([&] { return QFileInfo::exists(link); }, 5000)) {
        startup.note = "not measured: the simulated device did not start";
        return {startup};
    }

    QProcessEnvironment common = QProcessEnvironment::systemEnvironment();
    common.insert(QStringLiteral("DISPLAY"), x.display());
    common.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcessEnvironment toolEnvironment = common;
    toolEnvironment.insert(QStringLiteral("NOLVANE_DEVICE_DIR"), directory.path());
    // The reference program keeps its settings under HOME: a fresh one each run.
    QTemporaryDir referenceHome;
    QProcessEnvironment referenceEnvironment = common;
    referenceEnvironment.insert(QStringLiteral("HOME"), referenceHome.path());

    // Run -1 brings both programs' files into the page cache and is not counted.
    for (int run = -1; run < options.runs; ++run) {
        double toolStartup = 0.0;
        {
            Launched tool(x, options.tool, toolEnvironment);
            if (!tool.shown()) {
                startup.note = "nolvane-config showed no window";
                return {startup};
            }
            toolStartup = tool.startupMs();
            QThread::msleep(kSettleMs);
            const long shownKiB = residentKiB(tool.pid());
            if (run >= 0) {
                startup.values.push_back(toolStartup);
                memory.values.push_back(mib(shownKiB));
            }
            if (haveXdotool) {
                if (connectTool(x.display(), tool, transcript)) {
                    if (run >= 0) {
                        connectedMemory.values.push_back(mib(residentKiB(tool.pid())));
                    }
                } else {
                    connectedMemory.note = "a connect through the window did not reach polling";
                }
            }
        }
        if (!haveReference) {
            continue;
        }
        Launched reference(x, options.reference, referenceEnvironment);
        if (!reference.shown()) {
            continue;
        }
        QThread::msleep(kSettleMs);
        const long shownKiB = residentKiB(reference.pid());
        if (run >= 0) {
            referenceStartup.values.push_back(reference.startupMs());
            startup.references.push_back(reference.startupMs());
            memory.references.push_back(mib(shownKiB));
        }
    }
    if (!haveReference) {
        startup.note = options.reference.toStdString() + " is not installed";
    }
    if (!haveXdotool) {
        connectedMemory.note = "not measured: xdotool is not installed";
    }

    if (haveXdotool) {
        Launched tool(x, options.tool, toolEnvironment);
        if (tool.shown() && connectTool(x.display(), tool, transcript)) {
            transcript.mark();
            const double cpuBefore = processCpuSeconds(tool.pid());
            const Clock::time_point start = Clock::now();
            QThread::sleep(static_cast<unsigned long>(options.idleSeconds));
            const double cpu = processCpuSeconds(tool.pid()) - cpuBefore;
            const double wallMs = elapsedMs(start);
            idle.values.push_back(100.0 * cpu * 1000.0 / wallMs);
            idle.note =
                std::to_string(transcript.countSinceMark("?status")) + " poll cycles in " +
                std::to_string(options.idleSeconds) + " s with the tool's own 400 ms timer; " +
                std::to_string(static_cast<int>(cpu * 1000.0)) + " ms of processor time in all";
        } else {
            idle.note = "not measured: the tool did not connect";
        }
    } else {
        idle.note = "not measured: xdotool is not installed";
    }

    device.terminate();
    if (!device.waitForFinished(3000)) {
        device.kill();
        device.waitForFinished(3000);
    }
    std::vector<Figure> figures = {startup, memory, connectedMemory, idle};
    if (haveReference) {
        figures.insert(figures.begin() + 1, referenceStartup);
    }
    return figures;
}
