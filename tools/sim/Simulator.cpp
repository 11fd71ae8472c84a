#include "sim/Simulator.h"

#include "sim/FirmwareVersion.h"
#include "sim/SerialLine.h"
#include "sim/Transcript.h"

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <random>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

// Longest command the device takes in; the rest of a longer one is dropped and
// the command is ignored, as a device with a fixed input buffer would.
constexpr std::size_t maxCommandLength = 256;
// How long a master that reports an error is left alone before the next read,
// so that a broken descriptor cannot make the thread spin.
constexpr auto stalledMasterPause = std::chrono::milliseconds(100);

std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

void makeRaw(int fd) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) {
        return;
    }
    cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&settings, B115200);
    cfsetospeed(&settings, B115200);
    tcsetattr(fd, TCSANOW, &settings);
}

struct Pty {
    int master = -1;
    int slave = -1;
    std::string path;
};

// A pseudo-terminal in raw mode. Raw mode is set on the master before the
// slave can be opened by anyone: a fresh pseudo-terminal echoes and turns
// carriage returns into line feeds.
std::optional<Pty> openPty(std::string& error) {
    Pty pty;
    pty.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.master < 0) {
        error = systemError("posix_openpt");
        return std::nullopt;
    }
    makeRaw(pty.master);
    char name[128] = {};
    if (grantpt(pty.master) != 0 || unlockpt(pty.master) != 0 ||
        ptsname_r(pty.master, name, sizeof name) != 0) {
        error = systemError("pseudo-terminal slave");
        close(pty.master);
        return std::nullopt;
    }
    pty.path = name;
    // The simulator keeps a slave descriptor of its own, so the tool may close
    // and reopen the port without the master seeing a hang-up.
    pty.slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.slave < 0) {
        error = systemError("open " + pty.path);
        close(pty.master);
        return std::nullopt;
    }
    makeRaw(pty.slave);
    fcntl(pty.master, F_SETFL, fcntl(pty.master, F_GETFL) | O_NONBLOCK);
    return pty;
}

