// Fuzz target: a server's WebSocket byte stream fed to the message reader in pieces, what it
// leaves fed again in front of the next piece, as the socket loop does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/ws_frame.h"

using Net::Bytes;
using Net::Ws::Common::WsReader;

namespace {

struct Sink : WsReader::Handler {
    size_t bytes = 0;
    void OnMessage(const Bytes& message) override { bytes += message.size(); }
    void OnPing(const uint8_t*, size_t n) override { bytes += n; }
    void OnPeerClose(uint16_t, const std::string& reason) override { bytes += reason.size(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // First byte: the piece size; the rest is the stream.
    const size_t chunk = 1 + data[0] * 3;
    data += 1;
    size -= 1;
    WsReader reader(1 << 16);
    Sink sink;
    Bytes pending;
    for (size_t at = 0; at < size && !reader.failed() && !reader.closed();) {
        const size_t take = std::min(chunk, size - at);
        pending.insert(pending.end(), data + at, data + at + take);
        at += take;
        const size_t used = reader.Feed(pending.data(), pending.size(), sink);
        if (used > pending.size()) __builtin_trap();
        pending.erase(pending.begin(), pending.begin() + static_cast<long>(used));
    }
    return 0;
}
