// AES in counter mode as a byte stream: the key stream continues across calls, so one object
// serves one direction of one connection for its whole life.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "net/errors.h"

struct evp_cipher_ctx_st;

namespace Crypto {

using Net::Bytes;

// The AES engine the streams are built on: 128-bit blocks, codebook mode, no padding.
class Aes {
public:
    static constexpr int BlockSize = 128;  // bits
};

class CounterModeCryptoTransform {
public:
    // key and counter are copied; the key size follows the key's length (16, 24 or 32 bytes).
    CounterModeCryptoTransform(std::shared_ptr<Aes> symmetricAlgorithm, const Bytes& key,
                               const Bytes& counter);
    ~CounterModeCryptoTransform();
    CounterModeCryptoTransform(const CounterModeCryptoTransform&) = delete;
    CounterModeCryptoTransform& operator=(const CounterModeCryptoTransform&) = delete;

    int TransformBlock(const Bytes& inputBuffer, int inputOffset, int inputCount,
                       Bytes& outputBuffer, int outputOffset);
    Bytes TransformFinalBlock(const Bytes& inputBuffer, int inputOffset, int inputCount);
    // XORs size bytes of in with the next key-stream bytes into out (in and out may be equal).
    void Transform(const uint8_t* in, uint8_t* out, size_t size);

    int InputBlockSize() const { return 16; }
    int OutputBlockSize() const { return 16; }
    bool CanTransformMultipleBlocks() const { return true; }
    bool CanReuseTransform() const { return false; }
    void Dispose() {}

private:
    evp_cipher_ctx_st* ctx_ = nullptr;
    std::shared_ptr<Aes> algorithm_;
};

class AesEncryptor {
public:
    AesEncryptor(const Bytes& key, const Bytes& iv);
    // data XOR the next key-stream bytes.
    Bytes Encrypt(const Bytes& data);
    void Encrypt(const uint8_t* in, uint8_t* out, size_t size) {
        m_AesEncryptor.Transform(in, out, size);
    }

private:
    std::shared_ptr<Aes> m_AesManager;
    CounterModeCryptoTransform m_AesEncryptor;
};

class AesDecryptor {
public:
    AesDecryptor(const Bytes& key, const Bytes& iv);
    // Negative len: the array's whole length. Raises ArgumentOutOfRangeError for a bad range.
    Bytes Decrypt(const Bytes& data, int offset = 0, int len = -1);
    void Decrypt(const uint8_t* in, uint8_t* out, size_t size) {
        m_AesDecryptor.Transform(in, out, size);
    }

private:
    std::shared_ptr<Aes> m_AesManager;
    CounterModeCryptoTransform m_AesDecryptor;
};

}  // namespace Crypto
