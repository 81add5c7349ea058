// Two endpoints over a simulated link: messages arrive once and in order despite loss,
// duplication, reordering and the clock wrap; a full receiver stalls and resumes the sender.
#include <gtest/gtest.h>

#include "harness.h"

using namespace kcptest;

namespace {

Kcp::Config LinkConfig() {
    Kcp::Config c;
    c.conv = 10086;
    c.interval = 30;
    c.resend = 2;
    c.nodelay = 0;
    c.mtu = 1400;
    c.sndWnd = 32;
    c.rcvWnd = 32;
    c.initialRto = 200;
    c.minRto = 100;
    c.deadLink = 10;
    return c;
}

Bytes Message(std::mt19937& rng, uint32_t index) {
    // Mostly small, sometimes several fragments, sometimes empty.
    const uint32_t pick = rng() % 10;
    const size_t size = pick == 0 ? 0 : pick < 7 ? rng() % 200 : rng() % 4200;
    Bytes m(size);
    for (size_t i = 0; i < size; ++i) m[i] = static_cast<uint8_t>(index + i * 31);
    if (size >= 4) Kcp::Put32(m.data(), index);
    return m;
}

void Drain(Kcp::Endpoint& ep, std::vector<Bytes>& into) {
    for (int n; (n = ep.PeekSize()) >= 0;) {
        Bytes m(static_cast<size_t>(n));
        ASSERT_EQ(ep.Recv(m), n);
        into.push_back(std::move(m));
    }
}

}  // namespace

TEST(KcpLink, MessagesArriveOnceAndInOrder) {
    struct Case {
        const char* name;
        LinkProfile profile;
        uint32_t start;
    };
    const Case cases[] = {
        {"perfect", {0, 0, 5, 5}, 0},
        {"10% loss", {0.10, 0, 20, 40}, 1000},
        {"30% loss, duplicates, reordering", {0.30, 0.05, 5, 120}, 77},
        {"across the clock wrap", {0.10, 0.05, 5, 60}, 0xFFFFFE00u},  // wraps 512 ms in
        {"across the signed midpoint", {0.10, 0.05, 5, 60}, 0x7FFFFE00u},
    };
    constexpr uint32_t kMessages = 300;
    for (const Case& c : cases) {
        for (uint32_t seed : {1u, 2u}) {
            SCOPED_TRACE(testing::Message() << c.name << " seed " << seed);
            Link link(LinkConfig(), LinkConfig(), c.profile, seed, c.start);
            std::mt19937 rng(seed * 7919);
            std::vector<Bytes> sentA, sentB, gotA, gotB;
            for (uint32_t ms = 0; ms < 600000; ++ms) {
                if (sentA.size() < kMessages && link.a().WaitSnd() < 48) {
                    sentA.push_back(Message(rng, static_cast<uint32_t>(sentA.size())));
                    link.a().Send(sentA.back());
                }
                if (sentB.size() < kMessages && ms % 3 == 0) {
                    sentB.push_back(Message(rng, static_cast<uint32_t>(sentB.size())));
                    link.b().Send(sentB.back());
                }
                link.Advance(1);
                Drain(link.b(), gotB);
                Drain(link.a(), gotA);
                if (gotB.size() == kMessages && gotA.size() == kMessages) break;
            }
            EXPECT_EQ(gotB, sentA);
            EXPECT_EQ(gotA, sentB);
            EXPECT_LE(link.largest(), 1400u);
        }
    }
}

TEST(KcpLink, FullReceiverStallsTheSenderUntilItReads) {
    Link link(LinkConfig(), LinkConfig(), {0, 0, 10, 10}, 3);
    std::vector<Bytes> sent, got;
    for (uint32_t i = 0; i < 40; ++i) {
        sent.push_back(Bytes(100, static_cast<uint8_t>(i)));
        link.a().Send(sent.back());
    }
    link.Advance(2000);
    EXPECT_EQ(link.a().RemoteWindow(), 0u);
    EXPECT_EQ(link.a().WaitSnd(), 8u);  // 32 delivered into the full queue, 8 held back
    EXPECT_EQ(link.b().RcvNxt(), 32u);

    // The announcement of the reopened window is lost; only the probe can restart the flow.
    link.Cut(true);
    Drain(link.b(), got);
    link.Advance(100);
    link.Cut(false);
    EXPECT_EQ(got.size(), 32u);
    link.Advance(2000);
    EXPECT_EQ(link.a().WaitSnd(), 8u);  // the first probe is due 5 s after the window closed
    link.Advance(3000);
    Drain(link.b(), got);
    EXPECT_EQ(got, sent);
    EXPECT_EQ(link.a().WaitSnd(), 0u);
}

TEST(KcpLink, CutLinkIsMarkedDeadAndResumesWhenRestored) {
    Link link(LinkConfig(), LinkConfig(), {0, 0, 5, 5}, 4);
    link.Advance(10);
    link.Cut(true);
    const Bytes msg = Text("lost for a while");
    link.a().Send(msg);
    uint32_t waited = 0;
    while (!link.a().Dead() && waited < 400000) {
        link.Advance(100);
        waited += 100;
    }
    EXPECT_TRUE(link.a().Dead());
    EXPECT_EQ(link.b().PeekSize(), -1);
    link.Cut(false);
    link.Advance(300000);  // the mark stays; the segment still goes out on its back-off
    std::vector<Bytes> got;
    Drain(link.b(), got);
    EXPECT_EQ(got, std::vector<Bytes>{msg});
    EXPECT_TRUE(link.a().Dead());
}
