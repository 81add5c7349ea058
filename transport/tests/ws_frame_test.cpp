// WebSocket frames: header round trips, word-wise masking, and the reader cutting a server's
// byte stream into messages however it is split, with its protocol checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/ws_frame.h"

using Net::Bytes;
using namespace Net::Ws::Common;

namespace {

// A server frame (unmasked unless a key is given).
Bytes Frame(uint8_t first, const Bytes& payload, const uint8_t* mask = nullptr) {
    // The buffer starts at the largest header size and is cut back once the real size n is known:
    // five payload bytes without a key give n = 2 and a seven-byte frame.
    Bytes out(kMaxFrameHeader + payload.size());
    size_t n =
        WriteFrameHeader(out.data(), static_cast<WsOpcode>(first & 0x0f), payload.size(), mask);
    // WriteFrameHeader saw just the low four bits, so the caller's first byte replaces what it
    // wrote. That is how a test gets a cleared FIN bit, a reserved bit or an unknown opcode. The
    // payload stays unmasked even with a key, which is enough for the one masked frame, as the
    // reader must refuse it.
    out[0] = first;
    std::copy(payload.begin(), payload.end(), out.begin() + static_cast<long>(n));
    out.resize(n + payload.size());
    return out;
}

Bytes Fill(size_t n, uint8_t seed) {
    Bytes b(n);
    // Steps of 7 wrap without repeating for 256 bytes, so lost, doubled or shifted bytes show up
    // in a comparison. Seed 3 gives 3, 10, 17 and so on.
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
}

Bytes Cat(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Both payload callbacks keep their own copies, so the records stay valid after FeedInChunks
// erases or regrows the buffer that the reader was given.
struct Recorder : WsReader::Handler {
    std::vector<Bytes> messages;
    std::vector<Bytes> pings;
    int closes = 0;
    uint16_t code = 0;
    std::string reason;
    void OnMessage(const Bytes& m) override { messages.push_back(m); }
    void OnPing(const uint8_t* p, size_t n) override { pings.emplace_back(p, p + n); }
    void OnPeerClose(uint16_t c, const std::string& r) override {
        ++closes;
        code = c;
        reason = r;
    }
};

// Feeds the stream in pieces of at most `chunk` bytes the way the socket loop does: what the
// reader leaves is fed again in front of the next piece.
void FeedInChunks(WsReader& reader, Recorder& rec, const Bytes& stream, size_t chunk) {
    Bytes buf;
    // A failed or closed reader ends the loop with the rest of the stream unfed. chunk must not be
    // zero, or `at` would never advance. Ten bytes with chunk 7 go in as 7 and then 3.
    for (size_t at = 0; at < stream.size() && !reader.failed() && !reader.closed();) {
        size_t take = std::min(chunk, stream.size() - at);
        buf.insert(buf.end(), stream.begin() + static_cast<long>(at),
                   stream.begin() + static_cast<long>(at + take));
        at += take;
        size_t used = reader.Feed(buf.data(), buf.size(), rec);
        // Only what Feed reported as used is dropped. An unfinished piece stays at the front, so
        // the next call sees it joined to the bytes that follow.
        buf.erase(buf.begin(), buf.begin() + static_cast<long>(used));
    }
}

// Each value is the FIN bit 0x80 plus an opcode. kText lacks FIN, so it opens a fragmented message
// that a later kFinCont has to finish.
constexpr uint8_t kFinBinary = 0x82, kFinText = 0x81, kText = 0x01, kFinCont = 0x80,
                  kFinPing = 0x89, kFinPong = 0x8a, kFinClose = 0x88;

}  // namespace

TEST(WsFrame, HeadersReadBackAsWrittenForEveryLengthForm) {
    const uint8_t key[4] = {1, 2, 3, 4};
    // These lengths sit on both sides of each change of form: up to 125 the header takes 2 bytes,
    // up to 65535 it takes 4, and beyond that 10, with 4 more for a key. No payload is built, so
    // 2^40 costs nothing.
    for (uint64_t len : {0ull, 125ull, 126ull, 65535ull, 65536ull, (1ull << 40)}) {
        for (const uint8_t* mask : {static_cast<const uint8_t*>(nullptr), key}) {
            uint8_t out[kMaxFrameHeader];
            size_t n = WriteFrameHeader(out, WsOpcode::Binary, len, mask);
            WsFrameHeader h;
            ASSERT_TRUE(ReadFrameHeader(out, n, h)) << len;
            // The short read gets the same h that the checks below look at, so a refused read must
            // not spoil the fields filled by the good one.
            EXPECT_FALSE(ReadFrameHeader(out, n - 1, h)) << len;  // one byte short
            EXPECT_EQ(h.size, n);
            EXPECT_EQ(h.length, len);
            EXPECT_TRUE(h.fin && h.minimal);
            EXPECT_EQ(h.masked, mask != nullptr);
            if (mask) {
                EXPECT_EQ(Bytes(h.mask, h.mask + 4), Bytes(key, key + 4));
            }
        }
    }
}

TEST(WsFrame, WordWiseMaskingMatchesTheBytewiseRule) {
    const uint8_t key[4] = {0xa1, 0x5b, 0x3c, 0xf0};
    // Lengths 0 to 39 take in the empty buffer, tails shorter than a word and runs of several
    // words. The offset says where in the key the data starts: with offset 3, byte 0 uses key[3]
    // and byte 1 uses key[0].
    for (size_t n = 0; n < 40; ++n) {
        for (size_t offset = 0; offset < 4; ++offset) {
            Bytes data = Fill(n, static_cast<uint8_t>(n));
            Bytes expect = data;
            for (size_t i = 0; i < n; ++i) expect[i] ^= key[(offset + i) % 4];
            MaskBytes(data.data(), n, key, offset);
            EXPECT_EQ(data, expect) << n << " " << offset;
        }
    }
}

TEST(WsFrame, ReaderGivesTheSameMessagesHoweverTheStreamIsSplit) {
    const Bytes big = Fill(70000, 3);  // 64-bit length form
    const Bytes mid = Fill(300, 5);    // 16-bit length form
    const Bytes stream = Cat({
        Frame(kFinBinary, Fill(5, 1)),
        Frame(kFinBinary, {}),
        Frame(kText, Fill(3, 9)),
        Frame(kFinPing, Fill(4, 7)),  // a control frame between fragments
        Frame(kFinCont, Fill(2, 11)),
        Frame(kFinPong, {}),
        Frame(kFinBinary, mid),
        Frame(kFinBinary, big),
        Frame(kFinText, Fill(1, 2)),
    });
    // The empty frame counts as a message of its own, the two text fragments arrive joined
    // although a ping came between them, and the pong leaves no trace.
    const std::vector<Bytes> expect = {Fill(5, 1), {},  Cat({Fill(3, 9), Fill(2, 11)}),
                                       mid,        big, Fill(1, 2)};
    // One byte at a time cuts every header, while even 65536 is too small to hold the 70000-byte
    // frame in one piece.
    for (size_t chunk : {stream.size(), size_t{1}, size_t{7}, size_t{1500}, size_t{65536}}) {
        WsReader reader(1 << 20);
        Recorder rec;
        FeedInChunks(reader, rec, stream, chunk);
        EXPECT_FALSE(reader.failed()) << chunk;
        EXPECT_EQ(rec.messages, expect) << chunk;
        EXPECT_EQ(rec.pings, std::vector<Bytes>{Fill(4, 7)}) << chunk;
    }
}

TEST(WsFrame, ReaderStopsAtTheCloseFrame) {
    // The first two bytes are the status in big-endian order, 0x03e8 = 1000, and the rest is the
    // reason text.
    Bytes payload = {0x03, 0xe8, 'b', 'y', 'e'};
    const Bytes close = Frame(kFinClose, payload);
    const Bytes stream = Cat({Frame(kFinBinary, Fill(2, 1)), close, Frame(kFinBinary, Fill(2, 1))});
    WsReader reader(1024);
    Recorder rec;
    size_t used = reader.Feed(stream.data(), stream.size(), rec);
    EXPECT_EQ(used, 4 + close.size());  // nothing after the close is read
    EXPECT_TRUE(reader.closed());
    EXPECT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.code, 1000);
    EXPECT_EQ(rec.reason, "bye");

