#pragma once

#include "window/AppContext.h"
#include "window/MainView.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>

// A window without widgets for the field-editing fuzzer: it keeps each
// control's text and the interval lamp, and runs an edit field's change handler when
// its text is set, as the real window does. Texts are kept byte for byte, so a
// typed text may be longer than any buffer of the handlers.
class RecordingView : public MainView {
public:
    using Handler = void (*)(AppContext&, MainView&, const char*);

    // The records the handlers work on.
    AppContext& context() { return context_; }

    void onChange(ControlId id, Handler handler) { changeHandlers_[id] = handler; }
    void clear() {
        texts_.clear();
        interval_.reset();
    }
    // Stores a text as typed, NULs included, and runs the field's handler.
    void type(ControlId id, const std::string& text) {
        texts_[id] = text;
        runChangeHandler(id);
    }
    const std::string& text(ControlId id) { return texts_[id]; }
    // What the window gives a field's handlers: at most 63 bytes of its text.
    std::string fieldText(ControlId id) { return texts_[id].substr(0, 63); }
    const std::map<ControlId, std::string>& texts() const { return texts_; }
    std::optional<IntervalLamp> interval() const { return interval_; }

    void enable(ControlId, bool) override {}
    bool isEnabled(ControlId) const override { return true; }
    void show(ControlId, bool) override {}
    void setText(ControlId id, const char* text) override {
        texts_[id] = text;
        runChangeHandler(id);
    }
    int getText(ControlId id, char* buffer, int size) const override {
        if (size <= 0) {
            return 0;
        }
        const auto found = texts_.find(id);
        const std::string empty;
        const std::string& text = found == texts_.end() ? empty : found->second;
        const size_t count = std::min(text.size(), static_cast<size_t>(size) - 1);
        std::memcpy(buffer, text.data(), count);
        buffer[count] = '\0';
        return static_cast<int>(count);
    }
    void setToolTip(ControlId, const char*) override {}
    void setCheck(ControlId, int) override {}
    int check(ControlId) const override { return 0; }
    void comboReset(ControlId) override {}
    void comboAdd(ControlId, const char*) override {}
    int comboCount(ControlId) const override { return 0; }
    void comboSelect(ControlId, int) override {}
    int comboSelection(ControlId) const override { return -1; }
    int comboItemText(ControlId, int, char* buffer, int size) const override {
        if (size > 0) {
            buffer[0] = '\0';
        }
        return 0;
    }
    void comboDelete(ControlId, int) override {}
    void comboSetItemDetail(ControlId, int, const char*) override {}
    void comboSetItemNumber(ControlId, int, int) override {}
    int comboItemNumber(ControlId, int) const override { return 0; }
    void showTransfer(TransferLamps) override {}
    void showInterval(IntervalLamp lamp) override { interval_ = lamp; }
    void report(const char*, const char*) override {}
    void startStatusTimer() override {}
    void stopStatusTimer() override {}
    void repaintNow(ControlId) override {}
    void endDialog() override {}

private:
    void runChangeHandler(ControlId id) {
        const auto found = changeHandlers_.find(id);
        if (found != changeHandlers_.end()) {
            found->second(context_, *this, fieldText(id).c_str());
        }
    }

    AppContext context_;
    std::map<ControlId, Handler> changeHandlers_;
    std::map<ControlId, std::string> texts_;
    std::optional<IntervalLamp> interval_;
};
