#pragma once

#include "ui/CVarnexConfigurationDlg.h"
#include "uisupport/MessageBoxRecorder.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

class TimerEventBlocker;

// Fixture for tests of the real main window on the offscreen platform.
//
// Each window owns fresh records and its own channel (see context()). SetUp,
// unless opensWindowInSetUp() says otherwise, opens the window in English.
// TearDown destroys the window, which closes its channel.
//
// The open window is shown and active, its real status-timer ticks are eaten
// (the timer still runs, see isStatusTimerRunning()), so a test delivers
// ticks itself with tick(). Every QMessageBox is recorded and closed with OK
// by messageBoxes. Tests that need ports or a device before the window scans
// (the scan runs while the window opens) override opensWindowInSetUp() to
// return false, start what they need and then call openWindow().
//
//     class PortTest : public WindowFixture {
//         bool opensWindowInSetUp() const override { return false; }
//     };
//     TEST_F(PortTest, ...) { /* start simulator */ openWindow(); ... }
class WindowFixture : public ::testing::Test {
public:
    // Language columns for openWindow; kLocaleLanguage chooses from the user's
    // locale exactly as the program does.
    static constexpr int kEnglish = 0;
    static constexpr int kGerman = 1;
    static constexpr int kFrench = 2;
    static constexpr int kLocaleLanguage = -1;

protected:
    WindowFixture();
    ~WindowFixture() override;

    void SetUp() override;
    void TearDown() override;
    virtual bool opensWindowInSetUp() const { return true; }

    // Destroys an open window, then constructs, shows and activates a new one
    // with the given language column and fresh records.
    void openWindow(int language = kEnglish);
    void closeWindow();

    CVarnexConfigurationDlg& window() const;
    CVarnexConfigurationDlg& view() const { return window(); }
    // The open window's records, state and channel.
    AppContext& context() const { return window().context(); }
    // A text in the open window's language.
    const char* text(TextId id) const { return context().text(id); }
    // The control of an identifier, cast to its widget class (nullptr when the
    // cast does not fit).
    template <class Widget = QWidget> Widget* widget(ControlId id) const {
        return qobject_cast<Widget*>(window().control(id));
    }
    // The control's text as getText gives it (up to 255 bytes).
    std::string textOf(ControlId id) const;
    // Delivers count status-timer ticks, as the running timer would.
    void tick(int count = 1);
    // Delivers a tick of a timer other than the status timer to the window,
    // through its timer events, as the platform would.
    void tickOtherTimer();
    // Timer events the blocker ate since the window opened.
    int blockedTimerEvents() const;
    // Lets the next real status-timer tick through to the window and waits
    // until it has been handled.
    void letRealTickThrough();

    MessageBoxRecorder messageBoxes;

private:
    std::unique_ptr<CVarnexConfigurationDlg> window_;
    TimerEventBlocker* blocker_ = nullptr;
};
