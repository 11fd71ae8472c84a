#include "serial/PortsFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace {

using Kind = PortTarget::Kind;

PortTarget network(Kind kind, const char* host, uint16_t port) {
    PortTarget target;
    target.kind = kind;
    target.host = QLatin1String(host);
    target.port = port;
    return target;
}

PortTarget local(const char* path) {
    PortTarget target;
    target.path = QLatin1String(path);
    return target;
}

// Sets an environment variable for the scope of a test and restores it.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const QByteArray& value)
        : name_(name), hadValue_(qEnvironmentVariableIsSet(name)), previous_(qgetenv(name)) {
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }
    ~ScopedVariable() {
        if (hadValue_) {
            qputenv(name_, previous_);
        } else {
            qunsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    bool hadValue_;
    QByteArray previous_;
};

} // namespace

TEST(PortTargetTest, ReadsTargetsAndNamesWhatIsWrong) {
    const struct {
        const char* text;
        std::optional<PortTarget> target;
        PortTargetError error;
        const char* written; // the target's text(), for the good ones
    } cases[] = {
        {"/dev/ttyUSB0", local("/dev/ttyUSB0"), PortTargetError::None, "/dev/ttyUSB0"},
        {"  /dev/serial/by-id/usb-x  ", local("/dev/serial/by-id/usb-x"), PortTargetError::None,
         "/dev/serial/by-id/usb-x"},
        {"tcp://lab-pi:4001", network(Kind::Tcp, "lab-pi", 4001), PortTargetError::None,
         "tcp://lab-pi:4001"},
        {"RFC2217://10.0.0.7:65535", network(Kind::Rfc2217, "10.0.0.7", 65535),
         PortTargetError::None, "rfc2217://10.0.0.7:65535"},
        {"rfc2217://[::1]:2217", network(Kind::Rfc2217, "::1", 2217), PortTargetError::None,
         "rfc2217://[::1]:2217"},
        {"tcp://[fe80::1%eth0]:1", network(Kind::Tcp, "fe80::1%eth0", 1), PortTargetError::None,
         "tcp://[fe80::1%eth0]:1"},
        {"", std::nullopt, PortTargetError::Empty, ""},
        {"   ", std::nullopt, PortTargetError::Empty, ""},
        {"ssh://lab-pi:22", std::nullopt, PortTargetError::UnknownScheme, ""},
        {"telnet://lab-pi:23", std::nullopt, PortTargetError::UnknownScheme, ""},
        {"tcp://:4001", std::nullopt, PortTargetError::MissingHost, ""},
        {"tcp://", std::nullopt, PortTargetError::MissingHost, ""},
        {"tcp://lab-pi", std::nullopt, PortTargetError::MissingPort, ""},
        {"tcp://lab-pi:", std::nullopt, PortTargetError::MissingPort, ""},
        {"rfc2217://[::1]", std::nullopt, PortTargetError::MissingPort, ""},
        {"rfc2217://[::1]:", std::nullopt, PortTargetError::MissingPort, ""},
        {"tcp://lab-pi:0", std::nullopt, PortTargetError::BadPort, ""},
        {"tcp://lab-pi:65536", std::nullopt, PortTargetError::BadPort, ""},
        {"tcp://lab-pi:+80", std::nullopt, PortTargetError::BadPort, ""},
        {"tcp://lab-pi:80/path", std::nullopt, PortTargetError::BadPort, ""},
        {"tcp://lab-pi:99999999999999999999", std::nullopt, PortTargetError::BadPort, ""},
        {"tcp://::1:4001", std::nullopt, PortTargetError::BadAddress, ""},
        {"tcp://[::1:4001", std::nullopt, PortTargetError::BadAddress, ""},
        {"tcp://[lab-pi]:4001", std::nullopt, PortTargetError::BadAddress, ""},
        {"tcp://[10.0.0.7]:4001", std::nullopt, PortTargetError::BadAddress, ""},
        {"ttyUSB0", std::nullopt, PortTargetError::RelativePath, ""},
        {"lab-pi:4001", std::nullopt, PortTargetError::RelativePath, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const PortTargetParse parsed = parsePortTarget(QLatin1String(c.text));
        EXPECT_EQ(parsed.target, c.target);
        EXPECT_EQ(parsed.error, c.error);
        if (parsed.target) {
            EXPECT_EQ(parsed.target->text().toStdString(), c.written);
            EXPECT_EQ(parsed.target->isNetwork(), parsed.target->kind != Kind::LocalPath);
            // What text() writes reads back as the same target.
            EXPECT_EQ(parsePortTarget(parsed.target->text()).target, parsed.target);
        }
    }
}

TEST(PortsFileTest, KeepsGoodLinesAndReportsEveryBadOne) {
    const QString text = QStringLiteral("# Dispensers in lab 2\n"                   // 1
                                        "\n"                                        // 2
                                        "COM3 = rfc2217://lab-pi:4001  # bench A\n" // 3
                                        "  com4=tcp://[::1]:4002\r\n"               // 4
                                        "COM5 = /dev/serial/by-id/usb-a#1\n"        // 5
                                        "\t# indented comment\n"                    // 6
                                        "COM40 = /dev/ttyACM9\n"                    // 7
                                        "COM3 = tcp://other:1\n"                    // 8
                                        "COM0 = /dev/ttyS0\n"                       // 9
                                        "COM41 = /dev/ttyS0\n"                      // 10
                                        "COM123456789012 = /dev/ttyS0\n"            // 11
                                        "PORT7 = /dev/ttyS0\n"                      // 12
                                        "COM = /dev/ttyS0\n"                        // 13
                                        "COM-2 = /dev/ttyS0\n"                      // 14
                                        "COM6 /dev/ttyS0\n"                         // 15
                                        "COM7 = ftp://lab-pi:21\n"                  // 16
                                        "COM8 = rfc2217://lab-pi\n"                 // 17
                                        "COM9 =\n"                                  // 18
                                        "COM10 = tcp://lab-pi:4001 trailing\n"      // 19
                                        "COM11 = rfc2217://[::1]:4011"); // 20, no newline
    const PortsFile file = parsePortsFile(text);

    const struct {
        int32_t com;
        const char* target;
        int line;
    } mappings[] = {
        {3, "rfc2217://lab-pi:4001", 3},     {4, "tcp://[::1]:4002", 4},
        {5, "/dev/serial/by-id/usb-a#1", 5}, {40, "/dev/ttyACM9", 7},
        {11, "rfc2217://[::1]:4011", 20},
    };
    ASSERT_EQ(file.mappings.size(), std::size(mappings));
    for (size_t i = 0; i < std::size(mappings); ++i) {
        SCOPED_TRACE(mappings[i].line);
        EXPECT_EQ(file.mappings[i].comNumber, mappings[i].com);
        EXPECT_EQ(file.mappings[i].target.text().toStdString(), mappings[i].target);
        EXPECT_EQ(file.mappings[i].line, mappings[i].line);
    }

    const struct {
        int line;
        PortsFileError error;
        PortTargetError targetError;
    } problems[] = {
        {8, PortsFileError::Duplicate, PortTargetError::None},
        {9, PortsFileError::PortOutOfRange, PortTargetError::None},
        {10, PortsFileError::PortOutOfRange, PortTargetError::None},
        {11, PortsFileError::PortOutOfRange, PortTargetError::None},
        {12, PortsFileError::BadPortName, PortTargetError::None},
        {13, PortsFileError::BadPortName, PortTargetError::None},
        {14, PortsFileError::BadPortName, PortTargetError::None},
        {15, PortsFileError::NotAMapping, PortTargetError::None},
        {16, PortsFileError::BadTarget, PortTargetError::UnknownScheme},
        {17, PortsFileError::BadTarget, PortTargetError::MissingPort},
        {18, PortsFileError::BadTarget, PortTargetError::Empty},
        {19, PortsFileError::BadTarget, PortTargetError::BadPort},
    };
    ASSERT_EQ(file.problems.size(), std::size(problems));
    for (size_t i = 0; i < std::size(problems); ++i) {
        SCOPED_TRACE(problems[i].line);
        EXPECT_EQ(file.problems[i].line, problems[i].line);
        EXPECT_EQ(file.problems[i].error, problems[i].error);
        EXPECT_EQ(file.problems[i].targetError, problems[i].targetError);
    }

    // The first mapping of a number applies; unmapped numbers find nothing.
    ASSERT_NE(file.find(3), nullptr);
    EXPECT_EQ(file.find(3)->target.host, QStringLiteral("lab-pi"));
    EXPECT_EQ(file.find(6), nullptr);
    EXPECT_EQ(file.find(0), nullptr);
}

TEST(PortsFileTest, IsFoundWhereTheEnvironmentSays) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray home = QFile::encodeName(dir.filePath(QStringLiteral("home")));
    const QByteArray config = QFile::encodeName(dir.filePath(QStringLiteral("config")));
    const QByteArray named = QFile::encodeName(dir.filePath(QStringLiteral("lab.conf")));
    const struct {
        QByteArray ports;
        QByteArray configHome;
        QByteArray expected;
    } cases[] = {
        {named, config, named},
        {QByteArray(), config, config + "/nolvane/ports.conf"},
        {"", config, config + "/nolvane/ports.conf"},
        {QByteArray(), QByteArray(), home + "/.config/nolvane/ports.conf"},
    };
    const ScopedVariable homeVariable("HOME", home);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        const ScopedVariable ports("NOLVANE_PORTS", c.ports);
        const ScopedVariable configHome("XDG_CONFIG_HOME", c.configHome);
        EXPECT_EQ(QFile::encodeName(portsFilePath()), c.expected);
    }
}

