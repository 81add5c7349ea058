// Clock-driven behaviour: retransmission back-off, the round-trip estimator, fast resend,
// check(), the dead-link mark and zero-window probing, including across the 32-bit clock wrap.
#include <gtest/gtest.h>

#include "harness.h"

using namespace kcptest;
using Kcp::kCmdAck;
using Kcp::kCmdPush;
using Kcp::kCmdWindowAsk;
using Kcp::kCmdWindowTell;

namespace {

// From 0xFFFFFF00 the clock wraps to 0 after 256 ms, and from 0x7FFFFF00 it crosses the sign bit
// after 256 ms. Timer code that compared raw clock values, instead of taking their wrapped
// difference, would give different results for these starts than for 0.
constexpr uint32_t kStarts[] = {0, 0xFFFFFF00u, 0x7FFFFF00u};

// Times (relative to start) at which the push with sn 0 leaves, with 1 ms updates.
std::vector<uint32_t> PushTimes(Recorder& r, uint32_t start, uint32_t until) {
    std::vector<uint32_t> times;
    for (uint32_t t = 0; t <= until; ++t) {
        r.ep.Update(start + t);
        // Take empties the recorder after each update, so a segment is logged once, at the
        // millisecond it left. With the 10 ms interval of TestConfig, the logged times are
        // multiples of 10.
        for (const Seg& s : r.Take()) {
            if (s.h.cmd == kCmdPush && s.h.sn == 0) times.push_back(t);
        }
    }
    return times;
}

}  // namespace

// No ack is ever fed, so the estimate stays at 200 ms and the gaps between sends show the back-off
// alone.
TEST(KcpTiming, TimeoutBackOffFollowsTheNodelayMode) {
    struct Case {
        uint32_t nodelay;
        std::vector<uint32_t> sends;
    };
    // A timeout is acted on at the first flush at or after its deadline. Mode 0 adds an eighth to
    // the first wait, 200 + 25 = 225, sent at 230, then doubles: 400, 800, 1600. Mode 1 grows the
    // wait by half: 200, 300, 450, 675, so the deadline 950 + 675 = 1625 is served at 1630. Mode 2
    // adds a fixed 100 each time.
    const Case cases[] = {
        {0, {0, 230, 630, 1430, 3030}},
        {1, {0, 200, 500, 950, 1630, 2650}},
        {2, {0, 200, 500, 900, 1400, 2000}},
    };
    for (const Case& c : cases) {
        for (uint32_t start : kStarts) {
            SCOPED_TRACE(testing::Message() << "nodelay " << c.nodelay << " start " << start);
            Kcp::Config cfg = TestConfig();
            cfg.nodelay = c.nodelay;
            Recorder r(cfg);
            r.SendText("x");
            // The run ends at the last expected send, so an extra or early transmission before it
            // fails the comparison.
            EXPECT_EQ(PushTimes(r, start, c.sends.back()), c.sends);
            EXPECT_EQ(r.ep.TimeoutRetransmits(), c.sends.size() - 1);
        }
    }
}

