// The TCP key-exchange receivers: AesKeyIVAes reads the answer on the client, AesKeyIVRsa reads
// the offer on the server. Each runs on its socket's receive thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "net/contracts.h"
#include "net/tcp_common.h"

namespace Net::Tcp::Common {

// Reads one length-prefixed key message of an expected size into e's window.
class KeyMessageReader : public IIOCP {
public:
    enum class ReadState { Head = 0, Body = 1 };

    SocketPtr Socket() const override;
    void IOCPInitialize(Net::Common::ReceiveState& e) override;
    bool IOCPReceived(int len, Net::Common::ReceiveState& e) override;
    std::optional<std::chrono::steady_clock::time_point> Deadline() const override {
        return deadline_;
    }
    // Lets go of the socket; the receive thread then ends.
    void Forget();

protected:
    KeyMessageReader(SocketPtr sock, int expected);
    // The whole message has arrived.
    virtual void OnMessage(const Bytes& message) = 0;
    // The length field holds another size than expected.
    virtual void OnBadLength(int length) = 0;
    SocketPtr TakeSocket();

    mutable std::mutex mutex_;  // guards m_Socket
    SocketPtr m_Socket;
    ReadState m_State = ReadState::Head;
    int m_Expected;
    int m_Filled = 0;
    std::chrono::steady_clock::time_point deadline_;
};

class AesKeyIVAes : public KeyMessageReader, public std::enable_shared_from_this<AesKeyIVAes> {
public:
    using ConnectedFn = std::function<void(const Bytes& serverKey)>;
    using CloseFn = std::function<void()>;
    // Starts a receive thread on sock that reads the answer to the offer made with key kiv.
    static std::shared_ptr<AesKeyIVAes> Start(SocketPtr sock, ConnectedFn conn, CloseFn close,
                                              Bytes kiv);
    // The receiver without its thread; the caller feeds it as a receive thread would.
    static std::shared_ptr<AesKeyIVAes> Create(SocketPtr sock, ConnectedFn conn, CloseFn close,
                                               Bytes kiv);
    void IOCPClose() override;

private:
    AesKeyIVAes(SocketPtr sock, ConnectedFn conn, CloseFn close, Bytes kiv);
    void OnMessage(const Bytes& message) override;
    void OnBadLength(int length) override;
    void Fail();

    Bytes m_KeyIV;
    ConnectedFn m_HandleConnected;
    CloseFn m_HandleClose;
    std::once_flag done_;
};

class AesKeyIVRsa : public KeyMessageReader, public std::enable_shared_from_this<AesKeyIVRsa> {
public:
    // Starts a receive thread on the accepted sock that reads the offer.
    static std::shared_ptr<AesKeyIVRsa> Start(SocketPtr sock,
                                              std::shared_ptr<Net::Common::IHandlerServer> handler,
                                              std::shared_ptr<Net::Common::IServer> server,
                                              const std::string& rsa, uint8_t cccflag);
    static std::shared_ptr<AesKeyIVRsa> Create(SocketPtr sock,
                                               std::shared_ptr<Net::Common::IHandlerServer> handler,
                                               std::shared_ptr<Net::Common::IServer> server,
                                               const std::string& rsa, uint8_t cccflag);
    void IOCPClose() override;
    // Ends the exchange and closes the socket (the server stops).
    void Abort();

private:
    AesKeyIVRsa(SocketPtr sock, std::shared_ptr<Net::Common::IHandlerServer> handler,
                std::shared_ptr<Net::Common::IServer> server, std::string rsa, uint8_t cccflag);
    void OnMessage(const Bytes& message) override;
    void OnBadLength(int length) override;

    std::shared_ptr<Net::Common::IHandlerServer> m_Handler;
    std::weak_ptr<Net::Common::IServer> m_Server;
    std::string m_RsaKey;
    uint8_t m_CCCFlag;
};

}  // namespace Net::Tcp::Common
