// Contracts shared by the TCP, UDP and WebSocket transports: handler, connection, client, server,
// server registry and frame codec, with the threads and the order every call arrives in.
//
// Threads. A handler's calls come from the transport's own threads, never from the host's:
//   TCP         HandleInitialize and HandleConnected(true) on the thread that finished the key
//               exchange (the receive thread that read the offer or the answer), before the
//               link's own receive thread starts; every Handle on that receive thread.
//   UDP         every call on the thread that ticks the link: the server's one tick thread for
//               all of its sessions, the client's own worker thread.
//   WebSocket   ws://: every call on one of the WebSocket client's shared event threads
//               (TransportSettings::WsEventThreads of them, each serving several links); a
//               link keeps its thread, so its calls there never overlap and come in order.
//               A handler call that blocks delays the other links on that thread (their
//               messages wait; none is lost), so a ws:// handler must not wait for another
//               ws:// link to open: that link may be opening on the same thread. A connect
//               that fails is told
//               (HandleConnected(false), HandleClose) on the link's short-lived connect
//               thread. wss://: every call on the socket's own I/O thread.
// HandleDisconnected and HandleClose arrive on the thread that ended the link: the receive
// (tick, event, I/O) thread when the peer closed, the link failed or a frame could not be decoded;
// the caller's thread when Close (or the client's Close, or the server's Stop) ended it.
//
// Order, per handler:
//   HandleInitialize(conn), HandleConnected(true), Handle(message)*, HandleDisconnected(),
//   HandleClose()
// and, when a client's connect or key exchange fails before any link exists,
//   HandleConnected(false), HandleClose().
// Initialize and Connected(true) come once each, before the first Handle. Messages come one at a
// time, in the order the peer sent them. Disconnected and Close come once each, last; when Close
// is called from another thread while a Handle is running, they may overlap that call, but no
// Handle starts after Close has returned. A UDP link closed by the host (its Close, the client's
// Close, a reset by the peer) tells its handler nothing; one ended by the transport (a dead link,
// the server's Stop) tells it as above.
//
// Inside Handle: the message is valid only during the call (its array is reused for the next
// one; copy what must be kept). Send may be called and never blocks on the peer (TCP and ws://
// write at once and queue what the socket cannot take; UDP and wss:// queue always). Close may
// be called; Handle is then not called again. An exception thrown by Handle is logged and closes
// the link as Close would (TCP and WebSocket: HandleDisconnected and HandleClose follow; UDP: the
// link ends silently).
//
// Send may be called from any thread once HandleInitialize has run; calls on one connection are
// serialised, so frames leave in call order, each whole or not at all. A TCP or WebSocket link
// whose queue would pass TransportSettings::MaxSendQueueBytes ends: its handler hears
// HandleDisconnected and HandleClose.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "net/errors.h"
#include "net/ip_endpoint.h"
#include "net/semaphore.h"
#include "net/socket.h"

namespace Crypto {
class AesEncryptor;
class AesDecryptor;
}  // namespace Crypto

