#pragma once

#include "window/AppContext.h"
#include "window/PortHistory.h"
#include "window/SettingField.h"
#include "window/StatusPoll.h"
#include "window/StatusTimer.h"
#include "window/TextId.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

class MainView;

// The main window's model: it owns the settings the window edits, what the
// device holds as far as the tool knows, the window's state and the serial
// channel, and carries out each of the operator's actions as one operation.
// What the window shows changes through the view it is given; nothing here
// touches a widget.
class WindowModel {
public:
    explicit WindowModel(MainView& view);
    WindowModel(const WindowModel&) = delete;
    WindowModel& operator=(const WindowModel&) = delete;

    // Ports: the scan as the window opens, the fresh scan as the list drops
    // down, and the choice of one, which connects to it.
    void scanPorts();
    void refreshPorts();
    // The chosen port's number; below 1 when no port is chosen.
    void selectPort(int portNumber);
    void disconnect();
    // Ends the window: the timer stops and the channel closes.
    void exit();

    // A setting field's text changed (typed or set), or the field lost the
    // focus; text is what the field holds now, at most kFieldTextSize - 1
    // bytes of it.
    void editField(SettingField field, const std::string& text);
    void leaveField(SettingField field, const std::string& text);
    // The operator's choices: the manual or interval drop mode (nothing when
    // none is chosen), a key mode (one the device does not know changes
    // nothing), a time base, the system initialisation on or off.
    void selectDropMode(std::optional<DropMode> dropMode);
    void selectKeyMode(KeyMode keyMode);
    void selectTimeBase(TimeBase timeBase);
    void toggleInitSystem(bool on);

    void send();
    void save();
    // Start pressed (running) or released.
    void toggleRun(bool running);
    void stop();
    void zero();

    // One tick of the status timer: the hold-off or one status poll.
    void tick();

    // The service panel: the service key, the device type and the factory reset.
    // The key is always consumed.
    bool serviceKey();
    // The device type; nothing when none is chosen.
    void selectOperatingMode(std::optional<OperatingMode> operatingMode);
    void resetToFactorySettings();

    // This port's records of the change history, for the History dialog.
    PortHistory history() const;
    void exportFile(const QString& path);
    void importFile(const QString& path);

    // The language column the window's texts come from.
    void setLanguage(int languageIndex);
    int language() const { return ctx_.appState.languageIndex; }
    const char* text(TextId id) const { return ctx_.text(id); }
    bool connected() const { return ctx_.appState.connected; }
    SerialLink& channel() { return ctx_.serialLink; }

    // The records themselves, for tests that set up or look at one state.
    AppContext& context() { return ctx_; }
    const AppContext& context() const { return ctx_; }

private:
    AppContext ctx_;
    MainView& view_;
    StatusPoll poll_;
};
