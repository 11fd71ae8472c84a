#include "sim/Fault.h"

#include <array>
#include <utility>

namespace sim {

namespace {

constexpr std::array<std::pair<Fault, std::string_view>, 7> faultNames{{
    {Fault::None, "none"},
    {Fault::Silent, "silent"},
    {Fault::Garbage, "garbage"},
    {Fault::Overlong, "overlong"},
    {Fault::NoCarriageReturn, "nocr"},
    {Fault::Late, "late"},
    {Fault::Trickle, "trickle"},
}};

} // namespace

std::optional<Fault> faultNamed(std::string_view name) {
    for (const auto& [fault, text] : faultNames) {
        if (text == name) {
            return fault;
        }
    }
    return std::nullopt;
}

std::string_view faultName(Fault fault) {
    for (const auto& [candidate, text] : faultNames) {
        if (candidate == fault) {
            return text;
        }
    }
    return "none";
}

} // namespace sim
