// WebSocket frame headers, word-wise masking and the message reader.
#include "net/ws_frame.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "text/utf.h"

namespace Net::Ws::Common {

namespace {

// Parses and writes frame headers, masks payloads, and joins a server's frames into whole
// messages. The header and mask functions keep no state, while WsReader carries a half-read frame
// or message from one Feed to the next. Feed returns how many bytes it used; the caller must keep
// the rest and pass it again with more data behind it. Payload of data frames is taken as it
// comes, but headers and control frames are left until they are complete.
std::string_view TextOf(const uint8_t* p, size_t n) {
    return {reinterpret_cast<const char*>(p), n};
}

// 1005 and 1006 are refused, as they only stand for a missing code or a lost link and may not be
// sent in a frame.
bool ValidCloseCode(uint16_t code) {
    if (code >= 3000 && code <= 4999) return true;
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014);
}

}  // namespace

// False means more bytes are needed, not a fault. Some fields of h may be set by then, so h counts
// only after true.
bool ReadFrameHeader(const uint8_t* p, size_t n, WsFrameHeader& h) {
    if (n < 2) return false;
    h.fin = (p[0] & 0x80) != 0;
    h.rsv = static_cast<uint8_t>((p[0] >> 4) & 0x07);
    h.opcode = static_cast<WsOpcode>(p[0] & 0x0f);
    h.masked = (p[1] & 0x80) != 0;
    const uint8_t len7 = p[1] & 0x7f;
    size_t at = 2;
    if (len7 == 126) {
        if (n < at + 2) return false;
        h.length = (uint64_t{p[2]} << 8) | p[3];
        // A length must use its shortest form: 100 sent in the two-byte form is read but marked as
        // not minimal, and Feed refuses it.
        h.minimal = h.length >= 126;
        at += 2;
    } else if (len7 == 127) {
        if (n < at + 8) return false;
        h.length = 0;
        for (size_t i = 0; i < 8; ++i) h.length = (h.length << 8) | p[at + i];
        h.minimal = h.length > 0xffff && (h.length >> 63) == 0;
        at += 8;
    } else {
        h.length = len7;
        h.minimal = true;
    }
    if (h.masked) {
        if (n < at + 4) return false;
        std::memcpy(h.mask, p + at, 4);
        at += 4;
    }
    h.size = at;
    return true;
}

// Writes a final frame's header and returns its size. The buffer needs room for up to 14 bytes: 2,
// an 8-byte length and a 4-byte mask.
size_t WriteFrameHeader(uint8_t* out, WsOpcode opcode, uint64_t length, const uint8_t* mask) {
    out[0] = static_cast<uint8_t>(0x80 | static_cast<uint8_t>(opcode));
    const uint8_t maskBit = mask ? 0x80 : 0;
    size_t at = 2;
    if (length < 126) {
        out[1] = static_cast<uint8_t>(maskBit | length);
    } else if (length <= 0xffff) {
        out[1] = static_cast<uint8_t>(maskBit | 126);
        // High byte first: a length of 300 becomes 0x01 0x2c.
        out[2] = static_cast<uint8_t>(length >> 8);
        out[3] = static_cast<uint8_t>(length);
        at = 4;
    } else {
        out[1] = static_cast<uint8_t>(maskBit | 127);
        for (size_t i = 0; i < 8; ++i) out[2 + i] = static_cast<uint8_t>(length >> (56 - 8 * i));
        at = 10;
    }
    if (mask) {
        std::memcpy(out + at, mask, 4);
        at += 4;
    }
    return at;
}

// Masking twice with the same key restores the bytes. The offset is the place of p within the
// payload, so a payload can be masked in pieces: at offset 5 the first byte uses key[1].
void MaskBytes(uint8_t* p, size_t n, const uint8_t key[4], size_t offset) {
    uint8_t k[8];
    for (size_t i = 0; i < 8; ++i) k[i] = key[(offset + i) % 4];
    size_t i = 0;
    uint64_t word;
    // Key and data are both copied as bytes, so the result does not depend on byte order or
    // alignment.
    std::memcpy(&word, k, 8);
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        std::memcpy(&v, p + i, 8);
        v ^= word;
        std::memcpy(p + i, &v, 8);
    }
    // Here i is a multiple of 8, so the key goes on in step: of 13 bytes, the last 5 use k[0] to
    // k[4].
    for (; i < n; ++i) p[i] ^= k[i % 8];
}