TEST(PortsFileTest, LoadsTheFileAndTakesAMissingOneForNoMappings) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ports.conf"));
    const ScopedVariable ports("NOLVANE_PORTS", QFile::encodeName(path));

    const PortsFile missing = loadPortsFile();
    EXPECT_EQ(missing.path, path);
    EXPECT_TRUE(missing.mappings.empty());
    EXPECT_TRUE(missing.problems.empty());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("COM2 = tcp://127.0.0.1:4000\nnonsense\n");
    file.close();
    const PortsFile loaded = loadPortsFile();
    EXPECT_EQ(loaded.path, path);
    ASSERT_EQ(loaded.mappings.size(), 1u);
    EXPECT_EQ(loaded.mappings[0].target.text(), QStringLiteral("tcp://127.0.0.1:4000"));
    ASSERT_EQ(loaded.problems.size(), 1u);
    EXPECT_EQ(loaded.problems[0].line, 2);

    // A directory where the file should be cannot be read as one.
    ASSERT_TRUE(file.remove());
    ASSERT_TRUE(QDir().mkdir(path));
    const PortsFile unreadable = loadPortsFile();
    EXPECT_TRUE(unreadable.mappings.empty());
    ASSERT_EQ(unreadable.problems.size(), 1u);
    EXPECT_EQ(unreadable.problems[0].error, PortsFileError::Unreadable);
}

