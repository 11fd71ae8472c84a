#pragma once

#include "serial/SerialLink.h"
#include "settings/SettingsModel.h"
#include "window/AppState.h"
#include "window/DeviceFacts.h"
#include "window/EditedSettings.h"
#include "window/TextTable.h"

// Everything the window's handlers work on: what the window holds, what the
// device holds as far as the tool knows, the window's state and the serial
// channel. The window owns one; each handler is given it with the view, so two
// windows (or a window and a test) never share a record.
struct AppContext {
    EditedSettings editSettings;
    DeviceSettings deviceSettings;
    DeviceFacts deviceFacts;
    AppState appState;
    SerialLink serialLink;

    // A text of the window's language.
    const char* text(TextId id) const { return textIn(appState.languageIndex, id); }
};
