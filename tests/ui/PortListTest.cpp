#include "support/SimulatedDevice.h"
#include "ui/ItemDetailDelegate.h"
#include "uisupport/WindowFixture.h"

#include <QComboBox>
#include <QSerialPort>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

// The port list of the real window, filled by the real port scan from a
// device directory of simulator links.
class PortListTest : public WindowFixture {
protected:
    bool opensWindowInSetUp() const override { return false; }

    std::vector<std::string> entries() const {
        std::vector<std::string> items;
        for (int i = 0; i < view().comboCount(IDC_PORT_LIST); ++i) {
            char item[16];
            view().comboItemText(IDC_PORT_LIST, i, item, sizeof item);
            items.push_back(item);
        }
        return items;
    }

    // Opens and closes the list as the operator does; the window rebuilds it
    // before it opens.
    void dropDown() {
        auto* list = widget<QComboBox>(IDC_PORT_LIST);
        list->showPopup();
        list->hidePopup();
    }

    QString detail(int index) const {
        return widget<QComboBox>(IDC_PORT_LIST)->itemData(index, kItemDetailRole).toString();
    }
};

TEST_F(PortListTest, ListsThePortsInNumberOrderAndRebuildsThemOnEachDropDown) {
    SimulatedDevice devices({}, 12);
    devices.addDevice(1);
    ASSERT_TRUE(devices.isReady());
    openWindow();

    const std::vector<std::string> expected{"COM1", "COM12"};
    EXPECT_EQ(entries(), expected);
    EXPECT_TRUE(view().isEnabled(IDC_PORT_LIST));
    EXPECT_EQ(textOf(IDC_PORT_LIST), "Select port...");
    EXPECT_EQ(view().comboSelection(IDC_PORT_LIST), -1);
    // Beside each entry the drop-down shows the device path behind it.
    EXPECT_TRUE(detail(0).contains(devices.directory() + QStringLiteral("/ttyS0")));
    EXPECT_TRUE(detail(1).contains(devices.directory() + QStringLiteral("/ttyUSB3")));

    for (int drop = 0; drop < 2; ++drop) {
        SCOPED_TRACE(drop);
        dropDown();
        EXPECT_EQ(entries(), expected);
        EXPECT_EQ(textOf(IDC_PORT_LIST), "Select port...");
    }
}

TEST_F(PortListTest, WithoutPortsTheListStaysEmptyAndDisabled) {
    QTemporaryDir empty;
    const QByteArray previous = qgetenv("NOLVANE_DEVICE_DIR");
    const bool hadPrevious = qEnvironmentVariableIsSet("NOLVANE_DEVICE_DIR");
    qputenv("NOLVANE_DEVICE_DIR", empty.path().toLocal8Bit());
    openWindow(kGerman);
    EXPECT_EQ(view().comboCount(IDC_PORT_LIST), 0);
    EXPECT_FALSE(view().isEnabled(IDC_PORT_LIST));
    EXPECT_EQ(textOf(IDC_PORT_LIST), "Wähle Port...");
    EXPECT_EQ(textOf(IDC_STATUS_TEXT), "COM-Schnittstelle auswählen...");
    EXPECT_TRUE(view().isEnabled(IDC_EXIT));
    if (hadPrevious) {
        qputenv("NOLVANE_DEVICE_DIR", previous);
    } else {
        qunsetenv("NOLVANE_DEVICE_DIR");
    }
}

TEST_F(PortListTest, APortHeldOpenByAnotherProgramIsListed) {
    SimulatedDevice devices({}, 12);
    ASSERT_TRUE(devices.isReady());
    QSerialPort holder(devices.portPath());
    ASSERT_TRUE(holder.open(QIODevice::ReadWrite)) << holder.errorString().toStdString();
    openWindow();
    EXPECT_EQ(entries(), std::vector<std::string>{"COM12"});
    EXPECT_TRUE(view().isEnabled(IDC_PORT_LIST));
    dropDown();
    EXPECT_EQ(entries(), std::vector<std::string>{"COM12"});
}

} // namespace
