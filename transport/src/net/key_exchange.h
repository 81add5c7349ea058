// Key exchange: session key making, the offer (RSA-OAEP) and answer (AES-CTR) messages.
#pragma once

#include <memory>
#include <string>

#include "net/errors.h"
#include "net/socket.h"

namespace Net::Ws::Common {
class WebSocket;
}

namespace Net::Common {

// Message helpers shared by the TCP, UDP and WebSocket exchanges.
class KeyMessages {
public:
    static constexpr int KeyIVLen = 16;
    // 16 bytes, each 0..9, from a cryptographically secure source.
    static Bytes GenKeyIV();
    // The offer: kiv under the public key. Raises CryptoError("Rsa Encrypt error").
    static Bytes EncryptOffer(const std::string& rsaPub, const Bytes& kiv);
    // The client's key from an offer. Raises KeyExchangeError "Rsa Decrypt Error" or
    // "Aes Key IV len error {0}".
    static Bytes DecryptOffer(const std::string& rsaKey, const Bytes& offer);
    // A fresh stream with key (and initial counter) key applied to data.
    static Bytes ApplyKeyStream(const Bytes& key, const Bytes& data);
    // The server's key from an answer. Raises KeyExchangeError("Aes Key IV len error {0}").
    static Bytes ReadAnswer(const Bytes& clientKey, const Bytes& answer);
    static bool Check(const Bytes& bytes) { return bytes.size() == KeyIVLen; }
    static Bytes PraseKey(const Bytes& bytes);
    static Bytes PraseIV(const Bytes& bytes);
};

}  // namespace Net::Common

namespace Net::Tcp::Common {

class AesKeyIV : public Net::Common::KeyMessages {
public:
    // Sends the 4-byte length and the offer; nothing when sock is none or not connected. On an
    // encryption failure the socket is closed and CryptoError("Rsa Encrypt error") raised.
    static void SendAesKeyIVRsa(const SocketPtr& sock, const std::string& rsaPub, const Bytes& kiv);
    // The same as two binary messages; nothing unless the WebSocket is open.
    static void SendAesKeyIVRsa(const std::shared_ptr<Net::Ws::Common::WebSocket>& sock,
                                const std::string& rsaPub, const Bytes& kiv);
    // Sends the 4-byte length and kiv under a fresh stream with aesKIV; nothing when sock is none
    // or not connected. Answers false when the send failed.
    static bool SendAesKeyIVAes(const SocketPtr& sock, const Bytes& aesKIV, const Bytes& kiv);
};

}  // namespace Net::Tcp::Common

namespace Net::Udp::Common {

class AesKeyIV : public Net::Common::KeyMessages {};

}  // namespace Net::Udp::Common