// Nothing has been sent, so these acks release no segment, yet their echoed timestamps still feed
// the estimator.
TEST(KcpTiming, RoundTripSamplesDriveTheRto) {
    struct Case {
        const char* name;
        std::vector<int32_t> samples;  // negative: an ack whose ts lies in our future
        // The first sample sets srtt to it and rttval to half: 100 gives 100 + 4 * 50 = 300. Later
        // ones are blended in integers: for 100 then 300, rttval = (3 * 50 + 200) / 4 = 87 and
        // srtt = (7 * 100 + 300) / 8 = 125, so rto = 125 + 348 = 473. An srtt of 0 counts as no
        // estimate, so 50 after 0 gives 50 + 4 * 25 = 150.
        uint32_t rto;
    };
    // interval 30, minimum 100: rto = srtt + max(30, 4 * rttval), clamped to [100, 60000].
    const Case cases[] = {
        {"no sample", {}, 200},
        {"one sample", {100}, 300},
        {"steady samples shrink the variance", {100, 100}, 248},
        {"a jump", {100, 300}, 473},
        {"clamped to the minimum", {10}, 100},
        {"a zero sample restarts the estimator", {0, 50}, 150},
        {"clamped to the maximum", {70000}, 60000},
        {"the largest sample does not wrap the estimator", {1000, 0x7FFFFFFF}, 60000},
        {"future timestamp ignored", {-5}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Kcp::Config cfg = TestConfig();
        cfg.interval = 30;
        Recorder r(cfg);
        const uint32_t now = 0xFFFFFFF0u;  // samples straddle the wrap
        r.ep.Update(now);
        for (int32_t s : c.samples) {
            ASSERT_EQ(r.Feed(Encode(Make(kCmdAck, 0, now - static_cast<uint32_t>(s)))), 0);
        }
        EXPECT_EQ(r.ep.Rto(), c.rto);
    }
}

// With resend = 2, a segment goes out again once two datagrams have acked something sent after it.
// Acks that share a datagram count as one skip, and an ack counts only if its sn was really sent
// and its ts is not older than the segment's last transmission.
TEST(KcpTiming, FastResendCountsOncePerDatagramAndOnlyNewerAcks) {
    struct Case {
        const char* name;
        std::vector<Bytes> datagrams;  // arrive at t=5, after sn 0..3 left at t=0
        bool resentAt10;
    };
    const Case cases[] = {
        {"two datagrams skipping sn 0", {Encode(Make(kCmdAck, 1)), Encode(Make(kCmdAck, 2))}, true},
        {"one datagram with three acks",
         {Join({Encode(Make(kCmdAck, 1)), Encode(Make(kCmdAck, 2)), Encode(Make(kCmdAck, 3))})},
         false},
        {"the same later ack twice", {Encode(Make(kCmdAck, 1)), Encode(Make(kCmdAck, 1))}, true},
        {"acks of segments not sent", {Encode(Make(kCmdAck, 9)), Encode(Make(kCmdAck, 9))}, false},
        {"acks echoing an older transmission",
         {Encode(Make(kCmdAck, 1, 0xFFFFFFFFu)), Encode(Make(kCmdAck, 2, 0xFFFFFFFFu))},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        for (const char* m : {"a", "b", "c", "d"}) r.SendText(m);
        r.ep.Update(0);
        ASSERT_EQ(r.Take().size(), 4u);
        r.ep.Update(5);
        for (const Bytes& d : c.datagrams) ASSERT_EQ(r.Feed(d), 0);
        r.ep.Update(10);
        bool resent = false;
        for (const Seg& s : r.Take()) resent |= s.h.cmd == kCmdPush && s.h.sn == 0;
        EXPECT_EQ(resent, c.resentAt10);
        // At 10 ms no timeout can be due, so a resend seen here came from the skip count.
        EXPECT_EQ(r.ep.TimeoutRetransmits(), 0u);
    }
}

TEST(KcpTiming, FastResendStopsAtTheFastLimit) {
    Kcp::Config cfg = TestConfig();
    cfg.fastLimit = 2;
    Recorder r(cfg);
    for (const char* m : {"a", "b", "c", "d", "e", "f", "g"}) r.SendText(m);
    r.ep.Update(0);
    r.Take();
    uint32_t t = 0;
    std::vector<uint32_t> fastSends;
    for (uint32_t sn = 1; sn < 7; ++sn) {
        t += 10;
        // The echoed ts must move with the clock: after the resend at 20, an ack with ts 10 would
        // no longer count against sn 0. Acks at 30 and 40 carry 20 and 30, which makes the second
        // pair. The pair at 50 and 60 would trigger a third resend if there were no limit.
        ASSERT_EQ(r.Feed(Encode(Make(kCmdAck, sn, t - 10))), 0);
        r.ep.Update(t);
        for (const Seg& s : r.Take()) {
            if (s.h.cmd == kCmdPush && s.h.sn == 0) fastSends.push_back(t);
        }
    }
    // First sent at 0, then fast-resent while sent at most twice: at 20 and 40, never again.
    EXPECT_EQ(fastSends, (std::vector<uint32_t>{20, 40}));
}

// Check returns the earlier of the next flush and the nearest resend deadline, or the time passed
// in when something is already due.
TEST(KcpTiming, CheckNamesTheNextUpdateWithinOneInterval) {
    Kcp::Config cfg = TestConfig();
    cfg.interval = 30;
    for (uint32_t start : kStarts) {
        SCOPED_TRACE(start);
        Recorder r(cfg);
        EXPECT_EQ(r.ep.Check(start + 7), start + 7);  // never updated
        r.ep.Update(start);                           // next flush at start + 30
        EXPECT_EQ(r.ep.Check(start + 1), start + 30);
        r.SendText("x");
        r.ep.Flush();  // deadline start + 200 + 25
        EXPECT_EQ(r.ep.Check(start + 10), start + 30);
        r.ep.Update(start + 30);
        // This flush moves the next one to start + 240, so the resend deadline at start + 225
        // becomes the nearer event.
        r.ep.Update(start + 210);
        EXPECT_EQ(r.ep.Check(start + 215), start + 225);
        EXPECT_EQ(r.ep.Check(start + 225), start + 225);
        EXPECT_EQ(r.ep.Check(start + 300), start + 300);
    }
}

TEST(KcpTiming, ClockJumpRestartsTheFlushGrid) {
    Recorder r;
    r.ep.Update(1000);
    r.SendText("x");
    r.ep.Update(1000 + 20000);  // far ahead: flush at once, grid restarts there
    auto segs = r.Take();
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_EQ(segs[0].h.ts, 21000u);
    // The next flush is one interval after the jump. Had the grid stayed near 1010, a flush would
    // be overdue and Check would return 21005.
    EXPECT_EQ(r.ep.Check(21005), 21010u);
}

TEST(KcpTiming, DeadLinkIsMarkedAtTheConfiguredTransmission) {
    Kcp::Config cfg = TestConfig();
    cfg.deadLink = 10;
    cfg.nodelay = 2;  // linear back-off keeps the run short
    Recorder r(cfg);
    r.SendText("x");
    uint32_t sends = 0;
    // Linear gaps of 200, 300, up to 1200 put the twelfth send at 7700 ms. With doubling, the
    // eighth would come only at 25430, past the 20000 ms bound.
    for (uint32_t t = 0; t < 20000 && sends < 12; t += 10) {
        r.ep.Update(t);
        for (const Seg& s : r.Take()) {
            if (s.h.cmd != kCmdPush) continue;
            ++sends;
            EXPECT_EQ(r.ep.Dead(), sends >= 10) << "after send " << sends;
        }
    }
    EXPECT_EQ(sends, 12u);  // the mark does not stop retransmission
    EXPECT_TRUE(r.ep.Dead());
}

TEST(KcpTiming, ZeroWindowIsProbedOnAGrowingSchedule) {
    for (uint32_t start : kStarts) {
        SCOPED_TRACE(start);
        Recorder r;
        r.SendText("held back");
        // A window tell with wnd 0 closes the remote window before the first flush, so the queued
        // message cannot leave.
        ASSERT_EQ(r.Feed(Encode(Make(kCmdWindowTell, 0, 0, 0, 0))), 0);
        std::vector<uint32_t> asks;
        bool pushed = false;
        for (uint32_t t = 0; t <= 41000; t += 10) {
            r.ep.Update(start + t);
            for (const Seg& s : r.Take()) {
                if (s.h.cmd == kCmdWindowAsk) asks.push_back(t);
                pushed |= s.h.cmd == kCmdPush;
            }
        }
        EXPECT_FALSE(pushed);
        // Each wait is one and a half times the last: 5000, 7500, 11250, 16875. The fourth probe
        // is due at 23750 + 16875 = 40625 and leaves with the flush at 40630.
        EXPECT_EQ(asks, (std::vector<uint32_t>{5000, 12500, 23750, 40630}));

        // Any segment with a window ends probing and releases the data.
        ASSERT_EQ(r.Feed(Encode(Make(kCmdAck, 50, 0, 0, 3))), 0);
        asks.clear();
        // If probing went on, the next ask would fall near 66000, well inside this range, so an
        // empty list shows that it stopped.
        for (uint32_t t = 41010; t <= 140000; t += 10) {
            r.ep.Update(start + t);
            for (const Seg& s : r.Take()) {
                if (s.h.cmd == kCmdWindowAsk) asks.push_back(t);
                pushed |= s.h.cmd == kCmdPush;
            }
        }
        EXPECT_TRUE(asks.empty());
        EXPECT_TRUE(pushed);
    }
}
