#pragma once

#include "window/MainView.h"
#include "window/WindowModel.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A window without widgets for the tests of the window's model: it keeps what
// each control was last told (text, tool tip, check, enabled and shown
// state, combo box items and selection), what the lamps say,
// every message box and the status timer's state. As the real window does, setting a setting
// field's text runs the model's change handler of that field before setText returns.
class RecordingView : public MainView {
public:
    struct Message {
        std::string text;
        std::string title;
    };
    struct Item {
        std::string text;
        int number = 0;
    };

    // The model whose change handlers the setting fields run.
    void attach(WindowModel& model) { model_ = &model; }

    // The operator's side: a typed text, with its change handler.
    void type(ControlId id, const std::string& text) { setText(id, text.c_str()); }

    std::string text(ControlId id) const { return valueOf(texts_, id, std::string()); }
    std::string toolTip(ControlId id) const { return valueOf(toolTips_, id, std::string()); }
    bool isShown(ControlId id) const { return valueOf(shown_, id, true); }
    const std::vector<Message>& messages() const { return messages_; }
    TransferLamps transfer() const { return transfer_; }
    // Nothing until the model first sets the interval lamp.
    std::optional<IntervalLamp> interval() const { return interval_; }
    bool timerRunning() const { return timerRunning_; }
    bool ended() const { return ended_; }

    void enable(ControlId id, bool enabled) override { enabled_[id] = enabled; }
    bool isEnabled(ControlId id) const override { return valueOf(enabled_, id, true); }
    void show(ControlId id, bool shown) override { shown_[id] = shown; }
    void setText(ControlId id, const char* text) override {
        texts_[id] = text;
        if (model_ != nullptr) {
            for (const auto& [field, setting] : kSettingFields) {
                if (field == id) {
                    model_->editField(setting, text);
                }
            }
        }
    }
    int getText(ControlId id, char* buffer, int size) const override {
        return copyOut(text(id), buffer, size);
    }
    void setToolTip(ControlId id, const char* text) override { toolTips_[id] = text; }
    void setCheck(ControlId id, int checked) override { checks_[id] = checked; }
    int check(ControlId id) const override { return valueOf(checks_, id, 0); }
    void comboReset(ControlId id) override {
        items_[id].clear();
        selections_[id] = -1;
    }
    void comboAdd(ControlId id, const char* text) override { items_[id].push_back({text, 0}); }
    int comboCount(ControlId id) const override { return static_cast<int>(itemsOf(id).size()); }
    void comboSelect(ControlId id, int index) override {
        if (index < 0 || index >= comboCount(id)) {
            selections_[id] = -1;
            texts_[id].clear();
            return;
        }
        selections_[id] = index;
        texts_[id] = items_[id][static_cast<size_t>(index)].text;
    }
    int comboSelection(ControlId id) const override { return valueOf(selections_, id, -1); }
    int comboItemText(ControlId id, int index, char* buffer, int size) const override {
        const std::vector<Item>& list = itemsOf(id);
        const bool inList = index >= 0 && index < static_cast<int>(list.size());
        return copyOut(inList ? list[static_cast<size_t>(index)].text : std::string(), buffer,
                       size);
    }
    void comboDelete(ControlId id, int index) override {
        std::vector<Item>& list = items_[id];
        if (index >= 0 && index < static_cast<int>(list.size())) {
            list.erase(list.begin() + index);
        }
    }
    void comboSetItemDetail(ControlId, int, const char*) override {}
    void comboSetItemNumber(ControlId id, int index, int number) override {
        std::vector<Item>& list = items_[id];
        if (index >= 0 && index < static_cast<int>(list.size())) {
            list[static_cast<size_t>(index)].number = number;
        }
    }
    int comboItemNumber(ControlId id, int index) const override {
        const std::vector<Item>& list = itemsOf(id);
        const bool inList = index >= 0 && index < static_cast<int>(list.size());
        return inList ? list[static_cast<size_t>(index)].number : 0;
    }
    void showTransfer(TransferLamps lamps) override { transfer_ = lamps; }
    void showInterval(IntervalLamp lamp) override { interval_ = lamp; }
    void report(const char* text, const char* title) override {
        messages_.push_back({text, title});
    }
    void startStatusTimer() override { timerRunning_ = true; }
    void stopStatusTimer() override { timerRunning_ = false; }
    void repaintNow(ControlId) override {}
    void endDialog() override { ended_ = true; }

private:
    static constexpr std::pair<ControlId, SettingField> kSettingFields[] = {
        {IDC_DROP_COUNT, SettingField::DropCount},
        {IDC_PRESS_DURATION, SettingField::PressDuration},
        {IDC_MANUAL_LEAD_TIME, SettingField::ManualLeadTime},
        {IDC_INTERVAL_LEAD_TIME, SettingField::IntervalLeadTime},
        {IDC_INTERVAL_DISPENSE, SettingField::IntervalDispense},
        {IDC_IDLE_TIME, SettingField::IdleTime},
    };

    template <typename Value>
    static Value valueOf(const std::map<ControlId, Value>& values, ControlId id, Value absent) {
        const auto found = values.find(id);
        return found == values.end() ? absent : found->second;
    }
    const std::vector<Item>& itemsOf(ControlId id) const {
        static const std::vector<Item> none;
        const auto found = items_.find(id);
        return found == items_.end() ? none : found->second;
    }
    static int copyOut(const std::string& text, char* buffer, int size) {
        if (size <= 0) {
            return 0;
        }
        const size_t count = std::min(text.size(), static_cast<size_t>(size) - 1);
        std::memcpy(buffer, text.data(), count);
        buffer[count] = '\0';
        return static_cast<int>(count);
    }

    WindowModel* model_ = nullptr;
    std::map<ControlId, bool> enabled_;
    std::map<ControlId, bool> shown_;
    std::map<ControlId, std::string> texts_;
    std::map<ControlId, std::string> toolTips_;
    std::map<ControlId, int> checks_;
    std::map<ControlId, std::vector<Item>> items_;
    std::map<ControlId, int> selections_;
    TransferLamps transfer_ = TransferLamps::Dark;
    std::optional<IntervalLamp> interval_;
    std::vector<Message> messages_;
    bool timerRunning_ = false;
    bool ended_ = false;
};
