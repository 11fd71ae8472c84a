#pragma once

struct AppContext;
class MainView;

// Appends one "COMn" entry per present port to IDC_PORT_LIST (with its path
// and description as the entry's detail) and enables the list when it then
// holds at least one entry.
void scanPorts(MainView& view);
// Empties IDC_PORT_LIST, sets its text to TXT_SELECT_PORT, then scans.
void refreshPortList(AppContext& ctx, MainView& view);
