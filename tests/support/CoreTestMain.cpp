#include <QCoreApplication>
#include <gtest/gtest.h>

// Tests of the core library run with a plain core application: the serial
// port classes need one, but no window system is involved.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
