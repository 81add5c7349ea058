// WebSocket frames (RFC 6455): header reading and writing, masking, and the cutting of received
// bytes into whole messages with the protocol's checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "net/errors.h"

namespace Net::Ws::Common {

enum class WsOpcode : uint8_t {
    Continuation = 0,
    Text = 1,
    Binary = 2,
    Close = 8,
    Ping = 9,
    Pong = 10,
};

struct WsFrameHeader {
    bool fin = false;
    uint8_t rsv = 0;  // the three reserved bits
    WsOpcode opcode = WsOpcode::Continuation;
    bool masked = false;
    uint8_t mask[4] = {};
    uint64_t length = 0;
    size_t size = 0;      // header bytes
    bool minimal = true;  // the length took the fewest bytes possible
};

// Largest header: two bytes, a 64-bit length and a masking key.
constexpr size_t kMaxFrameHeader = 14;

// The header at the start of the n bytes at p; false when more bytes are needed.
bool ReadFrameHeader(const uint8_t* p, size_t n, WsFrameHeader& h);

// Writes a final frame's header (masked when mask is given); answers its size.
size_t WriteFrameHeader(uint8_t* out, WsOpcode opcode, uint64_t length, const uint8_t* mask);

// XORs the n bytes at p with the key, key byte (offset + i) % 4 on byte i.
void MaskBytes(uint8_t* p, size_t n, const uint8_t key[4], size_t offset = 0);

// Close codes this side sends when the peer breaks the protocol.
constexpr uint16_t kCloseProtocolError = 1002;
constexpr uint16_t kCloseInvalidData = 1007;  // a text message or close reason not UTF-8
constexpr uint16_t kCloseTooBig = 1009;

// Cuts a server's byte stream into messages. Feed every received run of bytes in order; whole
// messages go to the handler, each in the reader's own array, reused for the next one.
class WsReader {
public:
    struct Handler {
        virtual ~Handler() = default;
        virtual void OnMessage(const Bytes& message) = 0;
        virtual void OnPing(const uint8_t* payload, size_t n) = 0;
        // code 1005 when the close frame carried none.
        virtual void OnPeerClose(uint16_t code, const std::string& reason) = 0;
    };

    explicit WsReader(uint64_t maxMessage) : max_(maxMessage) {}

    // Consumes what it can of the n bytes at p: whole frames, and the payload of a data frame
    // as far as it goes. Answers the bytes consumed; the rest (an unfinished header, or part of
    // a control frame) must be fed again with what follows. Stops after a close frame. On a
    // protocol fault answers 0 with failed() set and the close code to send in failCode().
    size_t Feed(const uint8_t* p, size_t n, Handler& h);

    bool failed() const { return failCode_ != 0; }
    uint16_t failCode() const { return failCode_; }
    bool closed() const { return closed_; }

private:
    // Ends the gathered message: hands it on, or false for a text message that is not UTF-8.
    bool Deliver(Handler& handler);
    size_t Fail(uint16_t code) {
        failCode_ = code;
        return 0;
    }

    uint64_t max_;
    Bytes message_;           // the message being gathered
    bool inMessage_ = false;  // a fragmented message has begun
    bool text_ = false;       // the message is text
    // The data frame whose payload is still arriving.
    uint64_t frameLeft_ = 0;
    bool frameFin_ = false;
    bool inFrame_ = false;
    uint16_t failCode_ = 0;
    bool closed_ = false;
};

}  // namespace Net::Ws::Common
