// WebSocket transport against a Beast server on loopback (ws, and wss with a local CA).
#include <utility>

#include <engine/log.h>
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base64.h"
#include "net/key_exchange.h"
#include "net/net_helper.h"
#include "net/settings.h"
#include "net/ws_client.h"
#include "test_util.h"

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Net::Bytes;
using Net::Ws::Client::WSClient;
using Net::Ws::Common::WebSocket;
using testutil::B;
using testutil::RecordingHandler;

namespace {

// A local CA and a server certificate for localhost and 127.0.0.1, made once per run.
const std::string& CertDir() {
    // The static is set up by the first caller, and later calls get the same directory. The
    // language makes other threads wait while that happens.
    static std::string dir = [] {
        char tmpl[] = "/tmp/ws_certs_XXXXXX";
        std::string d = mkdtemp(tmpl);
        std::ofstream(d + "/ext.cnf") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
        std::string q = " >/dev/null 2>&1";
        // The order matters: the CA comes first, then the server's key and request, and last the
        // signing, which needs the files of both and takes the host names from ext.cnf.
        std::string cmds[] = {
            "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=TestCA -keyout " + d +
                "/ca.key -out " + d + "/ca.pem" + q,
            "openssl req -newkey rsa:2048 -nodes -subj /CN=localhost -keyout " + d +
                "/server.key -out " + d + "/server.csr" + q,
            "openssl x509 -req -days 1 -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " + d +
                "/ca.key -CAcreateserial -extfile " + d + "/ext.cnf -out " + d + "/server.pem" + q,
        };
        // ASSERT_EQ returns without a value and so can't be used in a lambda that returns a
        // string. A failed command is therefore reported and the run goes on.
        for (auto& c : cmds) EXPECT_EQ(std::system(c.c_str()), 0) << c;
        return d;
    }();
    return dir;
}

// Records the binary messages of the latest session; echoes all after each session's first two,
// closes with 1000 "bye" on "close-me" and drops the link on "drop-me".
class WsServer {
public:
    explicit WsServer(bool tls)
        : tls_(tls), acceptor_(ioc_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        // The acceptor is already listening here, on a port the system chose for 0, so a client
        // may connect as soon as the constructor returns. The certificate files are loaded before
        // the thread starts because sessions use ctx_.
        if (tls_) {
            ctx_.use_certificate_chain_file(CertDir() + "/server.pem");
            ctx_.use_private_key_file(CertDir() + "/server.key", ssl::context::pem);
        }
        // A connection can vanish between poll and accept. Without blocking, accept then gives an
        // error and the loop goes round again, still able to notice stop_.
        acceptor_.non_blocking(true);
        // The thread starts in the constructor body, when the members declared after thread_, such
        // as the mutex and the lists, exist too.
        thread_ = std::thread([this] { Accept(); });
    }
    ~WsServer() {
        // The accept loop ends before the session lists are walked. Its poll gives up after 20 ms
        // and then sees the flag, so once thread_ is joined no session can be added.
        stop_ = true;
        thread_.join();
        std::lock_guard l(m_);
        for (auto& s : sockets_) ::shutdown(s, SHUT_RDWR);
        for (auto& t : sessions_) t.join();
    }
    int Port() const { return acceptor_.local_endpoint().port(); }
    // Hands out a copy under the lock, since session threads may still be appending.
    std::vector<Bytes> Received() {
        std::lock_guard l(m_);
        return received_;
    }

private:
    void Accept() {
        while (!stop_) {
            pollfd p{acceptor_.native_handle(), POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            beast::error_code ec;
            tcp::socket sock(ioc_);
            acceptor_.accept(sock, ec);
            if (ec) continue;
            std::lock_guard l(m_);
            // The descriptor is noted while sock still owns it, as the next step moves the socket
            // into the session's thread. Clearing received_ under the same lock keeps an earlier
            // session's messages out of the new record.
            sockets_.push_back(sock.native_handle());
            received_.clear();
            // The lambda is mutable because it moves its socket on into the stream. Sessions run
            // on their own threads, so several clients can be served at once.
            sessions_.emplace_back([this, s = std::move(sock)]() mutable {
                // A link that ends makes the blocking read throw, which is the usual way out of
                // Serve. An exception leaving the thread would end the whole test process.
                try {
                    if (tls_) {
                        websocket::stream<beast::ssl_stream<tcp::socket>> ws(std::move(s), ctx_);
                        ws.next_layer().handshake(ssl::stream_base::server);
                        Serve(ws);
                    } else {
                        websocket::stream<tcp::socket> ws(std::move(s));
                        Serve(ws);
                    }
                } catch (const std::exception&) {
                }
            });
        }
    }
    // A template, because the plain and the TLS stream are unrelated types that share the same
    // calls. It runs until a read or write throws or a trigger message returns.
    template <typename Ws>
    void Serve(Ws& ws) {
        ws.accept();
        ws.binary(true);
        for (size_t n = 1;; ++n) {
            // read appends to the buffer it gets, so each message has a new one. A flat buffer
            // holds its bytes in one piece, which the pointer arithmetic below relies on.
            beast::flat_buffer buf;
            ws.read(buf);
            auto d = buf.data();
            Bytes msg(static_cast<const uint8_t*>(d.data()),
                      static_cast<const uint8_t*>(d.data()) + d.size());
            {
                // The message is recorded before it is echoed, so a test that has its echo back
                // will also find the message in Received.
                std::lock_guard l(m_);
                received_.push_back(msg);
            }
            // n counts from 1, so the first two messages are recorded but not answered, and the
            // third is the first that can be echoed or act as a trigger.
            if (n <= 2) continue;  // the session's key offer
            if (msg == B("close-me")) {
                ws.close(websocket::close_reason(websocket::close_code::normal, "bye"));
                beast::flat_buffer rest;
                beast::error_code ec;
                ws.read(rest, ec);
                return;
            }
            // Closing the TCP socket under the WebSocket layer sends no close frame, so the client
            // sees an abnormal end instead of a status.
            if (msg == B("drop-me")) {
                beast::get_lowest_layer(ws).close();
                return;
            }
            ws.write(asio::buffer(msg));
        }
    }

    bool tls_;
    // Declared before acceptor_, which is built on it in the constructor's initializer list.
    asio::io_context ioc_;
    ssl::context ctx_{ssl::context::tls_server};
    tcp::acceptor acceptor_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Guards sockets_, sessions_ and received_, which the accept thread, the session threads and
    // the test's thread share.
    std::mutex m_;
    std::vector<int> sockets_;
    std::vector<std::thread> sessions_;
    std::vector<Bytes> received_;
};

class Ws : public ::testing::Test {
protected:
    // Tests pass an empty key to Connect and so get this default. Its private half lets the first
    // test decrypt the offer.
    void SetUp() override { Net::TransportSettings::SetDefaultRsaPub(testutil::Keys1024().pub); }
    // The settings belong to the whole process and would carry over into the next test. The test's
    // own clients are already destroyed when this runs, so a thread still counted here has
    // outlived its socket.
    void TearDown() override {
        Net::TransportSettings::SetDefaultRsaPub("");
        Net::TransportSettings::SetWsCaFile("");
        Net::TransportSettings::SetWsEventThreads(0);
        Net::TransportSettings::SetMaxSendQueueBytes(
            Net::TransportSettings::kDefaultMaxSendQueueBytes);
        EXPECT_TRUE(WebSocket::WaitForThreads(0, std::chrono::seconds(5)))
            << WebSocket::ActiveThreads() << " socket threads left";
    }
    std::string Url(const WsServer& s, bool tls = false, const std::string& host = "127.0.0.1") {
        return std::string(tls ? "wss://" : "ws://") + host + ":" + std::to_string(s.Port()) +
               "/game";
    }
};

}  // namespace

TEST_F(Ws, OfferThenRawMessagesBothWays) {
    WsServer server(false);
    auto handler = std::make_shared<RecordingHandler>();
    auto client = WSClient::Create(handler);
    auto sem = client->Connect(Url(server), "");
    ASSERT_TRUE(sem);
    ASSERT_TRUE(sem->WaitOne(std::chrono::seconds(5)));
    ASSERT_TRUE(handler->WaitFor("connected:1"));
    EXPECT_EQ(handler->Events()[0], "init");
    EXPECT_TRUE(client->Connected());

    auto conn = handler->Connection();
    // The second message has zero bytes, which would cut it short if it were handled as a C
    // string. The third is longer than 65535 bytes and so needs the 64-bit length form.
    const std::vector<Bytes> sends = {B("hello"), Bytes{0, 1, 0, 255}, Bytes(100000, 'w')};
    for (const auto& s : sends) conn->Send(s);
    ASSERT_TRUE(handler->WaitMessages(sends.size()));
    EXPECT_EQ(handler->Messages(), sends);

    auto got = server.Received();
    ASSERT_GE(got.size(), 2u);
    // The first message is the length of the second in four little-endian bytes: 128, the size of
    // one block under a 1024-bit RSA key.
    EXPECT_EQ(got[0], (Bytes{128, 0, 0, 0}));
    ASSERT_EQ(got[1].size(), 128u);
    Bytes key = Net::Common::KeyMessages::DecryptOffer(testutil::Keys1024().priv, got[1]);
    for (uint8_t b : key) EXPECT_LE(b, 9);
    // After the two offer messages the record must match the sends byte for byte. It is complete
    // by now, as the server records each message before echoing it.
    EXPECT_EQ(std::vector<Bytes>(got.begin() + 2, got.end()), sends);

    // Both ends of the link live in this process, so asking for the peer's port picks out the
    // client's end.
    auto fds = testutil::LinkedSockets(server.Port(), true);
    ASSERT_EQ(fds.size(), 1u);
    EXPECT_TRUE(testutil::NoDelay(fds[0]));  // small frames leave at once, as over TCPClient

    client->Close();
    // There is no waiting after Close, so the handler must have had its last calls by the time
    // Close returns.
    EXPECT_EQ(handler->Count("disconnected"), 1u);
    EXPECT_EQ(handler->Events().back(), "close");
    EXPECT_FALSE(client->Running());
}

TEST_F(Ws, ServerCloseAndDropEndTheLinkOnce) {
    struct Case {
        const char* trigger;
        const char* log;
    };
    // The close frame's status and reason reach the log. With a dropped link there is no frame, so
    // the status is Abnormal and the reason empty.
    const Case cases[] = {
        {"close-me", "WSClient.OnClose webSocket close StatusCode Normal, Reason bye"},
        {"drop-me", "WSClient.OnClose webSocket close StatusCode Abnormal, Reason "},
    };
    for (const auto& c : cases) {
        WsServer server(false);
        engine::LogCapture log;
        auto handler = std::make_shared<RecordingHandler>();
        auto client = WSClient::Create(handler);
        client->Connect(Url(server), "");
        ASSERT_TRUE(handler->WaitFor("connected:1"));
        handler->Connection()->Send(B(c.trigger));
        EXPECT_TRUE(handler->WaitFor("close")) << c.trigger;
        // The handler hears of the close on another thread, possibly before the client's own state
        // has changed, so Running is polled rather than read once.
        EXPECT_TRUE(testutil::WaitUntil([&] { return !client->Running(); }));
        EXPECT_EQ(handler->Count("disconnected"), 1u);
        EXPECT_EQ(handler->Count("close"), 1u);
        // A link that was once up ends with "disconnected"; "connected:0" is kept for connects
        // that failed.
        EXPECT_EQ(handler->Count("connected:0"), 0u);
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.log)) << c.trigger;
    }
}

