// AES-CTR stream, CRC-32 and RSA-OAEP with XML keys.
#include <engine/log.h>
#include <gtest/gtest.h>

#include "crypto/aes.h"
#include "crypto/crc.h"
#include "crypto/rsa.h"
#include "test_util.h"

using Crypto::AesDecryptor;
using Crypto::AesEncryptor;
using Net::Bytes;
using testutil::B;
using testutil::Hex;

namespace {

// NIST SP 800-38A, F.5.1 CTR-AES128.Encrypt.
const Bytes kNistKey = Hex("2b7e151628aed2a6abf7158809cf4f3c");
// The last byte is 0xff, so the step to the second block has to carry: ...fdfeff becomes
// ...fdff00. An implementation that increments only the last byte fails from byte 16 on.
const Bytes kNistCounter = Hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
const Bytes kNistPlain =
    Hex("6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710");
const Bytes kNistCipher =
    Hex("874d6191b620e3261bef6864990db6ce 9806f66b7970fdff8617187bb9fffdff"
        "5ae4df3edbd5d35e5b4f09020db03eab 1e031dda2fbe03d1792170a0f3009cee");

// Encrypts data as consecutive pieces on one encryptor, so each call must carry on in the key
// stream where the previous one stopped. The sizes in cuts must not add up to more than
// data.size(), as the iterators are not checked; bytes past their sum are left out of the result.
Bytes Pieces(AesEncryptor& enc, const Bytes& data, const std::vector<size_t>& cuts) {
    Bytes out;
    size_t at = 0;
    for (size_t n : cuts) {
        Bytes part(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
        Bytes c = enc.Encrypt(part);
        out.insert(out.end(), c.begin(), c.end());
        at += n;
    }
    return out;
}

}  // namespace

// Every split adds up to 64 bytes. Splits such as {1, 15, 17, 31} put cuts both on a block
// boundary (byte 16) and inside a block (byte 33), and {0, 64, 0} shows that an empty call uses up
// no key stream.
TEST(AesCtr, MatchesTheNistVectorInAnySplit) {
    const std::vector<std::vector<size_t>> splits = {
        {64}, {16, 16, 16, 16}, {1, 15, 17, 31}, {3, 3, 3, 55}, {63, 1}, {0, 64, 0}};
    for (const auto& cuts : splits) {
        // A new encryptor for each split, because the counter moves on with every byte encrypted.
        AesEncryptor enc(kNistKey, kNistCounter);
        EXPECT_EQ(Pieces(enc, kNistPlain, cuts), kNistCipher) << "split of " << cuts.size();
    }
}

// The position in the key stream belongs to the object and not to the call, so the sizes used to
// encrypt need not match those used to decrypt.
TEST(AesCtr, StreamContinuesAcrossCallsAndDecryptsWithOtherSplits) {
    Bytes key = Hex("000102030405060708090a0b0c0d0e0f");
    AesEncryptor split(key, key);
    Bytes abc = split.Encrypt(B("abc"));
    Bytes def = split.Encrypt(B("def"));
    AesEncryptor whole(key, key);
    Bytes both = whole.Encrypt(B("abcdef"));
    abc.insert(abc.end(), def.begin(), def.end());
    EXPECT_EQ(abc, both);

    Bytes text(1000);
    // The value wraps at 256, which gives varying bytes, so a piece decrypted at the wrong stream
    // position can't pass by chance.
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>(i * 31);
    AesEncryptor enc(key, key);
    // The cuts add up to the full 1000 bytes and none of the inner ones falls on a multiple of 16.
    Bytes cipher = Pieces(enc, text, {7, 100, 1, 892});
    AesDecryptor dec(key, key);
    Bytes plain;
    // Decrypts ranges of 13 bytes straight from the whole cipher buffer. 1000 is 76 * 13 + 12, so
    // std::min shortens the last range to 12 bytes.
    for (size_t at = 0, n = 13; at < cipher.size(); at += n) {
        int len = static_cast<int>(std::min(n, cipher.size() - at));
        Bytes p = dec.Decrypt(cipher, static_cast<int>(at), len);
        plain.insert(plain.end(), p.begin(), p.end());
    }
    EXPECT_EQ(plain, text);
}

TEST(AesCtr, CounterWrapsAsA128BitInteger) {
    // With counter FF..FF the second key-stream block is E(00..00), the first block of a stream
    // whose counter is all zero.
    Bytes key = Hex("2b7e151628aed2a6abf7158809cf4f3c");
    // Counter mode XORs the data with the key stream, so encrypting zeros yields the key stream
    // itself. 32 bytes give two blocks: one before the wrap and one after it.
    Bytes zeros(32, 0);
    AesEncryptor wrapping(key, Bytes(16, 0xFF));
    Bytes ks = wrapping.Encrypt(zeros);
    AesEncryptor fromZero(key, Bytes(16, 0x00));
    Bytes ks0 = fromZero.Encrypt(Bytes(16, 0));
    // Bytes 16 to 31 are the second block, made after the counter has wrapped to zero.
    EXPECT_EQ(Bytes(ks.begin() + 16, ks.end()), ks0);
}

TEST(AesCtr, ConstructionAndRangeErrors) {
    auto alg = std::make_shared<Crypto::Aes>();
    Bytes key(16, 1);
    // Runs make and turns an ArgumentError into "ParamName|message", so that one comparison checks
    // both. Any other exception type passes through and fails the test.
    auto param = [](auto&& make) {
        try {
            make();
        } catch (const Net::ArgumentError& e) {
            return e.ParamName + "|" + e.what();
        }
        return std::string("no error");
    };
    // The name has 18 letters, so 19 characters cover it with the bar; the message text after it
    // is left unchecked.
    EXPECT_EQ(param([&] { Crypto::CounterModeCryptoTransform t(nullptr, key, key); }).substr(0, 19),
              "symmetricAlgorithm|");
    EXPECT_EQ(param([&] { Crypto::CounterModeCryptoTransform t(alg, Bytes{}, key); }).substr(0, 4),
              "key|");
    EXPECT_EQ(param([&] { Crypto::CounterModeCryptoTransform t(alg, key, Bytes{}); }).substr(0, 8),
              "counter|");
    // Here the whole text is compared, since the message states both sizes: the 8 bytes given and
    // the 16 of an AES block.
    EXPECT_EQ(param([&] { Crypto::CounterModeCryptoTransform t(alg, key, Bytes(8, 0)); }),
              "counter|Counter size must be same as block size (actual: 8, expected: 16)");

    AesDecryptor dec(key, key);
    Bytes data(10);
    // 5 + 6 = 11 runs one byte past the 10 in the buffer.
    EXPECT_THROW(dec.Decrypt(data, 5, 6), Net::ArgumentOutOfRangeError);
    // A length of -1 is an error here, whereas Crc32 takes it as "up to the end".
    EXPECT_THROW(dec.Decrypt(data, 2, -1), Net::ArgumentOutOfRangeError);
}

TEST(Crc32, KnownValuesAndRanges) {
    struct Case {
        Bytes data;
        int offset, len;
        int32_t expected;
    };
    // Results are signed 32-bit values, so a checksum with the top bit set is negative; hence the
    // cast of 0xCBF43926, the standard check value for "123456789". "xxabcxx" from offset 2 with
    // length 3 must equal plain "abc", and empty input gives 0.
    const Case cases[] = {
        {B("abc"), 0, -1, 891568578},
        {B("a"), 0, -1, -390611389},
        {B(""), 0, -1, 0},
        {B("xxabcxx"), 2, 3, 891568578},
        {B("abc"), 1, 0, 0},
        {B("123456789"), 0, -1, static_cast<int32_t>(0xCBF43926u)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Crypto::Crc::Crc32(c.data, c.offset, c.len), c.expected);
    }
    // 2 + 2 = 4 is more than the 3 bytes there are.
    EXPECT_THROW(Crypto::Crc::Crc32(B("abc"), 2, 2), Net::ArgumentOutOfRangeError);
    EXPECT_THROW(Crypto::Crc::Crc32(B("abc"), -1, 1), Net::ArgumentOutOfRangeError);
}

TEST(RsaXmlKeys, GeneratedKeysRoundTripThroughTheXmlForm) {
    const auto& k = testutil::Keys1024();
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(k.pub.rfind("<RSAKeyValue><Modulus>", 0), 0u);
    EXPECT_EQ(k.pub.find(' '), std::string::npos);
    // The size is in bytes: 1024 / 8 = 128.
    EXPECT_EQ(Crypto::Rsa::ModulusSize(k.priv), 128);
    for (const std::string* xml : {&k.priv, &k.pub}) {
        Crypto::RsaKey key;
        Crypto::RsaExtention::fromXmlString(key, *xml);
        // The second argument asks for the private parts, so it is true only for the private text.
        // The output must match the input character for character, which fixes element order and
        // Base64 form.
        EXPECT_EQ(Crypto::RsaExtention::toXmlString(key, xml == &k.priv), *xml);
    }
    Crypto::RsaKey key;
    Crypto::RsaExtention::fromXmlString(key, k.priv);
    // Exporting a private key without its private parts must give exactly the matching public
    // text.
    EXPECT_EQ(Crypto::RsaExtention::toXmlString(key, false), k.pub);
}

TEST(RsaXmlKeys, KeyChecks) {
    const auto& k = testutil::Keys1024();
    // Cuts the text before the D element and closes the root again, so it stays well-formed but
    // lacks the private exponent.
    std::string noD = k.priv.substr(0, k.priv.find("<D>")) + "</RSAKeyValue>";
    std::string withExtra = k.pub;
    withExtra.insert(withExtra.find("</RSAKeyValue>"), "<Comment>ignored</Comment>");
    struct Case {
        const char* name;
        std::string xml;
        bool isPub, isKey;
    };
    // The two checks are not opposites: a key without D, another root or a lone modulus is neither
    // public nor private, so both answer false.
    const Case cases[] = {
        {"private", k.priv, false, true},
        {"public", k.pub, true, false},
        {"private without D", noD, false, false},
        {"public with an unknown child", withExtra, true, false},
        {"other root", "<KeyValue><Modulus>AQAB</Modulus><Exponent>AQAB</Exponent></KeyValue>",
         false, false},
        {"only a modulus", "<RSAKeyValue><Modulus>AQAB</Modulus></RSAKeyValue>", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Crypto::Rsa::CheckIsPub(c.xml), c.isPub) << c.name;
        EXPECT_EQ(Crypto::Rsa::CheckIsKey(c.xml), c.isKey) << c.name;
    }
    // Broken XML or bad Base64 raises an error instead of answering false, so callers have to
    // handle both outcomes.
    EXPECT_THROW(Crypto::Rsa::CheckIsPub("<RSAKeyValue><Modulus>"), Net::InvalidDataError);
    EXPECT_THROW(Crypto::Rsa::CheckIsKey("<RSAKeyValue><Modulus>!!</Modulus></RSAKeyValue>"),
                 Net::InvalidDataError);
    Crypto::RsaKey key;
    try {
        Crypto::RsaExtention::fromXmlString(key, "<Other/>");
        FAIL() << "no error";
    } catch (const Net::CryptoError& e) {
        EXPECT_STREQ(e.what(), "Invalid XML RSA key.");
    }
}

TEST(RsaOaep, EncryptsWithPublicAndDecryptsWithPrivate) {
    const auto& k = testutil::Keys1024();
    Bytes key16(16, 7);
    Bytes cipher;
    ASSERT_TRUE(Crypto::Rsa::Encrypt(k.pub, key16, cipher));
    EXPECT_EQ(cipher.size(), 128u);
    Bytes plain;
    ASSERT_TRUE(Crypto::Rsa::Decrypt(k.priv, cipher, plain));
    EXPECT_EQ(plain, key16);

    // The largest message for this key: OAEP with a 20-byte digest leaves 128 - 2 * 20 - 2 = 86
    // bytes. The next test shows 87 failing.
    Bytes max86(86, 1);
    EXPECT_TRUE(Crypto::Rsa::Encrypt(k.pub, max86, cipher));

    // The string overloads carry the cipher text as Base64. The escapes are UTF-8 bytes above
    // 0x7f, which must come back unchanged.
    std::string text = "hello, \xe4\xb8\x96\xe7\x95\x8c";
    std::string b64, back;
    ASSERT_TRUE(Crypto::Rsa::Encrypt(k.pub, text, b64));
    ASSERT_TRUE(Crypto::Rsa::Decrypt(k.priv, b64, back));
    EXPECT_EQ(back, text);
}

TEST(RsaOaep, FailuresAnswerFalseAndLog) {
    const auto& k = testutil::Keys1024();
    const auto& other = testutil::OtherKeys1024();
    Bytes cipher;
    ASSERT_TRUE(Crypto::Rsa::Encrypt(k.pub, Bytes(16, 1), cipher));
    struct Case {
        const char* name;
        std::function<bool()> run;
    };
    // Shared by all cases, so output left behind by one failing call would also show up in the
    // cases after it.
    Bytes out;
    std::string text;
    const Case cases[] = {
        {"87 bytes with a 1024-bit key",
         [&] { return Crypto::Rsa::Encrypt(k.pub, Bytes(87, 1), out); }},
        {"bad key text", [&] { return Crypto::Rsa::Encrypt("not xml", Bytes(16, 1), out); }},
        {"wrong private key", [&] { return Crypto::Rsa::Decrypt(other.priv, cipher, out); }},
        {"public key cannot decrypt", [&] { return Crypto::Rsa::Decrypt(k.pub, cipher, out); }},
        {"bad Base64", [&] { return Crypto::Rsa::Decrypt(k.priv, std::string("@@@@"), text); }},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so the count below can't be met by an earlier failure.
        engine::LogCapture log;
        EXPECT_FALSE(c.run()) << c.name;
        // A failed call must leave its output empty, so that a caller can't mistake partial data
        // for a result.
        EXPECT_TRUE(out.empty() && text.empty()) << c.name;
        EXPECT_GE(log.Count(engine::LogLevel::Exception), 1u) << c.name;
    }
}
