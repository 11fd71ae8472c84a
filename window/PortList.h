#pragma once

#include "serial/NetworkPort.h"
#include "serial/PortsFile.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

struct AppContext;
class MainView;

// Adds one "COMn" entry per port to the port list, which is empty before, in
// increasing order, and offers the list when it then holds at least one entry. A port that the
// ports file maps is listed with its target as the entry's detail, a network
// port even when it does not answer the probe, with the reason in the detail,
// so that the operator sees it and the connect can say why it fails. A number
// that an unusable line of the ports file claims is listed with that line's
// problem. Any other number is listed when its device in the table is
// present, with its path and description as the detail, or while the ports
// file cannot be read, with that. Every problem of the ports file is the
// list's tool tip. Where each listed port leads is kept for the connect.
void scanPorts(AppContext& ctx, MainView& view);
// The list's entry of a port: "COMn", at most 7 characters.
std::string portEntry(int portNumber);
// Empties the port list, shows TXT_SELECT_PORT in it, then scans.
void refreshPortList(AppContext& ctx, MainView& view);
// Where the port leads now, when that is where its entry in the list said it
// led. When the ports file has changed it since (or the port was not listed),
// the list is filled afresh and the operator told so, and there is none: the
// operator chooses again from what the list now shows.
std::optional<ComPortResolution> routeAsListed(AppContext& ctx, MainView& view, int32_t portNumber);

// Why a network target could not be used, for the operator; empty for None.
QString networkFailureText(const AppContext& ctx, NetworkPort::Failure failure,
                           const QString& target);
