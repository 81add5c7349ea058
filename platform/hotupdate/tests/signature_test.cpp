// Signed host libraries: the trailer with its release number, verification, and refusal of
// unsigned or altered bytes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "hotupdate/signed_library.h"
#include "test_keys.h"

namespace {

using hotupdate::SignatureError;
using Bytes = std::vector<std::uint8_t>;

Bytes Library() {
    Bytes b = {0x7f, 'E', 'L', 'F'};
    for (int i = 0; i < 300; ++i) b.push_back(static_cast<std::uint8_t>(i * 7));
    return b;
}

TEST(SignedLibrary, SignedBytesVerifyAndSplitBackIntoTheLibrary) {
    const auto keys = hotupdate::testing::MakeKeys();
    const Bytes lib = Library();
    const Bytes signed_lib = hotupdate::SignLibrary(lib, keys.private_key, 1203);
    ASSERT_EQ(signed_lib.size(), lib.size() + hotupdate::kTrailerSize);
    EXPECT_EQ(std::string(signed_lib.end() - 80, signed_lib.end() - 72), "00001203");
    EXPECT_EQ(std::string(signed_lib.end() - 8, signed_lib.end()), "HOSTSIG2");
    EXPECT_EQ(hotupdate::VerifySigned(signed_lib, keys.public_key), 1203u);
    const auto parts = hotupdate::SplitSigned(signed_lib);
    EXPECT_EQ(Bytes(parts.library.begin(), parts.library.end()), lib);
    EXPECT_EQ(parts.signature.size(), hotupdate::kSignatureSize);
    EXPECT_EQ(parts.release, 1203u);
    for (const std::uint64_t release : {std::uint64_t{0}, hotupdate::kMaxRelease})
        EXPECT_EQ(hotupdate::VerifySigned(hotupdate::SignLibrary(lib, keys.private_key, release),
                                          keys.public_key),
                  release);
    EXPECT_THROW(hotupdate::SignLibrary(lib, keys.private_key, hotupdate::kMaxRelease + 1),
                 hotupdate::HotUpdateError);
}

struct Refusal {
    const char* name;
    std::function<void(Bytes&)> change;
    const char* message_part;
};

TEST(SignedLibrary, UnsignedOrAlteredBytesAreRefused) {
    const auto keys = hotupdate::testing::MakeKeys();
    const auto other = hotupdate::testing::MakeKeys();
    const Bytes lib = Library();
    const Refusal cases[] = {
        {"unsigned library", [&](Bytes& b) { b = lib; }, "carries no signature"},
        {"nothing but a trailer",
         [](Bytes& b) { b.erase(b.begin(), b.end() - hotupdate::kTrailerSize); },
         "carries no signature"},
        {"empty", [](Bytes& b) { b.clear(); }, "carries no signature"},
        {"library byte changed", [](Bytes& b) { b[100] ^= 1; }, "does not verify"},
        {"first byte changed", [](Bytes& b) { b[0] ^= 0x80; }, "does not verify"},
        {"signature byte changed", [&](Bytes& b) { b[lib.size() + 13] ^= 1; }, "does not verify"},
        {"release number changed", [&](Bytes& b) { b[lib.size() + 7] = '9'; }, "does not verify"},
        {"release number not digits", [&](Bytes& b) { b[lib.size() + 2] = 'x'; },
         "release number is malformed"},
        {"byte appended to library", [&](Bytes& b) { b.insert(b.begin() + 10, 0); },
         "does not verify"},
        {"signed with another key",
         [&](Bytes& b) { b = hotupdate::SignLibrary(lib, other.private_key, 3); },
         "does not verify"},
        {"trailer of the release-less form", [](Bytes& b) { b.back() = '1'; },
         "carries no signature"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = hotupdate::SignLibrary(lib, keys.private_key, 3);
        c.change(b);
        try {
            hotupdate::VerifySigned(b, keys.public_key);
            ADD_FAILURE() << "accepted";
        } catch (const SignatureError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("refused"), std::string::npos);
        }
    }
}

TEST(SignedLibrary, ABadSigningKeyIsAnError) {
    EXPECT_THROW(hotupdate::SignLibrary(Library(), Bytes(5, 1), 1), hotupdate::HotUpdateError);
}

}  // namespace
