#include "uisupport/DeviceWindowFixture.h"

#include <string>

namespace {

using TricklingDeviceTest = DeviceWindowFixture;

} // namespace

// A device that sends a byte now and then without ever ending its line is a
// device that does not answer: the window treats it exactly as a silent one,
// at the connect and in the poll, instead of taking its bytes for replies.
TEST_F(TricklingDeviceTest, TricklingDeviceIsTreatedAsASilentOne) {
    for (const sim::Fault fault : {sim::Fault::Silent, sim::Fault::Trickle}) {
        SCOPED_TRACE(std::string(sim::faultName(fault)));
        sim::Options options;
        options.fault = fault;
        startDevice(options);
        selectPort("COM9");
        EXPECT_EQ(textOf(IDC_STATUS_TEXT), "Nolvane not found!");
        EXPECT_TRUE(enabled(IDC_PORT_LIST));
        EXPECT_FALSE(enabled(IDC_DISCONNECT));
        EXPECT_FALSE(window().isStatusTimerRunning());

        startDevice();
        connectAndPassHoldoff();
        pollOnce();
        ASSERT_EQ(textOf(IDC_STATUS_TEXT), "OK");
        device().setFault(fault);
        tick(3);
        EXPECT_EQ(textOf(IDC_STATUS_TEXT), "Connection error!");
        EXPECT_NE(toolTipOf(IDC_STATUS_TEXT).find("stopped answering"), std::string::npos);
        EXPECT_FALSE(window().isStatusTimerRunning());
        EXPECT_FALSE(context().serialLink.isOpen());
    }
}
