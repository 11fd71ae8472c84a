#include "window/PortList.h"
#include "support/PseudoTerminal.h"
#include "window/AppContext.h"
#include "window/MainView.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Records what is done to the port list, with a combo box's rules for it; any
// other control touched is a failure, since the scan owns only the list.
class PortListRecorder : public MainView {
public:
    struct Entry {
        std::string text;
        std::string detail;
        int number = 0;
    };
    std::vector<Entry> entries;
    std::string editText;
    bool enabled = false;

    void enable(ControlId id, bool on) override {
        expectPortList(id);
        enabled = on;
    }
    bool isEnabled(ControlId id) const override {
        expectPortList(id);
        return enabled;
    }
    void show(ControlId id, bool) override { expectPortList(id); }
    void setText(ControlId id, const char* text) override {
        expectPortList(id);
        editText = text;
    }
    int getText(ControlId id, char* buffer, int size) const override {
        expectPortList(id);
        return copyText(editText, buffer, size);
    }
    void setToolTip(ControlId id, const char*) override { expectPortList(id); }
    void setCheck(ControlId id, int) override { expectPortList(id); }
    int check(ControlId id) const override {
        expectPortList(id);
        return 0;
    }
    void comboReset(ControlId id) override {
        expectPortList(id);
        entries.clear();
    }
    void comboAdd(ControlId id, const char* text) override {
        expectPortList(id);
        entries.push_back({text, {}, 0});
    }
    int comboCount(ControlId id) const override {
        expectPortList(id);
        return static_cast<int>(entries.size());
    }
    void comboSelect(ControlId id, int) override { expectPortList(id); }
    int comboSelection(ControlId id) const override {
        expectPortList(id);
        return -1;
    }
    int comboItemText(ControlId id, int index, char* buffer, int size) const override {
        expectPortList(id);
        return inRange(index) ? copyText(entries[static_cast<size_t>(index)].text, buffer, size)
                              : -1;
    }
    void comboDelete(ControlId id, int index) override {
        expectPortList(id);
        if (inRange(index))
            entries.erase(entries.begin() + index);
    }
    void comboSetItemDetail(ControlId id, int index, const char* detail) override {
        expectPortList(id);
        ASSERT_TRUE(inRange(index));
        entries[static_cast<size_t>(index)].detail = detail;
    }
    void comboSetItemNumber(ControlId id, int index, int number) override {
        expectPortList(id);
        ASSERT_TRUE(inRange(index));
        entries[static_cast<size_t>(index)].number = number;
    }
    int comboItemNumber(ControlId id, int index) const override {
        expectPortList(id);
        return inRange(index) ? entries[static_cast<size_t>(index)].number : 0;
    }
    void setPicture(ControlId id, BitmapId) override { expectPortList(id); }
    BitmapId picture(ControlId id) const override {
        expectPortList(id);
        return BitmapId::None;
    }
    void messageBox(const char*, const char*) override { ADD_FAILURE() << "message box"; }
    void startStatusTimer() override { ADD_FAILURE() << "timer started"; }
    void stopStatusTimer() override { ADD_FAILURE() << "timer stopped"; }
    void repaintNow(ControlId id) override { expectPortList(id); }
    void endDialog() override { ADD_FAILURE() << "dialog ended"; }

    std::vector<std::string> texts() const {
        std::vector<std::string> result;
        for (const Entry& entry : entries)
            result.push_back(entry.text);
        return result;
    }

private:
    static void expectPortList(ControlId id) { EXPECT_EQ(id, IDC_PORT_LIST); }
    bool inRange(int index) const { return index >= 0 && index < static_cast<int>(entries.size()); }
    static int copyText(const std::string& text, char* buffer, int size) {
        const int n = std::min(static_cast<int>(text.size()), size - 1);
        std::copy_n(text.data(), n, buffer);
        buffer[n] = '\0';
        return n;
    }
};

// The port list's drop-down against pseudo-terminals offered as COM ports.
class PortListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(deviceDir.isValid());
        qputenv("NOLVANE_DEVICE_DIR", QFile::encodeName(deviceDir.path()));
    }
    void TearDown() override { qunsetenv("NOLVANE_DEVICE_DIR"); }
    QString devicePath(const char* name) const { return deviceDir.filePath(QLatin1String(name)); }
    void offer(const PseudoTerminal& device, const char* name) const {
        ASSERT_TRUE(device.isValid());
        ASSERT_TRUE(device.linkAs(devicePath(name)));
    }
    const char* text(TextId id) const { return context.text(id); }

    QTemporaryDir deviceDir;
    AppContext context;
};

} // namespace

TEST_F(PortListTest, ScanAppendsOneEntryPerPortWithItsPath) {
    PseudoTerminal com1;
    PseudoTerminal com12;
    offer(com1, "ttyS0");
    offer(com12, "ttyUSB3");
    PortListRecorder list;
    scanPorts(list);
    EXPECT_EQ(list.texts(), (std::vector<std::string>{"COM1", "COM12"}));
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[0].detail, devicePath("ttyS0").toStdString());
    EXPECT_EQ(list.entries[1].detail, devicePath("ttyUSB3").toStdString());
    // The port number travels with the entry, not in its text.
    EXPECT_EQ(list.entries[0].number, 1);
    EXPECT_EQ(list.entries[1].number, 12);
    EXPECT_TRUE(list.enabled);
    // The scan itself never removes entries; emptying the list is its caller's.
    scanPorts(list);
    EXPECT_EQ(list.texts(), (std::vector<std::string>{"COM1", "COM12", "COM1", "COM12"}));
}

TEST_F(PortListTest, DropDownRebuildsTheList) {
    PseudoTerminal com1;
    PseudoTerminal com12;
    offer(com1, "ttyS0");
    offer(com12, "ttyUSB3");
    PortListRecorder list;
    list.entries = {{"COM3", "gone"}, {"COM7", "gone"}};
    list.editText = "COM3";
    list.enabled = true;
    for (int dropDown = 1; dropDown <= 2; ++dropDown) {
        SCOPED_TRACE(dropDown);
        refreshPortList(context, list);
        EXPECT_EQ(list.texts(), (std::vector<std::string>{"COM1", "COM12"}));
        EXPECT_EQ(list.editText, text(TXT_SELECT_PORT));
        EXPECT_TRUE(list.enabled);
    }
}

TEST_F(PortListTest, NoPortsLeaveTheListEmptyAndItsEnabledStateAlone) {
    for (const bool enabledBefore : {false, true}) {
        SCOPED_TRACE(enabledBefore ? "rescan of an enabled list" : "first scan");
        PortListRecorder list;
        list.enabled = enabledBefore;
        list.entries = {{"COM9", ""}};
        refreshPortList(context, list);
        EXPECT_TRUE(list.entries.empty());
        EXPECT_EQ(list.editText, text(TXT_SELECT_PORT));
        EXPECT_EQ(list.enabled, enabledBefore);
    }
}
