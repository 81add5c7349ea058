// NetHelper: frame constants, the process-wide byte-order switch and address helpers.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "net/errors.h"
#include "net/ip_endpoint.h"

namespace Helper {

class NetHelper {
public:
    static constexpr int PackHeadSize = 4;
    static constexpr uint8_t CCC_Compress = 0x80;
    static constexpr uint8_t CCC_Crypto = 0x40;
    static constexpr uint8_t CCC_Crc = 0x20;
    static constexpr uint8_t DefaultCCCFlag = 0xE0;

    // When true every 32-bit field of frames and key messages travels big-endian.
    static inline std::atomic<bool> NetBigEndian{false};

    // Reverses len bytes from offset when the switch is set (negative len: whole array).
    static void CheckReverse(Net::Bytes& bytes, int offset = 0, int len = -1);
    // The 32-bit integer at offset in the switch's byte order; never writes to bytes.
    static int32_t ToInt32(const Net::Bytes& bytes, int offset);
    static int32_t ToInt32(const uint8_t* p);
    // Four bytes of i in the switch's byte order.
    static Net::Bytes ToBytes(int32_t i);
    static void WriteInt32(uint8_t* p, int32_t i);

    // An IP literal as it is, else the first resolved address; none when nothing resolves.
    // Raises Net::SocketException when name resolution fails.
    static std::optional<Net::IPAddress> ParseIpAddressV6(const std::string& address);
    // As above, but with several resolved addresses the first that accepts a TCP connection on
    // port (probed with 500 ms, then 2000 ms, then 30000 ms per address).
    static std::optional<Net::IPAddress> ParseIpAddressV6(const std::string& address, int port);
    // True when a TCP connection to addr:port is established within timeout milliseconds.
    static bool Reachable(const Net::IPAddress& addr, int port, int timeout);
    // False when a listener can be started and stopped on the loopback address at port.
    static bool PortInUse(int port);
};

}  // namespace Helper
