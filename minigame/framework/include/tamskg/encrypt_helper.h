// EncryptHelper: AES and DES in ECB mode with PKCS#7 padding over Base64 text, an MD5 digest,
// HMAC-SHA1 and Base64 of text. The default keys are settings the host may replace; they are
// never logged. Safe to call from any thread.
#pragma once

#include <string>
#include <string_view>

namespace CasualGame::TamskGShared {

class EncryptHelper {
public:
    // Default keys, used when an operation is given an empty key.
    static std::string AESKey();
    static std::string DESKey();
    static void SetAESKey(std::string key);
    static void SetDESKey(std::string key);
    // Back to the configured defaults (for tests and a host reset).
    static void ResetKeys();

    // UTF-8 of value, encrypted, as standard Base64. Throws std::invalid_argument for a key of
    // the wrong length (AES: 16, 24 or 32 bytes; DES: 8) or a weak DES key, and
    // std::runtime_error when the cipher is not available.
    static std::string AESEncrypt(std::string_view value, std::string_view key = {});
    static std::string DESEncrypt(std::string_view value, std::string_view key = {});
    // The plain text (invalid UTF-8 as U+FFFD), or "" on any failure: bad Base64, wrong key,
    // bad padding.
    static std::string AESDecrypt(std::string_view value, std::string_view key = {});
    static std::string DESDecrypt(std::string_view value, std::string_view key = {});

    // 32 upper-case hex digits.
    static std::string MD5(std::string_view value);
    // HMAC with SHA-1 (the name is kept for stored data): 40 upper-case hex digits.
    static std::string HMACMD5(std::string_view value, std::string_view hmacKey);

    static std::string Base64Encode(std::string_view value);
    // Throws std::invalid_argument for text that is not padded standard Base64.
    static std::string Base64Decode(std::string_view value);
};

}  // namespace CasualGame::TamskGShared

namespace CasualGame::Holvi::TamskG {
using EncryptHelper = TamskGShared::EncryptHelper;
}
