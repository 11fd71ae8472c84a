#include "ui/PictureNames.h"

namespace {

struct Words {
    const char* english;
    const char* german;
};

const char* in(int languageIndex, const Words& words) {
    return languageIndex == 1 ? words.german : words.english;
}

} // namespace

const char* lampName(ControlId id, int languageIndex) {
    switch (id) {
    case IDC_INTERVAL_LED:
        return in(languageIndex, {"Interval duration in range", "Intervalldauer im Bereich"});
    case IDC_LED_UNSENT:
        return in(languageIndex, {"Unsent changes", "Nicht übertragene Änderungen"});
    case IDC_LED_UNSAVED:
        return in(languageIndex, {"Sent, not saved", "Übertragen, nicht gespeichert"});
    case IDC_LED_SAVED:
        return in(languageIndex, {"Sent and saved", "Übertragen und gespeichert"});
    default:
        return "";
    }
}

const char* lampColourName(BitmapId bitmap, int languageIndex) {
    switch (bitmap) {
    case BitmapId::IDB_LED_GREEN:
    case BitmapId::IDB_LED_GREEN_SMALL:
        return in(languageIndex, {"green", "grün"});
    case BitmapId::IDB_LED_GREY:
    case BitmapId::IDB_LED_GREY_SMALL:
        return in(languageIndex, {"off", "aus"});
    case BitmapId::IDB_LED_RED:
    case BitmapId::IDB_LED_RED_SMALL:
        return in(languageIndex, {"red", "rot"});
    case BitmapId::IDB_LED_YELLOW:
    case BitmapId::IDB_LED_YELLOW_SMALL:
        return in(languageIndex, {"yellow", "gelb"});
    case BitmapId::None:
        break;
    }
    return "";
}

const char* logoName(int languageIndex) {
    return in(languageIndex, {"Nolvane logo", "Nolvane-Logo"});
}
