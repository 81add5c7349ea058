// LZ4 container: layout of the prefix, exact-length decoding, ranges and bounds.
#include <gtest/gtest.h>

#include "crypto/zlib.h"
#include "large_alloc_counter.h"
#include "net/net_helper.h"
#include "net/settings.h"
#include "test_util.h"

using Crypto::ZLib;
using Net::Bytes;

namespace {

// The same n gives the same bytes on each call, so tests can call it again for the expected value.
// As 7 and 13 share no factor, the values 0 to 12 each appear once in every 13 bytes, and the
// repeats give LZ4 matches to find.
Bytes Sample(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 7) % 13);
    return b;
}

}  // namespace

TEST(ZLibContainer, RoundTripsAndPrefixIsBigEndianWhateverTheSwitch) {
    for (bool big : {false, true}) {
        Helper::NetHelper::NetBigEndian = big;
        Bytes zip = ZLib::Zip(Sample(300));
        // The size check must stop the test, because the next line reads four prefix bytes through
        // iterators. 300 is 0x012C, hence 00 00 01 2C under both settings.
        ASSERT_GE(zip.size(), 5u);
        EXPECT_EQ(Bytes(zip.begin(), zip.begin() + 4), (Bytes{0x00, 0x00, 0x01, 0x2C}));
        EXPECT_EQ(ZLib::UnZip(zip), Sample(300));
    }
    // The switch is static and outlives this test, so it goes back to false for whatever runs
    // next.
    Helper::NetHelper::NetBigEndian = false;

    Bytes empty = ZLib::Zip(Bytes{});
    EXPECT_EQ(Bytes(empty.begin(), empty.begin() + 4), (Bytes{0, 0, 0, 0}));
    EXPECT_GT(empty.size(), 4u);  // the LZ4 block of empty input still has its token
    EXPECT_TRUE(ZLib::UnZip(empty).empty());
}

TEST(ZLibContainer, ZipTakesTheGivenRangeOnly) {
    Bytes data = Sample(100);
    // Offset 10 and length 20 cover bytes 10 to 29.
    Bytes zip = ZLib::Zip(data, 10, 20);
    EXPECT_EQ(ZLib::UnZip(zip), Bytes(data.begin() + 10, data.begin() + 30));
}

TEST(ZLibContainer, ContainerInsideALargerArrayIsReadAlone) {
    Bytes zip = ZLib::Zip(Sample(300));
    Bytes big = testutil::B("head-bytes");
    // Taken before the inserts, so it is the index of the container's first byte.
    size_t at = big.size();
    big.insert(big.end(), zip.begin(), zip.end());
    Bytes tail = testutil::B("trailing garbage that is not LZ4");
    big.insert(big.end(), tail.begin(), tail.end());
    EXPECT_EQ(ZLib::UnZip(big, static_cast<int>(at), static_cast<int>(zip.size())), Sample(300));
}

TEST(ZLibContainer, MalformedContainersFail) {
    Bytes good = ZLib::Zip(Sample(300));
    // Copies the good container and rewrites just its big-endian prefix: 301 becomes 00 00 01 2D
    // and -1 becomes FF FF FF FF, while the block still holds 300 bytes.
    auto withLength = [&](int32_t n) {
        Bytes b = good;
        uint32_t v = static_cast<uint32_t>(n);
        b[0] = v >> 24;
        b[1] = v >> 16;
        b[2] = v >> 8;
        b[3] = v;
        return b;
    };
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // The prefix still states 300.
    Bytes truncated(good.begin(), good.end() - 3);
    Bytes corrupt = good;
    // Index 4 is the block's first token. 0xFF there and in the next byte announces a run of at
    // least 15 + 255 = 270 literals.
    corrupt[4] = 0xFF;
    corrupt[5] = 0xFF;
    const Case cases[] = {
        {"one more than the block holds", withLength(301)},
        {"one less than the block holds", withLength(299)},
        {"negative length", withLength(-1)},
        {"length above the limit", withLength(Net::TransportSettings::MaxFrameLength() + 1)},
        {"block ends early", truncated},
        {"corrupt block", corrupt},
        {"shorter than the prefix", Bytes{0, 0, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(ZLib::UnZip(c.bytes), Net::InvalidDataError) << c.name;
    }
}

TEST(ZLibContainer, RangesOutsideTheArrayFailBeforeAnyWork) {
    Bytes data = Sample(10);
    EXPECT_THROW(ZLib::Zip(data, -1, 5), Net::ArgumentOutOfRangeError);
    // 5 + 6 = 11, one past the 10 bytes.
    EXPECT_THROW(ZLib::Zip(data, 5, 6), Net::ArgumentOutOfRangeError);
    EXPECT_THROW(ZLib::Zip(data, 1, -1), Net::ArgumentOutOfRangeError);  // whole length from 1
    Bytes zip = ZLib::Zip(data);
    EXPECT_THROW(ZLib::UnZip(zip, 1, -1), Net::ArgumentOutOfRangeError);
    EXPECT_THROW(ZLib::UnZip(zip, 0, static_cast<int>(zip.size()) + 1),
                 Net::ArgumentOutOfRangeError);
}

TEST(ZLibContainer, StatedLengthBeyondLz4sLargestRatioIsRefusedBeforeAllocating) {
    // 16 MiB claimed for a 10-byte block: no LZ4 block expands that far.
    Bytes claim = {0x01, 0x00, 0x00, 0x00};
    // Four prefix bytes plus ten block bytes; at 255 to 1 those ten could yield at most 2550
    // bytes.
    claim.resize(14, 0x11);
    // The exception alone could also follow a large allocation, so the count must stay at zero
    // too.
    testutil::LargeAllocs().Start();
    EXPECT_THROW(ZLib::UnZip(claim), Net::InvalidDataError);
    EXPECT_EQ(testutil::LargeAllocs().Stop(), 0);

    // The largest ratio itself is still read: 255 times the block's size.
    const Bytes zeros(100000, 0);
    const Bytes packed = ZLib::Zip(zeros);
    // Subtracting 4 leaves the block without its prefix; 100000 bytes need a block of at least
    // 393.
    ASSERT_LE(static_cast<int64_t>(zeros.size()), ZLib::kMaxRatio * int64_t(packed.size() - 4));
    EXPECT_EQ(ZLib::UnZip(packed), zeros);
}
