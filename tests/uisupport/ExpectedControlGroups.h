#pragma once

#include "ui/ControlId.h"

#include <vector>

// The control groups as the window's layouts are expected to switch them,
// written out here independently of the window's own definition so that a
// wrong group in the program shows up in the tests.
namespace expected {

using Controls = std::vector<ControlId>;

inline const Controls kUprightControls = {IDC_UPRIGHT_GROUP, IDC_DROP_COUNT_LABEL, IDC_DROP_COUNT};
inline const Controls kInverseSelectors = {IDC_INVERSE_GROUP, IDC_DISPENSE_MODE_LABEL,
                                           IDC_DISPENSE_MODE, IDC_TIMEBASE_LABEL,
                                           IDC_TIMEBASE_1S,   IDC_TIMEBASE_100MS};
inline const Controls kManualControls = {
    IDC_MANUAL_GROUP,         IDC_MANUAL_LEAD_LABEL, IDC_MANUAL_LEAD_TIME,   IDC_MANUAL_LEAD_CALC,
    IDC_PRESS_DURATION_LABEL, IDC_PRESS_DURATION,    IDC_PRESS_DURATION_CALC};
inline const Controls kIntervalControls = {IDC_INTERVAL_GROUP,
                                           IDC_INTERVAL_LEAD_LABEL,
                                           IDC_INTERVAL_LEAD_TIME,
                                           IDC_INTERVAL_LEAD_CALC,
                                           IDC_INTERVAL_DURATION_LABEL,
                                           IDC_IDLE_TIME,
                                           IDC_INTERVAL_DURATION,
                                           IDC_INTERVAL_DISPENSE_LABEL,
                                           IDC_INTERVAL_DISPENSE,
                                           IDC_INTERVAL_DISPENSE_CALC,
                                           IDC_IDLE_LABEL,
                                           IDC_IDLE_CALC};

} // namespace expected
