#pragma once

#include "cli/Arguments.h"
#include "cli/Output.h"
#include "device/DeviceOperations.h"
#include "serial/SerialLink.h"

#include <QJsonObject>

#include <functional>
#include <optional>
#include <vector>

class SerialTrace;

// One device's connection, on the thread that handles it: its own channel,
// what identified it and, once read, its configuration.
struct DeviceSession {
    Target target;
    SerialLink link;
    device::Identification identification;
    device::Configuration configuration;
};

// Everything a command works with.
struct CommandContext {
    const Invocation& invocation;
    Output& output;
    SerialTrace* trace = nullptr;
    // The devices to handle, resolved from --port or --all.
    std::vector<Target> targets;

    bool severalDevices() const { return targets.size() > 1; }
};

// How much of a device a command needs before it acts: its identification;
// its drop mode, read back and checked (the rest of the reading may be
// incomplete or invalid: stopping must not depend on it); or its whole
// configuration, read back and checked.
enum class Reading { Identification, DropMode, Configuration };

// Opens the port as the window does (up to five attempts in direct
// succession) and identifies the device. On failure says why, for the port,
// and returns kNoDevice; kDone otherwise.
int connectDevice(DeviceSession& session, const CommandContext& context);
// connectDevice, then the window's read-back; a read-back with an unanswered
// query, or with a reply that is no valid value of its field, is not trusted
// and gives kNoDevice.
int connectAndRead(DeviceSession& session, const CommandContext& context,
                   Reading reading = Reading::Configuration);
// kDone when every reply of the reading (or only the one of field) is a
// valid value of its field; otherwise reports the first that is not, naming
// its field and the reply as it came, and returns kNoDevice.
int refuseInvalidReply(const CommandContext& context, const Target& target,
                       const device::Configuration& configuration,
                       std::optional<device::ReplyField> only = std::nullopt);

// Reports a device's failure: the message on standard error and, under
// --json, the device's result line with its exit status.
int fail(const CommandContext& context, const Target& target, int status, const QString& message);
// The device's result line with its exit status.
void report(const CommandContext& context, const Target& target, int status, const QString& line,
            QJsonObject object);
// Reports that the run was interrupted for this device: the line, saying how
// far it got, on standard error and, under --json, the device's result
// "interrupted" with object's further keys. Returns 128 plus the signal.
int interrupted(const CommandContext& context, const Target& target, const QString& line,
                QJsonObject object = {});

// A check of the resolved targets that must pass before any device is
// contacted; kDone lets the run go on, anything else ends it with that status.
using TargetCheck = std::function<int(const CommandContext&)>;

// Whether the devices may take turns within the limit on open files (each
// action ends by itself), or must all be handled at once (watch, which runs
// until it is stopped).
enum class Turns { Allowed, AllAtOnce };

// Resolves the targets (the ports named, each once, or under --all every
// port where a Nolvane answers; kNoDevice, said, when --all finds none), runs
// check on them, then connects to every device at once, one thread each,
// reads it as far as asked and runs action on it; returns the worst exit
// status. Under --all each port left out where a dispenser may be is named
// with its reason first, and one that could not be checked (the survey's
// Standing::Unchecked) makes the status at least kNoDevice. An interruption
// that came before the devices says so and contacts none. At most
// devicesAtOnce() devices are handled at a time; with Turns::AllAtOnce each
// device beyond that ends at once in its result line (kNoDevice), the port
// not opened.
int onEachDevice(CommandContext& context, Reading reading,
                 const std::function<int(DeviceSession&)>& action,
                 const TargetCheck& check = nullptr, Turns turns = Turns::Allowed);

// Why a port did not open, for the operator: the path it tried and the
// system's reason, who holds a busy device, or how to get a refused
// permission.
QString openFailureText(const Target& target, const SerialLink& link);
