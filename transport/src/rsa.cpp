// RSA-OAEP (SHA-1) over OpenSSL, with keys read from and written to the XML key form.
#include "crypto/rsa.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <text/utf.h>
#include <memory>
#include <pugixml.hpp>

#include "base64.h"
#include "net/nd.h"

namespace Crypto {

using detail::Base64Decode;
using detail::Base64Encode;

namespace {

// Encrypts and decrypts with RSA-OAEP using keys given as XML text, generates key pairs and tells
// public key XML from private. ParseXml fills an RsaKey with big-endian byte arrays, ToPkey
// imports it into OpenSSL, and EncryptBytes or DecryptBytes runs a single OAEP operation. The key
// is parsed and imported again on each call. The text overloads wrap this in UTF-16LE and Base64.
// Helpers throw, and the Encrypt and Decrypt entry points log the exception and return false.
constexpr const char* kMembers[] = {"Modulus", "Exponent", "P", "Q", "DP", "DQ", "InverseQ", "D"};

// The order must match kMembers and the names table in Rsa::Key: 0 and 1 are the public members, 2
// to 7 the private ones. i is not checked.
Bytes* Member(RsaKey& k, int i) {
    Bytes* m[] = {&k.Modulus, &k.Exponent, &k.P, &k.Q, &k.DP, &k.DQ, &k.InverseQ, &k.D};
    return m[i];
}

// Parses the XML key form; present[i] tells whether member i was found. False for another root.
bool ParseXml(const std::string& xml, RsaKey& key, bool present[8]) {
    for (int i = 0; i < 8; ++i) present[i] = false;
    pugi::xml_document doc;
    pugi::xml_parse_result r = doc.load_string(xml.c_str());
    // Malformed XML throws, while well-formed XML with another root returns false, so callers can
    // tell the two apart.
    if (!r) throw Net::InvalidDataError(std::string("Invalid XML: ") + r.description());
    pugi::xml_node root = doc.document_element();
    if (std::string_view(root.name()) != "RSAKeyValue") return false;
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
        // Comments and stray text between the elements are skipped.
        if (child.type() != pugi::node_element) continue;
        for (int i = 0; i < 8; ++i) {
            // Unknown elements are ignored, and if a member is repeated the last one wins.
            if (std::string_view(child.name()) == kMembers[i]) {
                *Member(key, i) = Base64Decode(child.child_value());
                // Records that the element exists, whatever its decoded length; HasPrivate looks
                // at the bytes instead.
                present[i] = true;
            }
        }
    }
    return true;
}

// Drops leading zero bytes, so 00 8F 01 becomes 8F 01; an all-zero array becomes empty.
Bytes StripZeros(const Bytes& b) {
    size_t i = 0;
    while (i < b.size() && b[i] == 0) ++i;
    return Bytes(b.begin() + static_cast<long>(i), b.end());
}

// These deleters let unique_ptr release the OpenSSL handles on the many paths that throw.
struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct CtxFree {
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using CtxPtr = std::unique_ptr<EVP_PKEY_CTX, CtxFree>;

// Takes the oldest entry of the thread's OpenSSL error queue and clears the rest, so leftovers
// don't show up in a later, unrelated message. With an empty queue the text is just what.
std::string OpenSslError(const char* what) {
    unsigned long e = ERR_get_error();
    char buf[256] = {};
    if (e) ERR_error_string_n(e, buf, sizeof buf);
    ERR_clear_error();
    return std::string(what) + (e ? std::string(": ") + buf : std::string());
}

// Builds the OpenSSL key through a parameter list. Without the complete private set the key is
// imported as public only, which is refused when needPrivate is set.
PkeyPtr ToPkey(const RsaKey& key, bool needPrivate) {
    if (key.Modulus.empty() || key.Exponent.empty())
        throw Net::CryptoError("RSA key lacks members");
    if (needPrivate && !key.HasPrivate()) throw Net::CryptoError("RSA key is not a private key");
    std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> bld(OSSL_PARAM_BLD_new(),
                                                                        OSSL_PARAM_BLD_free);
    // The builder keeps pointers to these numbers, not copies, so they must live until
    // OSSL_PARAM_BLD_to_param has run.
    std::vector<std::unique_ptr<BIGNUM, decltype(&BN_free)>> nums;
    auto push = [&](const char* name, const Bytes& b) {
        BIGNUM* bn = BN_bin2bn(b.data(), static_cast<int>(b.size()), nullptr);
        if (!bn) throw Net::CryptoError(OpenSslError("RSA member"));
        nums.emplace_back(bn, BN_free);
        if (!OSSL_PARAM_BLD_push_BN(bld.get(), name, bn))
            throw Net::CryptoError(OpenSslError("RSA member"));
    };
    push(OSSL_PKEY_PARAM_RSA_N, key.Modulus);
    push(OSSL_PKEY_PARAM_RSA_E, key.Exponent);
    bool priv = key.HasPrivate();
    if (priv) {
        push(OSSL_PKEY_PARAM_RSA_D, key.D);
        push(OSSL_PKEY_PARAM_RSA_FACTOR1, key.P);
        push(OSSL_PKEY_PARAM_RSA_FACTOR2, key.Q);
        push(OSSL_PKEY_PARAM_RSA_EXPONENT1, key.DP);
        push(OSSL_PKEY_PARAM_RSA_EXPONENT2, key.DQ);
        push(OSSL_PKEY_PARAM_RSA_COEFFICIENT1, key.InverseQ);
    }
    std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(
        OSSL_PARAM_BLD_to_param(bld.get()), OSSL_PARAM_free);
    CtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* pkey = nullptr;
    // The selection has to agree with what was pushed: a key pair only if the private members are
    // in the list.
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &pkey, priv ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY,
                          params.get()) != 1)
        throw Net::CryptoError(OpenSslError("RSA key import failed"));
    return PkeyPtr(pkey);
}

