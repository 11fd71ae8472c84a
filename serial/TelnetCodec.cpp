#include "serial/TelnetCodec.h"

namespace telnet {

namespace {

bool isVerb(unsigned char byte) {
    return byte == kWill || byte == kWont || byte == kDo || byte == kDont;
}

} // namespace

void Decoder::takeCommand(unsigned char byte) {
    if (isVerb(byte)) {
        verb_ = byte;
        state_ = State::Option;
    } else if (byte == kSb) {
        state_ = State::SubOption;
    } else {
        state_ = State::Data;
    }
}

void Decoder::keepPayload(char character) {
    if (payload_.size() < kMaxSubnegotiation) {
        payload_.append(character);
    } else {
        overlong_ = true;
    }
}

void Decoder::decode(QByteArrayView received, QByteArray& data, std::vector<Command>& commands) {
    for (const char character : received) {
        const auto byte = static_cast<unsigned char>(character);
        switch (state_) {
        case State::Data:
            if (byte == kIac) {
                state_ = State::Command;
            } else {
                data.append(character);
            }
            break;
        case State::Command:
            if (byte == kIac) {
                data.append(character);
                state_ = State::Data;
            } else {
                takeCommand(byte);
            }
            break;
        case State::Option:
            commands.push_back(Command{Command::Kind::Negotiation, verb_, byte, {}});
            state_ = State::Data;
            break;
        case State::SubOption:
            option_ = byte;
            payload_.clear();
            overlong_ = false;
            state_ = State::Sub;
            break;
        case State::Sub:
            if (byte == kIac) {
                state_ = State::SubCommand;
            } else {
                keepPayload(character);
            }
            break;
        case State::SubCommand:
            if (byte == kIac) {
                keepPayload(character);
                state_ = State::Sub;
            } else if (byte == kSe) {
                if (!overlong_) {
                    commands.push_back(
                        Command{Command::Kind::Subnegotiation, 0, option_, payload_});
                }
                payload_.clear();
                state_ = State::Data;
            } else {
                // A command inside a subnegotiation ends it unfinished: the
                // subnegotiation is dropped and the command taken as it is.
                payload_.clear();
                takeCommand(byte);
            }
            break;
        }
    }
}

void Decoder::reset() {
    state_ = State::Data;
    payload_.clear();
    overlong_ = false;
}

QByteArray escape(QByteArrayView data) {
    QByteArray escaped;
    escaped.reserve(data.size());
    for (const char character : data) {
        escaped.append(character);
        if (static_cast<unsigned char>(character) == kIac) {
            escaped.append(character);
        }
    }
    return escaped;
}

QByteArray negotiation(unsigned char verb, unsigned char option) {
    const char bytes[] = {static_cast<char>(kIac), static_cast<char>(verb),
                          static_cast<char>(option)};
    return QByteArray(bytes, sizeof bytes);
}

QByteArray subnegotiation(unsigned char option, QByteArrayView payload) {
    QByteArray bytes;
    bytes.append(static_cast<char>(kIac));
    bytes.append(static_cast<char>(kSb));
    bytes.append(static_cast<char>(option));
    bytes.append(escape(payload));
    bytes.append(static_cast<char>(kIac));
    bytes.append(static_cast<char>(kSe));
    return bytes;
}

} // namespace telnet
