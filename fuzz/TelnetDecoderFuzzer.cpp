// The Telnet decoder on arbitrary server bytes. Each input chooses where the
// network cuts the stream (its first byte, as a piece length) and the stream
// itself (the rest: commands, unfinished commands, subnegotiations of any
// length, doubled and lone 0xFF). The decoding must not depend on the cuts,
// keep no subnegotiation beyond its bound, and give back no more data than
// arrived; escaped data must come back as it was.
#include "fuzz/Invariant.h"
#include "serial/TelnetCodec.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

struct Decoded {
    QByteArray data;
    std::vector<telnet::Command> commands;
};

Decoded decodeInPieces(QByteArrayView stream, qsizetype pieceLength) {
    telnet::Decoder decoder;
    Decoded decoded;
    for (qsizetype from = 0; from < stream.size(); from += pieceLength) {
        decoder.decode(stream.sliced(from, std::min(pieceLength, stream.size() - from)),
                       decoded.data, decoded.commands);
    }
    return decoded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size == 0) {
        return 0;
    }
    const qsizetype pieceLength = input[0] % 16 + 1;
    const QByteArrayView stream(reinterpret_cast<const char*>(input) + 1,
                                static_cast<qsizetype>(size) - 1);

    const Decoded whole = decodeInPieces(stream, stream.size() + 1);
    const Decoded pieces = decodeInPieces(stream, pieceLength);
    requireInvariant(whole.data == pieces.data && whole.commands == pieces.commands,
                     "the decoding does not depend on where the stream is cut", "");
    requireInvariant(whole.data.size() <= stream.size(), "no more data than bytes arrived", "");
    qsizetype commandBytes = 0;
    for (const telnet::Command& command : whole.commands) {
        requireInvariant(command.payload.size() <= telnet::kMaxSubnegotiation,
                         "a kept subnegotiation stays within its bound", "");
        requireInvariant(command.kind == telnet::Command::Kind::Subnegotiation ||
                             command.payload.isEmpty(),
                         "a negotiation has no payload", "");
        commandBytes +=
            command.kind == telnet::Command::Kind::Negotiation ? 3 : command.payload.size() + 5;
    }
    requireInvariant(whole.data.size() + commandBytes <= stream.size(),
                     "every decoded byte stands for at least one byte that arrived", "");
    if (!stream.contains(static_cast<char>(telnet::kIac))) {
        requireInvariant(whole.data == stream && whole.commands.empty(),
                         "a stream without 0xFF is all data", "");
    }

    const Decoded escaped = decodeInPieces(telnet::escape(stream), pieceLength);
    requireInvariant(escaped.data == stream && escaped.commands.empty(),
                     "escaped data comes back unchanged", "");
    return 0;
}