TEST_F(Ws, ErrorsReportConnectedFalseThenClose) {
    int port = 0;
    // Takes a free port and gives it up at once, so the connect finds nobody listening there.
    testutil::Listen(&port).reset();
    engine::LogCapture log;
    auto handler = std::make_shared<RecordingHandler>();
    auto client = WSClient::Create(handler);
    client->Connect("ws://127.0.0.1:" + std::to_string(port) + "/", "");
    EXPECT_TRUE(handler->WaitFor("close"));
    // The exact list also shows what is absent: with no link ever open there is neither "init" nor
    // "disconnected".
    EXPECT_EQ(handler->Events(), (std::vector<std::string>{"connected:0", "close"}));
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Error, "WSClient.OnError WebSocket OnError Message = "));
    EXPECT_FALSE(client->Running());
}

TEST_F(Ws, SecondConnectWhileConnectingAnswersNone) {
    int port = 0;
    auto silent = testutil::Listen(&port);  // accepts TCP, never answers the handshake
    auto handler = std::make_shared<RecordingHandler>();
    auto client = WSClient::Create(handler);
    auto url = "ws://127.0.0.1:" + std::to_string(port) + "/";
    EXPECT_TRUE(client->Connect(url, ""));
    // The first attempt is still waiting for its handshake, so the second gets a null result and
    // must not disturb it.
    EXPECT_EQ(client->Connect(url, ""), nullptr);
    client->Close();
    // Closing before the link is up tells the handler nothing, unlike a connect that fails by
    // itself.
    EXPECT_TRUE(handler->Events().empty());
}

