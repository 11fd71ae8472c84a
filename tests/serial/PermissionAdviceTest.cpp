#include "serial/PermissionAdvice.h"

#include <QFile>
#include <QTemporaryDir>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

// Joining the owning group helps only when the file's mode lets that group
// read and write it; otherwise the advice is that the mode has to change.
TEST(PermissionAdviceTest, JoiningTheGroupIsAdvisedOnlyWhereTheModeLetsTheGroupIn) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another group needs the superuser";
    }
    const group* dialout = ::getgrnam("dialout");
    const group* root = ::getgrgid(0);
    ASSERT_NE(root, nullptr);
    const gid_t otherGroup = dialout != nullptr ? dialout->gr_gid : 0;
    const QString otherName =
        QString::fromLocal8Bit(dialout != nullptr ? dialout->gr_name : root->gr_name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    using Kind = PermissionAdvice::Kind;
    const struct {
        const char* what;
        gid_t group;
        QString groupName;
        mode_t mode;
        Kind kind;
    } cases[] = {
        {"group may read and write", otherGroup, otherName, 0660, Kind::JoinGroup},
        {"only the owner may", 0, QString::fromLocal8Bit(root->gr_name), 0600, Kind::GroupDenied},
        {"group may only read", otherGroup, otherName, 0640, Kind::GroupDenied},
        {"group may only write", otherGroup, otherName, 0620, Kind::GroupDenied},
        {"everyone may", otherGroup, otherName, 0666, Kind::JoinGroup},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QLatin1String(c.what));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        const QByteArray native = QFile::encodeName(path);
        ASSERT_EQ(::chown(native.constData(), 0, c.group), 0);
        ASSERT_EQ(::chmod(native.constData(), c.mode), 0);
        const PermissionAdvice advice = permissionAdvice(path);
        EXPECT_EQ(advice.kind, c.kind);
        EXPECT_EQ(advice.group, c.groupName);
        EXPECT_EQ(advice.path, path);
    }
    // A device that is not there can still be asked for: its group is the
    // usual one for serial ports.
    const PermissionAdvice missing = permissionAdvice(dir.filePath(QStringLiteral("missing")));
    EXPECT_EQ(missing.kind, Kind::JoinGroup);
    EXPECT_EQ(missing.group, QStringLiteral("dialout"));
}
