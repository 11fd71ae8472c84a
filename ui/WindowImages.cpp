#include "ui/WindowImages.h"

#include <QCoreApplication>
#include <array>
#include <utility>

namespace {

struct LoadedImages {
    std::array<std::pair<BitmapId, QPixmap>, 8> lamps;
    QPixmap logo;
    QIcon icon;
};

LoadedImages* loaded = nullptr;

void release() {
    delete loaded;
    loaded = nullptr;
}

const LoadedImages& images() {
    if (!loaded) {
        loaded = new LoadedImages{
            {{
                {BitmapId::IDB_LED_GREEN, QPixmap(QStringLiteral(":/res/led-green.png"))},
                {BitmapId::IDB_LED_GREY, QPixmap(QStringLiteral(":/res/led-grey.png"))},
                {BitmapId::IDB_LED_RED, QPixmap(QStringLiteral(":/res/led-red.png"))},
                {BitmapId::IDB_LED_YELLOW, QPixmap(QStringLiteral(":/res/led-yellow.png"))},
                {BitmapId::IDB_LED_GREEN_SMALL,
                 QPixmap(QStringLiteral(":/res/led-green-small.png"))},
                {BitmapId::IDB_LED_GREY_SMALL, QPixmap(QStringLiteral(":/res/led-grey-small.png"))},
                {BitmapId::IDB_LED_RED_SMALL, QPixmap(QStringLiteral(":/res/led-red-small.png"))},
                {BitmapId::IDB_LED_YELLOW_SMALL,
                 QPixmap(QStringLiteral(":/res/led-yellow-small.png"))},
            }},
            QPixmap(QStringLiteral(":/res/logo.png")),
            QIcon(QStringLiteral(":/res/icon.png")),
        };
        // Pixmaps must go before the application object does.
        qAddPostRoutine(release);
    }
    return *loaded;
}

} // namespace

namespace windowImages {

QPixmap lamp(BitmapId id) {
    for (const auto& [lampId, pixmap] : images().lamps) {
        if (lampId == id) {
            return pixmap;
        }
    }
    return QPixmap();
}

BitmapId identify(const QPixmap& pixmap) {
    if (pixmap.isNull()) {
        return BitmapId::None;
    }
    for (const auto& [lampId, loadedPixmap] : images().lamps) {
        if (!loadedPixmap.isNull() && loadedPixmap.cacheKey() == pixmap.cacheKey()) {
            return lampId;
        }
    }
    return BitmapId::None;
}

QPixmap logo() {
    return images().logo;
}

QIcon applicationIcon() {
    return images().icon;
}

} // namespace windowImages
