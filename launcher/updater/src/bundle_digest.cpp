// Bundle digests over OpenSSL's SHA-256.
#include "updater/bundle_digest.h"

#include <openssl/evp.h>

#include <fstream>
#include <memory>
#include <vector>

#include "updater/errors.h"

namespace AB {
namespace {

// Computes a bundle's digest, from memory or from a file, as 32 lower-case hex characters: the
// first 16 bytes of its SHA-256. Both entry points take a fresh context from NewSha256, feed it
// and end in Finish. An OpenSSL failure is thrown as UpdaterError, and the smart pointer frees the
// context on that path too.
struct CtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using Ctx = std::unique_ptr<EVP_MD_CTX, CtxFree>;

Ctx NewSha256() {
    Ctx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        throw UpdaterError("SHA-256 is not available");
    return ctx;
}

std::string Finish(EVP_MD_CTX* ctx) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx, digest, &length) != 1 || length < 16)
        throw UpdaterError("SHA-256 failed");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        // High nibble first, so the byte 0x3A adds "3a".
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

}  // namespace

std::string BundleDigest(std::span<const std::uint8_t> bytes) {
    Ctx ctx = NewSha256();
    if (EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1)
        throw UpdaterError("SHA-256 failed");
    return Finish(ctx.get());
}

std::string BundleFileDigest(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UpdaterError("cannot open " + path.string());
    Ctx ctx = NewSha256();
    std::vector<char> piece(1 << 20);
    while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        const auto got = in.gcount();
        // The last read usually comes up short and sets the fail bit, yet its bytes still belong
        // to the digest.
        if (got > 0 &&
            EVP_DigestUpdate(ctx.get(), piece.data(), static_cast<std::size_t>(got)) != 1)
            throw UpdaterError("SHA-256 failed");
    }
    // End of file ends the loop too; bad() tells a real read error from it.
    if (in.bad()) throw UpdaterError("cannot read " + path.string());
    return Finish(ctx.get());
}

}  // namespace AB
