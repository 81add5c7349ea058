// LZ4 container: a 4-byte big-endian uncompressed length followed by one LZ4 block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/errors.h"

namespace Crypto {

using Net::Bytes;

class ZLib {
public:
    // LZ4's largest expansion: uncompressed bytes per byte of block.
    static constexpr int64_t kMaxRatio = 255;

    // The container for len bytes of unzip from offset (negative len: the array's whole length).
    static Bytes Zip(const Bytes& unzip, int offset = 0, int len = -1);
    // The bytes of the container occupying len bytes of zip from offset. Raises InvalidDataError
    // for a malformed block, a length that does not match, a negative length or one above
    // Net::TransportSettings::MaxFrameLength() or above kMaxRatio times the block's size;
    // ArgumentOutOfRangeError for a bad range.
    static Bytes UnZip(const Bytes& zip, int offset = 0, int len = -1);
    static Bytes UnZip(const uint8_t* zip, size_t size);
    // Stated uncompressed length of a container, checked as UnZip checks it.
    static int StatedLength(const uint8_t* zip, size_t size);
};

}  // namespace Crypto
