#include "history/HistoryAppend.h"
#include "history/HistoryChain.h"
#include "history/HistoryReader.h"
#include "history/HistoryVerification.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <variant>

namespace {

HistoryLocation at(const QString& path) {
    return HistoryLocation{false, path, false};
}

HistoryRecord record(HistoryAction action = HistoryAction::Zero) {
    HistoryRecord made = newHistoryRecord(QStringLiteral("nolvane-cli"), action);
    made.port = QStringLiteral("COM3");
    made.target = QStringLiteral("/dev/ttyS2");
    made.firmware = QStringLiteral("Nolvane Dispenser Firmware 1.07,HW2");
    return made;
}

std::optional<QString> append(const QString& path) {
    HistoryRecord made = record();
    return appendHistoryRecord(at(path), made);
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Runs what in a child process and gives its exit status; a child that did
// not exit (a signal) gives -1.
int inChild(const std::function<int()>& what) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(what());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A refusal as text, so that a failed expectation shows it; empty for none.
std::string reasonOf(const std::optional<QString>& reason) {
    return reason.value_or(QString()).toStdString();
}

} // namespace

TEST(HistoryAppendTest, EachRecordChainsToTheLineBeforeIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state/nolvane/history.jsonl"));
    // The default path's folders are made; a named file's are not.
    EXPECT_TRUE(append(path).has_value());
    HistoryRecord first = record();
    ASSERT_EQ(reasonOf(appendHistoryRecord(HistoryLocation{false, path, true}, first)), "");
    EXPECT_EQ(first.prev, firstHistoryPrev());
    EXPECT_EQ(firstHistoryPrev(),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    HistoryRecord second = record(HistoryAction::Start);
    ASSERT_EQ(reasonOf(appendHistoryRecord(at(path), second)), "");
    const QList<QByteArray> lines = contents(path).split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[2].isEmpty());
    EXPECT_EQ(lines[0], historyRecordLine(first));
    EXPECT_EQ(second.prev, historyLineHash(lines[0]));
    const HistoryVerification check = verifyHistory(path);
    EXPECT_EQ(check.outcome, HistoryVerification::Outcome::Intact) << check.reason.toStdString();
    EXPECT_EQ(check.records, 2);
}

// Every path that holds no history: the append refuses it at once, saying
// what it is, and writes nothing anywhere; the reader refuses it too.
TEST(HistoryAppendTest, RefusesWhatIsNoRegularFileWithoutWaitingOrWriting) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString directory = dir.filePath(QStringLiteral("directory"));
    ASSERT_TRUE(QDir().mkdir(directory));
    const QString fifoLink = dir.filePath(QStringLiteral("fifo-link"));
    ASSERT_TRUE(QFile::link(fifo, fifoLink));
    const QString directoryLink = dir.filePath(QStringLiteral("directory-link"));
    ASSERT_TRUE(QFile::link(directory, directoryLink));
    const QString deviceLink = dir.filePath(QStringLiteral("device-link"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), deviceLink));
    const struct {
        const char* what;
        QString path;
        const char* reason;
    } cases[] = {
        {"FIFO", fifo, "is a FIFO, not a regular file"},
        {"link to a FIFO", fifoLink, "is a FIFO, not a regular file"},
        {"device", QStringLiteral("/dev/null"), "is a character device, not a regular file"},
        {"link to a device", deviceLink, "is a character device, not a regular file"},
        {"directory", directory, "is a directory, not a regular file"},
        {"link to a directory", directoryLink, "is a directory, not a regular file"},
        {"file in a missing folder", dir.filePath(QStringLiteral("none/h.jsonl")),
         "No such file or directory"},
    };
    for (const auto& testCase : cases) {
        QElapsedTimer clock;
        clock.start();
        const std::optional<QString> refused = append(testCase.path);
        ASSERT_TRUE(refused.has_value()) << testCase.what;
        EXPECT_TRUE(refused->contains(QLatin1String(testCase.reason)))
            << testCase.what << ": " << refused->toStdString();
        const HistoryVerification check = verifyHistory(testCase.path);
        EXPECT_EQ(check.outcome, HistoryVerification::Outcome::Unreadable) << testCase.what;
        EXPECT_LT(clock.elapsed(), 5000) << testCase.what;
    }
    EXPECT_TRUE(QDir(directory).isEmpty());
}

