#include "uisupport/WindowFixture.h"

#include "uisupport/TimerEventBlocker.h"

#include <QApplication>
#include <QTest>
#include <clocale>
#include <cstdlib>

WindowFixture::WindowFixture() = default;

WindowFixture::~WindowFixture() = default;

void WindowFixture::SetUp() {
    if (opensWindowInSetUp()) {
        openWindow();
    }
}

void WindowFixture::TearDown() {
    closeWindow();
}

void WindowFixture::openWindow(int language) {
    closeWindow();
    CVarnexConfigurationDlg::LanguageStep step;
    if (language != kLocaleLanguage) {
        step = [language] {
            std::setlocale(LC_NUMERIC, "C");
            return language;
        };
    }
    window_ = std::make_unique<CVarnexConfigurationDlg>(step);
    blocker_ = new TimerEventBlocker(window_.get());
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
}

void WindowFixture::closeWindow() {
    blocker_ = nullptr;
    window_.reset();
}

CVarnexConfigurationDlg& WindowFixture::window() const {
    if (!window_) {
        ADD_FAILURE() << "no window is open";
        std::abort();
    }
    return *window_;
}

std::string WindowFixture::textOf(ControlId id) const {
    char buffer[256];
    window().getText(id, buffer, sizeof buffer);
    return buffer;
}

void WindowFixture::tick(int count) {
    for (int i = 0; i < count; ++i) {
        window().OnTimer();
    }
}

void WindowFixture::tickOtherTimer() {
    ASSERT_NE(blocker_, nullptr);
    // Timer identifiers Qt hands out are positive, so -1 is never the status
    // timer's.
    QTimerEvent other(-1);
    blocker_->letThrough(1);
    QCoreApplication::sendEvent(&window(), &other);
    ASSERT_EQ(blocker_->passingTicks(), 0);
}

void WindowFixture::letRealTickThrough() {
    ASSERT_NE(blocker_, nullptr);
    blocker_->letThrough(1);
    ASSERT_TRUE(QTest::qWaitFor([this] { return blocker_->passingTicks() == 0; }, 5000));
}

int WindowFixture::blockedTimerEvents() const {
    return blocker_ ? blocker_->blockedTicks() : 0;
}
