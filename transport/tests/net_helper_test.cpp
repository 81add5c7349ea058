// NetHelper byte order and address helpers, and the ND formatter.
#include <engine/log.h>
#include <gtest/gtest.h>

#include "net/nd.h"
#include "net/net_helper.h"
#include "test_util.h"

using Helper::NetHelper;
using Net::Bytes;

namespace {
// Resets the process-wide switch to false when the scope ends, also after a failed ASSERT, so the
// order of the tests doesn't matter.
struct EndianGuard {
    explicit EndianGuard(bool on) { NetHelper::NetBigEndian = on; }
    ~EndianGuard() { NetHelper::NetBigEndian = false; }
};
}  // namespace

TEST(NetHelperByteOrder, ConversionsFollowTheSwitch) {
    {
        EndianGuard g(false);
        EXPECT_EQ(NetHelper::ToBytes(5), (Bytes{5, 0, 0, 0}));
        // Offset 1 skips the leading 9, so the value is read from bytes 5, 0, 0, 0.
        EXPECT_EQ(NetHelper::ToInt32(Bytes{9, 5, 0, 0, 0}, 1), 5);
    }
    {
        EndianGuard g(true);
        EXPECT_EQ(NetHelper::ToBytes(5), (Bytes{0, 0, 0, 5}));
        const Bytes buf{9, 0, 0, 0, 5};
        EXPECT_EQ(NetHelper::ToInt32(buf, 1), 5);
        // Big-endian reading must swap a copy: the caller's buffer has to stay as it was.
        EXPECT_EQ(buf, (Bytes{9, 0, 0, 0, 5}));
        EXPECT_EQ(NetHelper::ToInt32(NetHelper::ToBytes(-2), 0), -2);
    }
    EXPECT_THROW(NetHelper::ToInt32(Bytes{1, 2, 3}, 0), Net::ArgumentOutOfRangeError);
    // Four bytes from offset 1 would need a buffer of five.
    EXPECT_THROW(NetHelper::ToInt32(Bytes{1, 2, 3, 4}, 1), Net::ArgumentOutOfRangeError);
}

TEST(NetHelperByteOrder, CheckReverse) {
    Bytes b{1, 2, 3, 4, 5};
    NetHelper::CheckReverse(b);
    EXPECT_EQ(b, (Bytes{1, 2, 3, 4, 5}));  // switch off: untouched
    EndianGuard g(true);
    // From offset 0, a length of -1 takes in the whole array.
    NetHelper::CheckReverse(b, 0, -1);
    EXPECT_EQ(b, (Bytes{5, 4, 3, 2, 1}));
    // Turns round bytes 1 to 3 only: 5 4 3 2 1 becomes 5 2 3 4 1.
    NetHelper::CheckReverse(b, 1, 3);
    EXPECT_EQ(b, (Bytes{5, 2, 3, 4, 1}));
    EXPECT_THROW(NetHelper::CheckReverse(b, 3, 3), Net::ArgumentOutOfRangeError);
    // With offset 1, -1 is no longer read as "the rest" and is refused.
    EXPECT_THROW(NetHelper::CheckReverse(b, 1, -1), Net::ArgumentOutOfRangeError);
}

TEST(NetHelperAddress, ParseLiteralsAndNames) {
    auto v4 = NetHelper::ParseIpAddressV6("127.0.0.1");
    ASSERT_TRUE(v4);
    EXPECT_EQ(v4->ToString(), "127.0.0.1");
    auto v6 = NetHelper::ParseIpAddressV6("::1", 1);
    ASSERT_TRUE(v6);
    EXPECT_TRUE(v6->IsV6());
    // The .invalid domain is reserved and never resolves, so this needs no particular network
    // setup.
    EXPECT_THROW(NetHelper::ParseIpAddressV6("no-such-host.invalid"), Net::SocketException);
    EXPECT_THROW(NetHelper::ParseIpAddressV6("no-such-host.invalid", 80), Net::SocketException);
}

TEST(NetHelperAddress, ReachableAndPortInUse) {
    int port = 0;
    auto listener = testutil::Listen(&port);
    EXPECT_TRUE(NetHelper::Reachable(Net::IPAddress::Loopback(), port, 1000));
    EXPECT_TRUE(NetHelper::PortInUse(port));
    // Frees the port, so the same number now serves for the refused and unused cases.
    listener.reset();
    {
        engine::LogCapture log;
        EXPECT_FALSE(NetHelper::Reachable(Net::IPAddress::Loopback(), port, 1000));
        EXPECT_GE(log.Count(engine::LogLevel::Exception), 1u);  // refused, logged
    }
    EXPECT_FALSE(NetHelper::PortInUse(port));
    EXPECT_FALSE(NetHelper::PortInUse(port));  // the probe left it free
}

TEST(NDFacade, NumberedPlaceholders) {
    struct Case {
        const char* format;
        std::vector<std::string> args;
        const char* out;
    };
    // Doubled braces give literal ones, an index without an argument stays as written, and a
    // format or width after the index is accepted but has no effect: "7" stays "7".
    const Case cases[] = {
        {"Aes Key IV len error {0}", {"15"}, "Aes Key IV len error 15"},
        {"{1}-{0}-{1}", {"a", "b"}, "b-a-b"},
        {"{{0}} {0}", {"x"}, "{0} x"},
        {"{2} stays", {"x"}, "{2} stays"},
        {"{0:X} {0,5}", {"7"}, "7 7"},
    };
    for (const auto& c : cases) EXPECT_EQ(ND::Format(c.format, c.args), c.out);

    engine::LogCapture log;
    ND::LogError("WSClient Connect {0}", "ws://h");
    // Without arguments the text is logged as it is, placeholder included.
    ND::LogError("no args {0}");
    // Numbers and booleans are converted too, with true written as "True".
    ND::Log("{0} {1}", 3, true);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "WSClient Connect ws://h"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "no args {0}"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "3 True"));
}
