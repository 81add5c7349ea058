// Frame codec: byte layout, decode failures, the encryption draw, frame cutting, buffer pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "crypto/aes.h"
#include "crypto/zlib.h"
#include "net/buffer_manager.h"
#include "net/cpack.h"
#include "net/frame_cutter.h"
#include "net/net_helper.h"
#include "net/settings.h"
#include "test_util.h"

using Helper::NetHelper;
using Net::Bytes;
using Net::Common::CPack;
using Net::Common::FrameCutter;
using testutil::B;
using testutil::Hex;

namespace {

// Passed as both constructor arguments of the encryptors and decryptors in these tests, so any two
// built from it start in step.
const Bytes kKey = Hex("01020304050607080900010203040506");

// Sets the process-wide byte order for one scope. The destructor puts back false, not the earlier
// value, so guards must not be nested; tests without a guard rely on little-endian.
struct EndianGuard {
    explicit EndianGuard(bool on) { NetHelper::NetBigEndian = on; }
    ~EndianGuard() { NetHelper::NetBigEndian = false; }
};

// Decodes what follows the 4-byte length prefix and returns the failure's text, or "decoded" on
// success. Only Net::DecodeError is caught, so an exception of an unrelated type fails the calling
// test.
std::string DecodeError(const Bytes& frame, int ridx, Crypto::AesDecryptor* dec = nullptr) {
    try {
        CPack pack;
        pack.Decode(frame, 4, static_cast<int>(frame.size()) - 4, dec, ridx);
    } catch (const Net::DecodeError& e) {
        return e.what();
    }
    return "decoded";
}

}  // namespace

// Pins the layout: 4 bytes of length, 1 of flag, 4 of checksum, then the payload. The length does
// not count itself, so "abc" gives 1 + 4 + 3 = 8, and decoding starts at offset 4 with 8 bytes.
// Byte order changes only how the length is written here, since the checksum is zero.
TEST(FrameCodec, PlainFrameLayoutInBothByteOrders) {
    CPack plain([] { return 5u; });  // a draw that never encrypts
    for (bool big : {false, true}) {
        EndianGuard g(big);
        Bytes frame = plain.Encode(B("abc"), nullptr, 0, 0xE0);
        Bytes expected =
            big ? Hex("00000008 00 00000000 616263") : Hex("08000000 00 00000000 616263");
        EXPECT_EQ(frame, expected) << (big ? "big" : "little");
        EXPECT_EQ(plain.Decode(frame, 4, 8, nullptr, 0), B("abc"));
    }
}

TEST(FrameCodec, EmptyPayloadAndSequenceNumberInTheFlag) {
    CPack plain([] { return 9u; });
    Bytes frame = plain.Encode(Bytes{}, nullptr, 30, 0xE0);
    // The length is 5, flag and checksum alone, which is the smallest body accepted. Sequence
    // number 30 is 0x1e and sits in the flag's low five bits, below the option bits that start at
    // 0x20.
    EXPECT_EQ(frame, Hex("05000000 1e 00000000"));
    Bytes out = plain.Decode(frame, 4, 5, nullptr, 30);
    EXPECT_TRUE(out.empty());
}

TEST(FrameCodec, DrawOfZeroToTwoEncryptsWithTheStream) {
    // Draws 10 and 12 encrypt just as 0 and 2 do, so it is the last decimal digit that counts, not
    // the raw value.
    for (uint32_t draw : {0u, 1u, 2u, 10u, 12u}) {
        CPack pack([draw] { return draw; });
        Crypto::AesEncryptor enc(kKey, kKey);
        Bytes frame = pack.Encode(B("secret"), &enc, 3, 0xE0);
        // 0x43 is the encryption bit 0x40 plus sequence number 3.
        EXPECT_EQ(frame[4], 0x43);
        Crypto::AesEncryptor ref(kKey, kKey);
        // The ciphertext starts at byte 9, after 4 + 1 + 4 bytes of header. The cipher carries
        // state from call to call, so the reference must be a new encryptor rather than enc, which
        // has already moved on.
        EXPECT_EQ(Bytes(frame.begin() + 9, frame.end()), ref.Encrypt(B("secret")));
        Crypto::AesDecryptor dec(kKey, kKey);
        EXPECT_EQ(pack.Decode(frame, 4, 11, &dec, 3), B("secret"));
    }
    CPack pack([] { return 0u; });
    // Draw 0 chooses encryption, and a missing encryptor must then throw rather than let the
    // payload go out in plain form.
    EXPECT_THROW(pack.Encode(B("x"), nullptr, 0, 0xE0), Net::ArgumentNullError);
}

