#pragma once

#include "sim/DeviceModel.h"
#include "sim/Fault.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct Options {
    // The whole reply line to "?version": four words, the fourth a version
    // number followed by a comma and more text.
    std::string versionReply = "Nolvane Dispenser Firmware 1.07,HW2";
    // Device type and drop mode at start (0 upright, 1 inverse; the drop mode
    // must fit: 0 for upright, 1 or 2 for inverse). A state file that holds a
    // saved configuration takes their place.
    int operatingMode = 1;
    int dropMode = 1;
    // Time factor of the dispensing model: 50 runs drops, lead times and
    // intervals 50 times faster. Latency and pacing stay in real time.
    double speed = 1.0;
    // Every reply leaves this long after its command has arrived.
    int latencyMs = 0;
    // Pacing: every byte in either direction takes 10 bits at the baud rate.
    bool pace = false;
    int baud = 115200;
    // "!save" and "!firmwaredefaults 1" store the configuration here; a start
    // reads it back, so a restart keeps it.
    std::string stateFile;
    // Every received command with a timestamp (see Transcript).
    std::string transcriptPath;
    // A symbolic link to the pseudo-terminal's slave, for example DIR/ttyUSB0.
    std::string linkPath;
    // Whether the firmware knows "?keymode" and "!keymode"; by default firmware
    // newer than 1.06 by the version reply. Without it both are ignored.
    std::optional<bool> keyModeSupported;
    // Fault and error code at start.
    Fault fault = Fault::None;
    int error = 0;
    // Delay of a late reply (Fault::Late): beyond the tool's 300 ms wait.
    int lateMs = 500;
    // Length of a reply under Fault::Overlong and Fault::Trickle, carriage
    // return not counted.
    int overlongLength = 100;
    // Time between two bytes of a reply under Fault::Trickle: each byte within
    // the tool's 100 ms gap, the whole line far beyond any reply's time.
    int trickleMs = 90;
    // Disappearing on its own: after this many received commands (empty ones
    // not counted; the last is carried out but not answered), or this long
    // after start. 0 means never.
    int disappearAfterCommands = 0;
    int disappearAfterMs = 0;
};

// The simulated Nolvane device on a pseudo-terminal. One thread per simulator
// reads the commands, carries them out on a DeviceModel and writes the
// replies; every public function may be called from any thread.
class Simulator {
public:
    explicit Simulator(Options options = {});
    // Stops the thread, closes the pseudo-terminal and removes the link.
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Opens the pseudo-terminal (raw at once), places the link and starts the
    // thread. False, with errorText() saying why, when that fails.
    bool start();
    void stop();
    bool isRunning() const;
    std::string errorText() const;
    // The slave's path (for example /dev/pts/4); empty while the device is gone.
    std::string slavePath() const;
    const Options& options() const;

    // Runtime control, as at the device itself.
    void setError(int code);
    // The device's start/stop key: starts a run of dropNr drops or units, or
    // an interval run in drop mode 2, or ends the run going on. False when it
    // did nothing (for example an interval that does not fit).
    bool pressKey();
    // Changes a value as if changed at the device, without range checks (see
    // DeviceModel::setValue). False for an unknown keyword or unparsable value.
    bool setValue(const std::string& keyword, const std::string& value);
    void setFault(Fault fault);
    Fault fault() const;
    // Answers one command, named by its first word ("?dropnr", "!save"), with
    // this line instead; silence() makes the device ignore it. The command is
    // still carried out.
    void setReply(const std::string& command, const std::string& line);
    void silence(const std::string& command);
    // The reply to one command leaves this much later than it would (0 ends
    // the delay), as from a device that is slow with just that answer.
    void delayReply(const std::string& command, int ms);
    // The reply to one command stops after its first byte for this long (0
    // ends the pause), as from a device that stalls in the middle of a line.
    void pauseReply(const std::string& command, int ms);
    void restoreReply(const std::string& command);
    // The device ignores one setting or action ("!leadtime") and takes it
    // again (see DeviceModel::ignore).
    void ignore(const std::string& command);
    void obey(const std::string& command);

    // Port loss: closes the master at once and removes the link, as when a USB
    // adapter is pulled. The device keeps its state.
    void disappear();
    // Disappears right after the next `commands` received commands.
    void disappearAfter(int commands);
    // A new pseudo-terminal behind the same link. False when it cannot be
    // opened or the simulator is not running.
    bool reappear();
    bool isPresent() const;

    // Every byte received, in order, exactly.
    std::string received() const;
    // The commands: the texts between carriage returns, without them, empty
    // ones dropped (for example "?version", "!dropnr 5").
    std::vector<std::string> commands() const;
    void clearReceived();
    // Returns once every byte written to the device so far has been read and
    // carried out and every reply due to it has been sent. False on timeout.
    bool waitForIdle(int timeoutMs = 2000);

    State state() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace sim
