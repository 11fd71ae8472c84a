#pragma once

// The lamp pictures the window loads once and shares between its controls.
// A picture control is asked which of them it shows; None means no picture.
enum class BitmapId : int {
    None = 0,
    IDB_LED_GREEN = 136,
    IDB_LED_GREY = 137,
    IDB_LED_RED = 140,
    IDB_LED_YELLOW = 141,
    IDB_LED_GREEN_SMALL = 147,
    IDB_LED_GREY_SMALL = 148,
    IDB_LED_RED_SMALL = 149,
    IDB_LED_YELLOW_SMALL = 150,
};
