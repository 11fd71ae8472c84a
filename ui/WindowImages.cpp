#include "ui/WindowImages.h"

#include <QCoreApplication>
#include <array>
#include <cmath>
#include <map>
#include <tuple>

namespace {

struct Lamp {
    BitmapId id;
    QPixmap pixmap;
    // The same lamp drawn four times the large lamp's size, the source of
    // every other size.
    QPixmap large;
};

// A drawn lamp: which lamp, its side in device pixels and the device pixel
// ratio in hundredths.
using DrawnKey = std::tuple<int, int, int>;

struct LoadedImages {
    std::array<Lamp, 8> lamps;
    QPixmap logo;
    QIcon icon;
    std::map<DrawnKey, QPixmap> drawn;
};

LoadedImages* loaded = nullptr;

void release() {
    delete loaded;
    loaded = nullptr;
}

Lamp loadLamp(BitmapId id, const char* name, const char* colour) {
    return {id, QPixmap(QStringLiteral(":/res/%1.png").arg(QLatin1String(name))),
            QPixmap(QStringLiteral(":/res/led-%1-large.png").arg(QLatin1String(colour)))};
}

// The application icon, rendered at build time from its one drawing at each
// size the desktop may ask for.
QIcon loadIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icon/%1/nolvane-config.png").arg(size), QSize(size, size));
    }
    return icon;
}

LoadedImages& images() {
    if (!loaded) {
        loaded = new LoadedImages{
            {{
                loadLamp(BitmapId::IDB_LED_GREEN, "led-green", "green"),
                loadLamp(BitmapId::IDB_LED_GREY, "led-grey", "grey"),
                loadLamp(BitmapId::IDB_LED_RED, "led-red", "red"),
                loadLamp(BitmapId::IDB_LED_YELLOW, "led-yellow", "yellow"),
                loadLamp(BitmapId::IDB_LED_GREEN_SMALL, "led-green-small", "green"),
                loadLamp(BitmapId::IDB_LED_GREY_SMALL, "led-grey-small", "grey"),
                loadLamp(BitmapId::IDB_LED_RED_SMALL, "led-red-small", "red"),
                loadLamp(BitmapId::IDB_LED_YELLOW_SMALL, "led-yellow-small", "yellow"),
            }},
            QPixmap(QStringLiteral(":/res/logo.png")),
            loadIcon(),
            {},
        };
        // Pixmaps must go before the application object does.
        qAddPostRoutine(release);
    }
    return *loaded;
}

const Lamp* findLamp(BitmapId id) {
    for (const Lamp& lamp : images().lamps) {
        if (lamp.id == id) {
            return &lamp;
        }
    }
    return nullptr;
}

} // namespace

namespace windowImages {

QPixmap lamp(BitmapId id) {
    const Lamp* found = findLamp(id);
    return found ? found->pixmap : QPixmap();
}

QPixmap lamp(BitmapId id, int side, qreal devicePixelRatio) {
    const Lamp* found = findLamp(id);
    if (!found || found->pixmap.isNull() || side <= 0) {
        return QPixmap();
    }
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const int pixels = static_cast<int>(std::lround(side * ratio));
    if (pixels == found->pixmap.width() && ratio == 1.0) {
        return found->pixmap;
    }
    const DrawnKey key{static_cast<int>(id), pixels, static_cast<int>(std::lround(ratio * 100))};
    std::map<DrawnKey, QPixmap>& drawn = images().drawn;
    const auto cached = drawn.find(key);
    if (cached != drawn.end()) {
        return cached->second;
    }
    // The loaded picture where it has the size wanted, else the large one
    // scaled down (a larger source keeps the lamp's edge and highlight crisp).
    const QPixmap& source =
        pixels == found->pixmap.width() || found->large.isNull() ? found->pixmap : found->large;
    QPixmap pixmap = source.width() == pixels ? source.copy()
                                              : source.scaled(pixels, pixels, Qt::KeepAspectRatio,
                                                              Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(ratio);
    drawn.emplace(key, pixmap);
    return pixmap;
}

BitmapId identify(const QPixmap& pixmap) {
    if (pixmap.isNull()) {
        return BitmapId::None;
    }
    LoadedImages& all = images();
    for (const Lamp& lamp : all.lamps) {
        if (!lamp.pixmap.isNull() && lamp.pixmap.cacheKey() == pixmap.cacheKey()) {
            return lamp.id;
        }
    }
    for (const auto& [key, drawn] : all.drawn) {
        if (drawn.cacheKey() == pixmap.cacheKey()) {
            return static_cast<BitmapId>(std::get<0>(key));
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
