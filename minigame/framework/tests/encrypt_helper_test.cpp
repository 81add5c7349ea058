// EncryptHelper against vectors made with `openssl enc` (-aes-*-ecb, -des-ecb from the legacy
// provider), RFC 1321 and RFC 2202, plus the failure paths: wrong key, bad Base64, bad padding,
// wrong key length and weak DES keys.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tamskg/encrypt_helper.h"

namespace {

using Helper = CasualGame::Holvi::TamskG::EncryptHelper;

// The key settings are static, so a test that changes them would affect those after it, and the
// teardown restores the defaults. The fixture has the same name as the class under test, which is
// therefore reached through the alias Helper.
class EncryptHelper : public ::testing::Test {
protected:
    void TearDown() override { Helper::ResetKeys(); }
};

struct Vector {
    const char* name;
    bool des;
    std::string key;  // "" = the default setting
    std::string plain;
    std::string cipher;
};

// ECB uses no initialisation vector, so equal text and key give equal output and the cipher text
// can be compared directly. The key length selects the AES variant: 16, 24 or 32 bytes for 128,
// 192 or 256 bits. Padding fills the last block: the 13 bytes of "stored record" become 16, two
// DES blocks, or 24 Base64 characters.
TEST_F(EncryptHelper, MatchesOpensslEncVectorsBothWays) {
    const Vector vectors[] = {
        {"aes-128 default key, empty text", false, "", "", "jyl1hMkYBAY6sOY8cWc15Q=="},
        {"aes-128 default key, UTF-8", false, "", "hello, \u4e16\u754c",
         "CWJj7Ui0Ir4yDxZPkdM/EA=="},
        {"aes-128 explicit default key", false, "Wd3^Kp8&Ty5*Rb1!", "", "jyl1hMkYBAY6sOY8cWc15Q=="},
        {"aes-192", false, "0123456789abcdef01234567", "abc", "N381R4r9QBJr3LTV+b6e5g=="},
        {"aes-256", false, "0123456789abcdef0123456789abcdef", "abc", "nXq4Kb6LKP0NHxVo2IQuAA=="},
        {"des default key, UTF-8", true, "", "hello, \u4e16\u754c", "W4cjbJSwiXWNLetq/dGulg=="},
        {"des default key, empty text", true, "", "", "s8xEPMzL8pk="},
        {"des own key", true, "k3Y!pq9Z", "stored record", "o8ZMmLJ3etavzi1/7MbtQQ=="},
    };
    for (const Vector& v : vectors) {
        // Adds the name of the row to a failure message, since all rows share the same checks.
        SCOPED_TRACE(v.name);
        if (v.des) {
            EXPECT_EQ(Helper::DESEncrypt(v.plain, v.key), v.cipher);
            EXPECT_EQ(Helper::DESDecrypt(v.cipher, v.key), v.plain);
        } else {
            EXPECT_EQ(Helper::AESEncrypt(v.plain, v.key), v.cipher);
            EXPECT_EQ(Helper::AESDecrypt(v.cipher, v.key), v.plain);
        }
    }
}

TEST_F(EncryptHelper, DecryptionFailuresAnswerEmptyText) {
    // This is the default-key AES vector from the test above. It decrypts properly as it stands,
    // so each row that uses it fails only because of its key or the change made to the text.
    const std::string good = "CWJj7Ui0Ir4yDxZPkdM/EA==";  // aes, default key
    struct Case {
        const char* name;
        bool des;
        std::string value;
        std::string key;
    };
    // The rows fail at different stages. For example, the cut block is valid Base64, but its 16
    // characters decode to 12 bytes, which is no whole AES block.
    const Case cases[] = {
        {"wrong aes key (bad padding)", false, good, "0000000000000000"},
        {"aes key of wrong length", false, good, "short"},
        {"not Base64", false, "not base64!", ""},
        {"Base64 without padding", false, "CWJj7Ui0Ir4yDxZPkdM/EA", ""},
        {"padding inside", false, "CWJj=Ui0Ir4yDxZPkdM/EA==", ""},
        {"cut block", false, "CWJj7Ui0Ir4yDxZP", ""},
        {"empty", false, "", ""},
        {"wrong des key", true, "W4cjbJSwiXWNLetq/dGulg==", "12345678"},
        {"weak des key", true, "W4cjbJSwiXWNLetq/dGulg==", std::string(8, '\x01')},
        {"des key of wrong length", true, "W4cjbJSwiXWNLetq/dGulg==", "12345"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The calls are not wrapped in a throw check: decryption must turn every one of these
        // errors into a return value, and an escaping exception would fail the test.
        const std::string out =
            c.des ? Helper::DESDecrypt(c.value, c.key) : Helper::AESDecrypt(c.value, c.key);
        EXPECT_EQ(out, "");
    }
}

// Encryption throws on an unusable key, whereas decryption answers with empty text.
TEST_F(EncryptHelper, EncryptionRaisesBadKeys) {
    EXPECT_THROW(Helper::DESEncrypt("x", "12345"), std::invalid_argument);
    // Fifteen characters, one short of the smallest AES key.
    EXPECT_THROW(Helper::AESEncrypt("x", "0123456789abcde"), std::invalid_argument);
    // Weak and semi-weak keys, also with their parity bits flipped.
    for (const std::string& key : {std::string("\x01\x01\x01\x01\x01\x01\x01\x01", 8),
                                   std::string("\x00\x00\x00\x00\x00\x00\x00\x00", 8),
                                   std::string("\xFE\xFE\xFE\xFE\xFE\xFE\xFE\xFE", 8),
                                   std::string("\x1F\xE0\x1F\xE0\x0E\xF1\x0E\xF1", 8),
                                   std::string("\xE0\xFE\xE0\xFE\xF1\xFE\xF1\xFF", 8)}) {
        // DES ignores the lowest bit of each key byte, so keys that differ only there act as the
        // same key and must be refused alike.
        EXPECT_THROW(Helper::DESEncrypt("x", key), std::invalid_argument);
    }
}

// Decryption itself succeeds here, so the answer is not empty. The stray byte FF and the lead byte
// C3 without its continuation each turn into U+FFFD, which is EF BF BD in UTF-8, and the letters
// between them survive.
TEST_F(EncryptHelper, InvalidUtf8BecomesReplacementCharacters) {
    // `printf '\xffab\xc3' | openssl enc -aes-128-ecb` with the default key.
    EXPECT_EQ(Helper::AESDecrypt("sl9uHzCJch6WSzUGiJXOsQ=="),
              "\xEF\xBF\xBD"
              "ab\xEF\xBF\xBD");
}

TEST_F(EncryptHelper, KeySettingsReplaceTheDefaultsAndReset) {
    EXPECT_EQ(Helper::AESKey(), "Wd3^Kp8&Ty5*Rb1!");
    EXPECT_EQ(Helper::DESKey(), "Hy6$Nq1&");
    // A changed setting applies to calls that pass no key, so the result must equal the vector
    // made with this key passed explicitly.
    Helper::SetDESKey("k3Y!pq9Z");
    EXPECT_EQ(Helper::DESEncrypt("stored record"), "o8ZMmLJ3etavzi1/7MbtQQ==");
    // The new key has 32 characters, so the same call now works as AES-256 and reads the aes-256
    // vector.
    Helper::SetAESKey("0123456789abcdef0123456789abcdef");
    EXPECT_EQ(Helper::AESDecrypt("nXq4Kb6LKP0NHxVo2IQuAA=="), "abc");
    Helper::ResetKeys();
    EXPECT_EQ(Helper::AESEncrypt(""), "jyl1hMkYBAY6sOY8cWc15Q==");
}

TEST_F(EncryptHelper, DigestsMatchPublishedVectors) {
    // Digests are written as upper-case hexadecimal, and the comparison is case-sensitive.
    EXPECT_EQ(Helper::MD5("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(Helper::MD5(""), "D41D8CD98F00B204E9800998ECF8427E");
    // RFC 2202 HMAC-SHA1 cases 1 and 2.
    EXPECT_EQ(Helper::HMACMD5("Hi There", std::string(20, '\x0b')),
              "B617318655057264E28BC0B6FB378C8EF146BE00");
    // The text comes first and the key second. Despite the method's name, the result is an
    // HMAC-SHA1: 20 bytes, written as 40 hexadecimal digits.
    EXPECT_EQ(Helper::HMACMD5("what do ya want for nothing?", "Jefe"),
              "EFFCDF6AE5EB2FA2D27416D5F184DF9C259A7C79");
    EXPECT_EQ(Helper::HMACMD5("", "").size(), 40u);
}

TEST_F(EncryptHelper, Base64RoundTripsAndRefusesMalformedText) {
    const std::pair<std::string, std::string> pairs[] = {
        {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\u4e16", "5LiW"}};
    // Three bytes become four characters and a shorter rest is filled up with equals signs, so the
    // one byte of "f" gives "Zg==" and the two of "fo" give "Zm8=".
    for (const auto& [plain, encoded] : pairs) {
        EXPECT_EQ(Helper::Base64Encode(plain), encoded);
        EXPECT_EQ(Helper::Base64Decode(encoded), plain);
    }
    // Decoding is strict: missing or excess padding, white space, data after the padding and the
    // URL variant's minus sign are all refused, not skipped.
    for (const char* bad : {"Zg", "Zg=", "Z===", "====", "Zm 9", "Zm9v\n", "Zg==Zg==", "Zm-v"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(Helper::Base64Decode(bad), std::invalid_argument);
    }
}

}  // namespace