TEST(FrameCodec, DefaultDrawEncryptsAboutThreeInTen) {
    CPack pack;
    Crypto::AesEncryptor enc(kKey, kKey);
    int encrypted = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) encrypted += (pack.Encode(B("x"), &enc, 0, 0xE0)[4] & 0x40) != 0;
    // About 6000 of the 20000 frames should be encrypted, with a standard deviation near 65. The
    // limits of 5400 and 6600 are about nine deviations away, so real random draws will
    // practically never fail the test.
    EXPECT_GT(encrypted, n * 27 / 100);
    EXPECT_LT(encrypted, n * 33 / 100);
}

TEST(FrameCodec, DecodeFailuresCarryTheirTexts) {
    // Each frame breaks one rule. This one sets the checksum bit 0x20 over a zero field; the next
    // has a field of 1 with the bit clear, where the computed side stays 0.
    Bytes crcZero = Hex("08000000 20 00000000 616263");
    Bytes crcSetWithoutBit = Hex("08000000 00 01000000 616263");
    Bytes idx5 = Hex("08000000 05 00000000 616263");
    Bytes encrypted = Hex("08000000 40 00000000 616263");
    struct Case {
        Bytes frame;
        int ridx;
        std::string text;
    };
    // The texts run label and number together: "ncrc32891568578" is "ncrc32" followed by
    // 891568578, the CRC-32 of "abc", and "ncrc320" ends in a computed value of 0.
    const Case cases[] = {
        {crcZero, 0, "Recv error crc32 0   ncrc32891568578"},
        {crcSetWithoutBit, 0, "Recv error crc32 1   ncrc320"},
        {idx5, 4, "Recv error idx 5   lidx4"},
        {Hex("04000000 00 000000"), 0, "Recv error len 4"},
        {encrypted, 0, "Recv error decryptor null"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeError(c.frame, c.ridx), c.text);
}

TEST(FrameCodec, AcceptsEveryFlagCombinationTheWireAllows) {
    Bytes payload(500);
    // The pattern repeats every 7 bytes, so LZ4 shrinks it well enough for a compressed frame to
    // be smaller than the payload even with its header.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i % 7);
    // These are the eight combinations of the top three flag bits. EncodeWith takes the flag as
    // given, with no draw involved, and the 7 added to it is the sequence number that Decode is
    // told to expect.
    for (uint8_t bits : {0x00, 0x20, 0x40, 0x60, 0x80, 0xA0, 0xC0, 0xE0}) {
        Crypto::AesEncryptor enc(kKey, kKey);
        Crypto::AesDecryptor dec(kKey, kKey);
        Bytes frame =
            CPack::EncodeWith(payload.data(), payload.size(), &enc, static_cast<uint8_t>(bits | 7));
        CPack pack;
        EXPECT_EQ(pack.Decode(frame, 4, static_cast<int>(frame.size()) - 4, &dec, 7), payload)
            << "flags " << int(bits);
        if (bits & 0x80) {
            EXPECT_LT(frame.size(), payload.size());
        }
    }
    // A compressed frame whose container is broken is a decode failure.
    Bytes bad = Hex("0d000000 80 00000000 000001 2cff0000");
    // The container states 0x12c = 300 bytes over a three-byte block that cannot produce them. The
    // failure has to arrive as a Net::DecodeError, since the helper catches nothing else.
    EXPECT_NE(DecodeError(bad, 0), "decoded");
}

TEST(FrameCutting, TwoFramesAndHalfAThird) {
    CPack pack([] { return 5u; });
    Bytes stream;
    for (int i = 0; i < 3; ++i) {
        Bytes f = pack.Encode(B("frame" + std::to_string(i)), nullptr, i, 0);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    // Each frame takes 4 + 11 = 15 bytes, so the stream has 45. Holding back 7 leaves 38: two
    // whole frames and 8 bytes of the third, enough to read its length but not to deliver it.
    int third = static_cast<int>(stream.size()) - 14 / 2;
    std::vector<std::pair<int, int>> seen;
    int needed = -1;
    int used = FrameCutter::Cut(stream.data(), third, 4096, &needed,
                                [&](int off, int size) { seen.emplace_back(off, size); });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(4, 11));
    // Offsets point past the length prefix, counted from the start of the buffer: 15 + 4 = 19.
    EXPECT_EQ(seen[1], std::make_pair(19, 11));
    EXPECT_EQ(used, 30);
    // The partial frame fits in 4096 bytes, so it only has to wait for more data and no growth is
    // asked for.
    EXPECT_EQ(needed, 0);
    seen.clear();
    // The caller keeps the bytes from used onwards and cuts again from their start, now with the
    // third frame complete.
    Bytes rest(stream.begin() + used, stream.end());
    EXPECT_EQ(FrameCutter::Cut(rest.data(), static_cast<int>(rest.size()), 4096, &needed,
                               [&](int off, int size) { seen.emplace_back(off, size); }),
              15);
    EXPECT_EQ(seen.size(), 1u);
}

TEST(FrameCutting, GrowthOnlyWhenTheFrameDoesNotFit) {
    struct Case {
        int32_t len;
        int needed;
        int grown;
    };
    // The prefix counts towards the room needed: 4092 + 4 fills 4096 exactly, while 4093 needs
    // 4097. One step at most doubles the capacity, so 9004 yields 8192 but 5004 is granted in
    // full. A grown of 0 skips that check.
    const Case cases[] = {{4092, 0, 0}, {4093, 4097, 4097}, {5000, 5004, 5004}, {9000, 9004, 8192}};
    for (const auto& c : cases) {
        Bytes head = NetHelper::ToBytes(c.len);
        head.resize(100, 0);
        int needed = -1;
        int used = FrameCutter::Cut(head.data(), 100, 4096, &needed, [](int, int) {});
        EXPECT_EQ(used, 0);
        EXPECT_EQ(needed, c.needed) << c.len;
        if (c.grown) {
            EXPECT_EQ(FrameCutter::NextCapacity(4096, needed), c.grown);
        }
    }
}

TEST(FrameCutting, LengthsOutsideTheBoundsFailBeforeBuffering) {
    // The smallest valid length is 5, so 4 is just below the range and the maximum plus 1 just
    // above it. INT32_MAX also requires the check to come before the prefix size is added, which
    // would overflow an int.
    for (int32_t len : {-1, 0, 4, Net::TransportSettings::MaxFrameLength() + 1, INT32_MAX}) {
        Bytes head = NetHelper::ToBytes(len);
        head.resize(8, 0);
        int needed = 0;
        EXPECT_THROW(FrameCutter::Cut(head.data(), 8, 4096, &needed, [](int, int) {}),
                     Net::DecodeError)
            << len;
    }
}

TEST(BufferPool, KeepsOnly4096ByteArrays) {
    using Net::Common::BufferManager;
    Bytes a = BufferManager::Pop();
    EXPECT_EQ(a.size(), 4096u);
    // The pool is shared by the whole process, so the test compares against a count instead of a
    // fixed number. It is read after Pop, which may itself have taken an array out.
    size_t before = BufferManager::PooledCount();
    BufferManager::Push(Bytes(8192));
    BufferManager::Push(Bytes());
    EXPECT_EQ(BufferManager::PooledCount(), before);
    BufferManager::Push(std::move(a));
    EXPECT_EQ(BufferManager::PooledCount(), before + 1);
}

TEST(FrameCutting, BufferGrowsOnlyAsBytesArriveAndShrinksAfterTheLargeFrame) {
    using Net::Common::BufferManager;
    using Net::Common::FrameCutter;
    // A frame of 100,000 bytes arrives 4,096 bytes at a time, as a receive thread sees it.
    const int32_t len = 100000;
    Bytes stream = NetHelper::ToBytes(len);
    stream.resize(4 + static_cast<size_t>(len), 0x42);
    // A second frame of body length 6, written in little-endian by hand. Cutting looks only at
    // lengths, so the filler above need not be a decodable frame.
    const Bytes small = {6, 0, 0, 0, 1, 0, 0, 0, 0, 'x'};
    stream.insert(stream.end(), small.begin(), small.end());

    Bytes buffer(BufferManager::BufferSize);
    int filled = 0;
    size_t at = 0;
    std::vector<int> delivered;
    std::vector<size_t> capacities;
    while (at < stream.size()) {
        const size_t n = std::min(stream.size() - at, buffer.size() - static_cast<size_t>(filled));
        // Settle must leave free room after every pass; without it, at would stop advancing and
        // the loop would never end.
        ASSERT_GT(n, 0u);
        std::memcpy(buffer.data() + filled, stream.data() + at, n);
        at += n;
        filled += static_cast<int>(n);
        int needed = 0;
        const int used =
            FrameCutter::Cut(buffer.data(), filled, static_cast<int>(buffer.size()), &needed,
                             [&](int, int size) { delivered.push_back(size); });
        // Settle may resize the buffer and returns how many unconsumed bytes it now holds, so the
        // next pass must take the data pointer and size afresh.
        filled = FrameCutter::Settle(buffer, filled, used, needed);
        // Never more room than the bytes seen so far call for.
        EXPECT_LE(buffer.size(), std::max<size_t>(2 * at, BufferManager::BufferSize));
        capacities.push_back(buffer.size());
    }
    EXPECT_EQ(delivered, (std::vector<int>{len, 6}));
    // The peak is exactly 100004, the frame and its prefix, and not the next doubling of 65536 to
    // 131072.
    EXPECT_EQ(*std::max_element(capacities.begin(), capacities.end()), size_t{len} + 4);
    EXPECT_EQ(buffer.size(), size_t(BufferManager::BufferSize));  // back to a pooled array
    EXPECT_EQ(filled, 0);
    // A claim of 16 MiB still gains only one doubling, while 70000 lies within twice 65536 and is
    // granted exactly.
    EXPECT_EQ(FrameCutter::NextCapacity(4096, 16 * 1024 * 1024 + 4), 8192);
    EXPECT_EQ(FrameCutter::NextCapacity(65536, 70000), 70000);
}
