// Segment bytes in and out: header layout, input validation, una and ack handling,
// fragmentation and reassembly, the acceptance window and window probing replies.
#include <gtest/gtest.h>

#include "harness.h"

using namespace kcptest;
using Kcp::kCmdAck;
using Kcp::kCmdPush;
using Kcp::kCmdWindowAsk;
using Kcp::kCmdWindowTell;

namespace {

// Turns pairs of hex digits into bytes. Spaces are skipped only between pairs, a single digit left
// at the end is ignored, and std::stoi throws on a pair that does not start with a hex digit.
Bytes Hex(std::string_view s) {
    Bytes out;
    for (size_t i = 0; i + 1 < s.size();) {
        if (s[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(s.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return out;
}

}  // namespace

TEST(KcpWire, PushAndItsAckHaveTheDocumentedBytes) {
    Recorder sender;
    sender.SendText("abc");
    sender.ep.Update(1000);
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(
        sender.sent[0],
        Hex("66 27 00 00 51 00 20 00 e8 03 00 00 00 00 00 00 00 00 00 00 03 00 00 00 61 62 63"));

    Recorder receiver;
    // The receiver gets a clock before the push arrives. The ack then waits for the flush made by
    // Update(20), since Feed itself sends nothing.
    receiver.ep.Update(5);
    ASSERT_EQ(receiver.Feed(sender.sent[0]), 0);
    receiver.ep.Update(20);
    ASSERT_EQ(receiver.sent.size(), 1u);
    EXPECT_EQ(receiver.sent[0],
              Hex("66 27 00 00 52 00 1f 00 e8 03 00 00 00 00 00 00 01 00 00 00 00 00 00 00"));
    // Reading comes after the ack was sent, because the unread message takes a queue slot and so
    // affects the window the ack advertises.
    EXPECT_EQ(receiver.RecvText(), "abc");
}

TEST(KcpWire, HeaderFieldsAreLittleEndianAtFixedOffsets) {
    // The 24 bytes of these values are all different, so a swapped field or a wrong byte order
    // cannot go unnoticed.
    Kcp::Header h{0x11223344, 0x55, 0x66, 0x7788, 0x99aabbcc, 0xddeeff00, 0x01020304, 0x0a0b0c0d};
    uint8_t b[Kcp::kHeaderSize];
    Kcp::EncodeHeader(h, b);
    EXPECT_EQ(Bytes(b, b + 24), Hex("44 33 22 11 55 66 88 77 cc bb aa 99 00 ff ee dd 04 03 02 01 "
                                    "0d 0c 0b 0a"));
    // The encoded bytes were already compared with fixed ones, so a matching mistake in encoder
    // and decoder cannot cancel out here.
    const Kcp::Header back = Kcp::DecodeHeader(b);
    EXPECT_EQ(back.conv, h.conv);
    EXPECT_EQ(back.cmd, h.cmd);
    EXPECT_EQ(back.frg, h.frg);
    EXPECT_EQ(back.wnd, h.wnd);
    EXPECT_EQ(back.ts, h.ts);
    EXPECT_EQ(back.sn, h.sn);
    EXPECT_EQ(back.una, h.una);
    EXPECT_EQ(back.len, h.len);
}

// Segments are handled one after another, and a bad one ends the datagram with its error code
// without undoing those before it. The code is -1 for a datagram too short for a header or a
// foreign conv, -2 for a length past the end and -3 for an unknown command. Fewer than 24 bytes
// left after a good segment are ignored.
TEST(KcpWire, InputValidatesEachSegmentAndKeepsEarlierOnes) {
    const Bytes push0 = Encode(Make(kCmdPush, 0), "hi");
    Kcp::Header foreign = Make(kCmdPush, 1);
    foreign.conv = 7;
    Kcp::Header tooLong = Make(kCmdPush, 1);
    tooLong.len = 10;
    Kcp::Header topBit = Make(kCmdPush, 1);
    // As a signed number this length is negative, so a signed check against the remaining bytes
    // would let it through.
    topBit.len = 0x80000000u;
    struct Case {
        const char* name;
        Bytes datagram;
        int rc;
        uint32_t rcvNxt;  // how many pushes took effect
    };
    const Case cases[] = {
        {"empty", {}, -1, 0},
        {"shorter than a header", Bytes(23, 0), -1, 0},
        {"foreign conversation", Encode(foreign, "x"), -1, 0},
        {"length past the end", Encode(tooLong, "abc", true), -2, 0},
        {"length with top bit", Encode(topBit, "", true), -2, 0},
        {"command below range", Encode(Make(80), ""), -3, 0},
        {"command above range", Encode(Make(85), ""), -3, 0},
        {"valid push", push0, 0, 1},
        {"trailing bytes shorter than a header", Join({push0, Bytes(23, 0xee)}), 0, 1},
        {"push then foreign", Join({push0, Encode(foreign, "x")}), -1, 1},
        {"push then bad command", Join({push0, Encode(Make(90), "")}), -3, 1},
        {"two pushes", Join({push0, Encode(Make(kCmdPush, 1), "yo")}), 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        EXPECT_EQ(r.Feed(c.datagram), c.rc);
        EXPECT_EQ(r.ep.RcvNxt(), c.rcvNxt);
        // Even where Feed returned an error, the push ahead of the bad segment must be readable.
        if (c.rcvNxt > 0) {
            EXPECT_EQ(r.RecvText(), "hi");
        }
    }
}

// The una field is honoured on whichever command carries it and drops everything below it, while
// an ack drops only its own sn. SndUna is the lowest sn still unacknowledged: acking 1 out of 0,
// 1, 2 leaves it at 0, and acking 0 moves it to 1.
TEST(KcpWire, UnaAndAcksRemoveSegmentsInFlight) {
    struct Case {
        const char* name;
        std::vector<Bytes> datagrams;
        uint32_t sndUna;
        std::vector<uint32_t> resent;  // sequence numbers that later time out
    };
    const Case cases[] = {
        {"ack of the middle", {Encode(Make(kCmdAck, 1))}, 0, {0, 2}},
        {"ack of the first", {Encode(Make(kCmdAck, 0))}, 1, {1, 2}},
        {"una on a window tell", {Encode(Make(kCmdWindowTell, 0, 0, 2))}, 2, {2}},
        {"una covers all", {Encode(Make(kCmdWindowAsk, 0, 0, 3))}, 3, {}},
        {"ack not yet sent", {Encode(Make(kCmdAck, 5))}, 0, {0, 1, 2}},
        {"una then ack in one datagram",
         {Join({Encode(Make(kCmdAck, 0, 0, 2)), Encode(Make(kCmdAck, 2))})},
         3,
         {}},
        {"ack of an already acked segment",
         {Encode(Make(kCmdAck, 1)), Encode(Make(kCmdAck, 1))},
         0,
         {0, 2}},
    };
    Kcp::Config cfg = TestConfig();
    cfg.resend = 0;  // repeated acks must not bring a fast resend into the picture
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r(cfg);
        for (const char* m : {"a", "b", "c"}) r.SendText(m);
        r.ep.Update(0);
        ASSERT_EQ(r.Take().size(), 3u);
        for (const Bytes& d : c.datagrams) ASSERT_EQ(r.Feed(d), 0);
        EXPECT_EQ(r.ep.SndUna(), c.sndUna);
        // WaitSnd still counts a sent segment until it is acknowledged, so it equals the number
        // that will time out.
        EXPECT_EQ(r.ep.WaitSnd(), c.resent.size());
        // The first timeout falls within these 300 ms and the second after them, so a segment left
        // in flight shows up exactly once.
        for (uint32_t t = 10; t <= 300; t += 10) r.ep.Update(t);
        std::vector<uint32_t> resent;
        for (const Seg& s : r.Take()) {
            if (s.h.cmd == kCmdPush) resent.push_back(s.h.sn);
        }
        EXPECT_EQ(resent, c.resent);
    }
}

// The frg field counts the fragments still to follow, so the last one has 0. With 100 - 24 = 76
// bytes each, 200 bytes become 76, 76 and 48. An empty message still takes one segment, and 152
// bytes take exactly two with no empty one behind them.
TEST(KcpWire, MessagesAreCutIntoCountdownFragments) {
    Kcp::Config cfg = TestConfig();
    cfg.mtu = 100;  // 76 bytes per segment
    struct Case {
        size_t size;
        std::vector<std::pair<uint8_t, uint32_t>> fragments;  // (frg, len)
    };
    const Case cases[] = {
        {0, {{0, 0}}},
        {1, {{0, 1}}},
        {76, {{0, 76}}},
        {77, {{1, 76}, {0, 1}}},
        {152, {{1, 76}, {0, 76}}},
        {200, {{2, 76}, {1, 76}, {0, 48}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Recorder r(cfg);
        Bytes msg(c.size);
        // Stepping by 7 repeats only after 256 bytes, so in messages of up to 200 bytes a
        // misplaced fragment changes the content.
        for (size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<uint8_t>(i * 7);
        EXPECT_EQ(r.ep.Send(msg), static_cast<int>(c.size));
        r.ep.Update(0);
        std::vector<std::pair<uint8_t, uint32_t>> got;
        Bytes joined;
        uint32_t sn = 0;
        for (const Seg& s : r.Take()) {
            EXPECT_EQ(s.h.sn, sn++);
            got.emplace_back(s.h.frg, s.h.len);
            joined.insert(joined.end(), s.data.begin(), s.data.end());
        }
        EXPECT_EQ(got, c.fragments);
        EXPECT_EQ(joined, msg);
        for (const Bytes& d : r.sent) EXPECT_LE(d.size(), cfg.mtu);
    }
}

// A push that arrives early is held until the gap before it is filled, and a repeated one, as in
// 2, 0, 2, 1, is not stored twice. PeekSize stays at -1 until the whole message is there.
TEST(KcpWire, FragmentsReassembleInAnyArrivalOrder) {
    const std::vector<std::vector<int>> orders = {{0, 1, 2}, {2, 1, 0}, {1, 2, 0}, {2, 0, 2, 1}};
    for (const auto& order : orders) {
        Recorder r;
        const Bytes parts[] = {
            Encode(Make(kCmdPush, 0, 0, 0, 32, 2), "one-"),
            Encode(Make(kCmdPush, 1, 0, 0, 32, 1), "two-"),
            Encode(Make(kCmdPush, 2, 0, 0, 32, 0), "three"),
        };
        for (size_t i = 0; i < order.size(); ++i) {
            EXPECT_EQ(r.ep.PeekSize(), -1);
            ASSERT_EQ(r.Feed(parts[order[i]]), 0);
        }
        EXPECT_EQ(r.ep.PeekSize(), 13);
        // One byte less than the 4 + 4 + 5 = 13 bytes of the message.
        uint8_t small[12];
        EXPECT_EQ(r.ep.Recv(small), -3);  // too small: nothing consumed
        EXPECT_EQ(r.RecvText(), "one-two-three");
        EXPECT_EQ(r.ep.Recv(small), -1);
    }
}

TEST(KcpWire, IncompleteMessageAtQueueHeadIsNotReturned) {
    Recorder r;
    ASSERT_EQ(r.Feed(Encode(Make(kCmdPush, 0, 0, 0, 32, 1), "first")), 0);
    uint8_t buf[64];
    // Recv tells the two cases apart: -2 means the message at the head still lacks fragments, -1
    // means the queue is empty.
    EXPECT_EQ(r.ep.Recv(buf), -2);
    ASSERT_EQ(r.Feed(Encode(Make(kCmdPush, 1, 0, 0, 32, 0), "+last")), 0);
    ASSERT_EQ(r.Feed(Encode(Make(kCmdPush, 2), "")), 0);
    EXPECT_EQ(r.RecvText(), "first+last");
    EXPECT_EQ(r.ep.Recv(buf), 0);  // an empty message is a message
    EXPECT_EQ(r.ep.Recv(buf), -1);
}

// A message is delivered only when all its fragments sit in the receive queue, so one larger than
// the window could never complete. Send checks against its own rcvWnd and throws before queueing
// anything.
TEST(KcpWire, SendRefusesMessagesTheReceiveWindowCannotHold) {
    struct Case {
        uint32_t rcvWnd;
        size_t fragments;
        bool accepted;
    };
    const Case cases[] = {
        {32, 32, true},   {32, 33, false},   {4, 4, true}, {4, 5, false},
        {200, 127, true}, {200, 128, false},  // frg is one byte: 127 fragments at most
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rcvWnd << " / " << c.fragments);
        Kcp::Config cfg = TestConfig();
        cfg.mtu = 100;
        cfg.rcvWnd = c.rcvWnd;
        Recorder r(cfg);
        // The last fragment is 10 bytes short of full, so the size gives exactly the wanted count:
        // 4 * 76 - 10 = 294 bytes need 4 fragments.
        const Bytes msg(c.fragments * 76 - 10, 1);
        if (c.accepted) {
            EXPECT_EQ(r.ep.Send(msg), static_cast<int>(msg.size()));
            EXPECT_EQ(r.ep.WaitSnd(), c.fragments);
        } else {
            EXPECT_THROW(r.ep.Send(msg), Kcp::Error);
            EXPECT_EQ(r.ep.WaitSnd(), 0u);
        }
    }
}

// A push behind the window is acked again though not stored, because the earlier ack may have been
// lost and the sender would otherwise keep resending. One beyond the window gets no ack, so the
// sender keeps it and tries again later.
TEST(KcpWire, AcceptanceWindowDecidesWhatIsAckedAndStored) {
    struct Case {
        const char* name;
        uint32_t sn;
        bool acked;
        uint32_t rcvNxtAfter;
    };
    // The receiver has already taken sn 0 and 1; its window spans 2..33.
    const Case cases[] = {
        {"next in order", 2, true, 3},
        {"last inside the window", 33, true, 2},
        {"first beyond the window", 34, false, 2},
        {"far beyond", 1000000, false, 2},
        {"old duplicate", 1, true, 2},
        {"far in the past", 0xFFFFFF00u, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        r.ep.Update(0);
        ASSERT_EQ(r.Feed(Join({Encode(Make(kCmdPush, 0), "a"), Encode(Make(kCmdPush, 1), "b")})),
                  0);
        r.ep.Update(10);
        // Discards the acks for sn 0 and 1, so the next Take holds only the reply to the push
        // under test.
        r.Take();
        ASSERT_EQ(r.Feed(Encode(Make(kCmdPush, c.sn, 77), "z")), 0);
        EXPECT_EQ(r.ep.RcvNxt(), c.rcvNxtAfter);
        r.ep.Update(20);
        const auto segs = r.Take();
        EXPECT_EQ(segs.size(), c.acked ? 1u : 0u);
        if (c.acked && !segs.empty()) {
            EXPECT_EQ(segs[0].h.cmd, kCmdAck);
            EXPECT_EQ(segs[0].h.sn, c.sn);
            // The ack echoes the ts of the push, which the sender needs for its round-trip sample.
            EXPECT_EQ(segs[0].h.ts, 77u);
            EXPECT_EQ(segs[0].h.una, c.rcvNxtAfter);
        }
        EXPECT_EQ(r.RecvText(), "a");
        EXPECT_EQ(r.RecvText(), "b");
    }
}

TEST(KcpWire, FlushPacksAcksUpToTheMtu) {
    Kcp::Config cfg = TestConfig();
    cfg.mtu = 100;
    Recorder r(cfg);
    r.ep.Update(0);
    for (uint32_t sn = 0; sn < 10; ++sn) ASSERT_EQ(r.Feed(Encode(Make(kCmdPush, sn), "")), 0);
    r.ep.Update(10);
    std::vector<size_t> sizes;
    for (const Bytes& d : r.sent) sizes.push_back(d.size());
    // Four 24-byte acks fill 96 bytes and a fifth would make 120, over the mtu of 100. Ten acks
    // therefore leave as 4, 4 and 2.
    EXPECT_EQ(sizes, (std::vector<size_t>{96, 96, 48}));
    uint32_t sn = 0;
    for (const Seg& s : r.Take()) {
        EXPECT_EQ(s.h.cmd, kCmdAck);
        EXPECT_EQ(s.h.sn, sn++);
        // Acks are written at flush time, so even the one for sn 0 carries the una and window
        // reached after all ten pushes.
        EXPECT_EQ(s.h.una, 10u);
        EXPECT_EQ(s.h.wnd, 22u);  // 10 of 32 queue slots used
    }
}

TEST(KcpWire, WindowAskIsAnsweredWithWindowTellAtNextFlush) {
    Recorder r;
    r.ep.Update(0);
    ASSERT_EQ(r.Feed(Encode(Make(kCmdPush, 0), "x")), 0);
    // The ask carries sn and ts 999 to show that, unlike a push, it has neither echoed: the tell
    // below has 0 in both.
    ASSERT_EQ(r.Feed(Encode(Make(kCmdWindowAsk, 999, 999), "")), 0);
    EXPECT_TRUE(r.sent.empty());  // input never transmits
    r.ep.Update(10);
    const auto segs = r.Take();
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_EQ(segs[0].h.cmd, kCmdAck);
    EXPECT_EQ(segs[1].h.cmd, kCmdWindowTell);
    EXPECT_EQ(segs[1].h.wnd, 31u);
    EXPECT_EQ(segs[1].h.una, 1u);
    EXPECT_EQ(segs[1].h.sn, 0u);
    EXPECT_EQ(segs[1].h.ts, 0u);
}

// A sender that has seen window 0 stops pushing, so without this announcement it would stay idle
// until its next probe. The tell is sent only when a read takes the queue out of the full state.
TEST(KcpWire, DrainingAFullQueueAnnouncesTheWindow) {
    Kcp::Config cfg = TestConfig();
    cfg.rcvWnd = 4;
    Recorder r(cfg);
    r.ep.Update(0);
    // Four one-segment messages fill the window of 4, which is why the last ack advertises 0.
    for (uint32_t sn = 0; sn < 4; ++sn) ASSERT_EQ(r.Feed(Encode(Make(kCmdPush, sn), "m")), 0);
    r.ep.Update(10);
    auto segs = r.Take();
    ASSERT_EQ(segs.size(), 4u);
    EXPECT_EQ(segs.back().h.wnd, 0u);

    EXPECT_EQ(r.RecvText(), "m");  // the queue leaves the full state
    r.ep.Update(20);
    segs = r.Take();
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_EQ(segs[0].h.cmd, kCmdWindowTell);
    EXPECT_EQ(segs[0].h.wnd, 1u);

    EXPECT_EQ(r.RecvText(), "m");  // not full before this recv: no announcement
    r.ep.Update(30);
    EXPECT_TRUE(r.Take().empty());
}
