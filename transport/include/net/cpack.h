// CPack, the default frame codec, and the rule that cuts received bytes into frames.
#pragma once

#include <cstdint>
#include <functional>

#include "net/contracts.h"
#include "net/receive_state.h"

namespace Net::Common {

// Frame: L (4 bytes), flag byte (sequence number in bits 0-4, CRC 0x20, AES 0x40, LZ4 0x80),
// CRC field (4 bytes), payload. L counts the flag byte, the CRC field and the payload.
class CPack : public IPack {
public:
    // draw yields the non-negative number whose remainder by 10 picks encryption (0, 1 or 2);
    // by default a per-thread pseudo-random source.
    explicit CPack(std::function<uint32_t()> draw = nullptr);

    Bytes Encode(const Bytes& arr, Crypto::AesEncryptor* encryptor, int sidx,
                 uint8_t cccflag) override;
    Bytes Decode(const Bytes& buffer, int offset, int size, Crypto::AesDecryptor* decryptor,
                 int ridx) override;

    // Writes a frame with the given flag bits (sequence number in flag's low five bits); the
    // payload is compressed, then encrypted, and the CRC set, as the bits say.
    static Bytes EncodeWith(const uint8_t* payload, size_t size, Crypto::AesEncryptor* encryptor,
                            uint8_t flag);
    // Decodes the frame body of size bytes at body (flag byte first).
    static Bytes DecodeBody(const uint8_t* body, int size, Crypto::AesDecryptor* decryptor,
                            int ridx);

private:
    std::function<uint32_t()> draw_;
};

class FrameCutter {
public:
    // Walks buf[0, filled) and calls deliver(bodyOffset, L) for each complete frame in order.
    // Answers the bytes consumed. When an incomplete frame follows whose L + 4 exceeds capacity,
    // *needed is set to L + 4, else to 0. Raises DecodeError for L below 5 or above
    // TransportSettings::MaxFrameLength().
    static int Cut(const uint8_t* buf, int filled, int capacity, int* needed,
                   const std::function<void(int bodyOffset, int size)>& deliver);
    // The smallest power of two strictly greater than n.
    static int GrowCapacity(int n);
};

// Process-wide pool of 4096-byte receive buffers.
class BufferManager {
public:
    static constexpr int BufferSize = 4096;
    static Bytes Pop();
    // Keeps only arrays of exactly BufferSize bytes.
    static void Push(Bytes&& buffer);
    static void Alloc(ReceiveState& e);
    static void Free(ReceiveState& e);
    static size_t PooledCount();
};

}  // namespace Net::Common
