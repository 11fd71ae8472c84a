#pragma once

#include "ui/BitmapId.h"

#include <QIcon>
#include <QPixmap>

// The window's images: the eight lamps, the logo and the application icon.
// Each is loaded once per process, on first use, and shared by every control
// that shows it; a lamp is recognised by identity (the pixmap's cache key),
// never by comparing pixels. They are released with the application object.
namespace windowImages {

// The loaded lamp of a BitmapId; a null pixmap for BitmapId::None or an image
// that failed to load.
QPixmap lamp(BitmapId id);
// The lamp drawn side x side logical pixels large for a screen of the given
// device pixel ratio. Each size is drawn once and then shared, so it is
// recognised by identity like the loaded lamp. A size other than the loaded
// picture's is drawn down from the lamp's large picture, so it stays sharp.
QPixmap lamp(BitmapId id, int side, qreal devicePixelRatio);
// Which lamp a pixmap is (a copy of a loaded or drawn one); BitmapId::None for
// any other.
BitmapId identify(const QPixmap& pixmap);

QPixmap logo();
QIcon applicationIcon();

} // namespace windowImages
