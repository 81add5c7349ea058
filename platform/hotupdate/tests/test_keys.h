// Ed25519 key pairs made for tests, as raw 32-byte halves.
#pragma once

#include <openssl/evp.h>

#include <stdexcept>
#include <vector>

#include "hotupdate/signed_library.h"

namespace hotupdate::testing {

// Both halves hold raw key bytes rather than an encoded key.
struct TestKeys {
    std::vector<std::uint8_t> private_key;
    PublicKey public_key{};
};

inline TestKeys MakeKeys() {
    EVP_PKEY* pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!pkey) throw std::runtime_error("key generation failed");
    TestKeys k;
    std::size_t len = 32;
    k.private_key.resize(32);
    // OpenSSL reads len as the buffer's capacity and writes back the byte count, so it is set to
    // 32 again before the second call.
    EVP_PKEY_get_raw_private_key(pkey, k.private_key.data(), &len);
    len = 32;
    EVP_PKEY_get_raw_public_key(pkey, k.public_key.data(), &len);
    EVP_PKEY_free(pkey);
    return k;
}

}  // namespace hotupdate::testing
