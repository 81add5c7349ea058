// Key exchange over real loopback TCP sockets: the receivers against scripted raw peers that
// split, coalesce and corrupt the key messages.
#include <engine/log.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <thread>

#include "crypto/aes.h"
#include "crypto/rsa.h"
#include "net/cpack.h"
#include "net/iocp_conn.h"
#include "net/key_exchange.h"
#include "net/key_receivers.h"
#include "net/net_helper.h"
#include "net/settings.h"
#include "test_util.h"

using Helper::NetHelper;
using Net::Bytes;
using Net::Common::KeyMessages;
using Net::Tcp::Common::AesKeyIV;
using Net::Tcp::Common::AesKeyIVAes;
using Net::Tcp::Common::AesKeyIVRsa;
using Net::Tcp::Common::IOCPConn;
using testutil::B;

namespace {

// Sets the process-wide byte order for one scope. The destructor also runs when an ASSERT leaves
// the test early, so later tests start in little-endian order. It resets to false and not to the
// earlier value, so guards should not be nested.
struct EndianGuard {
    explicit EndianGuard(bool on) { NetHelper::NetBigEndian = on; }
    ~EndianGuard() { NetHelper::NetBigEndian = false; }
};

// Writes data in pieces of the given sizes (the last piece takes the rest), pausing between them
// so that each piece arrives in its own receive.
void WritePieces(const Net::SocketPtr& s, const Bytes& data, const std::vector<size_t>& sizes) {
    size_t at = 0;
    for (size_t i = 0; at < data.size(); ++i) {
        // Once sizes is used up, a single piece takes all that is left; std::min clips a listed
        // size that reaches past the end.
        size_t n = i < sizes.size() ? std::min(sizes[i], data.size() - at) : data.size() - at;
        testutil::WriteAll(s, Bytes(data.begin() + static_cast<long>(at),
                                    data.begin() + static_cast<long>(at + n)));
        at += n;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A registry that builds each connection with a fresh recording handler.
class TestRegistry : public Net::Common::IHandlerServer {
public:
    // Only sets the flag; connections already made stay open.
    void Close() override { closed = true; }
    // Takes the lock itself, so it must not be called with m held: std::mutex is not recursive.
    void Add(const Net::Common::ConnectionPtr& c) override {
        std::lock_guard l(m);
        conns.push_back(c);
    }
    void Remove(const Net::Common::ConnectionPtr&) override { ++removed; }
    Net::Common::HandlerPtr HandleAcceptConnected(const Net::Common::NewConnFunc& f) override {
        // Counted before the closed check, so a test can tell a registry that turned a connection
        // down from one that was never asked.
        ++accepted;
        if (closed) return nullptr;
        auto h = std::make_shared<testutil::RecordingHandler>();
        // f builds the connection around the handler. The callback given to it is how the
        // connection reports its end, which raises removed.
        auto conn = f(h, [this](const Net::Common::ConnectionPtr& c) { Remove(c); });
        Add(conn);
        {
            // The handler is published after its connection, so once Handler(i) answers non-null,
            // Conn(i) is set as well. The block ends the lock before Initialize, which can then
            // call into the handler without m held.
            std::lock_guard l(m);
            handlers.push_back(h);
        }
        conn->Initialize();
        return h;
    }
    // Answers null while there is no such entry, so tests can poll it with WaitUntil.
    std::shared_ptr<testutil::RecordingHandler> Handler(size_t i) {
        std::lock_guard l(m);
        return i < handlers.size() ? handlers[i] : nullptr;
    }
    Net::Common::ConnectionPtr Conn(size_t i) {
        std::lock_guard l(m);
        return i < conns.size() ? conns[i] : nullptr;
    }

    // Atomic, as the registry is called from the exchange while the test thread reads or sets
    // these values.
    std::atomic<bool> closed{false};
    std::atomic<int> accepted{0}, removed{0};
    std::mutex m;
    std::vector<Net::Common::ConnectionPtr> conns;
    std::vector<std::shared_ptr<testutil::RecordingHandler>> handlers;
};

class KeyExchange : public ::testing::Test {
protected:
    // Waits until no receive thread is left, so that a thread of one test can't run on into the
    // next. The timeout is reset because some tests shorten it to 300 ms.
    void TearDown() override {
        EXPECT_TRUE(IOCPConn::WaitForThreads(0, std::chrono::seconds(5)))
            << IOCPConn::ActiveThreads() << " receive threads left";
        Net::TransportSettings::SetKeyExchangeTimeoutMs(
            Net::TransportSettings::kDefaultKeyExchangeTimeoutMs);
    }
};

}  // namespace

TEST(KeyMaking, KeysAreSixteenDigitsFromASecureSource) {
    std::set<Bytes> seen;
    for (int i = 0; i < 200; ++i) {
        Bytes k = KeyMessages::GenKeyIV();
        ASSERT_EQ(k.size(), 16u);
        // Each byte is a digit value from 0 to 9, not a character and not a full random byte.
        for (uint8_t b : k) ASSERT_LE(b, 9);
        seen.insert(k);
    }
    // Sixteen digits allow 10^16 keys, so a repeat among 200 evenly drawn ones is practically
    // impossible and would point to a poor random source.
    EXPECT_EQ(seen.size(), 200u);
    EXPECT_TRUE(KeyMessages::Check(Bytes(16)));
    EXPECT_FALSE(KeyMessages::Check(Bytes(15)));
    Bytes b32(32);
    for (int i = 0; i < 32; ++i) b32[i] = static_cast<uint8_t>(i);
    // With b32[i] = i, the key's last byte is 15 and the IV's first byte is 16: the two halves
    // adjoin without overlap.
    EXPECT_EQ(KeyMessages::PraseKey(b32)[15], 15);
    EXPECT_EQ(KeyMessages::PraseIV(b32)[0], 16);
}

TEST_F(KeyExchange, ClientReadsExactlyTheAnswerAndLeavesTheFirstFrameInTheSocket) {
    for (bool big : {false, true}) {
        EndianGuard g(big);
        const auto& keys = testutil::Keys1024();
        auto [client, peer] = testutil::LoopbackPair();
        Bytes clientKey = KeyMessages::GenKeyIV();
        // The offer goes out before the receiver starts. Both get the same clientKey, because the
        // answer can only be unmasked with the key that was offered.
        AesKeyIV::SendAesKeyIVRsa(client, keys.pub, clientKey);

        std::promise<Bytes> got;
        std::atomic<int> closes{0};
        AesKeyIVAes::Start(
            client, [&](const Bytes& s) { got.set_value(s); }, [&] { ++closes; }, clientKey);

        // The offer: a 32-bit length of 128 in the switch's byte order, then the ciphertext.
        Bytes len = testutil::ReadExact(peer, 4);
        EXPECT_EQ(NetHelper::ToInt32(len, 0), 128);
        EXPECT_EQ(len, big ? (Bytes{0, 0, 0, 128}) : (Bytes{128, 0, 0, 0}));
        Bytes offer = testutil::ReadExact(peer, 128);
        EXPECT_EQ(KeyMessages::DecryptOffer(keys.priv, offer), clientKey);

        Bytes serverKey = KeyMessages::GenKeyIV();
        Crypto::AesEncryptor enc(serverKey, serverKey);
        // 0x60 sets the checksum bit (0x20) and the AES bit (0x40); the low five bits hold
        // sequence number 0.
        Bytes frame = Net::Common::CPack::EncodeWith(B("first").data(), 5, &enc, 0x60);
        // The server key travels XORed with a key stream made from the client's key, after a plain
        // length of 16.
        Bytes answer =
            Concat({NetHelper::ToBytes(16), KeyMessages::ApplyKeyStream(clientKey, serverKey)});
        // The answer is 20 bytes. Pieces of 3 and 1 split its length field, 9 brings part of the
        // key, and the last piece holds the remaining 7 key bytes together with the whole 14-byte
        // frame.
        WritePieces(peer, Concat({answer, frame}), {3, 1, 9, 30});

        auto f = got.get_future();
        ASSERT_EQ(f.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_EQ(f.get(), serverKey);
        EXPECT_EQ(closes, 0);
        // A receiver that read past the 20 answer bytes would swallow the start of this frame, and
        // the connection that takes over the socket would never see it.
        EXPECT_EQ(testutil::ReadAvailable(client, 100), frame);
    }
}

TEST_F(KeyExchange, ServerAcceptsASplitOfferAndHandsTheSocketToTheConnection) {
    for (bool big : {false, true}) {
        EndianGuard g(big);
        const auto& keys = testutil::Keys1024();
        auto [peer, serverSock] = testutil::LoopbackPair();
        auto registry = std::make_shared<TestRegistry>();
        // Started before the peer writes anything, so the receiver meets the offer in fragments.
        AesKeyIVRsa::Start(serverSock, registry, nullptr, keys.priv, 0xE0);

        Bytes clientKey = KeyMessages::GenKeyIV();
        Bytes offer = KeyMessages::EncryptOffer(keys.pub, clientKey);
        // 1 + 2 + 1 bytes split the length field; then come 50 bytes of the offer and the
        // remaining 78.
        WritePieces(peer, Concat({NetHelper::ToBytes(128), offer}), {1, 2, 1, 50});

        Bytes answerLen = testutil::ReadExact(peer, 4);
        EXPECT_EQ(NetHelper::ToInt32(answerLen, 0), 16);
        Bytes serverKey = KeyMessages::ReadAnswer(clientKey, testutil::ReadExact(peer, 16));
        // The answer can reach the peer before the registry has recorded its handler, so this has
        // to be waited for.
        ASSERT_TRUE(testutil::WaitUntil([&] { return registry->Handler(0) != nullptr; }));
        auto handler = registry->Handler(0);
        ASSERT_TRUE(handler->WaitFor("connected:1"));

        // Frames from the peer with the server's key, one of them coalesced with the next.
        Crypto::AesEncryptor up(serverKey, serverKey);
        // The low five bits number the frames 0, 1 and 2. Encoding must follow the order of
        // sending, since f0 and f1 share one running key stream. f2 has no flag bits and no
        // payload, and still has to arrive as a message.
        Bytes f0 = Net::Common::CPack::EncodeWith(B("hello").data(), 5, &up, 0x60);
        Bytes f1 = Net::Common::CPack::EncodeWith(B("world").data(), 5, &up, 0xE1);
        Bytes f2 = Net::Common::CPack::EncodeWith(nullptr, 0, &up, 0x02);
        // The first 7 bytes end inside f0, which has 14. The next 20 bring its other half and the
        // start of f1.
        WritePieces(peer, Concat({f0, f1, f2}), {7, 20});
        ASSERT_TRUE(handler->WaitMessages(3));
        EXPECT_EQ(handler->Messages()[0], B("hello"));
        EXPECT_EQ(handler->Messages()[1], B("world"));
        EXPECT_TRUE(handler->Messages()[2].empty());

        // And back: the connection's frames decode with the same key.
        registry->Conn(0)->Send(B("pong"));
        Bytes head = testutil::ReadExact(peer, 4);
        int32_t l = NetHelper::ToInt32(head, 0);
        // The stated length leaves out its own four bytes: 1 flag byte + 4 checksum bytes + 4
        // bytes of "pong" = 9.
        ASSERT_EQ(l, 9);
        Bytes body = testutil::ReadExact(peer, static_cast<size_t>(l));
        Crypto::AesDecryptor down(serverKey, serverKey);
        // The last argument is the sequence number expected, 0 for the first frame in this
        // direction.
        EXPECT_EQ(Net::Common::CPack::DecodeBody(body.data(), l, &down, 0), B("pong"));

        registry->Conn(0)->Close();
        // Close has run the handler's callbacks by the time it returns, so no wait is needed.
        EXPECT_EQ(handler->Events().back(), "close");
        EXPECT_EQ(registry->removed, 1);
        EXPECT_TRUE(testutil::WaitClosed(peer));
    }
}

TEST_F(KeyExchange, BadOffersCloseTheSocketWithoutReachingTheRegistry) {
    // Keeps the silent peer case short; without an offer only this timeout ends the exchange.
    Net::TransportSettings::SetKeyExchangeTimeoutMs(300);
    const auto& keys = testutil::Keys1024();
    Bytes shortKey;
    // Encrypted correctly, so it passes the RSA step and is stopped only by the check of the key
    // length.
    ASSERT_TRUE(Crypto::Rsa::Encrypt(keys.pub, Bytes(15, 1), shortKey));
    Bytes garbage(128, 0x5A);
    struct Case {
        const char* name;
        Bytes send;
        bool closeEarly;
        const char* log;
    };
    // The first three cases must fail on the length field alone, before any body arrives; 1 << 30
    // is the 1073741824 in the log text. The early close sends two of the four length bytes, and
    // its null log means that no message is required.
    const Case cases[] = {
        {"huge length", NetHelper::ToBytes(1 << 30), false, "Aes Key IV len error 1073741824"},
        {"negative length", NetHelper::ToBytes(-1), false, "Aes Key IV len error -1"},
        {"zero length", NetHelper::ToBytes(0), false, "Aes Key IV len error 0"},
        {"undecryptable", Concat({NetHelper::ToBytes(128), garbage}), false, "Rsa Decrypt Error"},
        {"15-byte key", Concat({NetHelper::ToBytes(128), shortKey}), false,
         "Aes Key IV len error 15"},
        {"silent peer", Bytes{}, false, "Key exchange timed out"},
        {"early close", Bytes{128, 0}, true, nullptr},
    };
    for (const auto& c : cases) {
        engine::LogCapture log;
        auto [peer, serverSock] = testutil::LoopbackPair();
        auto registry = std::make_shared<TestRegistry>();
        AesKeyIVRsa::Start(serverSock, registry, nullptr, keys.priv, 0xE0);
        if (!c.send.empty()) testutil::WriteAll(peer, c.send);
        if (c.closeEarly) {
            peer->Shutdown();
        } else {
            EXPECT_TRUE(testutil::WaitClosed(peer, 3000)) << c.name;
        }
        // The exchange thread has to end after each kind of failure, not just the socket.
        EXPECT_TRUE(IOCPConn::WaitForThreads(0, std::chrono::seconds(3))) << c.name;
        // The registry is asked only after a complete exchange, so none of these cases may reach
        // it.
        EXPECT_EQ(registry->accepted, 0) << c.name;
        if (c.log) {
            EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.log)) << c.name;
        }
    }
}

TEST_F(KeyExchange, ClosedRegistryGetsNoConnectionAndThePeerIsClosed) {
    const auto& keys = testutil::Keys1024();
    auto [peer, serverSock] = testutil::LoopbackPair();
    auto registry = std::make_shared<TestRegistry>();
    // Set before the offer is sent, so the exchange itself succeeds and only the registry turns
    // the connection down.
    registry->closed = true;
    AesKeyIVRsa::Start(serverSock, registry, nullptr, keys.priv, 0xE0);
    Bytes clientKey = KeyMessages::GenKeyIV();
    testutil::WriteAll(
        peer, Concat({NetHelper::ToBytes(128), KeyMessages::EncryptOffer(keys.pub, clientKey)}));
    EXPECT_TRUE(testutil::WaitClosed(peer));
    // One call shows that the offer was accepted and the refusal came from the registry; it handed
    // back null, and the socket was then closed.
    EXPECT_EQ(registry->accepted, 1);
    EXPECT_TRUE(registry->conns.empty());
}

TEST_F(KeyExchange, ClientEndsTheAttemptOnABadAnswerOrAClose) {
    struct Case {
        const char* name;
        Bytes answer;
        const char* log;
    };
    // An empty answer stands for a peer that shuts down without answering. The 15-byte answer
    // comes complete with its body, so it is the stated length that is refused.
    const Case cases[] = {
        {"15-byte answer", Concat({NetHelper::ToBytes(15), Bytes(15, 1)}),
         "Aes Key IV len error 15"},
        {"huge answer", NetHelper::ToBytes(1 << 30), "Aes Key IV len error 1073741824"},
        {"peer closes", Bytes{}, nullptr},
    };
    for (const auto& c : cases) {
        engine::LogCapture log;
        auto [client, peer] = testutil::LoopbackPair();
        std::atomic<int> connected{0}, closes{0};
        AesKeyIVAes::Start(
            client, [&](const Bytes&) { ++connected; }, [&] { ++closes; }, KeyMessages::GenKeyIV());
        if (c.answer.empty()) {
            peer->Shutdown();
        } else {
            testutil::WriteAll(peer, c.answer);
        }
        // The close callback reports a failed attempt, and the connected callback must stay
        // unused.
        EXPECT_TRUE(testutil::WaitUntil([&] { return closes.load() == 1; })) << c.name;
        EXPECT_EQ(connected, 0) << c.name;
        if (c.log) {
            EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.log)) << c.name;
        }
    }
}

TEST_F(KeyExchange, OfferWithABadKeyClosesTheSocketAndRaises) {
    auto [client, peer] = testutil::LoopbackPair();
    try {
        // The key lacks its exponent, so encryption fails before an offer exists. The call both
        // raises and closes the socket, which the peer sees below.
        AesKeyIV::SendAesKeyIVRsa(client, "<RSAKeyValue><Modulus>AQAB</Modulus></RSAKeyValue>",
                                  KeyMessages::GenKeyIV());
        FAIL() << "no error";
    } catch (const Net::CryptoError& e) {
        EXPECT_STREQ(e.what(), "Rsa Encrypt error");
    }
    EXPECT_TRUE(testutil::WaitClosed(peer));
    // Nothing is sent on a socket that is none or not connected.
    AesKeyIV::SendAesKeyIVRsa(Net::SocketPtr(), testutil::Keys1024().pub, KeyMessages::GenKeyIV());
    // client was closed by the failed offer above, so this covers the case of a socket that is no
    // longer connected.
    EXPECT_FALSE(AesKeyIV::SendAesKeyIVAes(client, Bytes(16), Bytes(16)));
}
