#pragma once

#include "cli/DeviceSession.h"

// The commands, each returning the program's exit status.

// PortsCommand.cpp
int runPorts(CommandContext& context);
// ReadCommands.cpp
int runShow(CommandContext& context);
int runExport(CommandContext& context);
// ApplyCommands.cpp
int runApply(CommandContext& context);
int runSet(CommandContext& context);
int runRestore(CommandContext& context);
// DiffCommand.cpp
int runDiff(CommandContext& context);
// RunCommands.cpp
int runSave(CommandContext& context);
int runStart(CommandContext& context);
int runStop(CommandContext& context);
int runZero(CommandContext& context);
int runFactoryReset(CommandContext& context);
// HistoryCommand.cpp
int runHistory(CommandContext& context);
// WatchCommand.cpp
int runWatch(CommandContext& context);
