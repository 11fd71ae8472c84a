#include "support/SimulatedDevice.h"
#include "support/PlainTerminal.h"

#include <QFileInfo>
#include <gtest/gtest.h>

TEST(SimulatedDeviceTest, OffersTheDeviceAtItsComPortInTheDeviceDirectory) {
    SimulatedDevice device;
    ASSERT_TRUE(device.isReady());
    EXPECT_EQ(device.comNumber(), 9);
    EXPECT_EQ(qEnvironmentVariable("NOLVANE_DEVICE_DIR"), device.directory());
    EXPECT_EQ(device.portPath(), device.directory() + "/ttyUSB0");
    EXPECT_EQ(QFileInfo(device.portPath()).symLinkTarget().toStdString(), device.sim().slavePath());

    PlainTerminal terminal;
    ASSERT_TRUE(terminal.open(device.portPath().toStdString()));
    const auto reply = terminal.query("?version");
    ASSERT_TRUE(reply.has_value());
    EXPECT_NE(reply->find("Nolvane"), std::string::npos);
}

TEST(SimulatedDeviceTest, NamesPortsByTheLinuxTable) {
    const struct {
        int com;
        const char* name;
    } cases[] = {
        {0, ""},          {1, "ttyS0"},    {8, "ttyS7"},     {9, "ttyUSB0"}, {10, "ttyUSB1"},
        {24, "ttyUSB15"}, {25, "ttyACM0"}, {40, "ttyACM15"}, {41, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.com);
        EXPECT_EQ(SimulatedDevice::portName(c.com), QString(c.name));
    }
}

TEST(SimulatedDeviceTest, HoldsSeveralDevicesInOneDirectory) {
    sim::Options upright;
    upright.operatingMode = 0;
    upright.dropMode = 0;
    SimulatedDevice devices(upright, 1);
    ASSERT_TRUE(devices.isReady());
    sim::Simulator& second = devices.addDevice(12);
    ASSERT_TRUE(devices.isReady());
    EXPECT_EQ(&devices.device(12), &second);
    EXPECT_EQ(&devices.device(1), &devices.sim());

    PlainTerminal first;
    ASSERT_TRUE(first.open((devices.directory() + "/ttyS0").toStdString()));
    EXPECT_EQ(first.query("?operatingmode"), "0");
    PlainTerminal other;
    ASSERT_TRUE(other.open((devices.directory() + "/ttyUSB3").toStdString()));
    EXPECT_EQ(other.query("?operatingmode"), "1");
}

TEST(SimulatedDeviceTest, RestoresTheDeviceDirectoryVariable) {
    qputenv("NOLVANE_DEVICE_DIR", "/somewhere/else");
    QString inner;
    {
        SimulatedDevice outer;
        {
            SimulatedDevice nested;
            inner = nested.directory();
            EXPECT_EQ(qEnvironmentVariable("NOLVANE_DEVICE_DIR"), nested.directory());
        }
        EXPECT_EQ(qEnvironmentVariable("NOLVANE_DEVICE_DIR"), outer.directory());
        EXPECT_FALSE(QFileInfo::exists(inner));
    }
    EXPECT_EQ(qEnvironmentVariable("NOLVANE_DEVICE_DIR"), "/somewhere/else");
    qunsetenv("NOLVANE_DEVICE_DIR");
    { SimulatedDevice device; }
    EXPECT_FALSE(qEnvironmentVariableIsSet("NOLVANE_DEVICE_DIR"));
}
