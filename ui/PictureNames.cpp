#include "ui/PictureNames.h"

#include "window/TextTable.h"

const char* lampName(ControlId id, int languageIndex) {
    switch (id) {
    case IDC_INTERVAL_LED:
        return textIn(languageIndex, TXT_LAMP_INTERVAL);
    case IDC_LED_UNSENT:
        return textIn(languageIndex, TXT_LAMP_UNSENT);
    case IDC_LED_UNSAVED:
        return textIn(languageIndex, TXT_LAMP_UNSAVED);
    case IDC_LED_SAVED:
        return textIn(languageIndex, TXT_LAMP_SAVED);
    default:
        return "";
    }
}

const char* lampColourName(BitmapId bitmap, int languageIndex) {
    switch (bitmap) {
    case BitmapId::IDB_LED_GREEN:
    case BitmapId::IDB_LED_GREEN_SMALL:
        return textIn(languageIndex, TXT_COLOUR_GREEN);
    case BitmapId::IDB_LED_GREY:
    case BitmapId::IDB_LED_GREY_SMALL:
        return textIn(languageIndex, TXT_COLOUR_OFF);
    case BitmapId::IDB_LED_RED:
    case BitmapId::IDB_LED_RED_SMALL:
        return textIn(languageIndex, TXT_COLOUR_RED);
    case BitmapId::IDB_LED_YELLOW:
    case BitmapId::IDB_LED_YELLOW_SMALL:
        return textIn(languageIndex, TXT_COLOUR_YELLOW);
    case BitmapId::None:
        break;
    }
    return "";
}

const char* logoName(int languageIndex) {
    return textIn(languageIndex, TXT_LOGO);
}