TEST_F(Ws, ArgumentErrorsAndTheUrlIsLoggedWithoutSecrets) {
    auto client = WSClient::Create(std::make_shared<RecordingHandler>());
    EXPECT_THROW(client->Connect("127.0.0.1", 80), Net::NotImplementedError);
    // A plain try block is used because EXPECT_THROW would not show the message text.
    try {
        client->Connect("ws://127.0.0.1:1/", "bad key");
        FAIL() << "no error";
    } catch (const Net::ArgumentError& e) {
        EXPECT_STREQ(e.what(), "RsaPub error bad key");
    }
    // The same client has already thrown twice. A refused Connect must not leave it marked as
    // connecting, or this call would return null instead of throwing.
    EXPECT_THROW(client->Connect("http://127.0.0.1/", ""), Net::ArgumentError);

    WsServer server(false);
    engine::LogCapture log;
    auto handler = std::make_shared<RecordingHandler>();
    auto c2 = WSClient::Create(handler);
    c2->Connect(
        "ws://player:hunter2@127.0.0.1:" + std::to_string(server.Port()) + "/game?token=s3cr3t",
        "");
    ASSERT_TRUE(handler->WaitFor("connected:1"));
    // The user and password are gone and the query has become ***, while host, port and path stay
    // readable.
    std::string expect =
        "WSClient Connect ws://127.0.0.1:" + std::to_string(server.Port()) + "/game?***";
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, expect));
    // This searches everything captured since before the connect, so other log lines that leak the
    // password or the token fail the test as well.
    EXPECT_FALSE(log.Contains("hunter2"));
    EXPECT_FALSE(log.Contains("s3cr3t"));
    c2->Close();
}

TEST_F(Ws, SecureSocketsVerifyTheServerCertificate) {
    WsServer server(true);
    {
        // Without the local CA the certificate is not trusted.
        auto handler = std::make_shared<RecordingHandler>();
        auto client = WSClient::Create(handler);
        // The certificate does name localhost, so what fails here is the trust in its issuer.
        client->Connect(Url(server, true, "localhost"), "");
        EXPECT_TRUE(handler->WaitFor("close"));
        EXPECT_EQ(handler->Events(), (std::vector<std::string>{"connected:0", "close"}));
    }
    // The setting must take effect for clients that connect later in the same process, even after
    // one has already failed.
    Net::TransportSettings::SetWsCaFile(CertDir() + "/ca.pem");
    auto handler = std::make_shared<RecordingHandler>();
    auto client = WSClient::Create(handler);
    client->Connect(Url(server, true, "localhost"), "");
    ASSERT_TRUE(handler->WaitFor("connected:1"));
    handler->Connection()->Send(B("over tls"));
    ASSERT_TRUE(handler->WaitMessages(1));
    EXPECT_EQ(handler->Messages()[0], B("over tls"));
    client->Close();
}

