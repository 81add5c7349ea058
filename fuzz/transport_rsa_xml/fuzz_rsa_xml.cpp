// Fuzz target: the XML key reader, the key checks and encryption with whatever key they accept.
#include <cstddef>
#include <cstdint>
#include <string>

#include <engine/log.h>

#include "crypto/rsa.h"

// Reads the input as a key and writes it back, then lets the two key checks decide whether
// encryption and decryption run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = [] {
        engine::Log::SetConsole(false);
        return true;
    }();
    (void)init;
    std::string xml(reinterpret_cast<const char*>(data), size);
    try {
        Crypto::RsaKey key;
        Crypto::RsaExtention::fromXmlString(key, xml);
        Crypto::RsaExtention::toXmlString(key, key.HasPrivate());
    } catch (const Net::Exception&) {
    }
    // If the first check throws, both stay false and the key is not used.
    bool pub = false, priv = false;
    try {
        pub = Crypto::Rsa::CheckIsPub(xml);
        priv = Crypto::Rsa::CheckIsKey(xml);
    } catch (const Net::Exception&) {
    }
    Crypto::Rsa::ModulusSize(xml);
    // No try surrounds these calls, so an exception on an accepted key ends the run as a crash.
    if (pub || priv) {
        Net::Bytes out;
        Crypto::Rsa::Encrypt(xml, Net::Bytes(16, 1), out);
        if (priv) Crypto::Rsa::Decrypt(xml, Net::Bytes(128, 2), out);
    }
    return 0;
}
