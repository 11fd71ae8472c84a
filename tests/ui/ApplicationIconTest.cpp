#include "ui/WindowImages.h"

#include <QImage>

#include <gtest/gtest.h>

// The window shows the icon the package installs for the desktop, at every
// size the icon theme holds, not a drawing of its own.
TEST(ApplicationIconTest, IsTheInstalledIconAtEverySize) {
    const QIcon icon = windowImages::applicationIcon();
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const QImage installed(QStringLiteral(NOLVANE_ICON_DIR "/%1/nolvane-config.png").arg(size));
        ASSERT_EQ(installed.size(), QSize(size, size));
        const QImage shown = icon.pixmap(QSize(size, size), 1.0).toImage();
        // Compared as the screen takes them, premultiplied by their alpha.
        EXPECT_TRUE(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied) ==
                    installed.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}