TEST_F(Ws, ExceptionFromHandleClosesTheLinkAndTheHandlerHearsIt) {
    WsServer server(false);
    auto handler = std::make_shared<RecordingHandler>();
    // Runs when the echo of "boom" arrives, so the exception comes up through the client's own
    // receiving code and not through the test's thread.
    handler->OnMessage = [](const Bytes&) { throw std::runtime_error("handler failed"); };
    auto client = WSClient::Create(handler);
    client->Connect(Url(server), "");
    ASSERT_TRUE(handler->WaitFor("connected:1"));
    handler->Connection()->Send(B("boom"));
    ASSERT_TRUE(handler->WaitFor("close"));
    EXPECT_EQ(handler->Count("disconnected"), 1u);
    EXPECT_EQ(handler->Count("close"), 1u);
    EXPECT_EQ(handler->Events().back(), "close");
    EXPECT_FALSE(client->Connected());
}

namespace {

// An unmasked frame as a server writes it.
Bytes ServerFrame(uint8_t first, const Bytes& payload) {
    // Ten bytes hold the longest unmasked header, 2 + 8. The others start at zero, and header[1]
    // never gets the mask bit.
    uint8_t header[10] = {first};
    size_t n = 2;
    const uint64_t len = payload.size();
    if (len < 126) {
        header[1] = static_cast<uint8_t>(len);
    } else if (len <= 0xffff) {
        // Lengths go in big-endian order: 300 becomes 126, 0x01, 0x2c.
        header[1] = 126;
        header[2] = static_cast<uint8_t>(len >> 8);
        header[3] = static_cast<uint8_t>(len);
        n = 4;
    } else {
        header[1] = 127;
        // The top byte comes first: for 200000, which is 0x030d40, the eight bytes are five zeros
        // and then 03, 0d, 40.
        for (int i = 0; i < 8; ++i) header[2 + i] = static_cast<uint8_t>(len >> (56 - 8 * i));
        n = 10;
    }
    Bytes out(header, header + n);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Reads a client's upgrade request from s and answers the 101 response to send for it; empty
// when no request came.
Bytes UpgradeResponse(const Net::SocketPtr& s) {
    // The caller passes on what AcceptOne gave, which may be null.
    if (!s) return {};
    std::string request;
    // The request may arrive in pieces, so reading goes on until the blank line that ends it, for
    // at most 100 rounds of 50 ms, about five seconds.
    for (int i = 0; i < 100 && request.find("\r\n\r\n") == std::string::npos; ++i) {
        Bytes got = testutil::ReadAvailable(s, 50);
        request.append(got.begin(), got.end());
    }
    const std::string name = "Sec-WebSocket-Key: ";
    if (request.find(name) == std::string::npos) return {};
    auto at = request.find(name) + name.size();
    // The answer proves that the request was read: it is the hash of the client's key followed by
    // the protocol's fixed text. The 20 raw digest bytes are encoded, not their hex form, or the
    // client would refuse the upgrade.
    std::string in =
        request.substr(at, request.find("\r\n", at) - at) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    uint8_t digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const uint8_t*>(in.data()), in.size(), digest);
    std::string response =
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: " +
        Crypto::detail::Base64Encode(digest, sizeof digest) + "\r\n\r\n";
    return Bytes(response.begin(), response.end());
}

}  // namespace

