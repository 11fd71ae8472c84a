#pragma once

#include "device/DeviceTiming.h"

// Identifiers of the main window's controls. The numbers are the controls'
// identifiers in the window's template; the names are also the controls'
// object names, so tests and GUI automation find them by name.
enum ControlId : int {
    IDC_PORT_LIST = 1000,
    IDC_IDLE_TIME = 1002,
    IDC_INTERVAL_DISPENSE = 1003,
    IDC_MANUAL_LEAD_TIME = 1004,
    IDC_FIRMWARE_TEXT = 1008,
    IDC_MANUAL_LEAD_LABEL = 1009,
    IDC_PRESS_DURATION = 1011,
    IDC_PRESS_DURATION_LABEL = 1012,
    IDC_DISCONNECT = 1013,
    IDC_DROP_COUNT = 1014,
    IDC_SAVE_SETTINGS = 1016,
    IDC_SEND_SETTINGS = 1017,
    IDC_MANUAL_GROUP = 1018,
    IDC_SETTINGS_GROUP = 1021,
    IDC_DROP_COUNT_LABEL = 1022,
    IDC_INTERVAL_DISPENSE_LABEL = 1023,
    IDC_INTERVAL_GROUP = 1024,
    IDC_ZERO = 1026,
    IDC_COUNTER_TIME = 1027,
    IDC_COUNTER_LABEL = 1029,
    IDC_START = 1031,
    IDC_INTERVAL_DURATION_LABEL = 1032,
    IDC_COMMANDS_GROUP = 1033,
    IDC_DISPENSE_MODE_LABEL = 1035,
    IDC_PORT_GROUP = 1037,
    IDC_STATUS_LABEL = 1038,
    IDC_STATUS_TEXT = 1039,
    IDC_STOP = 1040,
    IDC_TIMEBASE_1S = 1042,
    IDC_TIMEBASE_100MS = 1043,
    IDC_INIT_SYSTEM = 1044,
    IDC_UPRIGHT_GROUP = 1045,
    IDC_INVERSE_GROUP = 1046,
    IDC_DISPENSE_MODE = 1047,
    IDC_TIMEBASE_LABEL = 1048,
    IDC_INTERVAL_LEAD_LABEL = 1049,
    IDC_INTERVAL_LEAD_TIME = 1050,
    IDC_MANUAL_LEAD_CALC = 1051,
    IDC_PRESS_DURATION_CALC = 1052,
    IDC_INTERVAL_LEAD_CALC = 1053,
    IDC_INTERVAL_DURATION = 1054,
    IDC_INTERVAL_DISPENSE_CALC = 1055,
    IDC_IDLE_LABEL = 1056,
    IDC_IDLE_CALC = 1057,
    IDC_INTERVAL_LED = 1058,
    IDC_LED_SAVED = 1062,
    IDC_LED_UNSAVED = 1064,
    IDC_LED_UNSENT = 1065,
    IDC_FIRMWARE_LABEL = 1066,
    IDC_COUNTER = 1067,
    IDC_EXIT = 1068,
    IDC_DEVICE_TYPE = 1069,
    IDC_DEVICE_TYPE_LABEL = 1070,
    IDC_SERVICE_GROUP = 1071,
    IDC_FACTORY_SETTINGS = 1072,
    IDC_KEY_MODE_LABEL = 1073,
    IDC_KEY_MODE = 1074,
};

// The status timer's identifier; ticks of any other identifier are ignored.
constexpr int kStatusTimerId = 1;
// The status timer's period: one status poll per period.
constexpr int kStatusTimerPeriodMs = static_cast<int>(device::kPollPeriod.count());
