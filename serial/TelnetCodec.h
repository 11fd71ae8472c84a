#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <vector>

// Telnet as a port server speaks it: data with the command byte 0xFF doubled,
// option negotiation (WILL, WONT, DO, DONT) and subnegotiation (SB ... SE).
// The codec only translates; which options to take is the port's decision.
// Data pass unchanged but for the doubled 0xFF: nothing is decompressed or
// otherwise transformed, whatever a server announces.
namespace telnet {

constexpr unsigned char kIac = 255;
constexpr unsigned char kDont = 254;
constexpr unsigned char kDo = 253;
constexpr unsigned char kWont = 252;
constexpr unsigned char kWill = 251;
constexpr unsigned char kSb = 250;
constexpr unsigned char kSe = 240;

constexpr unsigned char kOptionBinary = 0;
constexpr unsigned char kOptionSuppressGoAhead = 3;

// The longest subnegotiation payload kept. A port server's replies are a few
// bytes; a longer one is dropped whole, so none of it can reach the data.
constexpr qsizetype kMaxSubnegotiation = 1024;

struct Command {
    enum class Kind { Negotiation, Subnegotiation };

    Kind kind = Kind::Negotiation;
    // WILL, WONT, DO or DONT; unused for a subnegotiation.
    unsigned char verb = 0;
    unsigned char option = 0;
    // A subnegotiation's bytes between the option and IAC SE, 0xFF undoubled.
    QByteArray payload;

    bool operator==(const Command&) const = default;
};

// Splits received bytes into data and commands. Its state carries over from
// one call to the next, so that a command may arrive in pieces.
class Decoder {
public:
    // Appends the data in received to data and its commands to commands.
    // Commands other than negotiation and subnegotiation (NOP, GA, ...) are
    // dropped.
    void decode(QByteArrayView received, QByteArray& data, std::vector<Command>& commands);
    void reset();

private:
    enum class State { Data, Command, Option, SubOption, Sub, SubCommand };

    void takeCommand(unsigned char byte);
    void keepPayload(char character);

    State state_ = State::Data;
    unsigned char verb_ = 0;
    unsigned char option_ = 0;
    QByteArray payload_;
    bool overlong_ = false;
};

// Data to send, 0xFF doubled.
QByteArray escape(QByteArrayView data);
QByteArray negotiation(unsigned char verb, unsigned char option);
QByteArray subnegotiation(unsigned char option, QByteArrayView payload);

} // namespace telnet
