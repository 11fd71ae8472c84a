#include "serial/PortListing.h"

#include <QString>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Source = PortListing::Source;

PortInfo present(int number, const char* path, const char* adapter = "") {
    return PortInfo{number, QLatin1String(path), QLatin1String(adapter)};
}

// What one listed number shows: where it comes from, its target as written
// (empty when refused) and its refusal.
struct Expected {
    int32_t number;
    Source source;
    const char* target;
    const char* refusal;
};

void expectListing(const std::vector<PortListing>& listed, const std::vector<Expected>& expected) {
    ASSERT_EQ(listed.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].number);
        EXPECT_EQ(listed[i].number, expected[i].number);
        EXPECT_EQ(listed[i].source, expected[i].source);
        EXPECT_EQ(listed[i].route.refusal.toStdString(), expected[i].refusal);
        if (*expected[i].refusal == '\0') {
            EXPECT_EQ(listed[i].route.target.text().toStdString(), expected[i].target);
        } else {
            EXPECT_TRUE(listed[i].route.target.path.isEmpty());
        }
    }
}

} // namespace

// Every number the file names comes once, by the first line that names it,
// whether a present device has the number too or not; a present device the
// file does not name leads to its own path; the list is in number order,
// whatever order the file and the devices come in.
TEST(PortListingTest, ListsEachNumberOnceByTheFileFirst) {
    PortsFile file = parsePortsFile(QStringLiteral("COM12 = tcp://lab-pi:4001\n"
                                                   "COM3 = /dev/serial/by-id/usb-lab\n"
                                                   "COM9 = ftp://lab-pi:4002\n"
                                                   "COM3 = /dev/ttyS7\n"));
    file.path = QStringLiteral("lab.conf");
    const std::vector<PortInfo> devices = {
        present(1, "/dev/ttyS0"),
        present(3, "/dev/ttyS2"),
        present(9, "/dev/ttyUSB0", "FT232R"),
        present(25, "/dev/ttyACM0"),
    };
    expectListing(
        listPorts(file, devices),
        {
            {1, Source::Device, "/dev/ttyS0", ""},
            {3, Source::Mapping, "/dev/serial/by-id/usb-lab", ""},
            {9, Source::BadLine, "",
             "ports file lab.conf, line 3: unknown scheme (tcp:// and rfc2217:// are known)"},
            {12, Source::Mapping, "tcp://lab-pi:4001", ""},
            {25, Source::Device, "/dev/ttyACM0", ""},
        });
    EXPECT_EQ(listPorts(file, devices)[0].device.path.toStdString(), "/dev/ttyS0");
}

// While the file cannot be read it may map any number: no number is listed
// by the file, and every present device is listed with the file's refusal
// rather than its own path, which may lead to another device.
TEST(PortListingTest, AnUnreadableFileRefusesEveryPresentDevice) {
    PortsFile file;
    file.path = QStringLiteral("/etc/lab.conf");
    PortsFileProblem unreadable;
    unreadable.error = PortsFileError::Unreadable;
    unreadable.fileRead.error = FileReadError::System;
    unreadable.fileRead.systemReason = QStringLiteral("Too many open files");
    unreadable.fileRead.systemError = 24;
    file.problems.push_back(unreadable);
    const std::vector<PortListing> listed =
        listPorts(file, {present(2, "/dev/ttyS1"), present(10, "/dev/ttyUSB1")});
    const std::string refusal = describePortsFileProblem(file.path, unreadable).toStdString();
    expectListing(listed, {
                              {2, Source::Device, "", refusal.c_str()},
                              {10, Source::Device, "", refusal.c_str()},
                          });
    // The open tells a process short of descriptors from a bad file by this.
    EXPECT_EQ(listed[0].route.unreadableError, 24);
    EXPECT_EQ(listed[0].route.unreadableReason.toStdString(), "Too many open files");
    EXPECT_EQ(listed[1].device.path.toStdString(), "/dev/ttyUSB1");
    // Nothing present, nothing mapped: an empty list.
    EXPECT_TRUE(listPorts(PortsFile{}, {}).empty());
}
