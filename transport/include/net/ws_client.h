// WSClient and WSConnection: raw binary messages over a WebSocket after a two-message key offer.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "crypto/aes.h"
#include "net/contracts.h"
#include "net/net_helper.h"
#include "net/websocket.h"

namespace Net::Ws::Common {

class WSConnection : public Net::Common::IConnection,
                     public std::enable_shared_from_this<WSConnection> {
public:
    WSConnection(std::shared_ptr<WebSocket> socket, Net::Common::HandlerPtr handler,
                 std::shared_ptr<Net::Common::IPack> pack, Net::Common::CloseAction close,
                 const Bytes& key, uint8_t cccflag);

    void Close() override;
    void Initialize() override;
    // Hands buffer and length to the WebSocket's binary send.
    void Send(const Bytes& buffer, int64_t length = 0) override;
    Net::Common::HandlerPtr Handler() const override;
    bool Running() const override { return m_Running.load(); }
    std::optional<IPEndPoint> EndPoint() const override { return std::nullopt; }
    std::shared_ptr<Net::Common::IPack> Pack() const override { return m_Pack; }
    // One received message, delivered unchanged while running; an exception from the handler
    // closes the connection.
    void IOCPReceived(const Bytes& bytes);

private:
    Net::Common::CloseAction m_Close;
    Net::Common::HandlerPtr m_Handler;
    std::shared_ptr<Net::Common::IPack> m_Pack;
    bool m_Initialized = false;
    Crypto::AesDecryptor m_AesDecryptor;  // kept for the host; messages are not encrypted
    Crypto::AesEncryptor m_AesEncryptor;
    std::atomic<bool> m_Running{false};
    [[maybe_unused]] uint8_t m_CCCFlag;  // kept for the host, like the keys
    mutable std::mutex m_Lock;           // guards m_Socket, m_Handler, m_Close
    std::shared_ptr<WebSocket> m_Socket;
};

}  // namespace Net::Ws::Common

namespace Net::Ws::Client {

class WSClient : public Net::Common::IClient, public std::enable_shared_from_this<WSClient> {
public:
    // The host's thread and the socket's meet here: the three handles are read and changed
    // under the record's lock.
    class SocketArgs {
    public:
        std::shared_ptr<Net::Ws::Common::WebSocket> Socket() const;
        std::shared_ptr<Net::Ws::Common::WSConnection> Connection() const;
        std::shared_ptr<Net::Common::Semaphore> Semaphore() const;
        void SetConnection(std::shared_ptr<Net::Ws::Common::WSConnection> conn);
        void Close();

        mutable std::mutex m_Lock;  // guards m_Socket, m_Connection and m_Semaphore
        std::shared_ptr<Net::Ws::Common::WebSocket> m_Socket;
        std::shared_ptr<Net::Ws::Common::WSConnection> m_Connection;
        std::atomic<bool> IsConnected{false};
        std::shared_ptr<Net::Common::Semaphore> m_Semaphore;
        std::weak_ptr<WSClient> m_NetClient;
    };

    static std::string DefaultRsaPub();

    // Hold clients in a shared_ptr (Create does): socket events refer back to the client.
    explicit WSClient(Net::Common::HandlerPtr handler);
    ~WSClient() override;
    static std::shared_ptr<WSClient> Create(Net::Common::HandlerPtr handler);
    template <typename H>
    static std::shared_ptr<WSClient> Create() {
        return Create(std::make_shared<H>());
    }

    void SetPack(std::shared_ptr<Net::Common::IPack> pack);
    Net::Common::HandlerPtr Handler() const override { return m_Handler; }
    bool Running() const override;
    std::optional<IPEndPoint> RemoteEndPoint() const override { return std::nullopt; }
    std::shared_ptr<Net::Common::IPack> Pack() const override;
    bool Connected() const override;
    std::string URL;  // plain property; Connect does not use it

    // Not offered by the WebSocket client: raises NotImplementedError.
    std::shared_ptr<Net::Common::Semaphore> Connect(const std::string& addr, int port,
                                                    int timeout = 0) override;
    // None while an earlier attempt is still connecting. Raises "RsaPub error {0}".
    std::shared_ptr<Net::Common::Semaphore> Connect(const std::string& ws_url,
                                                    const std::string& pub, int timeout = 0,
                                                    std::function<void()> action = nullptr);
    std::shared_ptr<Net::Common::Semaphore> Connect(const std::string& ws_url,
                                                    const std::string& pub, bool async,
                                                    uint8_t cccflag, int timeout,
                                                    std::function<void()> action);
    void Close() override;
    void Reconnect() {}

private:
    bool IsCurrent(const std::shared_ptr<SocketArgs>& args) const;
    void OnOpen(const std::shared_ptr<SocketArgs>& args);
    void OnMessage(const std::shared_ptr<SocketArgs>& args, const Bytes& message);
    void OnClose(const std::shared_ptr<SocketArgs>& args, uint16_t code, const std::string& reason);
    void OnError(const std::shared_ptr<SocketArgs>& args, const std::string& message);

    Net::Common::HandlerPtr m_Handler;
    mutable std::mutex m_Lock;  // guards the fields below
    std::shared_ptr<SocketArgs> m_SocketArgs;
    std::string m_RsaPub;
    uint8_t m_CCCFlag = Helper::NetHelper::DefaultCCCFlag;
    std::shared_ptr<Net::Common::IPack> m_Pack;
};

}  // namespace Net::Ws::Client
