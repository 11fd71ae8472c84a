#include "serial/SerialLink.h"
#include "support/DescriptorShortage.h"
#include "support/PlantedLockFile.h"
#include "uisupport/DeviceWindowFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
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

// Another program's lock file on the device, and a process without a file
// descriptor to spare: the window does not connect, sends nothing, and its
// status tooltip says which it was.
TEST_F(DeviceWindowFixture, AnotherProgramsLockAndAShortageOfDescriptorsAreSaid) {
    if (!QFileInfo(QStringLiteral("/run/lock")).isWritable()) {
        GTEST_SKIP() << "/run/lock is not writable for this user";
    }
    startDevice();
    QProcess holder;
    holder.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(holder.waitForStarted());
    const QString lockFile = QStringLiteral("/run/lock/LCK..pts_") +
                             QFileInfo(QString::fromStdString(device().slavePath())).fileName();
    {
        const QByteArray bytes = QByteArray::number(holder.processId()) + "\nminicom\n";
        const PlantedLockFile lock(lockFile, bytes);
        ASSERT_TRUE(lock.written());
        selectPort("COM9");
        EXPECT_FALSE(context().serialLink.isOpen());
        EXPECT_EQ(textOf(IDC_STATUS_TEXT), text(TXT_CONNECTION_ERROR));
        const QString tip = widget(IDC_STATUS_TEXT)->toolTip();
        EXPECT_TRUE(tip.contains(QStringLiteral("in use by minicom (PID %1, lock file %2)")
                                     .arg(holder.processId())
                                     .arg(lockFile)))
            << tip.toStdString();
        EXPECT_EQ(lock.contents(), bytes);
    }
    holder.kill();
    holder.waitForFinished();
    {
        const DescriptorShortage shortage(0);
        selectPort("COM9");
    }
    EXPECT_FALSE(context().serialLink.isOpen());
    const QString tip = widget(IDC_STATUS_TEXT)->toolTip();
    EXPECT_TRUE(tip.contains(QStringLiteral("no file descriptor left"))) << tip.toStdString();
    ASSERT_TRUE(device().waitForIdle());
    EXPECT_TRUE(device().received().empty());
}