// Places `link` as a symbolic link to `target`. An existing symbolic link is
// replaced atomically; anything else at that path is left alone.
bool placeLink(const std::string& link, const std::string& target, std::string& error) {
    struct stat info {};
    if (lstat(link.c_str(), &info) == 0 && !S_ISLNK(info.st_mode)) {
        error = link + " exists and is not a symbolic link";
        return false;
    }
    const std::string temporary = link + ".new";
    unlink(temporary.c_str());
    if (symlink(target.c_str(), temporary.c_str()) != 0) {
        error = systemError("symlink " + link);
        return false;
    }
    if (rename(temporary.c_str(), link.c_str()) != 0) {
        error = systemError("rename to " + link);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Removes `link` only while it still points to `target`: another simulator may
// have taken the name meanwhile.
void removeLink(const std::string& link, const std::string& target) {
    if (link.empty() || target.empty()) {
        return;
    }
    char buffer[256] = {};
    const ssize_t length = readlink(link.c_str(), buffer, sizeof buffer - 1);
    if (length > 0 && std::string(buffer, static_cast<std::size_t>(length)) == target) {
        unlink(link.c_str());
    }
}

timespec timeoutUntil(Clock::time_point when, Clock::time_point now) {
    const auto wait = std::max(Clock::duration::zero(), when - now);
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
    return timespec{static_cast<time_t>(nanoseconds / 1'000'000'000),
                    static_cast<long>(nanoseconds % 1'000'000'000)};
}

std::string validate(const Options& options) {
    if (!(options.speed > 0.0) || !std::isfinite(options.speed)) {
        return "the speed factor must be a positive number";
    }
    if (options.pace && options.baud <= 0) {
        return "the baud rate must be positive";
    }
    if (options.latencyMs < 0 || options.lateMs < 0 || options.overlongLength < 0 ||
        options.trickleMs < 0 || options.disappearAfterCommands < 0 ||
        options.disappearAfterMs < 0) {
        return "times, lengths and counts must not be negative";
    }
    if (options.operatingMode < 0 || options.operatingMode > 1) {
        return "the device type must be 0 (upright) or 1 (inverse)";
    }
    const bool fits = options.operatingMode == 0 ? options.dropMode == 0
                                                 : options.dropMode == 1 || options.dropMode == 2;
    if (!fits) {
        return "the drop mode must fit the device type (upright: 0, inverse: 1 or 2)";
    }
    return {};
}

DeviceModel makeModel(const Options& options) {
    DeviceConfig config = factoryConfig(options.operatingMode);
    config.dropMode = options.dropMode;
    if (!options.stateFile.empty()) {
        if (const auto stored = readConfigFile(options.stateFile)) {
            config = *stored;
        }
    }
    const bool keyMode =
        options.keyModeSupported.value_or(keyModeSupportedBy(options.versionReply));
    DeviceModel model(options.versionReply, keyMode, config, config);
    model.setError(options.error);
    return model;
}

} // namespace

struct Simulator::Impl {
    // A reply on its way out: byte i arrives at first + i * spacing.
    struct Chunk {
        std::string bytes;
        std::size_t sent = 0;
        Clock::time_point first;
        std::chrono::nanoseconds spacing;
        Clock::time_point dueOfNext() const {
            return first + spacing * static_cast<long long>(sent);
        }
    };

    explicit Impl(Options o)
        : options(std::move(o)), optionsError(validate(options)), model(makeModel(options)),
          input(options.pace, options.baud), output(options.pace, options.baud),
          fault(options.fault), disappearCountdown(options.disappearAfterCommands) {
        if (!options.stateFile.empty()) {
            const std::string path = options.stateFile;
            model.setSaveHandler(
                [path](const DeviceConfig& config) { writeConfigFile(path, config); });
        }
    }

    double modelSeconds(Clock::time_point when) const {
        return std::chrono::duration<double>(when - epoch).count() * options.speed;
    }
    double transcriptSeconds(Clock::time_point when) const {
        return std::chrono::duration<double>(when - epoch).count();
    }

    bool openDevice(std::string& error) {
        const auto pty = openPty(error);
        if (!pty) {
            return false;
        }
        if (!options.linkPath.empty() && !placeLink(options.linkPath, pty->path, error)) {
            close(pty->master);
            close(pty->slave);
            return false;
        }
        master = pty->master;
        slave = pty->slave;
        slavePath = pty->path;
        ++generation;
        // Our own slave descriptor is open already, so the watch counts only
        // the programs that open the port.
        openers = 0;
        watch =
            watchFd >= 0 ? inotify_add_watch(watchFd, slavePath.c_str(), IN_OPEN | IN_CLOSE) : -1;
        openersKnown = watch >= 0;
        return true;
    }

    void closeDevice() {
        if (master < 0) {
            return;
        }
        removeLink(options.linkPath, slavePath);
        if (watch >= 0) {
            inotify_rm_watch(watchFd, watch);
            watch = -1;
        }
        close(master);
        close(slave);
        master = -1;
        slave = -1;
        slavePath.clear();
        outbox.clear();
        trickleFreeAt = {};
        input.clear();
        output.clear();
        ++generation;
    }

    void wake() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
    }

    void vanish() {
        closeDevice();
        wake();
    }

    // Whether a program has the port open. A real port drops what the device
    // sends while it is closed; without this, a reply meant for the last
    // program would greet the next one.
    bool portInUse() const { return !openersKnown || openers > 0; }

    void readOpeners() {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t count = ::read(watchFd, buffer, sizeof buffer);
            if (count <= 0) {
                return;
            }
            for (ssize_t offset = 0; offset < count;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW) {
                    openersKnown = false;
                }
                if (event->wd != watch) {
                    continue;
                }
                if (event->mask & IN_OPEN) {
                    ++openers;
                } else if ((event->mask & IN_CLOSE) && openers > 0 && --openers == 0) {
                    outbox.clear();
                    trickleFreeAt = {};
                    output.clear();
                    tcflush(slave, TCIFLUSH);
                }
            }
        }
    }

    // pauseMs > 0: the reply's first byte leaves on time and the rest that
    // much later, as from a device that stalls mid-line.
    void enqueueReply(const std::string& line, Clock::time_point arrival, int pauseMs) {
        if (!portInUse()) {
            return;
        }
        std::string bytes;
        Clock::time_point due = arrival + std::chrono::milliseconds(options.latencyMs);
        switch (fault) {
        case Fault::Silent:
            return;
        case Fault::Garbage:
            bytes = garbage() + "\r";
            break;
        case Fault::Overlong:
            bytes = line;
            if (bytes.size() < static_cast<std::size_t>(options.overlongLength)) {
                bytes.resize(static_cast<std::size_t>(options.overlongLength), '#');
            }
            bytes += '\r';
            break;
        case Fault::NoCarriageReturn:
            bytes = line;
            break;
        case Fault::Late:
            bytes = line + "\r";
            due += std::chrono::milliseconds(options.lateMs);
            break;
        case Fault::None:
            bytes = line + "\r";
            break;
        case Fault::Trickle:
            enqueueTrickle(line, due);
            return;
        }
        if (bytes.empty()) {
            return;
        }
        if (pauseMs > 0 && bytes.size() > 1) {
            const Clock::time_point head = output.reserve(due, 1);
            outbox.push_back(Chunk{bytes.substr(0, 1), 0, head, output.byteTime()});
            bytes.erase(0, 1);
            due = head + std::chrono::milliseconds(pauseMs);
        }
        const Clock::time_point first = output.reserve(due, bytes.size());
        outbox.push_back(Chunk{std::move(bytes), 0, first, output.byteTime()});
    }

    // One byte at a time, each reply after the one before it has trickled out
    // completely, as from a device that has lost its pace but not its order.
    void enqueueTrickle(const std::string& line, Clock::time_point due) {
        std::string bytes = line;
        if (bytes.size() < static_cast<std::size_t>(options.overlongLength)) {
            bytes.resize(static_cast<std::size_t>(options.overlongLength), '9');
        }
        bytes += '\r';
        const auto spacing = std::chrono::milliseconds(options.trickleMs);
        const Clock::time_point first = std::max(due, trickleFreeAt);
        trickleFreeAt = first + spacing * static_cast<long long>(bytes.size());
        outbox.push_back(Chunk{std::move(bytes), 0, first, spacing});
    }

    // A line that holds no number anywhere a reader might look: bytes of every
    // kind, NUL and bytes above 0x7F among them, except digits, signs, points,
    // white space and the carriage return.
    std::string garbage() {
        std::uniform_int_distribution<int> length(1, 24);
        std::uniform_int_distribution<int> byte(0, 255);
        std::string text;
        const int count = length(random);
        while (static_cast<int>(text.size()) < count) {
            const char c = static_cast<char>(byte(random));
            if (std::strchr("0123456789+-. \t\n\v\f\r", c) == nullptr || c == '\0') {
                text += c;
            }
        }
        return text;
    }

    void handleCommand(const std::string& text, bool overflowed, Clock::time_point now,
                       Clock::time_point arrival) {
        transcript.write(transcriptSeconds(now), text);
        if (text.empty()) {
            return;
        }
        commands.push_back(text);
        const auto reply = overflowed ? std::nullopt : model.execute(text, modelSeconds(now));
        if (disappearCountdown > 0 && --disappearCountdown == 0) {
            vanish();
            return;
        }
        if (reply) {
            const std::string name = text.substr(0, text.find(' '));
            const auto delay = replyDelays.find(name);
            const auto pause = replyPauses.find(name);
            enqueueReply(*reply,
                         delay == replyDelays.end()
                             ? arrival
                             : arrival + std::chrono::milliseconds(delay->second),
                         pause == replyPauses.end() ? 0 : pause->second);
        }
    }

    void readInput(Clock::time_point now) {
        char buffer[4096];
        while (master >= 0) {
            const ssize_t count = ::read(master, buffer, sizeof buffer);
            if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
                return;
            }
            if (count <= 0) {
                stalledUntil = now + stalledMasterPause;
                return;
            }
            const Clock::time_point first = input.reserve(now, static_cast<std::size_t>(count));
            const auto generationRead = generation;
            for (ssize_t index = 0; index < count && generation == generationRead; ++index) {
                const char c = buffer[index];
                received += c;
                if (c != '\r') {
                    if (pending.size() < maxCommandLength) {
                        pending += c;
                    } else {
                        pendingOverflowed = true;
                    }
                    continue;
                }
                const std::string text = std::move(pending);
                const bool overflowed = pendingOverflowed;
                pending.clear();
                pendingOverflowed = false;
                handleCommand(text, overflowed, now, first + input.byteTime() * index);
            }
        }
    }

    // Writes every byte whose time has come. Gives the moment the next byte is
    // due, if any is waiting.
    std::optional<Clock::time_point> flushOutput(Clock::time_point now) {
        outputBlocked = false;
        while (master >= 0 && !outbox.empty()) {
            Chunk& chunk = outbox.front();
            if (now < chunk.dueOfNext()) {
                return chunk.dueOfNext();
            }
            std::size_t count = chunk.bytes.size() - chunk.sent;
            if (chunk.spacing.count() > 0) {
                const auto ready = (now - chunk.dueOfNext()) / chunk.spacing + 1;
                count = std::min(count, static_cast<std::size_t>(ready));
            }
            const ssize_t written = ::write(master, chunk.bytes.data() + chunk.sent, count);
            if (written < 0) {
                if (errno == EAGAIN || errno == EINTR) {
                    outputBlocked = true;
                    return std::nullopt;
                }
                // The line is broken; what could not be sent is lost.
                outbox.clear();
                return std::nullopt;
            }
            chunk.sent += static_cast<std::size_t>(written);
            if (chunk.sent == chunk.bytes.size()) {
                outbox.pop_front();
            }
        }
        return std::nullopt;
    }

    bool idleLocked() const {
        if (master < 0) {
            return true;
        }
        if (!outbox.empty()) {
            return false;
        }
        // An opening or closing of the port not yet seen is work still to do:
        // a caller that closed the port must find its pending replies dropped
        // before it opens the port again.
        pollfd watchDescriptor{watchFd, POLLIN, 0};
        if (watchFd >= 0 && ::poll(&watchDescriptor, 1, 0) > 0) {
            return false;
        }
        // poll() moves bytes the writer has just handed to the terminal layer
        // into the master's queue before answering, so no byte is overlooked.
        pollfd descriptor{master, POLLIN, 0};
        return ::poll(&descriptor, 1, 0) == 0;
    }

    void run() {
        std::unique_lock lock(mutex);
        while (running) {
            const Clock::time_point now = Clock::now();
            if (disappearAt && now >= *disappearAt) {
                disappearAt.reset();
                closeDevice();
            }
            std::optional<Clock::time_point> wakeAt = flushOutput(now);
            if (disappearAt && (!wakeAt || *disappearAt < *wakeAt)) {
                wakeAt = disappearAt;
            }
            const bool stalled = now < stalledUntil;
            if (stalled && (!wakeAt || stalledUntil < *wakeAt)) {
                wakeAt = stalledUntil;
            }
            // poll() skips the entries whose descriptor is negative.
            pollfd descriptors[3] = {{wakeFd, POLLIN, 0}, {watchFd, POLLIN, 0}, {master, 0, 0}};
            if (!stalled) {
                descriptors[2].events |= POLLIN;
            }
            if (outputBlocked) {
                descriptors[2].events |= POLLOUT;
            }
            if (descriptors[2].events == 0) {
                descriptors[2].fd = -1;
            }
            const auto generationSeen = generation;
            idle.notify_all();

            lock.unlock();
            timespec timeout{};
            if (wakeAt) {
                timeout = timeoutUntil(*wakeAt, now);
            }
            const int ready = ::ppoll(descriptors, 3, wakeAt ? &timeout : nullptr, nullptr);
            lock.lock();

            if (ready > 0 && (descriptors[0].revents & POLLIN)) {
                std::uint64_t value = 0;
                [[maybe_unused]] const ssize_t drained = ::read(wakeFd, &value, sizeof value);
            }
            // Openings and closings first: a program opens the port before it
            // writes to it.
            if (ready > 0 && (descriptors[1].revents & POLLIN)) {
                readOpeners();
            }
            if (ready > 0 && descriptors[2].fd >= 0 && generation == generationSeen &&
                (descriptors[2].revents & (POLLIN | POLLHUP | POLLERR))) {
                readInput(Clock::now());
            }
        }
        idle.notify_all();
    }

    Options options;
    std::string optionsError;
    Clock::time_point epoch = Clock::now();

    mutable std::mutex mutex;
    std::condition_variable idle;
    std::thread thread;
    bool running = false;
    int wakeFd = -1;
    // The inotify instance that watches the slave for programs opening and
    // closing it, the watch of the current slave, and the count of openers.
    int watchFd = -1;
    int watch = -1;
    int openers = 0;
    bool openersKnown = false;
    std::string error;

    DeviceModel model;
    SerialLine input;
    SerialLine output;
    Fault fault;
    // Extra delay of the reply to one command, by its first word.
    std::map<std::string, int> replyDelays;
    // Pause after the first byte of the reply to one command, by its first word.
    std::map<std::string, int> replyPauses;
    Transcript transcript;
    std::minstd_rand random{20240601};

    int master = -1;
    int slave = -1;
    std::string slavePath;
    // Counts every opening and closing of the pseudo-terminal, so the thread
    // never acts on a poll result that belongs to a closed descriptor.
    std::uint64_t generation = 0;
    Clock::time_point stalledUntil{};
    // When the reply trickling out now has left completely.
    Clock::time_point trickleFreeAt{};
    bool outputBlocked = false;
    std::deque<Chunk> outbox;

    std::string received;
    std::vector<std::string> commands;
    std::string pending;
    bool pendingOverflowed = false;
    int disappearCountdown = 0;
    std::optional<Clock::time_point> disappearAt;
};

