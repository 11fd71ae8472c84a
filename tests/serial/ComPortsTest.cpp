#include "serial/ComPorts.h"

#include <QDir>
#include <climits>
#include <cstdint>
#include <gtest/gtest.h>

TEST(ComPortsTest, MapsPortNumbersThroughTheTable) {
    const struct {
        int32_t port;
        const char* path;
    } cases[] = {
        {1, "/devices/ttyS0"},
        {8, "/devices/ttyS7"},
        {9, "/devices/ttyUSB0"},
        {10, "/devices/ttyUSB1"},
        {24, "/devices/ttyUSB15"},
        {25, "/devices/ttyACM0"},
        {40, "/devices/ttyACM15"},
        {0, ""},
        {41, ""},
        {-1, ""},
        {INT32_MIN, ""},
        {INT32_MAX, ""},
    };
    qputenv("NOLVANE_DEVICE_DIR", "/devices");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(serialDevicePath(c.port), QLatin1String(c.path));
    }
    // The directory is read at each call; a trailing slash or a relative name
    // still gives one absolute path.
    qputenv("NOLVANE_DEVICE_DIR", "/devices/");
    EXPECT_EQ(serialDevicePath(10), QLatin1String("/devices/ttyUSB1"));
    qputenv("NOLVANE_DEVICE_DIR", "relative");
    EXPECT_EQ(serialDevicePath(1),
              QDir::current().absoluteFilePath(QStringLiteral("relative/ttyS0")));
    qunsetenv("NOLVANE_DEVICE_DIR");
    EXPECT_EQ(serialDevicePath(9), QLatin1String("/dev/ttyUSB0"));
}

TEST(ComPortsTest, ReadsComNamesInAnyCase) {
    const struct {
        const char* name;
        int32_t number;
    } cases[] = {
        {"COM1", 1},  {"com9", 9},  {"Com40", 40}, {"COM09", 9},      {"COM0", 0},
        {"COM41", 0}, {"COM99", 0}, {"COM100", 0}, {"COM", 0},        {"COM 9", 0},
        {" COM9", 0}, {"COM9x", 0}, {"COM-1", 0},  {"/dev/ttyS0", 0}, {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(comNumberNamed(QString::fromLatin1(c.name)).value_or(0), c.number);
    }
}
