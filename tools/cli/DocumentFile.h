#pragma once

#include "cli/DeviceSession.h"
#include "cli/Output.h"
#include "settings/ConfigurationDocument.h"

#include <QString>

#include <functional>

// The document commands (apply, diff): reads and checks the invocation's
// whole document before any port is opened, then runs action on every
// device, read back and checked. A document that cannot be read or is
// invalid is said on the output and ends the run with kInvalidDocument.
int onEachDeviceWithDocument(
    CommandContext& context,
    const std::function<int(DeviceSession&, const ConfigurationDocument&)>& action);
