// Key making and the key-offer and key-answer messages of the exchange.
#include "net/key_exchange.h"

#include <openssl/rand.h>

#include "crypto/aes.h"
#include "crypto/rsa.h"
#include "net/nd.h"
#include "net/net_helper.h"
#include "net/settings.h"

namespace Net::Common {

// Makes the key bytes and wraps them for a two-message exchange. The offer carries them under RSA,
// from EncryptOffer to DecryptOffer; the answer carries them XORed with an AES key stream, which
// ReadAnswer removes. Both messages are sent behind a four-byte length. PraseKey and PraseIV cut a
// key (bytes 0 to 15) and a counter (bytes 16 to 31) out of a longer array.
Bytes KeyMessages::GenKeyIV() {
    Bytes key;
    key.reserve(KeyIVLen);
    uint8_t pool[64];
    while (key.size() < static_cast<size_t>(KeyIVLen)) {
        if (RAND_bytes(pool, sizeof pool) != 1) throw CryptoError("Secure random source failed");
        // Kept bytes become the values 0 to 9, not digit characters: 137 gives 7, while 253 is
        // skipped. Another pool is drawn if this one runs out first.
        for (uint8_t b : pool) {
            // 250 is the largest multiple of 10 below 256: no digit is favoured.
            if (b < 250 && key.size() < static_cast<size_t>(KeyIVLen))
                key.push_back(static_cast<uint8_t>(b % 10));
        }
    }
    return key;
}

Bytes KeyMessages::EncryptOffer(const std::string& rsaPub, const Bytes& kiv) {
    Bytes cipher;
    if (!Crypto::Rsa::Encrypt(rsaPub, kiv, cipher)) throw CryptoError("Rsa Encrypt error");
    return cipher;
}

Bytes KeyMessages::DecryptOffer(const std::string& rsaKey, const Bytes& offer) {
    Bytes plain;
    if (!Crypto::Rsa::Decrypt(rsaKey, offer, plain)) throw KeyExchangeError("Rsa Decrypt Error");
    if (plain.size() != static_cast<size_t>(KeyIVLen))
        throw KeyExchangeError(
            ND::Format("Aes Key IV len error {0}", {std::to_string(plain.size())}));
    return plain;
}

Bytes KeyMessages::ApplyKeyStream(const Bytes& key, const Bytes& data) {
    // The key is also the starting counter, so it must be 16 bytes long. A new stream on each call
    // starts from the same point, so applying it twice restores the data.
    Crypto::AesEncryptor stream(key, key);
    return stream.Encrypt(data);
}

Bytes KeyMessages::ReadAnswer(const Bytes& clientKey, const Bytes& answer) {
    Bytes key = ApplyKeyStream(clientKey, answer);
    // Counter mode keeps the length, so this checks the size of the answer itself.
    if (key.size() != static_cast<size_t>(KeyIVLen))
        throw KeyExchangeError(
            ND::Format("Aes Key IV len error {0}", {std::to_string(key.size())}));
    return key;
}

Bytes KeyMessages::PraseKey(const Bytes& bytes) {
    if (bytes.size() < 16) throw ArgumentOutOfRangeError("Key needs 16 bytes", "bytes");
    return Bytes(bytes.begin(), bytes.begin() + 16);
}

Bytes KeyMessages::PraseIV(const Bytes& bytes) {
    if (bytes.size() < 32) throw ArgumentOutOfRangeError("IV needs bytes 16 to 31", "bytes");
    return Bytes(bytes.begin() + 16, bytes.begin() + 32);
}

}  // namespace Net::Common

namespace Net::Tcp::Common {

using Helper::NetHelper;

void AesKeyIV::SendAesKeyIVRsa(const SocketPtr& sock, const std::string& rsaPub, const Bytes& kiv) {
    if (!sock || !sock->Connected()) return;
    Bytes cipher;
    try {
        cipher = EncryptOffer(rsaPub, kiv);
    } catch (...) {
        // Closes the connection before passing the error on, since the exchange cannot continue
        // without an offer.
        sock->Close();
        throw;
    }
    Bytes len = NetHelper::ToBytes(static_cast<int32_t>(cipher.size()));
    const int timeout = TransportSettings::KeyExchangeTimeoutMs();
    if (!sock->SendAll(len.data(), len.size(), timeout) ||
        !sock->SendAll(cipher.data(), cipher.size(), timeout))
        throw SocketException("Key offer send failed", 10054);
}

bool AesKeyIV::SendAesKeyIVAes(const SocketPtr& sock, const Bytes& aesKIV, const Bytes& kiv) {
    if (!sock || !sock->Connected()) return false;
    Bytes answer = ApplyKeyStream(aesKIV, kiv);
    Bytes len = NetHelper::ToBytes(static_cast<int32_t>(answer.size()));
    const int timeout = TransportSettings::KeyExchangeTimeoutMs();
    // The answer is not sent if its length could not be. Failure is returned as false here,
    // whereas SendAesKeyIVRsa throws.
    return sock->SendAll(len.data(), len.size(), timeout) &&
           sock->SendAll(answer.data(), answer.size(), timeout);
}

}  // namespace Net::Tcp::Common