Simulator::Simulator(Options options) : d(std::make_unique<Impl>(std::move(options))) {}

Simulator::~Simulator() {
    stop();
}

bool Simulator::start() {
    std::lock_guard lock(d->mutex);
    if (d->running) {
        return true;
    }
    if (!d->optionsError.empty()) {
        d->error = d->optionsError;
        return false;
    }
    if (!d->options.transcriptPath.empty() && !d->transcript.isOpen() &&
        !d->transcript.open(d->options.transcriptPath)) {
        d->error = systemError("transcript " + d->options.transcriptPath);
        return false;
    }
    d->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (d->wakeFd < 0) {
        d->error = systemError("eventfd");
        return false;
    }
    d->watchFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (!d->openDevice(d->error)) {
        close(d->wakeFd);
        d->wakeFd = -1;
        if (d->watchFd >= 0) {
            close(d->watchFd);
            d->watchFd = -1;
        }
        return false;
    }
    d->error.clear();
    if (d->options.disappearAfterMs > 0) {
        d->disappearAt = Clock::now() + std::chrono::milliseconds(d->options.disappearAfterMs);
    }
    d->running = true;
    d->thread = std::thread([impl = d.get()] { impl->run(); });
    return true;
}

void Simulator::stop() {
    {
        std::lock_guard lock(d->mutex);
        if (!d->running) {
            return;
        }
        d->running = false;
        d->wake();
    }
    d->thread.join();
    std::lock_guard lock(d->mutex);
    d->closeDevice();
    close(d->wakeFd);
    d->wakeFd = -1;
    if (d->watchFd >= 0) {
        close(d->watchFd);
        d->watchFd = -1;
    }
    if (!d->pending.empty()) {
        d->transcript.write(d->transcriptSeconds(Clock::now()), d->pending, false);
        d->pending.clear();
    }
}