// A COM number belongs to the first line that names it, usable or not, so
// that a typo in a line refuses the port instead of leaving it to the device
// table; a line naming no COM number in range claims nothing.
TEST(PortsFileTest, ANumberBelongsToTheFirstLineThatNamesItEvenAnUnusableOne) {
    const PortsFile file = parsePortsFile(QStringLiteral("COM9 = tcp://127.0.0.1:40O1\n" // 1
                                                         "COM9 = /dev/ttyUSB0\n"         // 2
                                                         "COM6 /dev/ttyS5\n"             // 3
                                                         "COM4 = /dev/ttyS3\n"           // 4
                                                         "COM4 = ftp://x:1\n"            // 5
                                                         "COM41 = /dev/ttyS0\n"          // 6
                                                         "PORT7 = /dev/ttyS0\n"));       // 7
    const struct {
        int32_t com;
        int mappedLine; // 0: not mapped
        int badLine;    // 0: no unusable line claims it
        const char* reason;
    } cases[] = {
        {9, 0, 1, "ports file lab.conf, line 1: the port is not a number from 1 to 65535"},
        {6, 0, 3, "ports file lab.conf, line 3: not of the form \"COMn = TARGET\""},
        {4, 4, 0, ""},
        {41, 0, 0, ""},
        {7, 0, 0, ""},
        {1, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.com);
        const PortMapping* mapping = file.find(c.com);
        EXPECT_EQ(mapping != nullptr ? mapping->line : 0, c.mappedLine);
        const PortsFileProblem* problem = file.badLineOf(c.com);
        EXPECT_EQ(problem != nullptr ? problem->line : 0, c.badLine);
        EXPECT_EQ(file.claims(c.com), c.mappedLine != 0 || c.badLine != 0);
        if (problem != nullptr) {
            EXPECT_EQ(describePortsFileProblem(QStringLiteral("lab.conf"), *problem).toStdString(),
                      c.reason);
        }
    }
    // One unusable line a number: the first for COM9, the one for COM6.
    const std::vector<const PortsFileProblem*> badLines = file.badLines();
    ASSERT_EQ(badLines.size(), 2u);
    EXPECT_EQ(badLines[0]->line, 1);
    EXPECT_EQ(badLines[1]->line, 3);
    // The later lines for COM9 and COM4 are duplicates of the first.
    ASSERT_EQ(file.problems.size(), 6u);
    EXPECT_EQ(file.problems[1].line, 2);
    EXPECT_EQ(file.problems[1].error, PortsFileError::Duplicate);
    EXPECT_EQ(file.problems[3].line, 5);
    EXPECT_EQ(file.problems[3].error, PortsFileError::Duplicate);
}