TEST_F(Ws, FramesAreCutOutOfTheStreamHoweverTheServerWritesThem) {
    asio::io_context ioc;
    tcp::acceptor acceptor(ioc, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const int port = acceptor.local_endpoint().port();
    const Bytes big(200000, 'z');
    std::vector<Bytes> pongs;
    Bytes afterPongs;
    std::thread server([&] {
        tcp::socket s(acceptor.get_executor());
        acceptor.accept(s);
        websocket::stream<tcp::socket> ws(std::move(s));
        ws.accept();
        // Writing to the socket below the WebSocket layer lets the test choose where the stream is
        // cut and send frames the library would not produce.
        auto write = [&](const Bytes& raw) { asio::write(ws.next_layer(), asio::buffer(raw)); };
        write(ServerFrame(0x82, B("first")));  // right behind the upgrade response
        beast::flat_buffer buf;
        for (int i = 0; i < 2; ++i) ws.read(buf);  // the key offer
        // Several frames in one write, a ping between the fragments of a text message.
        Bytes many = ServerFrame(0x82, B("two"));
        for (const Bytes& f : {ServerFrame(0x01, B("fr")), ServerFrame(0x89, B("p!")),
                               ServerFrame(0x80, B("ag")), ServerFrame(0x82, {})})
            many.insert(many.end(), f.begin(), f.end());
        write(many);
        // A large frame split over writes, its header cut too.
        Bytes whole = ServerFrame(0x82, big);
        // The header of a 200000-byte frame is 10 bytes long, so this write ends in the middle of
        // it and the next one ends inside the payload. The pauses make it likely that the client
        // reads the pieces separately.
        write(Bytes(whole.begin(), whole.begin() + 5));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        write(Bytes(whole.begin() + 5, whole.begin() + 70000));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        write(Bytes(whole.begin() + 70000, whole.end()));
        // The callback runs from inside ws.read, so it has to be set before the read that meets
        // the client's pong.
        ws.control_callback([&](websocket::frame_type kind, beast::string_view p) {
            if (kind == websocket::frame_type::pong) pongs.emplace_back(p.begin(), p.end());
        });
        // The two offer messages are still in buf, because reads append. Without this afterPongs
        // would begin with them.
        buf.consume(buf.size());
        ws.read(buf);  // the client's answer, behind its pong
        auto d = buf.data();
        afterPongs.assign(static_cast<const uint8_t*>(d.data()),
                          static_cast<const uint8_t*>(d.data()) + d.size());
        // A masked frame from a server breaks the protocol: the client ends the link.
        write({0x82, 0x81, 1, 2, 3, 4, 'x'});
        beast::error_code ec;
        // Keeps the server's end open and reading until the client ends the link, so the end comes
        // from the client and not from this thread leaving.
        for (;;) {
            ws.read(buf, ec);
            if (ec) break;
        }
    });

    auto handler = std::make_shared<RecordingHandler>();
    auto client = WSClient::Create(handler);
    client->Connect("ws://127.0.0.1:" + std::to_string(port) + "/", "");
    // Five messages, as the ping counts for none and the two text fragments for one.
    ASSERT_TRUE(handler->WaitMessages(5));
    EXPECT_EQ(handler->Messages(),
              (std::vector<Bytes>{B("first"), B("two"), B("frag"), Bytes{}, big}));
    handler->Connection()->Send(B("got them"));
    EXPECT_TRUE(handler->WaitFor("close"));
    // The server thread fills pongs and afterPongs without a lock, so they may be read only once
    // it has been joined.
    server.join();
    EXPECT_EQ(pongs, std::vector<Bytes>{B("p!")});
    EXPECT_EQ(afterPongs, B("got them"));
    EXPECT_EQ(handler->Count("disconnected"), 1u);
    EXPECT_EQ(handler->Count("connected:0"), 0u);
    // The masked "x" must not have been delivered before the link ended.
    EXPECT_EQ(handler->Messages().size(), 5u);
}

TEST_F(Ws, AMessageInTheSameWriteAsTheUpgradeResponseArrivesAtOnce) {
    int port = 0;
    auto listener = testutil::Listen(&port);
    std::atomic<bool> done{false};
    std::thread server([&] {
        auto s = testutil::AcceptOne(listener);
        Bytes reply = UpgradeResponse(s);
        // Without a request there is nothing to answer. The thread ends, and the wait for the
        // message below fails in its own time.
        if (reply.empty()) return;
        Bytes frame = ServerFrame(0x82, B("at once"));
        // The frame follows the response in one write, so the client's read of the upgrade may
        // take in both. Bytes past the blank line belong to the frame reader and must not be
        // dropped.
        reply.insert(reply.end(), frame.begin(), frame.end());
        testutil::WriteAll(s, reply);
        // Nothing more is written: the message must not wait for later bytes.
        while (!done) testutil::ReadAvailable(s, 50);
    });
    auto handler = std::make_shared<RecordingHandler>();
    auto client = WSClient::Create(handler);
    client->Connect("ws://127.0.0.1:" + std::to_string(port) + "/", "");
    EXPECT_TRUE(handler->WaitMessages(1));
    EXPECT_EQ(handler->Messages(), std::vector<Bytes>{B("at once")});
    // Set only after the checks, since the server's socket closes when its loop ends, and that
    // could otherwise look like the reason the message came through.
    done = true;
    server.join();
    client->Close();
}

TEST_F(Ws, SendsBeyondWhatTheSocketTakesAtOnceArriveWholeAndInOrder) {
    WsServer server(false);
    auto handler = std::make_shared<RecordingHandler>();
    auto client = WSClient::Create(handler);
    client->Connect(Url(server), "");
    ASSERT_TRUE(handler->WaitFor("connected:1"));
    std::vector<Bytes> sends;
    // Eight messages of 1 MiB, each filled with its own letter, so pieces that are swapped or
    // mixed show. They are sent without waiting for echoes, which leaves the client holding bytes
    // that the socket has not yet taken.
    for (uint8_t i = 0; i < 8; ++i) sends.push_back(Bytes(1 << 20, static_cast<uint8_t>('a' + i)));
    for (const auto& s : sends) handler->Connection()->Send(s);
    ASSERT_TRUE(handler->WaitMessages(sends.size(), 20000));
    // Compared as a plain bool, since EXPECT_EQ would print megabytes on a mismatch.
    EXPECT_TRUE(handler->Messages() == sends);
    client->Close();
}

TEST_F(Ws, AnIPv6LiteralIsBracketedInTheHostHeader) {
    asio::io_context ioc;
    beast::error_code ec;
    tcp::acceptor acceptor(ioc);
    // Each step runs only if the one before it worked. Any error means the machine has no usable
    // ::1, and the test is skipped rather than failed.
    acceptor.open(tcp::v6(), ec);
    if (!ec) acceptor.bind(tcp::endpoint(asio::ip::make_address("::1"), 0), ec);
    if (!ec) acceptor.listen(1, ec);
    if (ec) GTEST_SKIP() << "no IPv6 loopback: " << ec.message();
    const int port = acceptor.local_endpoint().port();
    std::string request;
    std::thread server([&] {
        pollfd p{acceptor.native_handle(), POLLIN, 0};
        // Waits at most five seconds for a client, so that the join below comes back even if none
        // connects.
        if (::poll(&p, 1, 5000) <= 0) return;
        tcp::socket s(ioc);
        beast::error_code aec;
        acceptor.accept(s, aec);
        char buf[4096];
        while (!aec && request.find("\r\n\r\n") == std::string::npos)
            request.append(buf, s.read_some(asio::buffer(buf), aec));
    });
    auto handler = std::make_shared<RecordingHandler>();
    auto client = WSClient::Create(handler);
    client->Connect("ws://[::1]:" + std::to_string(port) + "/game", "");
    // The request string is shared without a lock, so the join must come before the checks. The
    // server hangs up without answering, as the request is all that is needed.
    server.join();
    EXPECT_NE(request.find("Host: [::1]:" + std::to_string(port) + "\r\n"), std::string::npos)
        << request;
    // rfind with position 0 can match only at the very start, so this checks that the request
    // begins with the line.
    EXPECT_EQ(request.rfind("GET /game HTTP/1.1\r\n", 0), 0u) << request;
    client->Close();
}

TEST_F(Ws, ClosingFromTheHostWhileMessagesFlowEndsTheLinkOnce) {
    WsServer server(false);
    for (int round = 0; round < 10; ++round) {
        auto handler = std::make_shared<RecordingHandler>();
        // The handler stores the lambda, so a strong pointer to itself in there would keep it
        // alive forever.
        std::weak_ptr<RecordingHandler> weak = handler;
        handler->OnMessage = [weak](const Bytes& m) {  // every echo goes straight back
            if (auto h = weak.lock())
                if (auto c = h->Connection()) c->Send(m);
        };
        auto client = WSClient::Create(handler);
        client->Connect(Url(server), "");
        ASSERT_TRUE(handler->WaitFor("connected:1"));
        handler->Connection()->Send(B("ball"));
        // The threshold rises from 20 to 110 over the rounds, so Close meets the traffic at
        // different moments. The ball is still being sent back and forth when it is called.
        ASSERT_TRUE(handler->WaitMessages(static_cast<size_t>(20 + round * 10)));
        client->Close();
        EXPECT_EQ(handler->Count("disconnected"), 1u) << round;
        EXPECT_EQ(handler->Count("close"), 1u) << round;
        EXPECT_FALSE(client->Running());
    }
}

TEST_F(Ws, AThrowingCloseHandlerIsNotAlsoToldOfAnError) {
    Net::TransportSettings::SetWsCaFile(CertDir() + "/ca.pem");
    for (bool tls : {false, true}) {
        WsServer server(tls);
        // Declared before ws, so the counters outlive the socket whose callbacks refer to them.
        std::atomic<int> opens{0}, closes{0}, errors{0};
        WebSocket ws(Url(server, tls, "localhost"));
        WebSocket::Events events;
        events.OnOpen = [&] { ++opens; };
        events.OnClose = [&](uint16_t, const std::string&) {
            // Counted before the throw, so a second call would show even though this one never
            // returns normally.
            ++closes;
            throw std::runtime_error("close handler failed");
        };
        events.OnError = [&](const std::string&) { ++errors; };
        ws.SetEvents(std::move(events));
        ws.ConnectAsync();
        ASSERT_TRUE(testutil::WaitUntil([&] { return opens == 1; })) << tls;
        // There is no key offer on a bare WebSocket, so "one" and "two" use up the two messages
        // that the server leaves unanswered, and "close-me" comes third, where it is obeyed.
        for (const char* m : {"one", "two", "close-me"}) ws.Send(B(m));
        ASSERT_TRUE(testutil::WaitUntil([&] { return ws.ReadyState() == WebSocket::Closed; }))
            << tls;
        // Waiting for the threads to end first means that a late OnError would already be counted
        // below.
        EXPECT_TRUE(WebSocket::WaitForThreads(0, std::chrono::seconds(5))) << tls;
        EXPECT_EQ(closes, 1) << tls;
        EXPECT_EQ(errors, 0) << tls;
    }
}

namespace {

Bytes Numbered(int socket, int i) {
    return B(std::to_string(socket) + ":" + std::to_string(i));
}

// A client whose handler notes calls that overlap (they must not: one event thread per socket).
struct PooledClient {
    std::shared_ptr<RecordingHandler> handler = std::make_shared<RecordingHandler>();
    std::shared_ptr<WSClient> client = WSClient::Create(handler);
    // Both flags are shared with the lambda in the handler, which can live on after this struct is
    // gone, as when a test keeps the handlers and drops the clients.
    std::shared_ptr<std::atomic<int>> inCall = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> overlapped = std::make_shared<std::atomic<bool>>(false);

    // extra runs inside every Handle.
    void Watch(std::function<void(const Bytes&)> extra = nullptr) {
        // Replaces the handler's callback without a lock, so Watch has to be called before
        // Connect.
        handler->OnMessage = [inCall = inCall, overlapped = overlapped,
                              extra = std::move(extra)](const Bytes& m) {
            // fetch_add gives the value from before: 0 means nobody else was inside, while 1 means
            // a second call has begun before the first one ended.
            if (inCall->fetch_add(1) != 0) *overlapped = true;
            if (extra) extra(m);
            inCall->fetch_sub(1);
        };
    }
};

}  // namespace

TEST_F(Ws, ManySocketsShareFewEventThreadsAndEachKeepsItsOrder) {
    Net::TransportSettings::SetWsEventThreads(2);
    WsServer server(false);
    constexpr int kSockets = 12, kMessages = 60;
    std::vector<PooledClient> clients(kSockets);
    for (auto& c : clients) {
        c.Watch();
        c.client->Connect(Url(server), "");
    }
    for (auto& c : clients) ASSERT_TRUE(c.handler->WaitFor("connected:1"));
    // Once the connect threads are gone only the two event threads serve the twelve sockets.
    EXPECT_TRUE(WebSocket::WaitForThreads(2, std::chrono::seconds(5)))
        << WebSocket::ActiveThreads() << " threads";
    // Message i goes out on all twelve sockets before message i + 1 on any, so the two event
    // threads must keep switching between sockets.
    for (int i = 0; i < kMessages; ++i)
        for (int k = 0; k < kSockets; ++k) clients[k].handler->Connection()->Send(Numbered(k, i));
    for (int k = 0; k < kSockets; ++k) {
        ASSERT_TRUE(clients[k].handler->WaitMessages(kMessages)) << k;
        std::vector<Bytes> expect;
        for (int i = 0; i < kMessages; ++i) expect.push_back(Numbered(k, i));
        // An exact match per socket: the prefix with the socket's number would show a message that
        // reached the wrong handler.
        EXPECT_EQ(clients[k].handler->Messages(), expect) << k;
        EXPECT_FALSE(*clients[k].overlapped) << k;
    }
    for (auto& c : clients) c.client->Close();
    for (auto& c : clients) EXPECT_EQ(c.handler->Count("close"), 1u);
}

TEST_F(Ws, ASlowHandlerDelaysButLosesNoMessageOfASocketOnItsThread) {
    // Both sockets on one event thread; the first one's handler blocks it for a while, the
    // second one closes itself from inside Handle.
    Net::TransportSettings::SetWsEventThreads(1);
    WsServer server(false);
    PooledClient slow, quick;
    slow.Watch([](const Bytes& m) {
        if (m == B("sleep")) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    // The client works with the handler that holds this lambda, so a strong pointer here could
    // keep both alive.
    std::weak_ptr<WSClient> quickClient = quick.client;
    // This Close runs on the event thread that is calling Handle, so it must not wait for that
    // thread to finish.
    quick.Watch([quickClient](const Bytes& m) {
        if (m == B("bye"))
            if (auto c = quickClient.lock()) c->Close();
    });
    slow.client->Connect(Url(server), "");
    quick.client->Connect(Url(server), "");
    ASSERT_TRUE(slow.handler->WaitFor("connected:1"));
    ASSERT_TRUE(quick.handler->WaitFor("connected:1"));

    slow.handler->Connection()->Send(B("sleep"));
    // Proves that the event thread is inside the sleeping handler before the other socket's
    // messages are sent, so their echoes pile up meanwhile.
    ASSERT_TRUE(testutil::WaitUntil([&] { return *slow.inCall == 1; }));
    std::vector<Bytes> sent;
    for (int i = 0; i < 40; ++i) sent.push_back(Numbered(1, i));
    sent.push_back(B("bye"));
    for (const auto& m : sent) quick.handler->Connection()->Send(m);
    slow.handler->Connection()->Send(B("after"));

    ASSERT_TRUE(quick.handler->WaitFor("close"));
    // All 41 messages must be there, "bye" included, since the socket closes itself only while
    // handling that last one.
    EXPECT_EQ(quick.handler->Messages(), sent);
    EXPECT_EQ(quick.handler->Count("disconnected"), 1u);
    EXPECT_EQ(quick.handler->Events().back(), "close");
    EXPECT_FALSE(quick.client->Running());

    ASSERT_TRUE(slow.handler->WaitMessages(2));
    EXPECT_EQ(slow.handler->Messages(), (std::vector<Bytes>{B("sleep"), B("after")}));
    EXPECT_TRUE(slow.client->Connected());  // the other socket's close left this one alone
    EXPECT_FALSE(*slow.overlapped || *quick.overlapped);
    slow.client->Close();
}

TEST_F(Ws, AConnectWithoutADescriptorToSpareFailsClearly) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer runtime tests memory through pipes of its own, which the tight limit below
    // refuses; it then reports sound objects as bad.
    GTEST_SKIP() << "needs every descriptor, which the sanitizer runtime shares";
#endif
    WsServer server(false);
    struct Case {
        // The limit works on descriptor numbers: if 9 is the lowest free one, spare 0 refuses even
        // 9, while spare 1 allows 9 and refuses 10.
        int spare;  // descriptors left under the limit
        const char* error;
    };
    // The first socket starts an event thread (wake descriptor, event set), then its connecting
    // thread makes a wake descriptor of its own, before any name lookup or socket.
    const Case cases[] = {{0, "No wake descriptor for an event thread"},
                          {1, "No event set for an event thread"},
                          {2, "No wake descriptor for the connect"}};
    for (const auto& c : cases) {
        // An event thread left from the case before could serve this socket, and the failure
        // expected at its start would not come up.
        ASSERT_TRUE(WebSocket::WaitForThreads(0, std::chrono::seconds(5)));
        std::mutex m;
        std::string error;
        std::atomic<bool> ended{false}, opened{false};
        WebSocket ws(Url(server));
        WebSocket::Events events;
        events.OnOpen = [&] { opened = true; };
        events.OnError = [&](const std::string& e) {
            // The text is stored before ended is set, so once the wait below succeeds the error is
            // complete.
            std::lock_guard l(m);
            error = e;
            ended = true;
        };
        events.OnClose = [&](uint16_t, const std::string&) { ended = true; };
        ws.SetEvents(std::move(events));

        // dup returns the lowest free number, which is closed again at once and serves just to
        // place the limit.
        const int lowest = ::dup(0);  // the lowest free descriptor
        ASSERT_GE(lowest, 0);
        ::close(lowest);
        rlimit old{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
        // Only the soft limit changes, so the process may raise it back without special rights.
        rlimit tight = old;
        tight.rlim_cur = static_cast<rlim_t>(lowest + c.spare);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
        ws.ConnectAsync();
        // The result is kept and the old limit put back before anything is asserted. A failing
        // ASSERT leaves the test at once, and later tests would then run short of descriptors.
        const bool done = testutil::WaitUntil([&] { return ended.load(); });
        ::setrlimit(RLIMIT_NOFILE, &old);
        ASSERT_TRUE(done) << c.error;
        EXPECT_FALSE(opened) << c.error;
        std::lock_guard l(m);
        // Only the beginning is compared, so further detail may follow in the message.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_EQ(ws.ReadyState(), WebSocket::Closed);
    }
}

TEST_F(Ws, DroppingClientsWithOpenSocketsEndsEveryThread) {
    Net::TransportSettings::SetWsEventThreads(3);
    WsServer server(false);
    std::vector<PooledClient> clients(8);
    for (auto& c : clients) {
        // Messages keep flowing until the clients go.
        std::weak_ptr<RecordingHandler> weak = c.handler;
        c.Watch([weak](const Bytes& m) {
            if (auto h = weak.lock())
                if (auto conn = h->Connection()) conn->Send(m);
        });
        c.client->Connect(Url(server), "");
    }
    for (auto& c : clients) ASSERT_TRUE(c.handler->WaitFor("connected:1"));
    for (auto& c : clients) c.handler->Connection()->Send(B("ball"));
    for (auto& c : clients) ASSERT_TRUE(c.handler->WaitMessages(10));
    std::vector<std::shared_ptr<RecordingHandler>> handlers;
    // The handlers are kept alive past their clients so that their counts can still be read.
    for (auto& c : clients) handlers.push_back(c.handler);
    clients.clear();  // no Close: the clients' ends close their sockets
    EXPECT_TRUE(WebSocket::WaitForThreads(0, std::chrono::seconds(5)))
        << WebSocket::ActiveThreads() << " threads";
    for (auto& h : handlers) EXPECT_EQ(h->Count("close"), 1u);
}

TEST_F(Ws, APeerThatStopsReadingIsCutOffAtTheQueueBound) {
    // A bound of 1 MiB, or sixteen of the 64 KiB chunks sent below, so the limit is reached soon
    // after the kernel stops taking data.
    Net::TransportSettings::SetMaxSendQueueBytes(1024 * 1024);
    Net::TransportSettings::SetWsCaFile(CertDir() + "/ca.pem");
    for (bool tls : {false, true}) {
        asio::io_context ioc;
        tcp::acceptor acceptor(ioc, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        const int port = acceptor.local_endpoint().port();
        std::atomic<bool> done{false};
        std::thread server([&] {
            // Opens the link, then never reads.
            tcp::socket s(ioc);
            acceptor.accept(s);
            ssl::context ctx{ssl::context::tls_server};
            ctx.use_certificate_chain_file(CertDir() + "/server.pem");
            ctx.use_private_key_file(CertDir() + "/server.key", ssl::context::pem);
            // Called while ws is still in scope: leaving the block would close the socket, and the
            // client would see a peer that hangs up instead of one that stops reading.
            auto idle = [&] {
                while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            };
            // With an error code the handshake reports a failure here, while an exception leaving
            // this thread would end the process.
            beast::error_code ec;
            if (tls) {
                websocket::stream<beast::ssl_stream<tcp::socket>> ws(std::move(s), ctx);
                ws.next_layer().handshake(ssl::stream_base::server, ec);
                if (!ec) ws.accept(ec);
                idle();
            } else {
                websocket::stream<tcp::socket> ws(std::move(s));
                ws.accept(ec);
                idle();
            }
        });
        auto handler = std::make_shared<RecordingHandler>();
        auto client = WSClient::Create(handler);
        client->Connect(
            std::string(tls ? "wss" : "ws") + "://localhost:" + std::to_string(port) + "/", "");
        ASSERT_TRUE(handler->WaitFor("connected:1")) << tls;
        auto conn = handler->Connection();
        const Bytes chunk(64 * 1024, 'x');
        // Kernel buffers take a few MiB first; the queue bound is reached soon after.
        for (int i = 0; i < 4096 && !handler->Count("close"); ++i) conn->Send(chunk);
        EXPECT_TRUE(handler->WaitFor("close")) << tls;
        EXPECT_EQ(handler->Count("disconnected"), 1u) << tls;
        EXPECT_EQ(handler->Events().back(), "close") << tls;
        EXPECT_FALSE(client->Running()) << tls;
        // Set only after the checks, so the end seen by the handler cannot have come from the
        // server closing its side.
        done = true;
        server.join();
    }
}
