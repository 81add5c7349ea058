// Ed25519 verification and signing of host libraries with OpenSSL.
#include "hotupdate/signed_library.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "hotupdate_trusted_key.h"

namespace hotupdate {
namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

}  // namespace

SignedParts SplitSigned(std::span<const std::uint8_t> bytes) {
    if (bytes.size() <= kTrailerSize ||
        std::memcmp(bytes.data() + bytes.size() - sizeof(kSignatureMagic), kSignatureMagic,
                    sizeof(kSignatureMagic)) != 0) {
        throw SignatureError("hot-update library refused: it carries no signature");
    }
    const std::size_t lib_size = bytes.size() - kTrailerSize;
    SignedParts parts;
    parts.library = bytes.first(lib_size);
    parts.signed_bytes = bytes.first(lib_size + kReleaseDigits);
    parts.signature = bytes.subspan(lib_size + kReleaseDigits, kSignatureSize);
    for (const std::uint8_t digit : bytes.subspan(lib_size, kReleaseDigits)) {
        if (digit < '0' || digit > '9')
            throw SignatureError("hot-update library refused: its release number is malformed");
        parts.release = parts.release * 10 + (digit - '0');
    }
    return parts;
}

std::uint64_t VerifySigned(std::span<const std::uint8_t> bytes, const PublicKey& key) {
    const SignedParts parts = SplitSigned(bytes);
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx ||
        EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
        throw SignatureError("hot-update library refused: the trusted key cannot be used");
    }
    if (EVP_DigestVerify(ctx.get(), parts.signature.data(), parts.signature.size(),
                         parts.signed_bytes.data(), parts.signed_bytes.size()) != 1) {
        throw SignatureError("hot-update library refused: its signature does not verify");
    }
    return parts.release;
}

const PublicKey& TrustedKey() {
    static const PublicKey key = kHotUpdateTrustedKey;
    return key;
}

std::vector<std::uint8_t> SignLibrary(std::span<const std::uint8_t> library,
                                      std::span<const std::uint8_t> private_key,
                                      std::uint64_t release) {
    if (release > kMaxRelease) throw HotUpdateError("release number above 99999999");
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(EVP_PKEY_new_raw_private_key(
        EVP_PKEY_ED25519, nullptr, private_key.data(), private_key.size()));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx ||
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
        throw HotUpdateError("signing key is no Ed25519 private key");
    }
    char digits[kReleaseDigits + 1];
    std::snprintf(digits, sizeof digits, "%08llu", static_cast<unsigned long long>(release));
    std::vector<std::uint8_t> out(library.begin(), library.end());
    out.insert(out.end(), digits, digits + kReleaseDigits);
    const std::size_t signed_size = out.size();
    out.resize(signed_size + kSignatureSize);
    std::size_t sig_len = kSignatureSize;
    if (EVP_DigestSign(ctx.get(), out.data() + signed_size, &sig_len, out.data(), signed_size) !=
            1 ||
        sig_len != kSignatureSize) {
        throw HotUpdateError("signing failed");
    }
    out.insert(out.end(), std::begin(kSignatureMagic), std::end(kSignatureMagic));
    return out;
}

}  // namespace hotupdate
