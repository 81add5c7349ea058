// LZ4 container: length prefix (always big-endian) and one LZ4 block, with bounded lengths.
#include "crypto/zlib.h"

#include <lz4.h>

#include <cstring>

#include "net/settings.h"

namespace Crypto {

using Net::ArgumentOutOfRangeError;
using Net::InvalidDataError;

namespace {

// Both ints are known to be non-negative before the casts, so their sum cannot wrap, even in a
// 32-bit size_t. For an array of 10, offset 4 with len 6 passes and len 7 throws; offset 10 with
// len 0 is still in range.
void CheckRange(size_t size, int offset, int len) {
    if (offset < 0 || len < 0 || static_cast<size_t>(offset) + static_cast<size_t>(len) > size)
        throw ArgumentOutOfRangeError("Offset and length were out of bounds for the array",
                                      "offset");
}

}  // namespace

Bytes ZLib::Zip(const Bytes& unzip, int offset, int len) {
    // A negative len means the whole array, not the rest after offset, so it only goes with offset
    // 0: any positive offset then fails the range check.
    if (len < 0) len = static_cast<int>(unzip.size());
    CheckRange(unzip.size(), offset, len);
    // LZ4 returns 0 here for an input beyond its block limit. Otherwise this is its worst-case
    // output size, so incompressible data still fits.
    int bound = LZ4_compressBound(len);
    if (bound <= 0) throw Net::ArgumentError("Input too large for one LZ4 block", "len");
    Bytes out(static_cast<size_t>(bound) + 4);
    int n = LZ4_compress_default(reinterpret_cast<const char*>(unzip.data()) + offset,
                                 reinterpret_cast<char*>(out.data()) + 4, len, bound);
    if (n <= 0) throw InvalidDataError("LZ4 compression failed");
    out.resize(static_cast<size_t>(n) + 4);
    // Shifts keep the prefix independent of the host's byte order: 300 is 0x12c and is written as
    // 00 00 01 2c.
    uint32_t v = static_cast<uint32_t>(len);
    out[0] = static_cast<uint8_t>(v >> 24);
    out[1] = static_cast<uint8_t>(v >> 16);
    out[2] = static_cast<uint8_t>(v >> 8);
    out[3] = static_cast<uint8_t>(v);
    return out;
}

int ZLib::StatedLength(const uint8_t* zip, size_t size) {
    if (size < 4) throw InvalidDataError("LZ4 container shorter than its length prefix");
    int32_t stated = static_cast<int32_t>((uint32_t{zip[0]} << 24) | (uint32_t{zip[1]} << 16) |
                                          (uint32_t{zip[2]} << 8) | zip[3]);
    // A set top bit, as in ff ff ff ff, reads as -1. It has to be refused here, because a negative
    // value would pass both upper bounds below.
    if (stated < 0) throw InvalidDataError("LZ4 container states a negative length");
    if (stated > Net::TransportSettings::MaxFrameLength())
        throw InvalidDataError("LZ4 container states " + std::to_string(stated) +
                               " bytes, above the limit");
    // No LZ4 block expands more than this, so a larger claim is refused before allocating it.
    if (static_cast<int64_t>(stated) > kMaxRatio * static_cast<int64_t>(size - 4))
        throw InvalidDataError("LZ4 container states " + std::to_string(stated) +
                               " bytes for a block of " + std::to_string(size - 4));
    return stated;
}

Bytes ZLib::UnZip(const uint8_t* zip, size_t size) {
    int stated = StatedLength(zip, size);
    Bytes out(static_cast<size_t>(stated));
    int n = LZ4_decompress_safe(reinterpret_cast<const char*>(zip) + 4,
                                reinterpret_cast<char*>(out.data()), static_cast<int>(size - 4),
                                stated);
    // LZ4 returns a negative number for a malformed block and a smaller count for one that ends
    // early, so this one comparison catches both.
    if (n != stated) throw InvalidDataError("LZ4 block does not decode to the stated length");
    return out;
}

Bytes ZLib::UnZip(const Bytes& zip, int offset, int len) {
    if (len < 0) len = static_cast<int>(zip.size());
    CheckRange(zip.size(), offset, len);
    return UnZip(zip.data() + offset, static_cast<size_t>(len));
}

}  // namespace Crypto
