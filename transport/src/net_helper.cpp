// NetHelper: byte order of frame fields, name resolution with reachability probes, port checks.
#include "net/net_helper.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "net/nd.h"
#include "net/socket.h"

namespace Helper {

using Net::ArgumentOutOfRangeError;
using Net::Bytes;

namespace {

// Reads and writes 32-bit integers in the byte order NetBigEndian selects, turns host names into
// addresses and tests ports with real sockets. Array access passes CheckRange first, while the
// pointer overloads trust the caller for four bytes. Name lookup tries an address literal, then
// Resolve, and with a port and several results lets Reachable pick one. A failed lookup throws
// SocketException, whereas Reachable and PortInUse turn exceptions into a bool.
void CheckRange(const Bytes& bytes, int offset, int len) {
    // Negatives go first because the casts would make them huge; adding in size_t keeps two large
    // ints from overflowing.
    if (offset < 0 || len < 0 ||
        static_cast<size_t>(offset) + static_cast<size_t>(len) > bytes.size())
        throw ArgumentOutOfRangeError("Offset and length were out of bounds for the array",
                                      "offset");
}

std::vector<Net::IPAddress> Resolve(const std::string& address) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    int rc = ::getaddrinfo(address.c_str(), nullptr, &hints, &res);
    if (rc != 0) {
        // errno holds the cause only for EAI_SYSTEM; other resolver errors share one code and
        // differ in the text.
        throw Net::SocketException(std::string("No such host is known: ") + gai_strerror(rc),
                                   rc == EAI_SYSTEM ? errno : 11001);
    }
    std::vector<Net::IPAddress> out;
    for (addrinfo* p = res; p; p = p->ai_next) {
        auto ep = Net::IPEndPoint::FromSockAddr(p->ai_addr, p->ai_addrlen);
        // Duplicates are dropped but the resolver's order stays, since callers take the front
        // entry.
        if (ep && std::find(out.begin(), out.end(), ep->Address) == out.end())
            out.push_back(ep->Address);
    }
    ::freeaddrinfo(res);
    return out;
}

}  // namespace

// A negative len means the full array size, so it fits offset 0 only: offset 4 on 8 bytes gives 12
// > 8 and throws.
void NetHelper::CheckReverse(Bytes& bytes, int offset, int len) {
    if (len < 0) len = static_cast<int>(bytes.size());
    CheckRange(bytes, offset, len);
    if (!NetBigEndian) return;
    std::reverse(bytes.begin() + offset, bytes.begin() + offset + len);
}

int32_t NetHelper::ToInt32(const Bytes& bytes, int offset) {
    CheckRange(bytes, offset, 4);
    return ToInt32(bytes.data() + offset);
}

// Shifts make the result independent of host order and alignment: 00 00 01 02 is 258 with
// NetBigEndian, else 33619968.
int32_t NetHelper::ToInt32(const uint8_t* p) {
    uint32_t v;
    if (NetBigEndian) {
        v = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    } else {
        v = (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
    }
    return static_cast<int32_t>(v);
}

void NetHelper::WriteInt32(uint8_t* p, int32_t i) {
    uint32_t v = static_cast<uint32_t>(i);
    if (NetBigEndian) {
        p[0] = static_cast<uint8_t>(v >> 24);
        p[1] = static_cast<uint8_t>(v >> 16);
        p[2] = static_cast<uint8_t>(v >> 8);
        p[3] = static_cast<uint8_t>(v);
    } else {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
        p[3] = static_cast<uint8_t>(v >> 24);
    }
}

Bytes NetHelper::ToBytes(int32_t i) {
    Bytes out(4);
    WriteInt32(out.data(), i);
    return out;
}

std::optional<Net::IPAddress> NetHelper::ParseIpAddressV6(const std::string& address) {
    if (auto literal = Net::IPAddress::TryParse(address)) return literal;
    auto all = Resolve(address);
    if (all.empty()) return std::nullopt;
    return all.front();
}

std::optional<Net::IPAddress> NetHelper::ParseIpAddressV6(const std::string& address, int port) {
    if (auto literal = Net::IPAddress::TryParse(address)) return literal;
    auto all = Resolve(address);
    if (all.empty()) return std::nullopt;
    // A single address is returned unprobed, so the caller's own connect reports any failure.
    if (all.size() == 1) return all.front();
    // Every address gets a short try before any gets a long one. Two silent addresses block the
    // caller for about 2 * (500 + 2000 + 30000) = 65000 ms before nullopt.
    for (int timeout : {500, 2000, 30000}) {
        for (const auto& candidate : all) {
            if (Reachable(candidate, port, timeout)) return candidate;
        }
    }
    return std::nullopt;
}

bool NetHelper::Reachable(const Net::IPAddress& addr, int port, int timeout) {
    try {
        auto sock = Net::Socket::Create(addr.AddressFamily(), SOCK_STREAM);
        sock->SetNonBlocking(true);
        sockaddr_storage ss{};
        socklen_t len = Net::IPEndPoint(addr, static_cast<uint16_t>(port)).ToSockAddr(ss);
        int rc = ::connect(sock->Handle(), reinterpret_cast<sockaddr*>(&ss), len);
        // EINPROGRESS is the normal answer of a non-blocking connect; the poll below waits for the
        // outcome.
        if (rc != 0 && errno != EINPROGRESS) {
            throw Net::SocketException(std::strerror(errno), errno);
        }
        if (rc != 0) {
            pollfd p{sock->Handle(), POLLOUT, 0};
            int r;
            do {
                r = ::poll(&p, 1, timeout);
            } while (r < 0 && errno == EINTR);
            if (r == 0) {
                sock->Close();
                return false;
            }
            // POLLOUT also fires when a connect fails, so only SO_ERROR tells success from
            // refusal.
            int err = 0;
            socklen_t elen = sizeof err;
            ::getsockopt(sock->Handle(), SOL_SOCKET, SO_ERROR, &err, &elen);
            if (err != 0) throw Net::SocketException(std::strerror(err), err);
        }
        sock->Close();
        return true;
    } catch (const std::exception& e) {
        ND::LogException(e);
        return false;
    }
}

// True means the port could not be taken on IPv4 loopback, whatever the reason, including a number
// out of range. The trial socket is released on return.
bool NetHelper::PortInUse(int port) {
    try {
        if (port < 0 || port > 65535) return true;
        auto sock = Net::Socket::Create(AF_INET, SOCK_STREAM);
        sockaddr_storage ss{};
        socklen_t len =
            Net::IPEndPoint(Net::IPAddress::Loopback(), static_cast<uint16_t>(port)).ToSockAddr(ss);
        if (::bind(sock->Handle(), reinterpret_cast<sockaddr*>(&ss), len) != 0) return true;
        if (::listen(sock->Handle(), 1) != 0) return true;
        return false;
    } catch (const std::exception&) {
        return true;
    }
}

}  // namespace Helper
