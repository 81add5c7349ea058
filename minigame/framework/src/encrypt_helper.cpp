// EncryptHelper over OpenSSL 3 EVP. DES comes from the legacy provider, loaded into a private
// library context so the process-wide default context is left as it is.
#include "tamskg/encrypt_helper.h"

#include <openssl/evp.h>
#include <openssl/provider.h>
#include <text/utf.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace CasualGame::TamskGShared {
namespace {

// Configured defaults of the two key settings.
constexpr std::string_view kDefaultAesKey = "Wd3^Kp8&Ty5*Rb1!";
// Eight characters, the one length CheckDesKey accepts; a default of another size would make DES
// calls that rely on it fail.
constexpr std::string_view kDefaultDesKey = "Hy6$Nq1&";

using Bytes = std::vector<unsigned char>;

// The mutex guards both strings. Code outside the accessors must not read aes or des directly,
// since a setter on another thread may be replacing the string at that moment.
struct KeySettings {
    std::mutex mutex;
    std::string aes{kDefaultAesKey};
    std::string des{kDefaultDesKey};
};

// A function-local static is built on the first call, and the language makes that construction
// thread-safe, so no caller can meet the settings before their defaults are in place.
KeySettings& Keys() {
    static KeySettings keys;
    return keys;
}

// The private context holding the legacy and default providers, made on first DES use.
struct LegacyContext {
    // A null pointer records a step that failed. The constructor does not throw, and FetchDes
    // tests both providers; a failed context leaves them null too, so that one test covers it.
    OSSL_LIB_CTX* ctx = nullptr;
    OSSL_PROVIDER* legacy = nullptr;
    OSSL_PROVIDER* base = nullptr;

