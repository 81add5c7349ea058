// Settings of the payment orders: verification repeats and the age at which list entries expire.
#pragma once

#include <array>
#include <cstdint>

namespace Hesk {

struct PaySettings {
    // Real-time waits before each repeat of a failed or busy ("5004") verification; once they
    // are used up the verification stops and the order stays listed.
    static constexpr std::array<double, 3> kVerifyRepeatDelaysSeconds = {1.0, 2.0, 4.0};
    // List entries older than this (strictly) are removed during a check that cancels nothing.
    static constexpr std::int64_t kOrderExpirySeconds = 3 * 86400;
};

}  // namespace Hesk
