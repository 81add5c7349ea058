// Wire form of one KCP segment: the 24-byte little-endian header, its commands and the
// wrap-safe comparisons that every sequence number and timestamp test uses.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Kcp {

inline constexpr size_t kHeaderSize = 24;

enum Command : uint8_t {
    kCmdPush = 81,
    kCmdAck = 82,
    kCmdWindowAsk = 83,
    kCmdWindowTell = 84,
};

struct Header {
    uint32_t conv = 0;
    uint8_t cmd = 0;
    uint8_t frg = 0;
    uint16_t wnd = 0;
    uint32_t ts = 0;
    uint32_t sn = 0;
    uint32_t una = 0;
    uint32_t len = 0;
};

// Signed distance a - b on the 32-bit circle; "a before b" is Diff(a, b) < 0.
inline constexpr int32_t Diff(uint32_t a, uint32_t b) {
    return static_cast<int32_t>(a - b);
}

inline void Put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Writes the header at p (kHeaderSize bytes).
inline void EncodeHeader(const Header& h, uint8_t* p) {
    Put32(p, h.conv);
    p[4] = h.cmd;
    p[5] = h.frg;
    p[6] = static_cast<uint8_t>(h.wnd);
    p[7] = static_cast<uint8_t>(h.wnd >> 8);
    Put32(p + 8, h.ts);
    Put32(p + 12, h.sn);
    Put32(p + 16, h.una);
    Put32(p + 20, h.len);
}

// Reads the header at p (kHeaderSize bytes must be readable).
inline Header DecodeHeader(const uint8_t* p) {
    Header h;
    h.conv = Get32(p);
    h.cmd = p[4];
    h.frg = p[5];
    h.wnd = static_cast<uint16_t>(p[6] | p[7] << 8);
    h.ts = Get32(p + 8);
    h.sn = Get32(p + 12);
    h.una = Get32(p + 16);
    h.len = Get32(p + 20);
    return h;
}

}  // namespace Kcp
