#include "serial/TelnetCodec.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using telnet::Command;

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray result;
    for (const int value : values) {
        result.append(static_cast<char>(value));
    }
    return result;
}

Command negotiation(unsigned char verb, unsigned char option) {
    return Command{Command::Kind::Negotiation, verb, option, {}};
}

Command subnegotiation(unsigned char option, QByteArray payload) {
    return Command{Command::Kind::Subnegotiation, 0, option, std::move(payload)};
}

struct Decoded {
    QByteArray data;
    std::vector<Command> commands;
};

// Decodes the stream cut into pieces at the given positions.
Decoded decodeInPieces(const QByteArray& stream, const std::vector<qsizetype>& cuts) {
    telnet::Decoder decoder;
    Decoded decoded;
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        decoder.decode(QByteArrayView(stream).sliced(from, cut - from), decoded.data,
                       decoded.commands);
        from = cut;
    }
    decoder.decode(QByteArrayView(stream).sliced(from), decoded.data, decoded.commands);
    return decoded;
}

const QByteArray kOverlongPayload(telnet::kMaxSubnegotiation + 1, 'N');

} // namespace

// What a server sends comes apart into data and commands alike however the
// network cuts it: whole, at every single position, and byte by byte.
TEST(TelnetCodecTest, SplitsDataFromCommandsWhereverTheStreamIsCut) {
    const QByteArray maxPayload(telnet::kMaxSubnegotiation, 'x');
    const struct {
        const char* what;
        QByteArray stream;
        QByteArray data;
        std::vector<Command> commands;
    } cases[] = {
        {"plain data, CR and NUL untouched",
         QByteArray("ab\r\0\r\n", 6),
         QByteArray("ab\r\0\r\n", 6),
         {}},
        {"doubled 0xFF is one data byte", bytes({'a', 255, 255, 'b'}), bytes({'a', 255, 'b'}), {}},
        {"negotiations between data",
         bytes({'a', 255, 251, 0, 'b', 255, 254, 86, 'c'}),
         "abc",
         {negotiation(telnet::kWill, 0), negotiation(telnet::kDont, 86)}},
        {"subnegotiation with a doubled 0xFF",
         bytes({255, 250, 44, 101, 255, 255, 1, 255, 240, 'x'}),
         "x",
         {subnegotiation(44, bytes({101, 255, 1}))}},
        {"empty subnegotiation",
         bytes({255, 250, 86, 255, 240}),
         "",
         {subnegotiation(86, QByteArray())}},
        {"compressed bytes after a start of compression stay as they are",
         bytes({255, 250, 86, 255, 240, 0x78, 0x9c, 0x01, 0x02}),
         bytes({0x78, 0x9c, 0x01, 0x02}),
         {subnegotiation(86, QByteArray())}},
        {"other commands are dropped", bytes({'a', 255, 241, 255, 249, 255, 246, 'b'}), "ab", {}},
        {"a stray end of subnegotiation is dropped", bytes({255, 240, 'a'}), "a", {}},
        {"a payload at the bound is kept",
         bytes({255, 250, 44}) + maxPayload + bytes({255, 240, 'z'}),
         "z",
         {subnegotiation(44, maxPayload)}},
        {"an overlong subnegotiation is dropped whole",
         bytes({255, 250, 44}) + kOverlongPayload + bytes({255, 240, 'z'}),
         "z",
         {}},
        {"an overlong subnegotiation of doubled 0xFF is dropped whole",
         bytes({255, 250, 44}) + QByteArray(2 * telnet::kMaxSubnegotiation + 4, char(255)) +
             bytes({255, 240, 'z'}),
         "z",
         {}},
        {"a command inside a subnegotiation ends it unkept",
         bytes({255, 250, 44, 101, 255, 251, 3, 'd'}),
         "d",
         {negotiation(telnet::kWill, 3)}},
        {"a subnegotiation after an overlong one is kept",
         bytes({255, 250, 44}) + kOverlongPayload + bytes({255, 240, 255, 250, 44, 7, 255, 240}),
         "",
         {subnegotiation(44, bytes({7}))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded whole = decodeInPieces(c.stream, {});
        EXPECT_EQ(whole.data, c.data);
        EXPECT_EQ(whole.commands, c.commands);
        // Byte by byte for the short streams; every single cut for all.
        if (c.stream.size() < 64) {
            std::vector<qsizetype> everyByte;
            for (qsizetype at = 1; at < c.stream.size(); ++at) {
                everyByte.push_back(at);
            }
            const Decoded bytewise = decodeInPieces(c.stream, everyByte);
            EXPECT_EQ(bytewise.data, c.data);
            EXPECT_EQ(bytewise.commands, c.commands);
        }
        for (qsizetype at = 1; at < c.stream.size(); ++at) {
            const Decoded cut = decodeInPieces(c.stream, {at});
            ASSERT_EQ(cut.data, c.data) << "cut at " << at;
            ASSERT_EQ(cut.commands, c.commands) << "cut at " << at;
        }
    }
}

// A reset forgets a command cut off by the end of a connection, so that the
// next connection's first bytes are read as data.
TEST(TelnetCodecTest, ResetForgetsAnUnfinishedCommand) {
    for (const QByteArray& unfinished : {bytes({255}), bytes({255, 251}),
                                         bytes({255, 250, 44, 1, 2}), bytes({255, 250, 44, 255})}) {
        telnet::Decoder decoder;
        QByteArray data;
        std::vector<Command> commands;
        decoder.decode(unfinished, data, commands);
        decoder.reset();
        decoder.decode(QByteArray("ok\r"), data, commands);
        EXPECT_EQ(data, "ok\r");
        EXPECT_TRUE(commands.empty());
    }
}

// What the client sends decodes to what it meant, every byte value included.
TEST(TelnetCodecTest, EncodesWhatTheDecoderReadsBack) {
    QByteArray everyByte;
    for (int value = 0; value < 256; ++value) {
        everyByte.append(static_cast<char>(value));
    }
    EXPECT_EQ(telnet::escape(bytes({'a', 255, 'b'})), bytes({'a', 255, 255, 'b'}));
    EXPECT_EQ(telnet::negotiation(telnet::kDo, 44), bytes({255, 253, 44}));
    EXPECT_EQ(telnet::subnegotiation(44, bytes({1, 255})),
              bytes({255, 250, 44, 1, 255, 255, 255, 240}));

    const QByteArray stream = telnet::escape(everyByte) + telnet::negotiation(telnet::kWont, 86) +
                              telnet::subnegotiation(44, everyByte) + telnet::escape(everyByte);
    const Decoded decoded = decodeInPieces(stream, {});
    EXPECT_EQ(decoded.data, everyByte + everyByte);
    EXPECT_EQ(decoded.commands, (std::vector<Command>{negotiation(telnet::kWont, 86),
                                                      subnegotiation(44, everyByte)}));
}