    LegacyContext() {
        ctx = OSSL_LIB_CTX_new();
        if (ctx == nullptr) return;
        legacy = OSSL_PROVIDER_load(ctx, "legacy");
        // Once a provider is loaded explicitly, OpenSSL no longer falls back to the default
        // provider on its own in that context, so it has to be loaded by name as well.
        base = OSSL_PROVIDER_load(ctx, "default");
    }
    // Providers are unloaded in reverse order of loading, and the context goes last because both
    // belong to it.
    ~LegacyContext() {
        if (base) OSSL_PROVIDER_unload(base);
        if (legacy) OSSL_PROVIDER_unload(legacy);
        if (ctx) OSSL_LIB_CTX_free(ctx);
    }
};

// EVP_CIPHER_fetch hands back a counted reference that the caller must release; this deleter lets
// CipherPtr do so on every path, exceptions included.
struct CipherFree {
    void operator()(EVP_CIPHER* c) const { EVP_CIPHER_free(c); }
};
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherPtr = std::unique_ptr<EVP_CIPHER, CipherFree>;

// The static context is made once and then shared by later calls. A failed load is remembered:
// construction still completes with null providers, so each later call throws again without
// another attempt.
CipherPtr FetchDes() {
    static LegacyContext legacy;
    if (legacy.legacy == nullptr || legacy.base == nullptr) {
        throw std::runtime_error(
            "DES needs the OpenSSL legacy provider, which could not be loaded");
    }
    CipherPtr cipher(EVP_CIPHER_fetch(legacy.ctx, "DES-ECB", nullptr));
    if (!cipher) throw std::runtime_error("DES-ECB is not available from the legacy provider");
    return cipher;
}

// The key length alone picks the cipher: 16 bytes gives AES-128-ECB and 32 gives AES-256-ECB,
// while 20 throws with the length in the message. The null first argument of the fetch means the
// process-wide default context, unlike for DES.
CipherPtr FetchAes(size_t keyBytes) {
    const char* name = keyBytes == 16   ? "AES-128-ECB"
                       : keyBytes == 24 ? "AES-192-ECB"
                       : keyBytes == 32 ? "AES-256-ECB"
                                        : nullptr;
    if (name == nullptr) {
        throw std::invalid_argument("AES key must be 16, 24 or 32 bytes, not " +
                                    std::to_string(keyBytes));
    }
    CipherPtr cipher(EVP_CIPHER_fetch(nullptr, name, nullptr));
    if (!cipher) throw std::runtime_error(std::string(name) + " is not available");
    return cipher;
}

// Weak and semi-weak DES keys, compared without their parity bits.
constexpr std::array<std::array<uint8_t, 8>, 16> kWeakDesKeys{{
    {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01},
    {0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE},
    {0x1F, 0x1F, 0x1F, 0x1F, 0x0E, 0x0E, 0x0E, 0x0E},
    {0xE0, 0xE0, 0xE0, 0xE0, 0xF1, 0xF1, 0xF1, 0xF1},
    {0x01, 0xFE, 0x01, 0xFE, 0x01, 0xFE, 0x01, 0xFE},
    {0xFE, 0x01, 0xFE, 0x01, 0xFE, 0x01, 0xFE, 0x01},
    {0x1F, 0xE0, 0x1F, 0xE0, 0x0E, 0xF1, 0x0E, 0xF1},
    {0xE0, 0x1F, 0xE0, 0x1F, 0xF1, 0x0E, 0xF1, 0x0E},
    {0x01, 0xE0, 0x01, 0xE0, 0x01, 0xF1, 0x01, 0xF1},
    {0xE0, 0x01, 0xE0, 0x01, 0xF1, 0x01, 0xF1, 0x01},
    {0x1F, 0xFE, 0x1F, 0xFE, 0x0E, 0xFE, 0x0E, 0xFE},
    {0xFE, 0x1F, 0xFE, 0x1F, 0xFE, 0x0E, 0xFE, 0x0E},
    {0x01, 0x1F, 0x01, 0x1F, 0x01, 0x0E, 0x01, 0x0E},
    {0x1F, 0x01, 0x1F, 0x01, 0x0E, 0x01, 0x0E, 0x01},
    {0xE0, 0xFE, 0xE0, 0xFE, 0xF1, 0xFE, 0xF1, 0xFE},
    {0xFE, 0xE0, 0xFE, 0xE0, 0xFE, 0xF1, 0xFE, 0xF1},
}};

// Runs before RunCipher, which relies on the key length being right and does not check it again.
void CheckDesKey(std::string_view key) {
    if (key.size() != 8) {
        throw std::invalid_argument("DES key must be 8 bytes, not " + std::to_string(key.size()));
    }
    for (const auto& weak : kWeakDesKeys) {
        bool same = true;
        // The lowest bit of each byte is parity and takes no part in DES, so it is masked off on
        // both sides: 0x40 and 0x41 both become 0x40 and count as equal. The loop ends at the
        // first differing byte.
        for (size_t i = 0; i < 8 && same; ++i) {
            same = (static_cast<uint8_t>(key[i]) & 0xFE) == (weak[i] & 0xFE);
        }
        if (same) throw std::invalid_argument("DES key is weak or semi-weak");
    }
}

// One-shot ECB with PKCS#7 padding. Throws std::runtime_error when the cipher fails (for
// decryption: bad padding or a length that is not whole blocks).
Bytes RunCipher(const EVP_CIPHER* cipher, std::string_view key, const unsigned char* in,
                size_t size, bool encrypt) {
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) throw std::runtime_error("out of memory");
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    // The IV is null because ECB uses none. No key length is passed either: OpenSSL reads as many
    // bytes as the cipher needs, so the key must already match the cipher, as FetchAes and
    // CheckDesKey ensure.
    if (EVP_CipherInit_ex2(ctx.get(), cipher, k, nullptr, encrypt ? 1 : 0, nullptr) != 1) {
        throw std::runtime_error("cipher set-up failed");
    }
    // Padding adds between one byte and a whole block, so one spare block is enough: 16 bytes
    // under AES encrypt to 32, exactly the buffer size.
    Bytes out(size + static_cast<size_t>(EVP_CIPHER_get_block_size(cipher)));
    int written = 0;
    int last = 0;
    // Final continues where Update stopped, hence the offset by written. When decrypting, it is
    // also the step that checks and strips the padding.
    if (EVP_CipherUpdate(ctx.get(), out.data(), &written, in, static_cast<int>(size)) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), out.data() + written, &last) != 1) {
        throw std::runtime_error(encrypt ? "encryption failed" : "decryption failed");
    }
    // Cuts the buffer to what was really produced: 5 bytes under AES get a 21-byte buffer, Update
    // writes 0, Final writes 16, and 16 remain.
    out.resize(static_cast<size_t>(written + last));
    return out;
}

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs up to three bytes into 24 bits and emits four 6-bit indexes, with '=' for the missing
// bytes. The single byte 0x4D gives indexes 19 and 16, hence "TQ==".
std::string EncodeBase64(const unsigned char* data, size_t size) {
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        uint32_t n = uint32_t(data[i]) << 16;
        if (i + 1 < size) n |= uint32_t(data[i + 1]) << 8;
        if (i + 2 < size) n |= data[i + 2];
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < size ? kAlphabet[(n >> 6) & 63] : '=';
        out += i + 2 < size ? kAlphabet[n & 63] : '=';
    }
    return out;
}

// Padded standard Base64 only: whole groups of four, '=' only at the end, nothing else.
Bytes DecodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) throw std::invalid_argument("Base64 length is not a multiple of 4");
    // At most two trailing '=' count as padding. Any other '=' reaches the alphabet lookup and is
    // refused: "A===" has pad 2, so the '=' at offset 1 throws.
    size_t pad = 0;
    if (!text.empty() && text.back() == '=')
        pad = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    uint32_t n = 0;
    for (size_t i = 0; i < text.size() - pad; ++i) {
        // The position in kAlphabet is the 6-bit value itself, so the order of that string must
        // not change.
        const size_t v = kAlphabet.find(text[i]);
        if (v == std::string_view::npos) {
            throw std::invalid_argument("not Base64 at offset " + std::to_string(i));
        }
        n = (n << 6) | uint32_t(v);
        if (i % 4 == 3) {
            out.push_back(static_cast<unsigned char>(n >> 16));
            out.push_back(static_cast<unsigned char>(n >> 8));
            out.push_back(static_cast<unsigned char>(n));
            n = 0;
        }
    }
    // An incomplete last group never reaches the flush above. Three characters leave 18 bits, of
    // which the low 2 are filler, giving two bytes.
    if (pad == 1) {
        out.push_back(static_cast<unsigned char>(n >> 10));
        out.push_back(static_cast<unsigned char>(n >> 2));
    } else if (pad == 2) {
        // Two characters leave 12 bits with 4 of filler: "TQ==" gives 1232, and 1232 >> 4 is 77,
        // the byte 0x4D.
        out.push_back(static_cast<unsigned char>(n >> 4));
    }
    return out;
}

