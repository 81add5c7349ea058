// AES-CTR stream on OpenSSL: the whole 16-byte counter is incremented as a big-endian integer
// and partly used key-stream blocks carry over to the next call.
#include "crypto/aes.h"

#include <openssl/evp.h>

#include <string>

namespace Crypto {

using Net::ArgumentError;
using Net::ArgumentNullError;
using Net::ArgumentOutOfRangeError;

// Runs AES in counter mode, keeping one OpenSSL context per transform object. The constructor
// checks key and counter and starts the context. Transform, TransformBlock and TransformFinalBlock
// all advance that same context, so the result of a call depends on how many bytes went through
// before it. Counter mode XORs data with a key stream, which is why AesDecryptor runs the same
// encrypt operation as AesEncryptor. Both ends must start from the same key and counter and
// process the same bytes in the same order.
CounterModeCryptoTransform::CounterModeCryptoTransform(std::shared_ptr<Aes> symmetricAlgorithm,
                                                       const Bytes& key, const Bytes& counter)
    : algorithm_(std::move(symmetricAlgorithm)) {
    if (!algorithm_) throw ArgumentNullError("symmetricAlgorithm");
    if (key.empty()) throw ArgumentNullError("key");
    if (counter.empty()) throw ArgumentNullError("counter");
    if (counter.size() != 16) {
        throw ArgumentError("Counter size must be same as block size (actual: " +
                                std::to_string(counter.size()) + ", expected: 16)",
                            "counter");
    }
    const EVP_CIPHER* cipher = nullptr;
    switch (key.size()) {
        case 16:
            cipher = EVP_aes_128_ctr();
            break;
        case 24:
            cipher = EVP_aes_192_ctr();
            break;
        case 32:
            cipher = EVP_aes_256_ctr();
            break;
        default:
            throw ArgumentError("Specified key is not a valid size for this algorithm.", "key");
    }
    ctx_ = EVP_CIPHER_CTX_new();
    // The destructor does not run when a constructor throws, so the context is released on this
    // path. EVP_CIPHER_CTX_free accepts null, which covers a failed allocation.
    if (!ctx_ || EVP_EncryptInit_ex(ctx_, cipher, nullptr, key.data(), counter.data()) != 1) {
        EVP_CIPHER_CTX_free(ctx_);
        throw Net::CryptoError("AES initialisation failed");
    }
}

CounterModeCryptoTransform::~CounterModeCryptoTransform() {
    EVP_CIPHER_CTX_free(ctx_);
}

void CounterModeCryptoTransform::Transform(const uint8_t* in, uint8_t* out, size_t size) {
    while (size > 0) {
        // OpenSSL takes the length as an int, so big inputs go in pieces of at most 1 GiB: 2.5 GiB
        // runs as 1, 1 and 0.5. The context carries the counter from piece to piece.
        int chunk = size > (1u << 30) ? (1 << 30) : static_cast<int>(size);
        int outl = 0;
        if (EVP_EncryptUpdate(ctx_, out, &outl, in, chunk) != 1 || outl != chunk)
            throw Net::CryptoError("AES transform failed");
        in += chunk;
        out += chunk;
        size -= static_cast<size_t>(chunk);
    }
}

int CounterModeCryptoTransform::TransformBlock(const Bytes& inputBuffer, int inputOffset,
                                               int inputCount, Bytes& outputBuffer,
                                               int outputOffset) {
    // Signs are tested before the casts, as a negative int would become a huge size_t. The sums
    // are made in size_t so that two large ints cannot overflow. With 10 input bytes, offset 8 and
    // count 3 give 11 and are refused.
    if (inputOffset < 0 || inputCount < 0 ||
        static_cast<size_t>(inputOffset) + static_cast<size_t>(inputCount) > inputBuffer.size() ||
        outputOffset < 0 ||
        static_cast<size_t>(outputOffset) + static_cast<size_t>(inputCount) > outputBuffer.size())
        throw ArgumentOutOfRangeError("Offset and length were out of bounds for the array",
                                      "inputOffset");
    Transform(inputBuffer.data() + inputOffset, outputBuffer.data() + outputOffset,
              static_cast<size_t>(inputCount));
    return inputCount;
}

Bytes CounterModeCryptoTransform::TransformFinalBlock(const Bytes& inputBuffer, int inputOffset,
                                                      int inputCount) {
    // A negative count gets an empty buffer here and is then refused by TransformBlock, instead of
    // asking for a huge allocation.
    Bytes out(inputCount < 0 ? 0 : static_cast<size_t>(inputCount));
    TransformBlock(inputBuffer, inputOffset, inputCount, out, 0);
    return out;
}

AesEncryptor::AesEncryptor(const Bytes& key, const Bytes& iv)
    : m_AesManager(std::make_shared<Aes>()), m_AesEncryptor(m_AesManager, key, iv) {}

Bytes AesEncryptor::Encrypt(const Bytes& data) {
    return m_AesEncryptor.TransformFinalBlock(data, 0, static_cast<int>(data.size()));
}

AesDecryptor::AesDecryptor(const Bytes& key, const Bytes& iv)
    : m_AesManager(std::make_shared<Aes>()), m_AesDecryptor(m_AesManager, key, iv) {}

Bytes AesDecryptor::Decrypt(const Bytes& data, int offset, int len) {
    if (len < 0) len = static_cast<int>(data.size());
    return m_AesDecryptor.TransformFinalBlock(data, offset, len);
}

}  // namespace Crypto