// A ports file that cannot be read is one problem, which claims every number
// (the file may map any of them), and it is found without blocking or
// reading without end.
TEST(PortsFileTest, AFileThatCannotBeReadClaimsEveryNumber) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QFile large(dir.filePath(QStringLiteral("large.conf")));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    large.write("COM1 = /dev/ttyS0 # " + QByteArray(kMaxFileBytes, 'x') + "\n");
    large.close();
    const struct {
        QString path;
        FileReadError error;
        const char* reason;
    } cases[] = {
        {fifo, FileReadError::NotRegularFile, "not a regular file"},
        {QStringLiteral("/dev/zero"), FileReadError::NotRegularFile, "not a regular file"},
        {large.fileName(), FileReadError::TooLarge, "larger than 1 MiB"},
        {dir.path(), FileReadError::Directory, "directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const ScopedVariable ports("NOLVANE_PORTS", QFile::encodeName(c.path));
        const PortsFile file = loadPortsFile();
        EXPECT_TRUE(file.mappings.empty());
        ASSERT_EQ(file.problems.size(), 1u);
        EXPECT_EQ(file.problems[0].error, PortsFileError::Unreadable);
        EXPECT_EQ(file.problems[0].fileRead.error, c.error);
        for (const int32_t com : {1, 9, 40}) {
            EXPECT_EQ(file.badLineOf(com), &file.problems[0]);
        }
        const QString reason = describePortsFileProblem(file.path, file.problems[0]);
        EXPECT_TRUE(
            reason.startsWith(QStringLiteral("ports file ") + c.path + QStringLiteral(": ")))
            << reason.toStdString();
        EXPECT_TRUE(reason.contains(QLatin1String(c.reason))) << reason.toStdString();
    }
}

// A file of nonsense as large as the bound allows is read in one pass, and
// the operator is told its first problems and how many more there are, not
// every one.
TEST(PortsFileTest, AFileFullOfBadLinesIsToldInBrief) {
    const struct {
        const char* what;
        QByteArray line;
    } cases[] = {
        {"the same number again and again", "COM9 = x\n"},
        {"no mapping at all", "x\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype count = kMaxFileBytes / c.line.size();
        PortsFile file = parsePortsFile(QString::fromUtf8(c.line.repeated(count)));
        file.path = QStringLiteral("lab.conf");
        ASSERT_EQ(file.problems.size(), static_cast<size_t>(count));
        const QStringList told = describePortsFileProblems(file);
        ASSERT_EQ(told.size(), kShownPortsFileProblems + 1);
        EXPECT_TRUE(told[0].startsWith(QStringLiteral("ports file lab.conf, line 1: ")));
        EXPECT_EQ(told.back(), QStringLiteral("ports file lab.conf: %1 more problems")
                                   .arg(count - kShownPortsFileProblems));
    }
}
