// IP addresses and end points (IPv4 and IPv6) with conversion to and from socket addresses.
#pragma once

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Net {

class IPAddress {
public:
    IPAddress() = default;
    static std::optional<IPAddress> TryParse(std::string_view text);
    static IPAddress Loopback();      // 127.0.0.1
    static IPAddress Any();           // 0.0.0.0
    static IPAddress IPv6Loopback();  // ::1
    static IPAddress IPv6Any();       // ::

    int AddressFamily() const { return family_; }  // AF_INET or AF_INET6
    bool IsV6() const { return family_ == AF_INET6; }
    // Points into this object and carries no length: read 4 bytes for AF_INET, 16 for AF_INET6,
    // and not after the object is gone.
    const uint8_t* Bytes() const { return bytes_.data(); }
    uint32_t ScopeId() const { return scope_; }
    std::string ToString() const;

    // Compares all 16 bytes whatever the family, so bytes an IPv4 address leaves unused must stay
    // zero; fe80::1 with scope 2 differs from scope 3.
    bool operator==(const IPAddress& o) const {
        return family_ == o.family_ && bytes_ == o.bytes_ && scope_ == o.scope_;
    }

private:
    friend class IPEndPoint;
    int family_ = AF_INET;
    std::array<uint8_t, 16> bytes_{};
    uint32_t scope_ = 0;
};

class IPEndPoint {
public:
    IPEndPoint() = default;
    IPEndPoint(IPAddress address, uint16_t port) : Address(address), Port(port) {}

    static std::optional<IPEndPoint> FromSockAddr(const sockaddr* sa, socklen_t len);
    // sockaddr_storage has room for either family; the returned length goes with it into socket
    // calls.
    socklen_t ToSockAddr(sockaddr_storage& out) const;
    int AddressFamily() const { return Address.AddressFamily(); }
    // "a.b.c.d:port" or "[v6]:port".
    std::string ToString() const;

    bool operator==(const IPEndPoint& o) const { return Address == o.Address && Port == o.Port; }

    IPAddress Address;
    uint16_t Port = 0;
};

}  // namespace Net
