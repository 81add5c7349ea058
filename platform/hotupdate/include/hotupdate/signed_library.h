// Signed host libraries: the container a hot-update library travels in, and its verification.
//
// A signed library is the shared library's bytes followed by an 80-byte trailer:
//
//   library bytes (ELF)
//   8 bytes   release number, ASCII decimal digits with leading zeros ("00000012")
//   64 bytes  Ed25519 signature of the library bytes followed by the release number
//   8 bytes   magic "HOSTSIG2"
//
// The signature is made with the private key of the build's signing key pair and checked against
// the public key that the build compiled in (CMake setting HOTUPDATE_PUBLIC_KEY; by default a
// development key pair generated in the build tree). The release number lets the loader refuse a
// library older than one it accepted before. Signing with the OpenSSL command line:
//   cp lib.so lib.body && printf 00000012 >> lib.body
//   openssl pkeyutl -sign -rawin -inkey key.pem -in lib.body -out lib.sig
//   cat lib.body lib.sig > lib.signed && printf HOSTSIG2 >> lib.signed
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "hotupdate/errors.h"

namespace hotupdate {

inline constexpr char kSignatureMagic[8] = {'H', 'O', 'S', 'T', 'S', 'I', 'G', '2'};
inline constexpr std::size_t kReleaseDigits = 8;
inline constexpr std::uint64_t kMaxRelease = 99999999;
inline constexpr std::size_t kSignatureSize = 64;
inline constexpr std::size_t kTrailerSize =
    kReleaseDigits + kSignatureSize + sizeof(kSignatureMagic);
inline constexpr std::size_t kPublicKeySize = 32;

using PublicKey = std::array<std::uint8_t, kPublicKeySize>;

struct SignedParts {
    std::span<const std::uint8_t> library;
    std::span<const std::uint8_t> signed_bytes;  // the library and its release number
    std::span<const std::uint8_t> signature;
    std::uint64_t release = 0;
};

// Splits a signed library; raises SignatureError when it has no signature trailer or its release
// number is not decimal digits.
SignedParts SplitSigned(std::span<const std::uint8_t> bytes);

// Raises SignatureError unless the signature of the library and its release number verifies
// with the key; returns the release number.
std::uint64_t VerifySigned(std::span<const std::uint8_t> bytes, const PublicKey& key);

// The public key the build trusts.
const PublicKey& TrustedKey();

// Appends the trailer: signs library and release (at most kMaxRelease) with a raw 32-byte
// Ed25519 private key (for tools and tests).
std::vector<std::uint8_t> SignLibrary(std::span<const std::uint8_t> library,
                                      std::span<const std::uint8_t> private_key,
                                      std::uint64_t release);

}  // namespace hotupdate
