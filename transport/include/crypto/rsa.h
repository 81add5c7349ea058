// RSA with OAEP (SHA-1, empty label) on keys held as XML text.
#pragma once

#include <string>

#include "net/errors.h"

namespace Crypto {

using Net::Bytes;

// Key members as big-endian unsigned integers; a public key holds only Modulus and Exponent.
struct RsaKey {
    Bytes Modulus, Exponent, P, Q, DP, DQ, InverseQ, D;
    bool HasPrivate() const;
};

class RsaExtention {
public:
    static std::string toXmlString(const RsaKey& rsa, bool includePrivateParameters);
    // Raises CryptoError("Invalid XML RSA key.") for another root element, InvalidDataError for
    // text that is not XML or not Base64.
    static void fromXmlString(RsaKey& rsa, const std::string& xmlString);
};

class Rsa {
public:
    // A new key pair in the private and the public XML form.
    static void Key(std::string& xmlKeys, std::string& xmlPublicKey, int bits = 2048);

    // Text forms: the text's UTF-16LE bytes in, Base64 out (and back). Every failure is logged
    // and answered with false and an empty result.
    static bool Encrypt(const std::string& xmlPublicKey, const std::string& encryptString,
                        std::string& result);
    static bool Decrypt(const std::string& xmlPrivateKey, const std::string& decryptString,
                        std::string& result);
    static bool Encrypt(const std::string& xmlPublicKey, const Bytes& EncryptString, Bytes& result);
    static bool Decrypt(const std::string& xmlPrivateKey, const Bytes& DecryptString,
                        Bytes& result);

    // Raise for text that is not XML or holds bad Base64.
    static bool CheckIsPub(const std::string& xml);
    static bool CheckIsKey(const std::string& xml);
    // Modulus size in bytes of a key text; 0 when it is not a key.
    static int ModulusSize(const std::string& xml);
};

}  // namespace Crypto
