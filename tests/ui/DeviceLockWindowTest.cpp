#include "serial/SerialLink.h"
#include "uisupport/DeviceWindowFixture.h"

#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

// The real window and a second channel on one device under different names:
// whichever holds it, the other is refused as busy and told by whom, and the
// holder keeps talking to the device undisturbed.
TEST_F(DeviceWindowFixture, ADeviceHeldUnderAnotherNameIsBusyForTheWindowAndViceVersa) {
    startDevice();
    const QString realPath = QString::fromStdString(device().slavePath());
    QFile comm(QStringLiteral("/proc/self/comm"));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    const QString holder = QStringLiteral("in use by %1 (PID %2)")
                               .arg(QString::fromUtf8(comm.readAll().trimmed()))
                               .arg(::getpid());

    // Another program holds the device by its real path; the window picks
    // COM9, a link to it.
    {
        SerialLink other;
        ASSERT_TRUE(serialOpenPath(other, realPath)) << other.lastOpenFailure().error.toStdString();
        device().clearReceived();
        selectPort("COM9");
        EXPECT_FALSE(context().serialLink.isOpen());
        EXPECT_EQ(textOf(IDC_STATUS_TEXT), text(TXT_CONNECTION_ERROR));
        const QString tip = widget(IDC_STATUS_TEXT)->toolTip();
        EXPECT_TRUE(tip.contains(holder)) << tip.toStdString();
        ASSERT_TRUE(device().waitForIdle());
        EXPECT_TRUE(device().received().empty());
    }

    // The window holds COM9; an open by the real path is refused, and the
    // window's next poll still gets its answers.
    connectAndPassHoldoff();
    ASSERT_TRUE(context().serialLink.isOpen());
    SerialLink other;
    EXPECT_FALSE(serialOpenPath(other, realPath));
    EXPECT_TRUE(other.lastOpenFailure().busy);
    EXPECT_EQ(other.lastOpenFailure().error, holder);
    device().clearReceived();
    pollOnce();
    EXPECT_TRUE(context().serialLink.isOpen());
    EXPECT_FALSE(device().commands().empty());
}
