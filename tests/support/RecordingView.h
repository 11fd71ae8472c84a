#pragma once

#include "window/MainView.h"
#include "window/WindowModel.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A window without widgets for the tests of the window's model: it keeps the
// last of everything the model told it to show, every message box, the status
// timer's state and the names of the calls in their order.
class RecordingView : public MainView {
public:
    struct Message {
        std::string text;
        std::string title;
    };

    // The model the operator's typing goes to.
    void attach(WindowModel& model) { model_ = &model; }

    // The operator types text into a field: the field shows it and the model
    // takes it.
    void type(SettingField field, const std::string& text) {
        fields_[index(field)] = text;
        if (model_ != nullptr) {
            model_->editField(field, text);
        }
    }

    const std::vector<std::string>& calls() const { return calls_; }
    // Runs step after each call the view records from now on, as a window's
    // nested event loop may run the operator's input in the middle of an
    // operation.
    void duringCalls(std::function<void(const std::string& call)> step) {
        duringCalls_ = std::move(step);
    }
    const std::string& status() const { return status_; }
    const std::string& statusTip() const { return statusTip_; }
    const std::string& portText() const { return portText_; }
    // Nothing until the model first offers the port list or takes it away.
    std::optional<bool> portOffered() const { return portOffered_; }
    const std::vector<PortChoice>& ports() const { return ports_; }
    std::optional<int> selectedPort() const { return selectedPort_; }
    const std::string& portsTip() const { return portsTip_; }
    std::optional<bool> connected() const { return connected_; }
    const std::string& firmware() const { return firmware_; }
    bool keyModeSelectorShown() const { return keyModeSelectorShown_; }
    bool commandsOffered() const { return commandsOffered_; }
    // The drop mode of the last layout, and whether it switched the selectors.
    std::optional<DropMode> layout() const { return layout_; }
    bool selectorsSwitched() const { return selectorsSwitched_; }
    bool servicePanelShown() const { return servicePanelShown_; }
    std::optional<OperatingMode> operatingMode() const { return operatingMode_; }
    std::optional<DropMode> dropMode() const { return dropMode_; }
    std::optional<KeyMode> keyMode() const { return keyMode_; }
    std::optional<TimeBase> timeBase() const { return timeBase_; }
    bool initSystem() const { return initSystem_; }
    const std::string& initSystemCaption() const { return initSystemCaption_; }
    const std::string& field(SettingField field) const { return fields_[index(field)]; }
    const std::string& duration(SettingField field) const { return durations_[index(field)]; }
    const std::string& intervalTotal() const { return intervalTotal_; }
    const std::string& counter() const { return counter_; }
    const std::string& counterCaption() const { return counterCaption_; }
    const std::string& counterTime() const { return counterTime_; }
    bool runShown() const { return runShown_; }
    // The drop mode and state of the last run controls shown.
    std::optional<std::pair<DropMode, bool>> runControls() const { return runControls_; }
    std::optional<bool> startOffered() const { return startOffered_; }
    const std::string& startLockTip() const { return startLockTip_; }
    std::optional<bool> transferOffered() const { return transferOffered_; }
    TransferLamps transfer() const { return transfer_; }
    // Nothing until the model first sets the interval lamp.
    std::optional<IntervalLamp> interval() const { return interval_; }
    const std::vector<Message>& messages() const { return messages_; }
    bool timerRunning() const { return timerRunning_; }
    bool ended() const { return ended_; }