bool Simulator::isRunning() const {
    std::lock_guard lock(d->mutex);
    return d->running;
}

std::string Simulator::errorText() const {
    std::lock_guard lock(d->mutex);
    return d->error;
}

std::string Simulator::slavePath() const {
    std::lock_guard lock(d->mutex);
    return d->slavePath;
}

const Options& Simulator::options() const {
    return d->options;
}

void Simulator::setError(int code) {
    std::lock_guard lock(d->mutex);
    d->model.setError(code);
}

bool Simulator::pressKey() {
    std::lock_guard lock(d->mutex);
    return d->model.pressKey(d->modelSeconds(Clock::now()));
}

bool Simulator::setValue(const std::string& keyword, const std::string& value) {
    std::lock_guard lock(d->mutex);
    return d->model.setValue(keyword, value, d->modelSeconds(Clock::now()));
}

void Simulator::setFault(Fault fault) {
    std::lock_guard lock(d->mutex);
    d->fault = fault;
}

Fault Simulator::fault() const {
    std::lock_guard lock(d->mutex);
    return d->fault;
}

void Simulator::setReply(const std::string& command, const std::string& line) {
    std::lock_guard lock(d->mutex);
    d->model.setReply(command, line);
}

void Simulator::delayReply(const std::string& command, int ms) {
    std::lock_guard lock(d->mutex);
    if (ms > 0) {
        d->replyDelays[command] = ms;
    } else {
        d->replyDelays.erase(command);
    }
}