const unsigned char* BytesOf(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

std::string Hex(const unsigned char* data, size_t size) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out;
}

// The result is what the two text conversions make of the bytes, not the raw plaintext;
// Base64Decode, in contrast, returns its bytes unchanged.
std::string LenientUtf8(const Bytes& bytes) {
    std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return text::Utf16ToUtf8(text::Utf8ToUtf16(raw));
}

}  // namespace

// Returns a copy made under the lock, so the cipher work in the callers runs without holding the
// mutex.
std::string EncryptHelper::AESKey() {
    std::lock_guard lock(Keys().mutex);
    return Keys().aes;
}
std::string EncryptHelper::DESKey() {
    std::lock_guard lock(Keys().mutex);
    return Keys().des;
}
// The length is not checked here. An unusable key shows only on use: AESEncrypt throws, AESDecrypt
// returns an empty string.
void EncryptHelper::SetAESKey(std::string key) {
    std::lock_guard lock(Keys().mutex);
    Keys().aes = std::move(key);
}
void EncryptHelper::SetDESKey(std::string key) {
    std::lock_guard lock(Keys().mutex);
    Keys().des = std::move(key);
}
void EncryptHelper::ResetKeys() {
    std::lock_guard lock(Keys().mutex);
    Keys().aes = std::string(kDefaultAesKey);
    Keys().des = std::string(kDefaultDesKey);
}

// An empty key selects the stored one. Empty text still encrypts to one full padding block, so the
// result is 24 Base64 characters, not an empty string.
std::string EncryptHelper::AESEncrypt(std::string_view value, std::string_view key) {
    const std::string k = key.empty() ? AESKey() : std::string(key);
    Bytes out = RunCipher(FetchAes(k.size()).get(), k, BytesOf(value), value.size(), true);
    return EncodeBase64(out.data(), out.size());
}

std::string EncryptHelper::DESEncrypt(std::string_view value, std::string_view key) {
    const std::string k = key.empty() ? DESKey() : std::string(key);
    CheckDesKey(k);
    Bytes out = RunCipher(FetchDes().get(), k, BytesOf(value), value.size(), true);
    return EncodeBase64(out.data(), out.size());
}

std::string EncryptHelper::AESDecrypt(std::string_view value, std::string_view key) {
    try {
        const std::string k = key.empty() ? AESKey() : std::string(key);
        const Bytes in = DecodeBase64(value);
        return LenientUtf8(RunCipher(FetchAes(k.size()).get(), k, in.data(), in.size(), false));
    } catch (const std::exception&) {
        // Bad Base64, an unusable key and a failed cipher all end here, so an empty result may
        // mean failure as well as empty plaintext. Encryption lets its exceptions through.
        return "";
    }
}

std::string EncryptHelper::DESDecrypt(std::string_view value, std::string_view key) {
    try {
        const std::string k = key.empty() ? DESKey() : std::string(key);
        CheckDesKey(k);
        const Bytes in = DecodeBase64(value);
        return LenientUtf8(RunCipher(FetchDes().get(), k, in.data(), in.size(), false));
    } catch (const std::exception&) {
        return "";
    }
}

// The 16-byte digest comes back as 32 upper-case hex digits.
std::string EncryptHelper::MD5(std::string_view value) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(value.data(), value.size(), digest, &size, EVP_md5(), nullptr) != 1) {
        throw std::runtime_error("MD5 is not available");
    }
    return Hex(digest, size);
}

// The MAC is computed with SHA-1, so its 20 bytes come back as 40 upper-case hex digits.
std::string EncryptHelper::HMACMD5(std::string_view value, std::string_view hmacKey) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    size_t size = 0;
    if (EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA1", nullptr, hmacKey.data(), hmacKey.size(),
                  BytesOf(value), value.size(), mac, sizeof mac, &size) == nullptr) {
        throw std::runtime_error("HMAC-SHA1 failed");
    }
    return Hex(mac, size);
}

std::string EncryptHelper::Base64Encode(std::string_view value) {
    return EncodeBase64(BytesOf(value), value.size());
}

// Malformed input throws std::invalid_argument here, where the decrypt methods would swallow it.
std::string EncryptHelper::Base64Decode(std::string_view value) {
    const Bytes bytes = DecodeBase64(value);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace CasualGame::TamskGShared
