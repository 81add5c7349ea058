// TCPConnection: frames in on the receive thread, frames out under the send lock.
#include "net/tcp_connection.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "net/buffer_manager.h"
#include "net/cpack.h"
#include "net/frame_cutter.h"
#include "net/iocp_conn.h"
#include "net/nd.h"
#include "net/settings.h"

namespace Net::Tcp::Common {

using Net::Common::BufferManager;
using Net::Common::FrameCutter;
using Net::Common::ReceiveState;

// Both directions are set up from the same key bytes, and a null pack is replaced by a CPack. The
// end point is read now because Close later moves the socket away.
TCPConnection::TCPConnection(SocketPtr sock, Net::Common::HandlerPtr handler,
                             std::shared_ptr<Net::Common::IPack> pack,
                             Net::Common::CloseAction close, const Bytes& key, uint8_t cccflag)
    : m_Close(std::move(close)),
      m_Handler(std::move(handler)),
      m_Pack(pack ? std::move(pack) : std::make_shared<Net::Common::CPack>()),
      m_AesDecryptor(key, key),
      m_AesEncryptor(key, key),
      m_CCCFlag(cccflag),
      m_Socket(std::move(sock)) {
    if (m_Socket) m_EndPoint = m_Socket->RemoteEndPoint();
}

Net::Common::HandlerPtr TCPConnection::Handler() const {
    std::lock_guard lock(m_StateLock);
    return m_Handler;
}

SocketPtr TCPConnection::Socket() const {
    std::lock_guard lock(m_StateLock);
    return m_Socket;
}

// Takes effect once. The flags are set before the handler is called, so it can already Send from
// HandleConnected. The calls are made without the lock, since the handler may come back through
// Send or Close, which take it too.
void TCPConnection::Initialize() {
    Net::Common::HandlerPtr handler;
    {
        std::lock_guard lock(m_StateLock);
        if (m_Initialized || !m_Socket) return;
        m_Initialized = true;
        m_Running = true;
        handler = m_Handler;
    }
    auto self = shared_from_this();
    if (handler) {
        handler->HandleInitialize(self);
        handler->HandleConnected(true);
    }
    // The handler may have closed the link in the calls above; receiving must not start then.
    if (m_Running) IOCPConn::Start(self);
}

void TCPConnection::Close() {
    SocketPtr sock;
    Net::Common::HandlerPtr handler;
    Net::Common::CloseAction close;
    {
        std::lock_guard lock(m_StateLock);
        // The exchange picks a single closer; later or simultaneous calls end in this branch.
        if (!m_Running.exchange(false)) {
            // Never started: release the socket without telling anyone.
            if (!m_Initialized && m_Socket) {
                // Marks the connection as used, so a later Initialize returns at once instead of
                // starting without a socket.
                m_Initialized = true;
                sock = std::move(m_Socket);
            }
            if (sock) IOCPConn::Close(sock);
            return;
        }
        // Once moved, Socket() yields null, so a Send that has already passed its m_Running check
        // finds nothing to write to.
        sock = std::move(m_Socket);
        handler = m_Handler;
        close = std::move(m_Close);
        m_Close = nullptr;
    }
    {
        // Taken only after m_StateLock is released. Send holds m_SendLock while Socket() takes
        // m_StateLock, so nesting them the other way round here could deadlock.
        std::lock_guard lock(m_SendLock);
        m_Queue.Clear();
        m_WantsWrite = false;
    }
    IOCPConn::Close(sock);
    auto self = shared_from_this();
    // The owner is told before the handler, so by the time HandleClose runs the client or the
    // registry has already let go of this connection.
    if (close) close(self);
    if (handler) {
        handler->HandleDisconnected();
        handler->HandleClose();
    }
    // The handler is dropped last, after its final call. This also breaks the cycle if the handler
    // keeps a reference to the connection.
    std::lock_guard lock(m_StateLock);
    m_Handler.reset();
}

// Call with m_SendLock held: it copies the queue's state into m_WantsWrite. Callers treat a result
// other than Ok as the end of the link, but only Failed is logged.
bool TCPConnection::Checked(Net::Common::SendQueue::Result r) {
    m_WantsWrite = m_Queue.Waiting();
    if (r == Net::Common::SendQueue::Result::Failed)
        ND::LogException(SocketException(
            std::string("Send failed: ") + std::strerror(m_Queue.Error()), m_Queue.Error()));
    return r == Net::Common::SendQueue::Result::Ok;
}

void TCPConnection::Send(const Bytes& buffer, int64_t) {
    bool failed = false;
    bool wake = false;
    {
        // One lock covers encoding and writing, so frames leave in the order of their index.
        std::lock_guard lock(m_SendLock);
        if (!m_Running) return;
        try {
            m_Pack->EncodeInto(buffer, &m_AesEncryptor, m_SendIdx, m_CCCFlag, m_SendFrame);
            // The index runs from 0 to 30 and then starts again: (30 + 1) % 31 is 0. The receive
            // side steps in the same way, so a skipped or repeated step would put the two ends out
            // of line.
            m_SendIdx = (m_SendIdx + 1) % 31;
            // Remembered before the write, to detect the change from empty to waiting. The first
            // send that leaves bytes behind signals; the next one finds waiting already true and
            // does not.
            const bool waiting = m_WantsWrite;
            // Straight from the reused array when nothing waits; only what is left is queued.
            if (SocketPtr sock = Socket())
                failed =
                    !Checked(m_Queue.Write(sock->Handle(), m_SendFrame.data(), m_SendFrame.size()));
            // The receive thread may be in a poll that ignores writability; only a queue that
            // has just started needs it, so a send that goes out whole costs nothing more.
            wake = !failed && !waiting && m_WantsWrite;
        } catch (const std::exception& e) {
            ND::LogException(e);
            failed = true;
        }
    }
    if (wake) m_Wake.Signal();
    // Must come after the send lock is released, because Close takes that lock itself.
    if (failed) Close();
}

bool TCPConnection::WantsWrite() const {
    return m_WantsWrite.load();
}

void TCPConnection::IOCPWritable() {
    bool failed = false;
    {
        std::lock_guard lock(m_SendLock);
        if (SocketPtr sock = Socket()) failed = !Checked(m_Queue.Flush(sock->Handle()));
    }
    if (failed) Close();
}

void TCPConnection::IOCPInitialize(ReceiveState& e) {
    m_Filled = 0;
    e.SetBuffer(0, static_cast<int>(e.Buffer.size()));
}

bool TCPConnection::IOCPReceived(int len, ReceiveState& e) {
    // Ignores a completion whose state belongs to another object.
    if (e.UserToken != static_cast<const IIOCP*>(this)) return false;
    m_Filled += len;
    // Fetched once for the whole read, so a Close between two frames cannot turn it null halfway
    // through.
    auto handler = Handler();
    int needed = 0;
    const int consumed = FrameCutter::Cut(
        e.Buffer.data(), m_Filled, static_cast<int>(e.Buffer.size()), &needed,
        [&](int offset, int size) {
            // One read can hold several frames, and the handler may close the link while handling
            // the first.
            if (!m_Running) return;  // dropped after Close
            m_Pack->DecodeInto(e.Buffer, offset, size, &m_AesDecryptor, m_RecvIdx, m_Frame);
            m_RecvIdx = (m_RecvIdx + 1) % 31;
            if (handler) handler->Handle(m_Frame);
        });
    // One large message does not keep its array for the connection's life.
    if (m_Frame.capacity() > kKeptFrameCapacity) Bytes().swap(m_Frame);
    // Afterwards m_Filled counts the bytes of an unfinished frame at the front of the buffer. If
    // 20 remain in a buffer of 8192, the next read starts at offset 20 with room for 8172. The
    // size is read again after Settle, which is given the buffer itself.
    m_Filled = FrameCutter::Settle(e.Buffer, m_Filled, consumed, needed);
    e.SetBuffer(m_Filled, static_cast<int>(e.Buffer.size()) - m_Filled);
    return m_Running;
}

}  // namespace Net::Tcp::Common
