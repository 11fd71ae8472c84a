#include <QApplication>
#include <clocale>
#include <gtest/gtest.h>

// Widget tests run the real window on Qt's offscreen platform unless the
// caller asked for another one (for example xcb under Xvfb).
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // QApplication switched every locale category to the user's; numbers stay C.
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
