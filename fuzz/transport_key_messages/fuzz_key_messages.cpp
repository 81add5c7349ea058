// Fuzz target: the client and server key receivers take arbitrary bytes in arbitrary pieces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <engine/log.h>

#include "crypto/rsa.h"
#include "net/buffer_manager.h"
#include "net/cpack.h"
#include "net/key_exchange.h"
#include "net/key_receivers.h"
#include "net/net_helper.h"

using Net::Bytes;

namespace {

// Drives the server or the client side of the key exchange with the input, then hands the same
// bytes straight to the two message decoders. The first byte sets byte order, side and piece size,
// and the rest is the stream that Feed copies into the receiver's window. The RSA key is generated
// once and shared by all runs.
const std::string& PrivateKey() {
    static std::string priv = [] {
        std::string p, q;
        Crypto::Rsa::Key(p, q, 1024);
        return p;
    }();
    return priv;
}

// Feeds data into iocp's window in pieces of `chunk`, as the receive thread would.
void Feed(Net::Tcp::Common::IIOCP& iocp, const uint8_t* data, size_t size, size_t chunk) {
    Net::Common::ReceiveState e;
    Net::Common::BufferManager::Alloc(e);
    e.UserToken = &iocp;
    iocp.IOCPInitialize(e);
    size_t at = 0;
    while (at < size) {
        size_t n = chunk;
        if (n > size - at) n = size - at;
        // The window is read again on each pass, because IOCPReceived gets e and may move or
        // shrink it.
        if (n > static_cast<size_t>(e.Count)) n = static_cast<size_t>(e.Count);
        // Checked before the copy, so a window reaching past the buffer aborts here instead of
        // corrupting memory.
        if (e.Offset < 0 || static_cast<size_t>(e.Offset) + n > e.Buffer.size()) std::abort();
        std::memcpy(e.Buffer.data() + e.Offset, data + at, n);
        at += n;
        if (!iocp.IOCPReceived(static_cast<int>(n), e)) break;
    }
    Net::Common::BufferManager::Free(e);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = [] {
        engine::Log::SetConsole(false);
        PrivateKey();
        return true;
    }();
    (void)init;
    if (size < 1) return 0;
    Helper::NetHelper::NetBigEndian = (data[0] & 1) != 0;
    // The top bit counts here as well as choosing the side, so client pieces are 1 to 64 bytes and
    // server pieces 65 to 128. For example, 0x85 means big-endian, server, 67 bytes.
    size_t chunk = 1 + (data[0] >> 1);
    bool server = (data[0] & 0x80) != 0;
    ++data;
    --size;
    try {
        if (server) {
            auto r = Net::Tcp::Common::AesKeyIVRsa::Create(nullptr, nullptr, nullptr, PrivateKey(),
                                                           0xE0);
            Feed(*r, data, size, chunk);
        } else {
            bool connected = false;
            auto r = Net::Tcp::Common::AesKeyIVAes::Create(
                nullptr, [&](const Bytes& key) { connected = key.size() == 16; }, [] {},
                Bytes(16, 1));
            Feed(*r, data, size, chunk);
            (void)connected;
        }
        Net::Common::KeyMessages::DecryptOffer(PrivateKey(), Bytes(data, data + size));
    } catch (const Net::Exception&) {
    }
    // A separate try, so the answer reader still runs when the block above threw.
    try {
        Net::Common::KeyMessages::ReadAnswer(Bytes(16, 2), Bytes(data, data + size));
    } catch (const Net::Exception&) {
    }
    Helper::NetHelper::NetBigEndian = false;
    return 0;
}