size_t WsReader::Feed(const uint8_t* p, size_t n, Handler& handler) {
    size_t used = 0;
    while (used < n && !closed_) {
        if (inFrame_) {
            const size_t take = static_cast<size_t>(std::min<uint64_t>(frameLeft_, n - used));
            message_.insert(message_.end(), p + used, p + used + take);
            used += take;
            frameLeft_ -= take;
            // The input ran out inside the frame; the next Feed goes on from frameLeft_.
            if (frameLeft_ > 0) break;
            inFrame_ = false;
            if (frameFin_ && !Deliver(handler)) return Fail(kCloseInvalidData);
            continue;
        }
        WsFrameHeader h;
        if (!ReadFrameHeader(p + used, n - used, h)) break;
        // A server never masks; extensions are not negotiated, so no reserved bit is set.
        if (h.rsv != 0 || h.masked || !h.minimal) return Fail(kCloseProtocolError);
        switch (h.opcode) {
            case WsOpcode::Close:
            case WsOpcode::Ping:
            case WsOpcode::Pong: {
                // Control frames are handled whole and leave message_ alone, so they may come
                // between the fragments of a message.
                if (!h.fin || h.length > 125) return Fail(kCloseProtocolError);
                const size_t whole = h.size + static_cast<size_t>(h.length);
                if (n - used < whole) return used;  // the whole control frame is needed
                const uint8_t* payload = p + used + h.size;
                const size_t len = static_cast<size_t>(h.length);
                used += whole;
                if (h.opcode == WsOpcode::Ping) {
                    handler.OnPing(payload, len);
                } else if (h.opcode == WsOpcode::Close) {
                    // A close code takes two bytes, so a payload of one cannot be valid; an empty
                    // one is told as 1005.
                    if (len == 1) return Fail(kCloseProtocolError);
                    uint16_t code = 1005;
                    std::string reason;
                    if (len >= 2) {
                        code = static_cast<uint16_t>((payload[0] << 8) | payload[1]);
                        if (!ValidCloseCode(code)) return Fail(kCloseProtocolError);
                        if (!text::IsValidUtf8(TextOf(payload + 2, len - 2)))
                            return Fail(kCloseInvalidData);
                        reason.assign(reinterpret_cast<const char*>(payload) + 2, len - 2);
                    }
                    closed_ = true;
                    handler.OnPeerClose(code, reason);
                }
                continue;
            }
            case WsOpcode::Continuation:
                if (!inMessage_) return Fail(kCloseProtocolError);
                break;
            case WsOpcode::Text:
            case WsOpcode::Binary:
                if (inMessage_) return Fail(kCloseProtocolError);
                inMessage_ = true;
                text_ = h.opcode == WsOpcode::Text;
                message_.clear();
                break;
            default:
                return Fail(kCloseProtocolError);
        }
        // Checked from the header, before payload is stored. With a limit of 1000 and 900 bytes
        // held, a frame of 101 is refused; subtracting avoids the overflow a sum with a huge
        // length could have.
        if (h.length > max_ - std::min<uint64_t>(max_, message_.size())) return Fail(kCloseTooBig);
        used += h.size;
        frameLeft_ = h.length;
        frameFin_ = h.fin;
        inFrame_ = true;
        // An empty frame is finished here, as the loop may end now and the message would wait for
        // later bytes.
        if (frameLeft_ == 0) {
            inFrame_ = false;
            if (frameFin_ && !Deliver(handler)) return Fail(kCloseInvalidData);
        }
    }
    return used;
}

// Text is checked only when whole, since a character may be split between fragments. The handler
// gets message_ itself, which the next message's first frame clears.
bool WsReader::Deliver(Handler& handler) {
    inMessage_ = false;
    if (text_ && !text::IsValidUtf8(TextOf(message_.data(), message_.size()))) return false;
    handler.OnMessage(message_);
    return true;
}

}  // namespace Net::Ws::Common
