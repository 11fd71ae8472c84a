#include "app/CVarnexConfigurationApp.h"
#include "ui/CVarnexConfigurationDlg.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <functional>
#include <string>

namespace {

// Runs the main window modally, as the program does, and lets `operate` act
// on it once it is up. Returns what the run returned.
int runWithOperator(const std::function<void(CVarnexConfigurationDlg&)>& operate) {
    QTemporaryDir noPorts;
    qputenv("NOLVANE_DEVICE_DIR", noPorts.path().toLocal8Bit());
    bool operated = false;
    QTimer hand;
    hand.setInterval(10);
    QObject::connect(&hand, &QTimer::timeout, [&] {
        auto* window = qobject_cast<CVarnexConfigurationDlg*>(QApplication::activeModalWidget());
        if (window && !operated) {
            operated = true;
            operate(*window);
        }
    });
    hand.start();
    const int result = CVarnexConfigurationApp::runMainWindow();
    qunsetenv("NOLVANE_DEVICE_DIR");
    EXPECT_TRUE(operated);
    return result;
}

TEST(CVarnexConfigurationAppTest, EscAndTheCloseBoxEndTheRunButEnterDoesNot) {
    const struct {
        const char* name;
        std::function<void(CVarnexConfigurationDlg&)> end;
    } endings[] = {
        {"Esc", [](CVarnexConfigurationDlg& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"close box", [](CVarnexConfigurationDlg& w) { w.close(); }},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        bool openAfterEnter = false;
        const int result = runWithOperator([&](CVarnexConfigurationDlg& window) {
            // Exit has the focus at start, and Enter would click it.
            window.control(IDC_EXIT)->clearFocus();
            QTest::keyClick(&window, Qt::Key_Return);
            openAfterEnter = window.isVisible();
            ending.end(window);
        });
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(openAfterEnter);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST(CVarnexConfigurationAppTest, NumbersUseTheDecimalPointWhateverTheUserLocale) {
    // QApplication has switched every category to the user's locale; a
    // German one (where generated) writes a decimal comma.
    const char* german = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "de_AT.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name)) {
            german = name;
            break;
        }
    }
    if (german) {
        char comma[16];
        std::snprintf(comma, sizeof comma, "%.1f", 1.5);
        EXPECT_STREQ(comma, "1,5");
    } else {
        std::setlocale(LC_NUMERIC, "C.UTF-8");
    }
    CVarnexConfigurationApp::configure();
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    EXPECT_STREQ(text, "1.5");
    EXPECT_EQ(QApplication::applicationVersion().toStdString(), "1.68");
    EXPECT_FALSE(QApplication::windowIcon().isNull());
}

} // namespace
