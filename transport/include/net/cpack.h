// CPack, the default frame codec.
#pragma once

#include <cstdint>
#include <functional>

#include "net/contracts.h"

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
    // Without a heap allocation once out has the room (compressed frames excepted).
    void EncodeInto(const Bytes& arr, Crypto::AesEncryptor* encryptor, int sidx, uint8_t cccflag,
                    Bytes& out) override;
    void DecodeInto(const Bytes& buffer, int offset, int size, Crypto::AesDecryptor* decryptor,
                    int ridx, Bytes& out) override;

    // Writes a frame with the given flag bits (sequence number in flag's low five bits); the
    // payload is compressed, then encrypted, and the CRC set, as the bits say.
    static Bytes EncodeWith(const uint8_t* payload, size_t size, Crypto::AesEncryptor* encryptor,
                            uint8_t flag);
    // Decodes the frame body of size bytes at body (flag byte first).
    static Bytes DecodeBody(const uint8_t* body, int size, Crypto::AesDecryptor* decryptor,
                            int ridx);
    // The same into out, whose capacity is reused.
    static void DecodeBodyInto(const uint8_t* body, int size, Crypto::AesDecryptor* decryptor,
                               int ridx, Bytes& out);

private:
    std::function<uint32_t()> draw_;
};

}  // namespace Net::Common
