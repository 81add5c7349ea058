// CRC-32 (reflected polynomial 0xEDB88320) returned as a signed 32-bit value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/errors.h"

namespace Crypto {

class Crc {
public:
    // Negative len: the array's whole length; len below 1 gives 0. Raises for a bad range.
    static int32_t Crc32(const Net::Bytes& bytes, int offset = 0, int len = -1);
    static int32_t Crc32(const uint8_t* data, size_t size);
};

}  // namespace Crypto