    void showStatus(const char* text) override { record("showStatus", status_, text); }
    void showStatusNow(const char* text) override { record("showStatusNow", status_, text); }
    void explainStatus(const char* tip) override { record("explainStatus", statusTip_, tip); }
    void showPortText(const char* text) override { record("showPortText", portText_, text); }
    void offerPortChoice(bool offered) override {
        record("offerPortChoice", portOffered_, offered);
    }
    void addPortChoices(std::span<const PortChoice> ports) override {
        calls_.push_back("addPortChoices");
        ports_.insert(ports_.end(), ports.begin(), ports.end());
    }
    void clearPortChoices() override {
        calls_.push_back("clearPortChoices");
        ports_.clear();
    }
    void selectPortChoice(int portNumber) override {
        record("selectPortChoice", selectedPort_, portNumber);
    }
    void explainPorts(const char* tip) override { record("explainPorts", portsTip_, tip); }
    void showConnected(bool connected) override {
        record("showConnected", connected_, connected);
        // Disconnected, the port list is offered and the service panel hidden.
        if (!connected) {
            portOffered_ = true;
            servicePanelShown_ = false;
        }
    }
    void showFirmware(const char* text) override { record("showFirmware", firmware_, text); }
    void showKeyModeSelector(bool shown) override {
        record("showKeyModeSelector", keyModeSelectorShown_, shown);
    }
    void offerCommands() override { record("offerCommands", commandsOffered_, true); }
    void showLayout(DropMode dropMode, bool switchSelectors) override {
        record("showLayout", layout_, dropMode);
        selectorsSwitched_ = switchSelectors;
    }
    void showServicePanel(bool shown) override {
        record("showServicePanel", servicePanelShown_, shown);
    }
    void showOperatingMode(OperatingMode operatingMode) override {
        record("showOperatingMode", operatingMode_, operatingMode);
    }
    void showDropMode(DropMode dropMode) override { record("showDropMode", dropMode_, dropMode); }
    void showKeyMode(KeyMode keyMode) override { record("showKeyMode", keyMode_, keyMode); }
    void showTimeBase(TimeBase timeBase) override { record("showTimeBase", timeBase_, timeBase); }
    void showInitSystem(bool on) override { record("showInitSystem", initSystem_, on); }
    void showInitSystemCaption(const char* text) override {
        record("showInitSystemCaption", initSystemCaption_, text);
    }
    void showField(SettingField field, const char* text) override {
        record("showField", fields_[index(field)], text);
    }
    void showDuration(SettingField field, const char* text) override {
        record("showDuration", durations_[index(field)], text);
    }
    void showIntervalTotal(const char* text) override {
        record("showIntervalTotal", intervalTotal_, text);
    }
    void showCounter(const char* text) override { record("showCounter", counter_, text); }
    void showCounterCaption(const char* text) override {
        record("showCounterCaption", counterCaption_, text);
    }
    void showCounterTime(const char* text) override {
        record("showCounterTime", counterTime_, text);
    }
    void showRun(bool running) override { record("showRun", runShown_, running); }
    void showRunControls(DropMode dropMode, bool running) override {
        record("showRunControls", runControls_, std::make_pair(dropMode, running));
    }
    void offerStart(bool offered) override { record("offerStart", startOffered_, offered); }
    void explainStartLock(const char* tip) override {
        record("explainStartLock", startLockTip_, tip);
    }
    void offerTransfer(bool offered) override {
        record("offerTransfer", transferOffered_, offered);
    }
    void showTransfer(TransferLamps lamps) override { record("showTransfer", transfer_, lamps); }
    void showInterval(IntervalLamp lamp) override { record("showInterval", interval_, lamp); }
    void showSettingsNow() override { calls_.push_back("showSettingsNow"); }
    void report(const char* text, const char* title) override {
        calls_.push_back("report");
        messages_.push_back({text, title});
    }
    // A question is recorded with the reports and answered as the test said
    // (no, unless it said otherwise).
    bool ask(const char* text, const char* title) override {
        calls_.push_back("ask");
        messages_.push_back({text, title});
        return answer_;
    }
    void answerQuestions(bool yes) { answer_ = yes; }
    void startStatusTimer() override { record("startStatusTimer", timerRunning_, true); }
    void stopStatusTimer() override { record("stopStatusTimer", timerRunning_, false); }
    void endDialog() override { record("endDialog", ended_, true); }

private:
    static size_t index(SettingField field) { return static_cast<size_t>(field); }
    template <typename Kept, typename Value>
    void record(const char* call, Kept& kept, const Value& value) {
        calls_.push_back(call);
        kept = value;
        if (duringCalls_) {
            duringCalls_(call);
        }
    }

    WindowModel* model_ = nullptr;
    std::function<void(const std::string&)> duringCalls_;
    std::vector<std::string> calls_;
    std::string status_;
    std::string statusTip_;
    std::string portText_;
    std::optional<bool> portOffered_;
    std::vector<PortChoice> ports_;
    std::optional<int> selectedPort_;
    std::string portsTip_;
    std::optional<bool> connected_;
    std::string firmware_;
    bool keyModeSelectorShown_ = false;
    bool commandsOffered_ = false;
    std::optional<DropMode> layout_;
    bool selectorsSwitched_ = false;
    bool servicePanelShown_ = false;
    std::optional<OperatingMode> operatingMode_;
    std::optional<DropMode> dropMode_;
    std::optional<KeyMode> keyMode_;
    std::optional<TimeBase> timeBase_;
    bool initSystem_ = false;
    std::string initSystemCaption_;
    std::array<std::string, kSettingFieldCount> fields_;
    std::array<std::string, kSettingFieldCount> durations_;
    std::string intervalTotal_;
    std::string counter_;
    std::string counterCaption_;
    std::string counterTime_;
    bool runShown_ = false;
    std::optional<std::pair<DropMode, bool>> runControls_;
    std::optional<bool> startOffered_;
    std::string startLockTip_;
    std::optional<bool> transferOffered_;
    TransferLamps transfer_ = TransferLamps::Dark;
    std::optional<IntervalLamp> interval_;
    std::vector<Message> messages_;
    bool timerRunning_ = false;
    bool ended_ = false;
    bool answer_ = false;
};