TEST(HistoryAppendTest, AnUnwritableFileIsRefusedWithTheSystemsReason) {
    QTemporaryDir dir;
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    const QString path = dir.filePath(QStringLiteral("history.jsonl"));
    ASSERT_EQ(reasonOf(append(path)), "");
    ::chmod(QFile::encodeName(path).constData(), 0444);
    const QByteArray before = contents(path);
    // Root writes any file: the check runs as nobody where the test runs as
    // root.
    const int status = inChild([&path] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            return 2;
        }
        const std::optional<QString> refused = append(path);
        return refused && refused->contains(QLatin1String("Permission denied")) ? 0 : 1;
    });
    if (status == 2) {
        GTEST_SKIP() << "root here may not become nobody";
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(contents(path), before);
}

// A file size limit cuts the write short: the part written is taken back,
// so the history ends as it did and stays intact.
TEST(HistoryAppendTest, AFailedWriteLeavesNoHalfRecord) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.jsonl"));
    ASSERT_EQ(reasonOf(append(path)), "");
    const QByteArray before = contents(path);
    const int status = inChild([&path, &before] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(before.size() + 100),
                           static_cast<rlim_t>(before.size() + 100)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::optional<QString> refused = append(path);
        return refused && refused->contains(QLatin1String("File too large")) ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(contents(path), before);
    EXPECT_EQ(verifyHistory(path).outcome, HistoryVerification::Outcome::Intact);
}

// A full file system, made small on purpose in a mount namespace of its
// own; it needs the right to mount, which root has.
TEST(HistoryAppendTest, AFullDiskIsSaidAndLeavesNoHalfRecord) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting a small tmpfs needs root; the file size limit's test covers a "
                        "failed write";
    }
    QTemporaryDir dir;
    const QString mountPoint = dir.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkdir(mountPoint));
    const int status = inChild([&mountPoint] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("none", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=16k") !=
                0) {
            return 3;
        }
        // Fill the file system to the last byte.
        QFile filler(mountPoint + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            return 4;
        }
        const QByteArray block(4096, 'x');
        while (filler.write(block) > 0) {
        }
        filler.close();
        const QString path = mountPoint + QStringLiteral("/history.jsonl");
        const std::optional<QString> refused = append(path);
        if (!refused || !refused->contains(QLatin1String("No space left on device"))) {
            return 1;
        }
        return QFileInfo(path).size() == 0 ? 0 : 5;
    });
    if (status == 3) {
        GTEST_SKIP() << "no mount namespace of its own here (a container without the right)";
    }
    EXPECT_EQ(status, 0);
}

// A crash during an append leaves a last line without its line end: the
// verification says so, and the next record starts a line of its own after
// it, chained to the cut line.
TEST(HistoryAppendTest, ACutLastLineGetsItsLineEndBeforeTheNextRecord) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.jsonl"));
    ASSERT_EQ(reasonOf(append(path)), "");
    const QByteArray whole = contents(path);
    const QByteArray cut = historyRecordLine(record()).left(100);
    write(path, whole + cut);
    HistoryVerification check = verifyHistory(path);
    EXPECT_EQ(check.outcome, HistoryVerification::Outcome::Broken);
    EXPECT_EQ(check.line, 2);
    EXPECT_TRUE(check.reason.contains(QLatin1String("cut short"))) << check.reason.toStdString();

    HistoryRecord next = record();
    ASSERT_EQ(reasonOf(appendHistoryRecord(at(path), next)), "");
    EXPECT_EQ(contents(path), whole + cut + '\n' + historyRecordLine(next) + '\n');
    EXPECT_EQ(next.prev, historyLineHash(cut));
    check = verifyHistory(path);
    EXPECT_EQ(check.outcome, HistoryVerification::Outcome::Broken);
    EXPECT_EQ(check.line, 2);
    EXPECT_TRUE(check.reason.contains(
        QLatin1String("a record cut short by an append that did not finish (a crash); line 3 "
                      "goes on from it")))
        << check.reason.toStdString();
}

