#pragma once

#include <QString>

// Where the change history is: the file NOLVANE_HISTORY names (a lab-wide
// file that several users and programs append to), else
// $XDG_STATE_HOME/nolvane/history.jsonl, else
// ~/.local/state/nolvane/history.jsonl. NOLVANE_HISTORY=off turns the
// history off.
struct HistoryLocation {
    bool off = false;
    QString path;
    // Whether the path is the default one, whose folders the append creates;
    // a file named by NOLVANE_HISTORY must lie in a folder that exists.
    bool isDefault = false;
};

HistoryLocation historyLocation();
