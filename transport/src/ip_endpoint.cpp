// IP address parsing and printing, and socket-address conversion.
#include "net/ip_endpoint.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>

namespace Net {

// Converts addresses and endpoints between text, objects and socket structures. Address bytes stay
// in network order, four for IPv4 and sixteen for IPv6, and family_ tells which form applies. They
// are therefore copied unchanged, while ports are kept in host order and swapped on the way in and
// out. Text that does not parse and unsupported families give an empty optional.
std::optional<IPAddress> IPAddress::TryParse(std::string_view text) {
    std::string s(text);
    IPAddress a;
    in_addr v4{};
    if (inet_pton(AF_INET, s.c_str(), &v4) == 1) {
        a.family_ = AF_INET;
        std::memcpy(a.bytes_.data(), &v4, 4);
        return a;
    }
    // Accepts the bracketed form used with ports: "[::1]" becomes "::1".
    if (!s.empty() && s.front() == '[' && s.back() == ']') s = s.substr(1, s.size() - 2);
    uint32_t scope = 0;
    size_t pct = s.find('%');
    // inet_pton does not take a zone, so it is cut off and resolved separately.
    if (pct != std::string::npos) {
        std::string zone = s.substr(pct + 1);
        s = s.substr(0, pct);
        char* end = nullptr;
        unsigned long n = std::strtoul(zone.c_str(), &end, 10);
        // A zone made wholly of digits is used as the number, so "fe80::1%3" gives 3. Anything
        // else is looked up as an interface name, and an unknown name gives 0, the same as no
        // zone.
        scope = (end && *end == '\0' && !zone.empty()) ? static_cast<uint32_t>(n)
                                                       : if_nametoindex(zone.c_str());
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, s.c_str(), &v6) == 1) {
        a.family_ = AF_INET6;
        std::memcpy(a.bytes_.data(), &v6, 16);
        a.scope_ = scope;
        return a;
    }
    return std::nullopt;
}

IPAddress IPAddress::Loopback() {
    return *TryParse("127.0.0.1");
}
IPAddress IPAddress::Any() {
    return *TryParse("0.0.0.0");
}
IPAddress IPAddress::IPv6Loopback() {
    return *TryParse("::1");
}
IPAddress IPAddress::IPv6Any() {
    return *TryParse("::");
}

std::string IPAddress::ToString() const {
    char buf[INET6_ADDRSTRLEN + 16] = {};
    inet_ntop(family_, bytes_.data(), buf, sizeof buf);
    std::string s(buf);
    // The zone is printed as a number even if it was parsed from a name; TryParse reads that form
    // back.
    if (family_ == AF_INET6 && scope_ != 0) s += "%" + std::to_string(scope_);
    return s;
}

std::optional<IPEndPoint> IPEndPoint::FromSockAddr(const sockaddr* sa, socklen_t len) {
    IPEndPoint ep;
    // The length is tested before the cast, so a short structure is not read past its end.
    if (sa->sa_family == AF_INET && len >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
        auto* in = reinterpret_cast<const sockaddr_in*>(sa);
        ep.Address.family_ = AF_INET;
        std::memcpy(ep.Address.bytes_.data(), &in->sin_addr, 4);
        ep.Port = ntohs(in->sin_port);
        return ep;
    }
    if (sa->sa_family == AF_INET6 && len >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
        auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
        ep.Address.family_ = AF_INET6;
        std::memcpy(ep.Address.bytes_.data(), &in6->sin6_addr, 16);
        ep.Address.scope_ = in6->sin6_scope_id;
        ep.Port = ntohs(in6->sin6_port);
        return ep;
    }
    return std::nullopt;
}

socklen_t IPEndPoint::ToSockAddr(sockaddr_storage& out) const {
    // Clears the fields that are not set below, such as the IPv6 flow information.
    std::memset(&out, 0, sizeof out);
    if (Address.IsV6()) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&out);
        in6->sin6_family = AF_INET6;
        std::memcpy(&in6->sin6_addr, Address.Bytes(), 16);
        in6->sin6_scope_id = Address.ScopeId();
        in6->sin6_port = htons(Port);
        // The size of the family's own structure, not of the larger storage, for use in socket
        // calls.
        return sizeof(sockaddr_in6);
    }
    auto* in = reinterpret_cast<sockaddr_in*>(&out);
    in->sin_family = AF_INET;
    std::memcpy(&in->sin_addr, Address.Bytes(), 4);
    in->sin_port = htons(Port);
    return sizeof(sockaddr_in);
}

std::string IPEndPoint::ToString() const {
    // Brackets keep the port apart from the address's own colons, as in "[::1]:80".
    if (Address.IsV6()) return "[" + Address.ToString() + "]:" + std::to_string(Port);
    return Address.ToString() + ":" + std::to_string(Port);
}

}  // namespace Net