void Simulator::pauseReply(const std::string& command, int ms) {
    std::lock_guard lock(d->mutex);
    if (ms > 0) {
        d->replyPauses[command] = ms;
    } else {
        d->replyPauses.erase(command);
    }
}

void Simulator::silence(const std::string& command) {
    std::lock_guard lock(d->mutex);
    d->model.setReply(command, std::nullopt);
}

void Simulator::restoreReply(const std::string& command) {
    std::lock_guard lock(d->mutex);
    d->model.restoreReply(command);
}

void Simulator::ignore(const std::string& command) {
    std::lock_guard lock(d->mutex);
    d->model.ignore(command);
}

void Simulator::obey(const std::string& command) {
    std::lock_guard lock(d->mutex);
    d->model.obey(command);
}

void Simulator::disappear() {
    std::lock_guard lock(d->mutex);
    if (d->running) {
        d->vanish();
    }
}

void Simulator::disappearAfter(int commands) {
    std::lock_guard lock(d->mutex);
    d->disappearCountdown = std::max(commands, 0);
}

bool Simulator::reappear() {
    std::lock_guard lock(d->mutex);
    if (!d->running) {
        return false;
    }
    if (d->master >= 0) {
        return true;
    }
    if (!d->openDevice(d->error)) {
        return false;
    }
    d->wake();
    return true;
}

bool Simulator::isPresent() const {
    std::lock_guard lock(d->mutex);
    return d->master >= 0;
}

std::string Simulator::received() const {
    std::lock_guard lock(d->mutex);
    return d->received;
}

std::vector<std::string> Simulator::commands() const {
    std::lock_guard lock(d->mutex);
    return d->commands;
}

void Simulator::clearReceived() {
    std::lock_guard lock(d->mutex);
    d->received.clear();
    d->commands.clear();
}

bool Simulator::waitForIdle(int timeoutMs) {
    std::unique_lock lock(d->mutex);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!d->idleLocked()) {
        if (!d->running || d->idle.wait_until(lock, deadline) == std::cv_status::timeout) {
            return d->idleLocked();
        }
    }
    return true;
}

State Simulator::state() const {
    std::lock_guard lock(d->mutex);
    return d->model.state(d->modelSeconds(Clock::now()));
}

} // namespace sim
