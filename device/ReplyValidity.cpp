#include "device/ReplyValidity.h"

#include "settings/BoundedFormat.h"
#include "settings/ConfigurationCheck.h"
#include "settings/SettingsFields.h"

#include <cmath>
#include <cstdlib>
#include <optional>

namespace device {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

const char* skipSpace(const char* p) {
    while (isSpace(*p)) {
        ++p;
    }
    return p;
}

// One "%d" number at p: white space, an optional sign, digits. Its true value,
// however many digits it has (beyond 2^53 only roughly, which every range
// refuses anyway); p moves past it.
std::optional<double> wholeNumber(const char*& p) {
    const char* q = skipSpace(p);
    bool negative = false;
    if (*q == '+' || *q == '-') {
        negative = *q == '-';
        ++q;
    }
    if (!isDigit(*q)) {
        return std::nullopt;
    }
    double value = 0.0;
    while (isDigit(*q)) {
        value = value * 10.0 + (*q - '0');
        ++q;
    }
    p = q;
    return negative ? -value : value;
}

bool onlySpaceLeft(const char* p) {
    return *skipSpace(p) == '\0';
}

// The reply as one "%d" number and nothing else.
std::optional<double> onlyNumber(const char* reply) {
    const char* p = reply;
    const std::optional<double> value = wholeNumber(p);
    if (!value || !onlySpaceLeft(p)) {
        return std::nullopt;
    }
    return value;
}

// The reply as one "%lf" number and nothing else.
std::optional<double> onlyReal(const char* reply) {
    const char* start = skipSpace(reply);
    if (*start == '\0') {
        return std::nullopt;
    }
    char* end = nullptr;
    double value;
    {
        const CNumericScope numeric;
        value = std::strtod(start, &end);
    }
    if (end == start || !onlySpaceLeft(end)) {
        return std::nullopt;
    }
    return value;
}

bool isInt32(double value) {
    return value >= -2147483648.0 && value <= 2147483647.0;
}

// The settings key whose value a reply gives; the interval's reply gives
// intervalDispense's too, and the state fields are no settings.
std::optional<SettingsKey> keyOf(ReplyField field) {
    switch (field) {
    case ReplyField::OperatingMode:
        return SettingsKey::OperatingMode;
    case ReplyField::DropMode:
        return SettingsKey::DropMode;
    case ReplyField::DropNr:
        return SettingsKey::DropNr;
    case ReplyField::LeadTime:
        return SettingsKey::LeadTime;
    case ReplyField::TimeBase:
        return SettingsKey::TimeBase;
    case ReplyField::InitSystem:
        return SettingsKey::InitSystem;
    case ReplyField::KeyMode:
        return SettingsKey::KeyMode;
    case ReplyField::InitTime:
        return SettingsKey::InitTime;
    case ReplyField::Interval:
        return SettingsKey::Interval;
    case ReplyField::IntervalState:
    case ReplyField::DropCounter:
        break;
    }
    return std::nullopt;
}

bool intervalValid(const char* reply, int32_t dropMode) {
    const char* p = reply;
    const std::optional<double> interval = wholeNumber(p);
    const std::optional<double> dispense = interval ? wholeNumber(p) : std::nullopt;
    return dispense && onlySpaceLeft(p) &&
           settingsValueAccepted(SettingsKey::Interval, *interval, dropMode) &&
           settingsValueAccepted(SettingsKey::IntervalDispense, *dispense, dropMode);
}

} // namespace

const char* replyFieldName(ReplyField field) {
    if (const std::optional<SettingsKey> key = keyOf(field)) {
        return settingsField(*key).name;
    }
    return field == ReplyField::IntervalState ? "intervalState" : "dropCounter";
}

bool replyValid(ReplyField field, const char* reply, int32_t dropMode) {
    if (reply == nullptr) {
        return false;
    }
    if (field == ReplyField::Interval) {
        return intervalValid(reply, dropMode);
    }
    const std::optional<double> value =
        field == ReplyField::TimeBase ? onlyReal(reply) : onlyNumber(reply);
    if (!value) {
        return false;
    }
    if (const std::optional<SettingsKey> key = keyOf(field)) {
        return settingsValueAccepted(*key, *value, dropMode);
    }
    return isInt32(*value);
}

} // namespace device
