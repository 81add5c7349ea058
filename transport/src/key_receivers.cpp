// Key-exchange receivers: read one length-prefixed key message of the expected size, then hand
// the socket on (client: to its success callback; server: to the registry's new connection).
#include "net/key_receivers.h"

#include "crypto/rsa.h"
#include "net/buffer_manager.h"
#include "net/cpack.h"
#include "net/iocp_conn.h"
#include "net/key_exchange.h"
#include "net/nd.h"
#include "net/net_helper.h"
#include "net/settings.h"
#include "net/tcp_connection.h"

namespace Net::Tcp::Common {

using Net::Common::BufferManager;
using Net::Common::ReceiveState;

// The receive thread calls IOCPInitialize once and IOCPReceived for each arriving chunk; the
// reader goes from Head to Body and ends in a subclass's OnMessage or OnBadLength, after which it
// answers false. The socket is the shared state: whoever empties it through TakeSocket under
// mutex_ decides what becomes of it. The client settles success or failure through a once flag,
// while the server decrypts the offer, answers with its own key and only then lets a connection be
// built. The deadline is set at construction and spans the whole exchange, not each read.
KeyMessageReader::KeyMessageReader(SocketPtr sock, int expected)
    : m_Socket(std::move(sock)),
      m_Expected(expected),
      deadline_(std::chrono::steady_clock::now() +
                std::chrono::milliseconds(TransportSettings::KeyExchangeTimeoutMs())) {}

SocketPtr KeyMessageReader::Socket() const {
    std::lock_guard lock(mutex_);
    return m_Socket;
}

// The move leaves m_Socket empty, so a second caller gets none and cannot act on the same socket.
SocketPtr KeyMessageReader::TakeSocket() {
    std::lock_guard lock(mutex_);
    return std::move(m_Socket);
}

void KeyMessageReader::Forget() {
    TakeSocket();
}

void KeyMessageReader::IOCPInitialize(ReceiveState& e) {
    m_State = ReadState::Head;
    m_Filled = 0;
    // The window holds the length field alone, so body bytes stay in the socket until their own
    // window is set.
    e.SetBuffer(0, Helper::NetHelper::PackHeadSize);
}

bool KeyMessageReader::IOCPReceived(int len, ReceiveState& e) {
    // Tokens compare by raw address, and a base subobject may sit at another address than the full
    // object, hence the cast to IIOCP.
    if (e.UserToken != static_cast<const IIOCP*>(this)) return false;
    m_Filled += len;
    const int want = m_State == ReadState::Head ? Helper::NetHelper::PackHeadSize : m_Expected;
    if (m_Filled < want) {
        // A short read shrinks the window to what is missing: after 3 of 4 head bytes it goes from
        // (0, 4) to (3, 1).
        e.SetBuffer(e.Offset + len, e.Count - len);
        return true;
    }
    if (m_State == ReadState::Head) {
        int32_t n = Helper::NetHelper::ToInt32(e.Buffer.data());
        // Only the expected size is read, so a bogus length never allocates.
        if (n != m_Expected) {
            OnBadLength(n);
            return false;
        }
        // The body gets an array of exactly its own size; on the client a pooled 4096-byte buffer
        // is given back and replaced by 16 bytes.
        if (static_cast<size_t>(n) != e.Buffer.size()) {
            BufferManager::Free(e);
            e.Buffer = Bytes(static_cast<size_t>(n));
        }
        e.SetBuffer(0, n);
        m_State = ReadState::Body;
        // Body bytes are counted from zero; keeping the 4 head bytes in the count would end a
        // 16-byte answer after 12.
        m_Filled = 0;
        return true;
    }
    Bytes message(e.Buffer.begin(), e.Buffer.begin() + m_Expected);
    OnMessage(message);
    return false;
}

// ---- client side ----

std::shared_ptr<AesKeyIVAes> AesKeyIVAes::Create(SocketPtr sock, ConnectedFn conn, CloseFn close,
                                                 Bytes kiv) {
    // The constructor is private, so make_shared cannot reach it.
    return std::shared_ptr<AesKeyIVAes>(
        new AesKeyIVAes(std::move(sock), std::move(conn), std::move(close), std::move(kiv)));
}

std::shared_ptr<AesKeyIVAes> AesKeyIVAes::Start(SocketPtr sock, ConnectedFn conn, CloseFn close,
                                                Bytes kiv) {
    auto r = Create(std::move(sock), std::move(conn), std::move(close), std::move(kiv));
    // Starting the thread here rather than in the constructor means it meets a complete object
    // already owned by a shared pointer.
    IOCPConn::Start(r);
    return r;
}

AesKeyIVAes::AesKeyIVAes(SocketPtr sock, ConnectedFn conn, CloseFn close, Bytes kiv)
    : KeyMessageReader(std::move(sock), Net::Common::KeyMessages::KeyIVLen),
      m_KeyIV(std::move(kiv)),
      m_HandleConnected(std::move(conn)),
      m_HandleClose(std::move(close)) {}

void AesKeyIVAes::Fail() {
    // Shares done_ with OnMessage, so a timeout after success no longer reports a close, and
    // repeated failures report it once.
    std::call_once(done_, [&] {
        TakeSocket();
        if (m_HandleClose) m_HandleClose();
    });
}

void AesKeyIVAes::IOCPClose() {
    Fail();
}

void AesKeyIVAes::OnBadLength(int length) {
    ND::LogError("Aes Key IV len error {0}", length);
    Fail();
}

void AesKeyIVAes::OnMessage(const Bytes& message) {
    // Runs before done_ is claimed: if the answer is refused with an exception, a later Fail can
    // still report the close.
    Bytes serverKey = Net::Common::KeyMessages::ReadAnswer(m_KeyIV, message);
    bool first = false;
    // Only the claim is made inside call_once, so a connected callback that leads back to Fail
    // returns at once instead of deadlocking on done_.
    std::call_once(done_, [&] { first = true; });
    if (!first) return;
    TakeSocket();
    if (m_HandleConnected) m_HandleConnected(serverKey);
}

// ---- server side ----

std::shared_ptr<AesKeyIVRsa> AesKeyIVRsa::Create(
    SocketPtr sock, std::shared_ptr<Net::Common::IHandlerServer> handler,
    std::shared_ptr<Net::Common::IServer> server, const std::string& rsa, uint8_t cccflag) {
    return std::shared_ptr<AesKeyIVRsa>(
        new AesKeyIVRsa(std::move(sock), std::move(handler), std::move(server), rsa, cccflag));
}

std::shared_ptr<AesKeyIVRsa> AesKeyIVRsa::Start(
    SocketPtr sock, std::shared_ptr<Net::Common::IHandlerServer> handler,
    std::shared_ptr<Net::Common::IServer> server, const std::string& rsa, uint8_t cccflag) {
    auto r = Create(std::move(sock), std::move(handler), std::move(server), rsa, cccflag);
    IOCPConn::Start(r);
    return r;
}

// An RSA ciphertext is as long as the modulus, so a 2048-bit key expects 256 bytes. The base is
// initialized before the members, so rsa is read before it is moved away.
AesKeyIVRsa::AesKeyIVRsa(SocketPtr sock, std::shared_ptr<Net::Common::IHandlerServer> handler,
                         std::shared_ptr<Net::Common::IServer> server, std::string rsa,
                         uint8_t cccflag)
    : KeyMessageReader(std::move(sock), Crypto::Rsa::ModulusSize(rsa)),
      m_Handler(std::move(handler)),
      m_Server(server),
      m_RsaKey(std::move(rsa)),
      m_CCCFlag(cccflag) {}

void AesKeyIVRsa::Abort() {
    // Once OnMessage has taken the socket, a late Abort finds none and leaves the new connection's
    // socket alone.
    IOCPConn::Close(TakeSocket());
}

void AesKeyIVRsa::IOCPClose() {
    Abort();
}

void AesKeyIVRsa::OnBadLength(int length) {
    ND::LogError("Aes Key IV len error {0}", length);
    Abort();
}

void AesKeyIVRsa::OnMessage(const Bytes& message) {
    Bytes clientKey;
    try {
        clientKey = Net::Common::KeyMessages::DecryptOffer(m_RsaKey, message);
    } catch (const KeyExchangeError& e) {
        ND::LogError(e.what());
        Abort();
        return;
    }
    SocketPtr sock = TakeSocket();
    // None here means Abort came first. From this point on Abort can no longer reach the socket,
    // so each failing path below closes it itself.
    if (!sock) return;
    Bytes serverKey = Net::Common::KeyMessages::GenKeyIV();
    // The client's key protects just this answer; serverKey becomes the session key. Sending
    // before the connection exists keeps its frames from overtaking the answer.
    if (!AesKeyIV::SendAesKeyIVAes(sock, clientKey, serverKey)) {
        IOCPConn::Close(sock);
        return;
    }
    auto server = m_Server.lock();
    std::shared_ptr<Net::Common::IPack> pack =
        server ? server->Pack() : std::make_shared<Net::Common::CPack>();
    bool built = false;
    uint8_t ccc = m_CCCFlag;
    // built is captured by reference, so newConn may be called only while HandleAcceptConnected
    // runs.
    Net::Common::NewConnFunc newConn = [&, sock, serverKey, pack, ccc](
                                           Net::Common::HandlerPtr h,
                                           Net::Common::CloseAction close) {
        built = true;
        return std::static_pointer_cast<Net::Common::IConnection>(std::make_shared<TCPConnection>(
            sock, std::move(h), pack, std::move(close), serverKey, ccc));
    };
    Net::Common::HandlerPtr handler;
    if (m_Handler) handler = m_Handler->HandleAcceptConnected(newConn);
    if (!built) IOCPConn::Close(sock);  // registry closed: no connection for this peer
}

}  // namespace Net::Tcp::Common