// Garbage as the last line is chained to like any line (the verification
// names it); a last line longer than any record, such as a file of 1 GB
// without a line end, means the file is no history: the append refuses it
// without reading it, and the verification stops at its first line.
TEST(HistoryAppendTest, GarbageIsChainedToAndAnOverlongLastLineRefused) {
    QTemporaryDir dir;
    const QString garbage = dir.filePath(QStringLiteral("garbage"));
    write(garbage, "\x7f\x45LF garbage\n");
    ASSERT_EQ(reasonOf(append(garbage)), "");
    HistoryVerification check = verifyHistory(garbage);
    EXPECT_EQ(check.outcome, HistoryVerification::Outcome::Broken);
    EXPECT_EQ(check.line, 1);

    const QString overlong = dir.filePath(QStringLiteral("overlong"));
    write(overlong, QByteArray(kMaxHistoryLineBytes + 1, 'x') + '\n');
    const std::optional<QString> refused = append(overlong);
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused->contains(QLatin1String("longer than 65536 bytes")))
        << refused->toStdString();

    const QString sparse = dir.filePath(QStringLiteral("sparse"));
    {
        QFile file(sparse);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64{1} << 30));
    }
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(append(sparse).has_value());
    check = verifyHistory(sparse);
    EXPECT_EQ(check.outcome, HistoryVerification::Outcome::Broken);
    EXPECT_EQ(check.line, 1);
    EXPECT_TRUE(check.reason.contains(QLatin1String("longer than"))) << check.reason.toStdString();
    EXPECT_EQ(QFileInfo(sparse).size(), qint64{1} << 30);
    // Bounded: neither reads the gigabyte (a generous bound for a loaded
    // machine; reading it would take far longer under the sanitizers).
    EXPECT_LT(clock.elapsed(), 20000);
}

// Several processes appending at once, as the window and three command
// lines may: every record arrives whole, on its own line, and the chain
// holds.
TEST(HistoryAppendTest, ProcessesAppendingAtOnceNeitherInterleaveNorLoseRecords) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.jsonl"));
    constexpr int kProcesses = 4;
    constexpr int kEach = 40;
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            for (int n = 0; n < kEach; ++n) {
                if (append(path)) {
                    ::_exit(1);
                }
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const HistoryVerification check = verifyHistory(path);
    EXPECT_EQ(check.outcome, HistoryVerification::Outcome::Intact) << check.reason.toStdString();
    EXPECT_EQ(check.records, kProcesses * kEach);
}

// A program that holds the lock and never lets go (hung, or a tool that
// locks the file for its own reasons): the append waits for it a bounded
// time, then refuses saying so, and writes nothing.
TEST(HistoryAppendTest, ALockHeldTooLongIsSaidRatherThanWaitedForEver) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.jsonl"));
    ASSERT_EQ(reasonOf(append(path)), "");
    const QByteArray before = contents(path);
    // A lock of another open file description stands for another process.
    const int holder = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    QElapsedTimer clock;
    clock.start();
    const std::optional<QString> refused = append(path);
    const qint64 waited = clock.elapsed();
    ::close(holder);
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused->contains(QLatin1String("stayed locked by another program for 10 s")))
        << refused->toStdString();
    EXPECT_GE(waited, kHistoryLockWaitMs);
    EXPECT_EQ(contents(path), before);
    EXPECT_EQ(reasonOf(append(path)), "");
}

// The reader gives every line with its number, an overlong one without its
// bytes, and a last line without its line end as such.
TEST(HistoryAppendTest, TheReaderStreamsLinesInBoundedPieces) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lines"));
    write(path, "one\n" + QByteArray(3 * kMaxHistoryLineBytes, 'y') + "\nthree\nfour");
    HistoryReader reader;
    ASSERT_EQ(reader.open(path, false), std::nullopt);
    std::vector<HistoryLine> lines;
    while (std::optional<HistoryLine> line = reader.next()) {
        lines.push_back(*line);
    }
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].bytes, "one");
    EXPECT_TRUE(lines[1].overlong);
    EXPECT_TRUE(lines[1].bytes.isEmpty());
    EXPECT_EQ(lines[2].bytes, "three");
    EXPECT_EQ(lines[2].number, 3);
    EXPECT_EQ(lines[3].bytes, "four");
    EXPECT_FALSE(lines[3].ended);
    EXPECT_TRUE(lines[2].ended);
    EXPECT_TRUE(reader.error().isEmpty());

    HistoryReader missing;
    EXPECT_EQ(missing.open(dir.filePath(QStringLiteral("none")), true), std::nullopt);
    EXPECT_FALSE(missing.next().has_value());
    EXPECT_TRUE(HistoryReader().open(dir.filePath(QStringLiteral("none")), false).has_value());
}