RsaKey FromXml(const std::string& xml) {
    RsaKey key;
    RsaExtention::fromXmlString(key, xml);
    return key;
}

// Must follow encrypt_init or decrypt_init, as the settings belong to the started operation. Both
// sides need the same two hashes, or decryption fails.
void SetOaep(EVP_PKEY_CTX* ctx) {
    if (EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) != 1 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha1()) != 1 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha1()) != 1)
        throw Net::CryptoError(OpenSslError("RSA padding"));
}

// One block only: OAEP with SHA-1 takes 42 bytes, so a 2048-bit key (256 bytes) carries at most
// 214 bytes, and longer data throws.
Bytes EncryptBytes(const std::string& xmlPublicKey, const Bytes& data) {
    PkeyPtr pkey = ToPkey(FromXml(xmlPublicKey), false);
    CtxPtr ctx(EVP_PKEY_CTX_new(pkey.get(), nullptr));
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1) throw Net::CryptoError(OpenSslError("RSA"));
    SetOaep(ctx.get());
    // The call with a null buffer only reports the largest possible size; the second call does the
    // work and sets the real one.
    size_t outlen = 0;
    if (EVP_PKEY_encrypt(ctx.get(), nullptr, &outlen, data.data(), data.size()) != 1)
        throw Net::CryptoError(OpenSslError("RSA encrypt"));
    Bytes out(outlen);
    if (EVP_PKEY_encrypt(ctx.get(), out.data(), &outlen, data.data(), data.size()) != 1)
        throw Net::CryptoError(OpenSslError("RSA encrypt"));
    out.resize(outlen);
    return out;
}

Bytes DecryptBytes(const std::string& xmlPrivateKey, const Bytes& data) {
    PkeyPtr pkey = ToPkey(FromXml(xmlPrivateKey), true);
    CtxPtr ctx(EVP_PKEY_CTX_new(pkey.get(), nullptr));
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1) throw Net::CryptoError(OpenSslError("RSA"));
    SetOaep(ctx.get());
    size_t outlen = 0;
    if (EVP_PKEY_decrypt(ctx.get(), nullptr, &outlen, data.data(), data.size()) != 1)
        throw Net::CryptoError(OpenSslError("RSA decrypt"));
    Bytes out(outlen);
    if (EVP_PKEY_decrypt(ctx.get(), out.data(), &outlen, data.data(), data.size()) != 1)
        throw Net::CryptoError(OpenSslError("RSA decrypt"));
    // The plaintext is usually shorter than the reported maximum, so the unused tail is cut off.
    out.resize(outlen);
    return out;
}

