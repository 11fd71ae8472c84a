#include "app/CVarnexConfigurationApp.h"
#include "serial/SerialLink.h"
#include "serial/UucpLock.h"
#include "support/SimulatedDevice.h"
#include "ui/CVarnexConfigurationDlg.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>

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

// Whether the lock file that the port keeps while it holds the device behind
// portPath exists.
bool portLockExists(const QString& portPath) {
    return QFile::exists(QLatin1String(kLockDirectory) + u'/' +
                         ownLockName(QFileInfo(portPath).canonicalFilePath()));
}

enum class OpenWindow { MainWindow, MessageBox, AboutBox };

// Connects the window to a simulated device, opens what `where` names, has
// the signal arrive there, and reports the window that was active then,
// whether the port's lock file existed while connected and whether the
// channel and the lock file were gone when the run had ended. Ends the
// process with the run's result.
[[noreturn]] void connectThenSignal(int signalNumber, OpenWindow where) {
    // As when started from a terminal, whatever the test runner ignores.
    for (const int ending : {SIGTERM, SIGINT, SIGHUP}) {
        std::signal(ending, SIG_DFL);
    }
    // A run that the signal fails to end is ended here, not by the test's timeout.
    ::alarm(60);
    int result = 0;
    {
        SimulatedDevice devices;
        bool lockedWhileConnected = false;
        bool openAtTheEnd = true;
        std::string activeWindow;
        const auto raiseSignal = [&] {
            activeWindow = QApplication::activeModalWidget()->metaObject()->className();
            std::raise(signalNumber);
        };
        bool operated = false;
        QTimer hand;
        hand.setInterval(10);
        QObject::connect(&hand, &QTimer::timeout, [&] {
            auto* window =
                qobject_cast<CVarnexConfigurationDlg*>(QApplication::activeModalWidget());
            if (window == nullptr || operated) {
                return;
            }
            operated = true;
            QObject::connect(window, &QDialog::finished, [&openAtTheEnd, window] {
                openAtTheEnd = window->context().serialLink.isOpen();
            });
            window->comboSelect(IDC_PORT_LIST, 0);
            window->OnPortSelected();
            lockedWhileConnected =
                window->context().serialLink.isOpen() && portLockExists(devices.portPath());
            if (where == OpenWindow::MainWindow) {
                raiseSignal();
                return;
            }
            QTimer::singleShot(50, raiseSignal);
            if (where == OpenWindow::MessageBox) {
                window->report("Waiting for the signal", "Test");
            } else {
                window->OnSysCommand(CVarnexConfigurationDlg::IDM_ABOUTBOX);
            }
        });
        hand.start();
        result = CVarnexConfigurationApp::runMainWindow();
        std::fprintf(stderr,
                     "signal in %s, locked while connected %d, open after the end %d, locked "
                     "after the end %d\n",
                     activeWindow.c_str(), lockedWhileConnected, openAtTheEnd,
                     portLockExists(devices.portPath()));
        std::fflush(stderr);
    }
    _exit(result);
}

// SIGTERM, SIGINT and SIGHUP end the program as Exit does: the port is closed
// and its lock file removed, also while a message box or the About box waits
// for the operator. Each case runs in a child process of its own, since an
// ending signal ends every event loop of the process.
TEST(CVarnexConfigurationAppTest, EndingSignalsCloseThePortAndEndTheRunNormally) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* what;
        int signalNumber;
        OpenWindow where;
        const char* activeWindow;
    } cases[] = {
        {"SIGTERM", SIGTERM, OpenWindow::MainWindow, "CVarnexConfigurationDlg"},
        {"SIGINT", SIGINT, OpenWindow::MessageBox, "QMessageBox"},
        {"SIGHUP", SIGHUP, OpenWindow::AboutBox, "CAboutDlg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " in " + c.activeWindow);
        EXPECT_EXIT(connectThenSignal(c.signalNumber, c.where), ::testing::ExitedWithCode(0),
                    std::string("signal in ") + c.activeWindow +
                        ", locked while connected 1, open after the end 0, locked after the end 0");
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
