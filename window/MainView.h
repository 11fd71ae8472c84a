#pragma once

#include "settings/DeviceModes.h"
#include "window/IntervalLamp.h"
#include "window/PortChoice.h"
#include "window/SettingField.h"
#include "window/TransferLamps.h"

#include <cstdint>
#include <span>

// What the main window shows, told in the window's own terms: the model says
// which state to show and the view picks the controls. Texts are UTF-8 and
// already in the window's language. Implemented by the real window and, for
// the model's tests, by a recording view; nothing in the model names a
// control.
class MainView {
public:
    virtual ~MainView() = default;

    // The status line: its text, painted at once where the model blocks for a
    // while afterwards, and its tool tip (why, and what to do; empty removes it).
    virtual void showStatus(const char* text) = 0;
    virtual void showStatusNow(const char* text) = 0;
    virtual void explainStatus(const char* tip) = 0;

    // The port list: the text it shows, whether the operator may choose from
    // it, its entries (appended in the order given; removed all at once), the
    // entry of a port selected again, and its tool tip (the ports file's
    // problems; empty removes it).
    virtual void showPortText(const char* text) = 0;
    virtual void offerPortChoice(bool offered) = 0;
    virtual void addPortChoices(std::span<const PortChoice> ports) = 0;
    virtual void clearPortChoices() = 0;
    virtual void selectPortChoice(int portNumber) = 0;
    virtual void explainPorts(const char* tip) = 0;

    // Connected: Disconnect and the controls of every connection are usable.
    // Disconnected: Disconnect is not, the port list is, and every control of a
    // device is not, with the service panel hidden.
    virtual void showConnected(bool connected) = 0;
    // The firmware's version line as the device gave it.
    virtual void showFirmware(const char* text) = 0;
    // The key-mode selector, shown (and usable) for firmware that has one.
    virtual void showKeyModeSelector(bool shown) = 0;
    // The run commands (Start, Zero, the counter), usable once a device's
    // configuration has been read.
    virtual void offerCommands() = 0;
    // The panels of a drop mode, each panel on or off (a drop mode the device
    // does not know changes none); with switchSelectors false the inverse
    // device's selectors stay as they are, so that a run's lock on them
    // outlasts a change among the inverse modes.
    virtual void showLayout(DropMode dropMode, bool switchSelectors) = 0;
    // The service panel (device type and factory reset), shown or hidden.
    virtual void showServicePanel(bool shown) = 0;

    // The selectors: the device type (an operating mode the device does not
    // know shows none), the dispensing mode of the manual or interval drop
    // mode (any other shows manual), the key mode (one the device does not know
    // shows none), the time base, the system initialisation and its caption.
    virtual void showOperatingMode(OperatingMode operatingMode) = 0;
    virtual void showDropMode(DropMode dropMode) = 0;
    virtual void showKeyMode(KeyMode keyMode) = 0;
    virtual void showTimeBase(TimeBase timeBase) = 0;
    virtual void showInitSystem(bool on) = 0;
    virtual void showInitSystemCaption(const char* text) = 0;

    // A setting field's text. The view only shows it: the model takes the text
    // as the field's own before or after, as it needs.
    virtual void showField(SettingField field, const char* text) = 0;
    // The duration shown beside a field (the drop count has none), and the
    // interval's total.
    virtual void showDuration(SettingField field, const char* text) = 0;
    virtual void showIntervalTotal(const char* text) = 0;

    // The counter, its caption and its time display.
    virtual void showCounter(const char* text) = 0;
    virtual void showCounterCaption(const char* text) = 0;
    virtual void showCounterTime(const char* text) = 0;

    // Start pressed (a run shown) or released; raises no click.
    virtual void showRun(bool running) = 0;
    // A run shown as running makes Stop usable and locks what the run of the
    // drop mode runs with; an idle one the other way round. A drop mode the
    // window does not know locks nothing.
    virtual void showRunControls(DropMode dropMode, bool running) = 0;
    // Whether Start may be pressed, and whether Send and Save may.
    virtual void offerStart(bool offered) = 0;
    // Why Start may not be pressed while an unsent edit locks it, told on
    // Start and Stop (empty removes it).
    virtual void explainStartLock(const char* tip) = 0;
    virtual void offerTransfer(bool offered) = 0;

    // The interval lamp beside the interval total.
    virtual void showInterval(IntervalLamp lamp) = 0;
    // The transfer lamps, set top, middle, bottom.
    virtual void showTransfer(TransferLamps lamps) = 0;

    // Draws the settings fields and the dispensing-mode selector now, while
    // the model goes on (the factory reset's pause).
    virtual void showSettingsNow() = 0;

    // Reports an error to the operator in a modal box owned by the window with
    // an OK button; returns when the operator closes it. Timer ticks keep being
    // delivered meanwhile.
    virtual void report(const char* text, const char* title) = 0;
    // Asks the operator a question in a modal box owned by the window with
    // Yes and No, No the default; true for Yes. Timer ticks keep being
    // delivered meanwhile.
    virtual bool ask(const char* text, const char* title) = 0;

    // The status timer (one tick per period, kStatusTimerPeriodMs); each
    // period produces one tick. Ticks never pile up and never re-enter a
    // running cycle.
    virtual void startStatusTimer() = 0;
    virtual void stopStatusTimer() = 0;

    // Ends the modal window as its OK action does (Exit).
    virtual void endDialog() = 0;
};