// Writes the low byte first: "A" becomes 41 00. At two bytes per unit, a 2048-bit key has room for
// 107 UTF-16 units.
Bytes Utf8ToUtf16Le(const std::string& s) {
    std::u16string units;
    text::Utf8Error error;
    if (!text::Utf8ToUtf16Strict(s, units, error)) throw Net::InvalidDataError("Text is not UTF-8");
    Bytes out;
    out.reserve(units.size() * 2);
    for (const char16_t u : units) {
        out.push_back(static_cast<uint8_t>(u));
        out.push_back(static_cast<uint8_t>(u >> 8));
    }
    return out;
}

std::string Utf16LeToUtf8(const Bytes& b) {
    // An odd count cannot be whole 16-bit units, so it is rejected before the halving below would
    // drop a byte.
    if (b.size() % 2 != 0) throw Net::InvalidDataError("Text is not UTF-16");
    std::u16string units(b.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(b[2 * i] | (b[2 * i + 1] << 8));
    }
    return text::Utf16ToUtf8(units);
}

}  // namespace

// Says nothing of Modulus and Exponent, which ToPkey checks itself.
bool RsaKey::HasPrivate() const {
    return !P.empty() && !Q.empty() && !DP.empty() && !DQ.empty() && !InverseQ.empty() &&
           !D.empty();
}

// Base64 has no characters that XML must escape, so the text is joined directly.
std::string RsaExtention::toXmlString(const RsaKey& rsa, bool includePrivateParameters) {
    std::string s = "<RSAKeyValue><Modulus>" + Base64Encode(rsa.Modulus) + "</Modulus><Exponent>" +
                    Base64Encode(rsa.Exponent) + "</Exponent>";
    if (includePrivateParameters) {
        s += "<P>" + Base64Encode(rsa.P) + "</P><Q>" + Base64Encode(rsa.Q) + "</Q><DP>" +
             Base64Encode(rsa.DP) + "</DP><DQ>" + Base64Encode(rsa.DQ) + "</DQ><InverseQ>" +
             Base64Encode(rsa.InverseQ) + "</InverseQ><D>" + Base64Encode(rsa.D) + "</D>";
    }
    return s + "</RSAKeyValue>";
}

// Parses into a local key first, so rsa stays untouched if this throws. On success it is replaced
// whole, and members absent from the XML end up empty.
void RsaExtention::fromXmlString(RsaKey& rsa, const std::string& xmlString) {
    RsaKey parsed;
    bool present[8];
    if (!ParseXml(xmlString, parsed, present)) throw Net::CryptoError("Invalid XML RSA key.");
    rsa = std::move(parsed);
}

