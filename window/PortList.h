#pragma once

#include "serial/NetworkPort.h"

#include <QString>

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
// list's tool tip.
void scanPorts(const AppContext& ctx, MainView& view);
// The list's entry of a port: "COMn", at most 7 characters.
std::string portEntry(int portNumber);
// Empties the port list, shows TXT_SELECT_PORT in it, then scans.
void refreshPortList(AppContext& ctx, MainView& view);

// Why a network target could not be used, for the operator; empty for None.
QString networkFailureText(const AppContext& ctx, NetworkPort::Failure failure,
                           const QString& target);
