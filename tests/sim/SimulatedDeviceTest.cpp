#include "support/SimulatedDevice.h"
#include "support/PlainTerminal.h"

#include <QFileInfo>
#include <gtest/gtest.h>

TEST(SimulatedDeviceTest, OffersTheDeviceAtItsComPortInTheDeviceDirectory) {
    SimulatedDevice device;
    ASSERT_TRUE(device.isReady());
    EXPECT_EQ(qEnvironmentVariable("NOLVANE_DEVICE_DIR"), device.directory());
    EXPECT_EQ(device.portPath(), device.directory() + "/ttyUSB0");
    EXPECT_EQ(QFileInfo(device.portPath()).symLinkTarget().toStdString(), device.sim().slavePath());

    PlainTerminal terminal;
    ASSERT_TRUE(terminal.open(device.portPath().toStdString()));
    const auto reply = terminal.query("?version");
    ASSERT_TRUE(reply.has_value());
    EXPECT_NE(reply->find("Nolvane"), std::string::npos);
}