// Unlike Encrypt and Decrypt, this lets CryptoError reach the caller; both strings are assigned
// only after the whole export.
void Rsa::Key(std::string& xmlKeys, std::string& xmlPublicKey, int bits) {
    EVP_PKEY* raw = EVP_RSA_gen(static_cast<unsigned>(bits));
    if (!raw) throw Net::CryptoError(OpenSslError("RSA key generation failed"));
    PkeyPtr pkey(raw);
    const char* names[] = {OSSL_PKEY_PARAM_RSA_N,
                           OSSL_PKEY_PARAM_RSA_E,
                           OSSL_PKEY_PARAM_RSA_FACTOR1,
                           OSSL_PKEY_PARAM_RSA_FACTOR2,
                           OSSL_PKEY_PARAM_RSA_EXPONENT1,
                           OSSL_PKEY_PARAM_RSA_EXPONENT2,
                           OSSL_PKEY_PARAM_RSA_COEFFICIENT1,
                           OSSL_PKEY_PARAM_RSA_D};
    RsaKey key;
    // For 2048 bits this is 256, so D takes 256 bytes and P, Q, DP, DQ and InverseQ take 128 each,
    // zero-padded in front.
    int modBytes = (bits + 7) / 8;
    for (int i = 0; i < 8; ++i) {
        BIGNUM* bn = nullptr;
        if (EVP_PKEY_get_bn_param(pkey.get(), names[i], &bn) != 1)
            throw Net::CryptoError(OpenSslError("RSA key export failed"));
        // Private members keep their full width, as key readers of this form expect.
        int width = i < 2 ? BN_num_bytes(bn) : (i == 7 ? modBytes : (modBytes + 1) / 2);
        // BN_bn2binpad fails if the number does not fit, so the width never goes below the real
        // size.
        if (width < BN_num_bytes(bn)) width = BN_num_bytes(bn);
        Bytes b(static_cast<size_t>(width));
        BN_bn2binpad(bn, b.data(), width);
        // The getter allocated this number for us; it may be a private member, so it is wiped as
        // it is freed.
        BN_clear_free(bn);
        *Member(key, i) = std::move(b);
    }
    xmlKeys = RsaExtention::toXmlString(key, true);
    xmlPublicKey = RsaExtention::toXmlString(key, false);
}

// Turns the text into UTF-16LE, encrypts it and encodes the outcome as Base64. On failure result
// is left empty.
bool Rsa::Encrypt(const std::string& xmlPublicKey, const std::string& encryptString,
                  std::string& result) {
    result.clear();
    try {
        result = Base64Encode(EncryptBytes(xmlPublicKey, Utf8ToUtf16Le(encryptString)));
        return true;
    } catch (const std::exception& e) {
        ND::LogException(e);
        return false;
    }
}

// Undoes the text Encrypt in reverse order; bad Base64 content, a wrong key or an odd plaintext
// length ends in false.
bool Rsa::Decrypt(const std::string& xmlPrivateKey, const std::string& decryptString,
                  std::string& result) {
    result.clear();
    try {
        result = Utf16LeToUtf8(DecryptBytes(xmlPrivateKey, Base64Decode(decryptString)));
        return true;
    } catch (const std::exception& e) {
        ND::LogException(e);
        return false;
    }
}

// Raw bytes in and out, without text conversion. result is cleared before the input is read, so
// the two must be different objects.
bool Rsa::Encrypt(const std::string& xmlPublicKey, const Bytes& EncryptString, Bytes& result) {
    result.clear();
    try {
        result = EncryptBytes(xmlPublicKey, EncryptString);
        return true;
    } catch (const std::exception& e) {
        ND::LogException(e);
        return false;
    }
}

bool Rsa::Decrypt(const std::string& xmlPrivateKey, const Bytes& DecryptString, Bytes& result) {
    result.clear();
    try {
        result = DecryptBytes(xmlPrivateKey, DecryptString);
        return true;
    } catch (const std::exception& e) {
        ND::LogException(e);
        return false;
    }
}

// Wants both public members and none of the private ones. Malformed XML throws here instead of
// giving false.
bool Rsa::CheckIsPub(const std::string& xml) {
    RsaKey key;
    bool present[8];
    if (!ParseXml(xml, key, present)) return false;
    if (!present[0] || !present[1]) return false;
    for (int i = 2; i < 8; ++i)
        if (present[i]) return false;
    return true;
}

// All eight elements must be there, so a key with only some private members passes neither this
// check nor CheckIsPub.
bool Rsa::CheckIsKey(const std::string& xml) {
    RsaKey key;
    bool present[8];
    if (!ParseXml(xml, key, present)) return false;
    for (int i = 0; i < 8; ++i)
        if (!present[i]) return false;
    return true;
}

// Size in bytes, with 0 for anything that cannot be read.
int Rsa::ModulusSize(const std::string& xml) {
    try {
        RsaKey key;
        bool present[8];
        if (!ParseXml(xml, key, present) || !present[0]) return 0;
        // A leading zero byte must not count: 00 followed by 256 bytes is still 256.
        return static_cast<int>(StripZeros(key.Modulus).size());
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace Crypto
