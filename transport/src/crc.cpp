// CRC-32 over zlib's implementation of the reflected 0xEDB88320 polynomial.
#include "crypto/crc.h"

#include <zlib.h>

namespace Crypto {

// Computes CRC-32 as a signed 32-bit value that can be compared directly with the frame's checksum
// field, and gives 0 for empty input.
int32_t Crc::Crc32(const Net::Bytes& bytes, int offset, int len) {
    if (len < 0) len = static_cast<int>(bytes.size());
    if (offset < 0 || static_cast<size_t>(offset) + static_cast<size_t>(len) > bytes.size())
        throw Net::ArgumentOutOfRangeError("Offset and length were out of bounds for the array",
                                           "offset");
    if (len < 1) return 0;
    return Crc32(bytes.data() + offset, static_cast<size_t>(len));
}

int32_t Crc::Crc32(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    uLong crc = crc32_z(0L, data, size);
    // uLong can be 64 bits wide, so it is narrowed first: 0xCBF43926 becomes -873187034.
    return static_cast<int32_t>(static_cast<uint32_t>(crc));
}

}  // namespace Crypto
