#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

// The device's own number conversions. They never consult the C locale, so a
// simulator running inside a process with a German locale still writes and
// reads "." as the decimal separator, as the real firmware does.

// A whole decimal integer: optional minus sign and digits, nothing else.
std::optional<std::int64_t> parseInteger(std::string_view text);
// A whole decimal real number ("1.000000", "0.1", "1e308", "nan", "-inf").
std::optional<double> parseReal(std::string_view text);

// The "%d" form.
std::string formatInteger(std::int64_t value);
// The "%lf" form: fixed notation with six decimals ("1.000000").
std::string formatReal(double value);

} // namespace sim
