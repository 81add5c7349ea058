// Fuzz target: received bytes cut into frames and decoded as a connection does, its buffer
// growing and shrinking, in both byte orders.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <engine/log.h>

#include "crypto/aes.h"
#include "net/cpack.h"
#include "net/frame_cutter.h"
#include "net/net_helper.h"
#include "net/settings.h"

using Net::Bytes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = [] {
        engine::Log::SetConsole(false);
        Net::TransportSettings::SetMaxFrameLength(1 << 16);
        return true;
    }();
    (void)init;
    if (size < 2) return 0;
    // First byte: byte order and receive chunk size; the rest is the stream.
    Helper::NetHelper::NetBigEndian = (data[0] & 1) != 0;
    size_t chunk = 1 + (data[0] >> 1) * 7;
    data += 1;
    size -= 1;

    const Bytes key(16, 3);
    Crypto::AesDecryptor dec(key, key);
    Net::Common::CPack pack;
    Bytes buffer(4096);
    Bytes out;
    int filled = 0;
    int ridx = 0;
    try {
        for (size_t at = 0; at < size;) {
            size_t n = chunk;
            if (n > size - at) n = size - at;
            if (n > buffer.size() - static_cast<size_t>(filled)) n = buffer.size() - filled;
            std::memcpy(buffer.data() + filled, data + at, n);
            at += n;
            filled += static_cast<int>(n);
            int needed = 0;
            int used = Net::Common::FrameCutter::Cut(
                buffer.data(), filled, static_cast<int>(buffer.size()), &needed,
                [&](int off, int len) {
                    pack.DecodeInto(buffer, off, len, &dec, ridx, out);
                    ridx = (ridx + 1) % 31;
                });
            filled = Net::Common::FrameCutter::Settle(buffer, filled, used, needed);
        }
    } catch (const Net::Exception&) {
    }
    Helper::NetHelper::NetBigEndian = false;
    return 0;
}
