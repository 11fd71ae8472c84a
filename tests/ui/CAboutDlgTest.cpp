#include "ui/CAboutDlg.h"
#include "uisupport/WindowFixture.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <string>

namespace {

using CAboutDlgTest = WindowFixture;

std::string labelText(const QWidget& dialog, const char* name) {
    const auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text().toStdString() : "(missing)";
}

TEST_F(CAboutDlgTest, OpensFromTheContextMenuWhileTicksGoOnAndClosesWithOk) {
    window().startStatusTimer();
    std::string entry;
    std::string caption;
    std::string version;
    std::string notice;
    bool okIsDefault = false;
    bool iconShown = false;
    bool mainWindowOwnsIt = false;
    int eatenAtOpen = -1;
    int eatenWhileOpen = 0;

    // Plays the operator: picks the entry by its access key, then closes the
    // About box with OK once the window has had a timer tick meanwhile.
    QTimer operatorHand;
    operatorHand.setInterval(10);
    QObject::connect(&operatorHand, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            if (!menu->actions().isEmpty()) {
                entry = menu->actions().constFirst()->text().toStdString();
            }
            QTest::keyClick(menu, Qt::Key_I);
        } else if (auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget())) {
            if (eatenAtOpen < 0) {
                eatenAtOpen = blockedTimerEvents();
                caption = about->windowTitle().toStdString();
                version = labelText(*about, "version");
                notice = labelText(*about, "legalNotice");
                const auto* ok = about->findChild<QPushButton*>(QStringLiteral("IDOK"));
                okIsDefault = ok && ok->isDefault();
                const auto* icon = about->findChild<QLabel*>(QStringLiteral("icon"));
                iconShown = icon && !icon->pixmap().isNull();
                mainWindowOwnsIt = about->parentWidget() == &window();
            } else if (blockedTimerEvents() > eatenAtOpen) {
                eatenWhileOpen = blockedTimerEvents() - eatenAtOpen;
                QTest::keyClick(about, Qt::Key_Return);
            }
        }
    });
    operatorHand.start();

    // A right click on the window's background.
    const QPoint background(window().width() / 2, window().height() - 5);
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, background,
                                 window().mapToGlobal(background));
    QApplication::sendEvent(&window(), &rightClick);
    operatorHand.stop();

    EXPECT_EQ(entry, "&Info über Nolvane Configuration Tool...");
    EXPECT_EQ(caption, "Info über Nolvane Configuration Tool");
    EXPECT_EQ(version, "Nolvane Configuration Tool, Version 1.68");
    EXPECT_EQ(notice, "Copyright © 2026 Nolvane");
    EXPECT_TRUE(okIsDefault);
    EXPECT_TRUE(iconShown);
    EXPECT_TRUE(mainWindowOwnsIt);
    EXPECT_GT(eatenWhileOpen, 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(window().isVisible());
    EXPECT_TRUE(window().isStatusTimerRunning());
}

TEST_F(CAboutDlgTest, EscAndTheCloseBoxCloseIt) {
    for (bool byEsc : {true, false}) {
        SCOPED_TRACE(byEsc ? "Esc" : "close box");
        CAboutDlg about(&window());
        QTimer::singleShot(0, &about, [&] {
            if (byEsc) {
                QTest::keyClick(&about, Qt::Key_Escape);
            } else {
                about.close();
            }
        });
        EXPECT_EQ(about.exec(), QDialog::Rejected);
    }
    EXPECT_TRUE(window().isVisible());
}

} // namespace
