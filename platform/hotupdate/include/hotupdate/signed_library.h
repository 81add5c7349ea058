// Signed host libraries: the container a hot-update library travels in, and its verification.
//
// A signed library is the shared library's bytes followed by a 72-byte trailer:
//
//   library bytes (ELF)
//   64 bytes  Ed25519 signature of exactly the library bytes
//   8 bytes   magic "HOSTSIG1"
//
// The signature is made with the private key of the build's signing key pair and checked against
// the public key that the build compiled in (CMake setting HOTUPDATE_PUBLIC_KEY; by default a
// development key pair generated in the build tree). Signing with the OpenSSL command line:
//   openssl pkeyutl -sign -rawin -inkey key.pem -in lib.so -out lib.sig
//   cat lib.so lib.sig > lib.signed && printf HOSTSIG1 >> lib.signed
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "hotupdate/errors.h"

namespace hotupdate {

inline constexpr char kSignatureMagic[8] = {'H', 'O', 'S', 'T', 'S', 'I', 'G', '1'};
inline constexpr std::size_t kSignatureSize = 64;
inline constexpr std::size_t kTrailerSize = kSignatureSize + sizeof(kSignatureMagic);
inline constexpr std::size_t kPublicKeySize = 32;

using PublicKey = std::array<std::uint8_t, kPublicKeySize>;

struct SignedParts {
    std::span<const std::uint8_t> library;
    std::span<const std::uint8_t> signature;
};

// Splits a signed library; raises SignatureError when it has no signature trailer.
SignedParts SplitSigned(std::span<const std::uint8_t> bytes);

// Raises SignatureError unless the signature of the library verifies with the key.
void VerifySigned(std::span<const std::uint8_t> bytes, const PublicKey& key);

// The public key the build trusts.
const PublicKey& TrustedKey();

// Appends the trailer: signs library with a raw 32-byte Ed25519 private key (for tools and tests).
std::vector<std::uint8_t> SignLibrary(std::span<const std::uint8_t> library,
                                      std::span<const std::uint8_t> private_key);

}  // namespace hotupdate
