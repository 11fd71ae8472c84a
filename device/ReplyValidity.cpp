#include "device/ReplyValidity.h"

#include "settings/BoundedFormat.h"
#include "settings/ConfigurationCheck.h"
#include "settings/SettingsFields.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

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

bool isUint32(double value) {
    return value >= 0.0 && value <= 4294967295.0;
}

// A control character, NUL among them, is never part of a value: a device
// that sends one is not saying a number.
bool holdsControl(std::string_view reply) {
    for (const char c : reply) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            return true;
        }
    }
    return false;
}

// The two-state fields: the run and the interval run, on or off.
bool isOnOff(double value) {
    return value == 0.0 || value == 1.0;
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
    case ReplyField::Status:
    case ReplyField::Error:
        break;
    }
    return std::nullopt;
}

bool intervalValid(const char* reply, DropMode dropMode) {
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
    switch (field) {
    case ReplyField::IntervalState:
        return "intervalState";
    case ReplyField::Status:
        return "status";
    case ReplyField::Error:
        return "error";
    default:
        return "dropCounter";
    }
}

bool replyValid(ReplyField field, std::string_view reply, DropMode dropMode) {
    if (holdsControl(reply)) {
        return false;
    }
    // Without a control character the line holds no NUL, so its text ends
    // where the reply does.
    const std::string text(reply);
    if (field == ReplyField::Interval) {
        return intervalValid(text.c_str(), dropMode);
    }
    const std::optional<double> value =
        field == ReplyField::TimeBase ? onlyReal(text.c_str()) : onlyNumber(text.c_str());
    if (!value) {
        return false;
    }
    if (const std::optional<SettingsKey> key = keyOf(field)) {
        return settingsValueAccepted(*key, *value, dropMode);
    }
    if (field == ReplyField::Status || field == ReplyField::IntervalState) {
        return isOnOff(*value);
    }
    return isInt32(*value);
}

bool replyFits(ReplyField field, std::string_view reply) {
    if (reply.find('\0') != std::string_view::npos) {
        return false;
    }
    if (field == ReplyField::TimeBase) {
        return true;
    }
    const std::string text(reply);
    const char* p = text.c_str();
    const bool unsignedField = field == ReplyField::DropNr || field == ReplyField::LeadTime ||
                               field == ReplyField::Interval;
    const auto fits = [unsignedField](double value) {
        return unsignedField ? isUint32(value) : isInt32(value);
    };
    // Where the reply holds two numbers, the second fits as well.
    const int numbers = field == ReplyField::Interval ? 2 : 1;
    for (int i = 0; i < numbers; ++i) {
        const std::optional<double> value = wholeNumber(p);
        if (!value) {
            return true;
        }
        if (!fits(*value)) {
            return false;
        }
    }
    return true;
}

} // namespace device
