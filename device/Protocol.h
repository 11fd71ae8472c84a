#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

class SerialLink;

// The device's line-oriented ASCII protocol: commands begin and end with a
// carriage return; replies are one line ended by a carriage return. Numbers
// use "." as decimal separator whatever the locale.
namespace protocol {

// Queries, each answered by one line.
inline constexpr const char kQueryVersion[] = "\r?version\r";
inline constexpr const char kQueryOperatingMode[] = "\r?operatingmode\r";
inline constexpr const char kQueryDropMode[] = "\r?dropmode\r";
inline constexpr const char kQueryIntervalState[] = "\r?intervalstate\r";
inline constexpr const char kQueryDropNr[] = "\r?dropnr\r";
inline constexpr const char kQueryLeadTime[] = "\r?leadtime\r";
inline constexpr const char kQueryInterval[] = "\r?interval\r";
inline constexpr const char kQueryTimeBase[] = "\r?timebase\r";
inline constexpr const char kQueryInitSystem[] = "\r?initsystem\r";
inline constexpr const char kQueryKeyMode[] = "\r?keymode\r";
inline constexpr const char kQueryInitTime[] = "\r?inittime\r";
inline constexpr const char kQueryDropCounter[] = "\r?dropctr\r";
inline constexpr const char kQueryStatus[] = "\r?status\r";
inline constexpr const char kQueryError[] = "\r?err\r";

// Settings and actions (printf formats where they take arguments).
inline constexpr const char kSetOperatingMode[] = "\r!operatingmode %d\r";
inline constexpr const char kSetInitSystem[] = "\r!initsystem %d\r";
inline constexpr const char kSetKeyMode[] = "\r!keymode %d\r";
inline constexpr const char kSetDropNr[] = "\r!dropnr %d\r";
inline constexpr const char kSetDropMode[] = "\r!dropmode %d\r";
inline constexpr const char kSetTimeBase[] = "\r!timebase %lf\r";
inline constexpr const char kSetLeadTime[] = "\r!leadtime %d\r";
inline constexpr const char kSetInterval[] = "\r!interval %d %d\r";
inline constexpr const char kClearDropCounter[] = "\r!dropctr 0\r";
inline constexpr const char kSave[] = "\r!save\r";
inline constexpr const char kDrop[] = "\r!drop %d\r";
inline constexpr const char kStop[] = "\r!stop\r";
inline constexpr const char kIntervalStart[] = "\r!intervalstate 1\r";
inline constexpr const char kIntervalStop[] = "\r!intervalstate 0\r";
inline constexpr const char kFactoryDefaults[] = "\r!firmwaredefaults 1\r";
inline constexpr const char kTerminator[] = "\r";

// The product name a version reply must contain.
inline constexpr const char kProductName[] = "Nolvane";

// Bounded printf for a command: as boundedFormat, but returns whether the whole text
// fit. A cut command has lost its closing carriage return; the write functions
// below refuse it, and a caller uses the result to refuse its action first.
bool formatCommand(char* buffer, size_t size, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// Every write below sends a text only when it is a whole command, framed by a
// carriage return at both ends; anything else (a cut command) is not written.
//
// Writes a formatted command (the whole text in buffer, without its NUL).
void writeText(SerialLink& link, const char* text);

// Every pattern that awaits a reply first drops what is already waiting: a
// reply carries no tag, so a line that came before the query answers an
// earlier one and would shift every later value by one.
//
// Query pattern with one buffer: buffer holds the command; it is written, and
// when data comes within the wait bound one line of at most maxChars
// characters is read back into the same buffer. Returns whether a reply came:
// a line that has not ended with its carriage return within the channel's
// bounds is none. Without a reply the buffer holds the command, or nothing
// after such a line. length, when given, receives the reply's length, which
// counts a NUL inside the line (0 without a reply).
bool exchangeInPlace(SerialLink& link, char* buffer, int maxChars, size_t* length = nullptr);
// Query pattern with a separate reply buffer (maxChars + 1 bytes).
bool exchange(SerialLink& link, const char* command, char* reply, int maxChars,
              size_t* length = nullptr);
// Setting or action: write, no wait, no read.
void send(SerialLink& link, const char* command);
// "\r!save\r", then wait and read one line (content not looked at). Returns
// whether a line came.
bool save(SerialLink& link);
// The poll's bare terminator: write "\r", then drop everything waiting.
void drainTerminator(SerialLink& link);

// "%d": white space, optional sign, digits; text after the number is ignored.
// Returns false, leaving out unchanged, when no number starts the text. Values
// beyond 32 bits keep their low 32 bits (two's complement).
bool parseInt(const char* text, int32_t& out);
// "%d" into a mode: the device's number as it is, a mode the tool does not
// know too, so that the record keeps what the device said.
template <typename Mode>
requires std::is_enum_v<Mode>
bool parseMode(const char* text, Mode& out) {
    int32_t number = 0;
    if (!parseInt(text, number)) {
        return false;
    }
    out = Mode{number};
    return true;
}
// "%d" into an unsigned field: the signed value modulo 2^32.
bool parseUnsigned(const char* text, uint32_t& out);
// "%d %d": returns how many of the two targets were set (0, 1 or 2).
int parseTwoUnsigned(const char* text, uint32_t& first, uint32_t& second);
// "%lf" with "." as separator (also "nan", "inf", exponents).
bool parseTimeBase(const char* text, double& out);
// The version reply: four words of at most 15 characters each; the fourth,
// cut at its first comma, converted like atof. 0.0 when any of that fails.
double parseFirmwareVersion(const char* line);
// True when the line contains "Nolvane", byte for byte.
bool identifiesDevice(const char* line);

// Firmware gates: key mode exchanged above 1.06; its selector shown from 1.07.
bool exchangesKeyMode(double firmwareVersion);
bool showsKeyModeSelector(double firmwareVersion);

} // namespace protocol
