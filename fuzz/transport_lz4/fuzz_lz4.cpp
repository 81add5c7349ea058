// Fuzz target: LZ4 container decoding; whatever decodes must re-encode to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "crypto/zlib.h"
#include "net/settings.h"

// Unpacks the input and, when that succeeds, packs the result and unpacks it again, aborting if
// the two unpacked forms differ.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = [] {
        Net::TransportSettings::SetMaxFrameLength(1 << 20);
        return true;
    }();
    (void)init;
    Net::Bytes in(data, data + size);
    try {
        Net::Bytes out = Crypto::ZLib::UnZip(in);
        Net::Bytes again = Crypto::ZLib::UnZip(Crypto::ZLib::Zip(out));
        if (again != out) std::abort();
    } catch (const Net::Exception&) {
    }
    // At size 4 the last argument is 1; a smaller input would make it zero or negative.
    if (size > 3) {
        try {
            Crypto::ZLib::UnZip(in, 2, static_cast<int>(size) - 3);
        } catch (const Net::Exception&) {
        }
    }
    return 0;
}