    WsReader bare(1024);
    Recorder rec2;
    const Bytes empty = Frame(kFinClose, {});
    bare.Feed(empty.data(), empty.size(), rec2);
    EXPECT_EQ(rec2.code, 1005);  // no status in the frame
}

TEST(WsFrame, ProtocolFaultsFailWithTheirCloseCode) {
    const uint8_t key[4] = {9, 9, 9, 9};
    // Five bytes of payload announced through the 16-bit form. It is written by hand because
    // WriteFrameHeader picks the shortest form.
    Bytes nonMinimal = {kFinBinary, 126, 0x00, 0x05, 1, 2, 3, 4, 5};
    struct Case {
        const char* what;
        Bytes stream;
        uint16_t code;
    };
    // In the odd first bytes, 0xc2 is a final binary frame with a reserved bit, 0x83 uses opcode 3
    // and 0x09 is a ping without FIN. Close code 0x03ed is 1005, which must not appear in a frame.
    // The size cases pass the limit of 100 by one byte, once in a single frame and once as 60 +
    // 41.
    const Case cases[] = {
        {"masked server frame", Frame(kFinBinary, Fill(3, 1), key), kCloseProtocolError},
        {"reserved bit", Frame(0xc2, Fill(3, 1)), kCloseProtocolError},
        {"unknown opcode", Frame(0x83, Fill(3, 1)), kCloseProtocolError},
        {"long ping", Frame(kFinPing, Fill(126, 1)), kCloseProtocolError},
        {"fragmented ping", Frame(0x09, Fill(3, 1)), kCloseProtocolError},
        {"continuation first", Frame(kFinCont, Fill(3, 1)), kCloseProtocolError},
        {"new message mid-way", Cat({Frame(0x02, Fill(3, 1)), Frame(kFinBinary, Fill(3, 1))}),
         kCloseProtocolError},
        {"non-minimal length", nonMinimal, kCloseProtocolError},
        {"one-byte close", Frame(kFinClose, {0x03}), kCloseProtocolError},
        {"reserved close code", Frame(kFinClose, {0x03, 0xed}), kCloseProtocolError},
        {"frame over the limit", Frame(kFinBinary, Fill(101, 1)), kCloseTooBig},
        {"fragments over the limit", Cat({Frame(0x02, Fill(60, 1)), Frame(kFinCont, Fill(41, 1))}),
         kCloseTooBig},
        {"text not UTF-8", Frame(kFinText, {'a', 0xff}), kCloseInvalidData},
        {"text with an overlong form", Frame(kFinText, {0xc0, 0x80}), kCloseInvalidData},
        {"text with a surrogate", Frame(kFinText, {0xed, 0xa0, 0x80}), kCloseInvalidData},
        {"text past U+10FFFF", Frame(kFinText, {0xf4, 0x90, 0x80, 0x80}), kCloseInvalidData},
        {"text ending mid-character", Cat({Frame(kText, {'a'}), Frame(kFinCont, {0xe2, 0x82})}),
         kCloseInvalidData},
        {"close reason not UTF-8", Frame(kFinClose, {0x03, 0xe8, 0xc3}), kCloseInvalidData},
    };
    for (const auto& c : cases) {
        // The 126-byte ping also exceeds this limit, yet a protocol error is expected, so the
        // control frame check has to win over the size check.
        WsReader reader(100);
        Recorder rec;
        FeedInChunks(reader, rec, c.stream, c.stream.size());
        EXPECT_TRUE(reader.failed()) << c.what;
        EXPECT_EQ(reader.failCode(), c.code) << c.what;
        // Fragments taken in before the fault must not come out as a message either.
        EXPECT_TRUE(rec.messages.empty()) << c.what;
    }
}

TEST(WsFrame, TextIsCheckedAsAWholeMessageAndBinaryIsNot) {
    // The euro sign split over two fragments is whole once the message is.
    const Bytes euro = {0xe2, 0x82, 0xac};
    const Bytes text = Cat({Frame(kText, {'a', 0xe2}), Frame(kFinCont, {0x82, 0xac})});
    // These bytes would fail as text, so their arrival shows that binary payloads skip the UTF-8
    // check.
    const Bytes binary = Frame(kFinBinary, {0xff, 0xc0, 0x80});
    for (size_t chunk : {size_t{1}, size_t{3}, text.size()}) {
        WsReader reader(100);
        Recorder rec;
        FeedInChunks(reader, rec, Cat({text, binary}), chunk);
        EXPECT_FALSE(reader.failed()) << chunk;
        ASSERT_EQ(rec.messages.size(), 2u) << chunk;
        EXPECT_EQ(rec.messages[0], Cat({{'a'}, euro})) << chunk;
        EXPECT_EQ(rec.messages[1], (Bytes{0xff, 0xc0, 0x80})) << chunk;
    }
}
