#include "serial/BoundedFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

// Every kind of path the reader can meet: only a regular file of at most
// 1 MiB is read, everything else is refused with its kind of failure. None of
// them may block (a FIFO without a writer) or run on (/dev/zero); the test
// program's own limit is what would catch that.
TEST(BoundedFileTest, ReadsRegularFilesUpToTheBoundAndRefusesEverythingElse) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&dir](const char* name, const QByteArray& bytes) {
        QFile file(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QByteArray atBound(kMaxFileBytes, 'x');
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString directory = dir.filePath(QStringLiteral("directory"));
    ASSERT_TRUE(QDir().mkdir(directory));
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(write("target", "COM1 = /dev/ttyS0\n"), link));
    const QString danglingLink = dir.filePath(QStringLiteral("dangling"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone")), danglingLink));

    const struct {
        const char* what;
        QString path;
        FileReadError error;
        QByteArray bytes;
        const char* reason; // what the description holds
    } cases[] = {
        {"small file", write("small", "COM1 = /dev/ttyS0\n"), FileReadError::None,
         "COM1 = /dev/ttyS0\n", ""},
        {"empty file", write("empty", ""), FileReadError::None, "", ""},
        {"file of exactly 1 MiB", write("bound", atBound), FileReadError::None, atBound, ""},
        {"file one byte larger",
         write("large", atBound + 'x'),
         FileReadError::TooLarge,
         {},
         "larger than 1 MiB"},
        {"link to a file", link, FileReadError::None, "COM1 = /dev/ttyS0\n", ""},
        {"FIFO without a writer", fifo, FileReadError::NotRegularFile, {}, "not a regular file"},
        {"directory", directory, FileReadError::Directory, {}, "directory"},
        {"endless device",
         QStringLiteral("/dev/zero"),
         FileReadError::NotRegularFile,
         {},
         "not a regular file"},
        {"missing file",
         dir.filePath(QStringLiteral("missing")),
         FileReadError::Missing,
         {},
         "No such file"},
        {"below a file",
         dir.filePath(QStringLiteral("small/below")),
         FileReadError::System,
         {},
         "Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FileRead read = readBoundedFile(c.path);
        EXPECT_EQ(read.error, c.error);
        EXPECT_EQ(read.ok(), c.error == FileReadError::None);
        EXPECT_EQ(read.bytes, c.bytes);
        EXPECT_TRUE(describeFileReadError(read).contains(QLatin1String(c.reason)))
            << describeFileReadError(read).toStdString();
        EXPECT_EQ(describeFileReadError(read).isEmpty(), read.ok());
    }
}
