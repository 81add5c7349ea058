// Contracts shared by the TCP, UDP and WebSocket transports: handler, connection, client, server,
// server registry and frame codec.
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

// Implemented by the host, one instance per connection. Calls arrive on transport threads.
class IHandlerMessage {
public:
    virtual ~IHandlerMessage() = default;
    virtual void HandleInitialize(std::shared_ptr<IConnection> conn) = 0;
    virtual void HandleConnected(bool v) = 0;
    virtual void Handle(const Bytes& message) = 0;
    virtual void HandleDisconnected() = 0;
    virtual void HandleClose() = 0;
};

class IConnection {
public:
    virtual ~IConnection() = default;
    virtual void Close() = 0;
    virtual void Initialize() = 0;
    // One message; length is passed on only by the WebSocket connection.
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

// The server's registry of connections.
class IHandlerServer {
public:
    virtual ~IHandlerServer() = default;
    virtual void Close() = 0;
    virtual void Add(const ConnectionPtr& conn) = 0;
    virtual void Remove(const ConnectionPtr& conn) = 0;
    // A peer finished its key exchange: build its handler and connection; none when closed.
    virtual HandlerPtr HandleAcceptConnected(const NewConnFunc& newConnFunc) = 0;
};

// Frame codec. Callers serialise Encode per sending direction and Decode per receiving one.
class IPack {
public:
    virtual ~IPack() = default;
    virtual Bytes Encode(const Bytes& arr, Crypto::AesEncryptor* encryptor, int sidx,
                         uint8_t cccflag) = 0;
    // buffer[offset, offset + size) is the frame after its length field. Raises DecodeError.
    virtual Bytes Decode(const Bytes& buffer, int offset, int size, Crypto::AesDecryptor* decryptor,
                         int ridx) = 0;
};

}  // namespace Net::Common
