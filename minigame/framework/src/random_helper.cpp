// The strong seed of the weighted subset draw.
#include "tamskg/random_helper.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace CasualGame::TamskGShared {

// Builds a 32-bit seed from the operating system's random source and throws std::system_error if
// the call fails.
int32_t RandomHelper::GetRandomSeed() {
    unsigned char bytes[4];
    size_t got = 0;
    while (got < sizeof bytes) {
        // getrandom may deliver fewer bytes than asked for, so the loop continues behind those
        // received; an interrupted call is simply repeated.
        ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        got += static_cast<size_t>(n);
    }
    uint32_t value = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                     uint32_t{bytes[3]} << 24;
    return static_cast<int32_t>(value);
}

}  // namespace CasualGame::TamskGShared
