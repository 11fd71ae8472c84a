#pragma once

#include "device/PortSurvey.h"

#include <QJsonObject>
#include <QString>

// How the command line tells a surveyed port's answer: `ports` lists it, and
// `--all` names with the same words each port it leaves out.

// The answer's key in JSON ("nolvane", "busy", "no-answer", ...).
const char* surveyStateKey(PortSurvey::Answer answer);
// The answer for a person, with its reason: the device's reply, who holds a
// busy port, how to get a refused permission, why the port did not open.
QString surveyAnswerText(const PortSurvey& entry);
// The port and its answer for --json, in fixed English keys: port, path,
// adapter, state and, where they are known, the reply, the Nolvane's
// firmware, device type and drop mode, the group to join, the holder, and
// the system's or the ports file's reason ("reason").
QJsonObject surveyAnswerObject(const PortSurvey& entry);
