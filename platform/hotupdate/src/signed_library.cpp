// Ed25519 verification and signing of host libraries with OpenSSL.
#include "hotupdate/signed_library.h"

#include <openssl/evp.h>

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
    return {bytes.first(lib_size), bytes.subspan(lib_size, kSignatureSize)};
}

void VerifySigned(std::span<const std::uint8_t> bytes, const PublicKey& key) {
    const SignedParts parts = SplitSigned(bytes);
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx ||
        EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
        throw SignatureError("hot-update library refused: the trusted key cannot be used");
    }
    if (EVP_DigestVerify(ctx.get(), parts.signature.data(), parts.signature.size(),
                         parts.library.data(), parts.library.size()) != 1) {
        throw SignatureError("hot-update library refused: its signature does not verify");
    }
}

const PublicKey& TrustedKey() {
    static const PublicKey key = kHotUpdateTrustedKey;
    return key;
}

std::vector<std::uint8_t> SignLibrary(std::span<const std::uint8_t> library,
                                      std::span<const std::uint8_t> private_key) {
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(EVP_PKEY_new_raw_private_key(
        EVP_PKEY_ED25519, nullptr, private_key.data(), private_key.size()));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx ||
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
        throw HotUpdateError("signing key is no Ed25519 private key");
    }
    std::vector<std::uint8_t> out(library.begin(), library.end());
    out.resize(library.size() + kSignatureSize);
    std::size_t sig_len = kSignatureSize;
    if (EVP_DigestSign(ctx.get(), out.data() + library.size(), &sig_len, library.data(),
                       library.size()) != 1 ||
        sig_len != kSignatureSize) {
        throw HotUpdateError("signing failed");
    }
    out.insert(out.end(), std::begin(kSignatureMagic), std::end(kSignatureMagic));
    return out;
}

}  // namespace hotupdate