namespace Net::Common {

class IConnection;
class IPack;

// Implemented by the host, one instance per connection. Threads and order: see the top of this
// file. No lock that Send or Close take is held during these calls.
class IHandlerMessage {
public:
    virtual ~IHandlerMessage() = default;
    virtual void HandleInitialize(std::shared_ptr<IConnection> conn) = 0;
    virtual void HandleConnected(bool v) = 0;
    virtual void Handle(const Bytes& message) = 0;
    virtual void HandleDisconnected() = 0;
    virtual void HandleClose() = 0;
};

// One established link. Every call may come from any thread, and from inside the handler's calls.
class IConnection {
public:
    virtual ~IConnection() = default;
    // Ends the link; the second and later calls do nothing.
    virtual void Close() = 0;
    // Called by the transport once, when the link is established.
    virtual void Initialize() = 0;
    // One message, whole or not at all; length is passed on only by the WebSocket connection.
    virtual void Send(const Bytes& buffer, int64_t length = 0) = 0;
    virtual std::shared_ptr<IHandlerMessage> Handler() const = 0;
    virtual bool Running() const = 0;
    virtual std::optional<IPEndPoint> EndPoint() const = 0;
    virtual std::shared_ptr<IPack> Pack() const = 0;
};

using ConnectionPtr = std::shared_ptr<IConnection>;
using HandlerPtr = std::shared_ptr<IHandlerMessage>;
using CloseAction = std::function<void(const ConnectionPtr&)>;
// Builds a connection for a handler; close is the action the connection calls when it ends.
using NewConnFunc = std::function<ConnectionPtr(HandlerPtr handler, CloseAction close)>;
// A connection builder for one handler (NewConnFunc with the close action already bound).
using ConnFactory = std::function<ConnectionPtr(HandlerPtr handler)>;
// The registry's handler factory: makes a handler, builds its connection with the given builder.
using HandleConnFunc = std::function<ConnectionPtr(const ConnFactory& newFunc)>;

// Creates one handler of type H and the connection for it.
template <typename H>
ConnectionPtr HandleConnFunction(const ConnFactory& newFunc) {
    return newFunc(std::make_shared<H>());
}

// One outgoing link at a time. Connect returns at once; the connect and the key exchange go on
// on a transport thread. Connect first ends an earlier link: the TCP client as Close does, the
// UDP and WebSocket clients without a word to the handler. Close ends the link on the caller's
// thread: a TCP or WebSocket handler hears HandleDisconnected and HandleClose, a UDP handler
// nothing. Both may be called from any thread, Close also from inside the handler's calls.
class IClient {
public:
    virtual ~IClient() = default;
    virtual HandlerPtr Handler() const = 0;
    virtual bool Running() const = 0;
    virtual std::optional<IPEndPoint> RemoteEndPoint() const = 0;
    virtual std::shared_ptr<IPack> Pack() const = 0;
    virtual bool Connected() const = 0;
    virtual std::shared_ptr<Semaphore> Connect(const std::string& addr, int port,
                                               int timeout = 0) = 0;
    virtual void Close() = 0;
};

class IHandlerServer;

// Accepts links and builds one handler per peer through its registry (IHandlerServer). Start
// and Stop come from the host; Stop is final and may be called from any thread, also from
// inside a handler call. It closes every pending key exchange without a word, and every link:
// each handler hears HandleDisconnected and HandleClose.
class IServer {
public:
    virtual ~IServer() = default;
    virtual SocketPtr Socket() const = 0;
    virtual std::shared_ptr<IHandlerServer> Handler() const = 0;
    virtual bool Running() const = 0;
    virtual std::optional<IPEndPoint> EndPoint() const = 0;
    virtual std::shared_ptr<IPack> Pack() const = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
};

// The server's registry of connections, called from the server's accept, receive and tick
// threads; an implementation guards its own table.
class IHandlerServer {
public:
    virtual ~IHandlerServer() = default;
    virtual void Close() = 0;
    virtual void Add(const ConnectionPtr& conn) = 0;
    virtual void Remove(const ConnectionPtr& conn) = 0;
    // A peer finished its key exchange: build its handler and connection; none when closed.
    virtual HandlerPtr HandleAcceptConnected(const NewConnFunc& newConnFunc) = 0;
};

// Frame codec. Callers serialise Encode per sending direction and Decode per receiving one; one
// codec may serve many connections from many threads at once.
class IPack {
public:
    virtual ~IPack() = default;
    virtual Bytes Encode(const Bytes& arr, Crypto::AesEncryptor* encryptor, int sidx,
                         uint8_t cccflag) = 0;
    // buffer[offset, offset + size) is the frame after its length field. Raises DecodeError.
    virtual Bytes Decode(const Bytes& buffer, int offset, int size, Crypto::AesDecryptor* decryptor,
                         int ridx) = 0;
    // The same into an array the caller reuses; the connections call these. By default through
    // Encode and Decode.
    virtual void EncodeInto(const Bytes& arr, Crypto::AesEncryptor* encryptor, int sidx,
                            uint8_t cccflag, Bytes& out) {
        out = Encode(arr, encryptor, sidx, cccflag);
    }
    virtual void DecodeInto(const Bytes& buffer, int offset, int size,
                            Crypto::AesDecryptor* decryptor, int ridx, Bytes& out) {
        out = Decode(buffer, offset, size, decryptor, ridx);
    }
};

}  // namespace Net::Common
