// TCPClient: one outgoing TCP link at a time, with its key exchange and connect watcher.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "net/contracts.h"
#include "net/net_helper.h"

namespace Net::Tcp::Common {
class TCPConnection;
}

namespace Net::Tcp::Client {

class TCPClient : public Net::Common::IClient, public std::enable_shared_from_this<TCPClient> {
public:
    // One connect attempt or link.
    class SocketArgs {
    public:
        SocketPtr m_Socket;
        std::shared_ptr<Net::Tcp::Common::TCPConnection> m_Connection;
        std::atomic<bool> IsConnected{false};
        std::shared_ptr<Net::Common::Semaphore> m_Semaphore;
        std::weak_ptr<TCPClient> m_NetClient;
        // Ends the attempt; a linked record also closes its connection (handler told).
        void Close();

    private:
        std::mutex mutex_;  // guards m_Connection and m_Semaphore
    };

    // The deployment's default public key of the game servers (TransportSettings).
    static std::string DefaultRsaPub();

    // Hold clients in a shared_ptr (Create does): the connect and receive threads refer back.
    explicit TCPClient(Net::Common::HandlerPtr handler);
    ~TCPClient() override;
    static std::shared_ptr<TCPClient> Create(Net::Common::HandlerPtr handler);
    template <typename H>
    static std::shared_ptr<TCPClient> Create() {
        return Create(std::make_shared<H>());
    }

    // Only while idle; otherwise logs "Please set before connect.".
    void SetPack(std::shared_ptr<Net::Common::IPack> pack);

    Net::Common::HandlerPtr Handler() const override { return m_Handler; }
    bool Running() const override;
    std::optional<IPEndPoint> RemoteEndPoint() const override;
    std::shared_ptr<Net::Common::IPack> Pack() const override;
    bool Connected() const override;
    std::string RsaPub() const;
    uint8_t CCCFlag() const;

    // timeout in seconds; 0 or less: no watcher of its own. cb runs once, right after the connect
    // has been started. Raises ArgumentError "Unknown addr = " + addr or "RsaPub error {0}".
    std::shared_ptr<Net::Common::Semaphore> Connect(const std::string& addr, int port,
                                                    int timeout = 0) override;
    std::shared_ptr<Net::Common::Semaphore> Connect(const std::string& addr, int port,
                                                    const std::string& pub, int timeout = 0,
                                                    std::function<void()> cb = nullptr);
    std::shared_ptr<Net::Common::Semaphore> Connect(const std::string& addr, int port,
                                                    const std::string& pub, bool async,
                                                    uint8_t cccflag, int timeout,
                                                    std::function<void()> cb);
    void Close() override;

private:
    std::shared_ptr<SocketArgs> Current() const;
    bool IsCurrent(const std::shared_ptr<SocketArgs>& args) const;
    void WaitConnect(std::shared_ptr<SocketArgs> args, int timeout);
    void ConnectCallback(const std::shared_ptr<SocketArgs>& args, int error);
    void Connected(const std::shared_ptr<SocketArgs>& args);
    void OnAnswer(const std::shared_ptr<SocketArgs>& args, const Bytes& serverKey);
    void OnExchangeEnded(const std::shared_ptr<SocketArgs>& args);
    void Fail(const std::exception& e);

    Net::Common::HandlerPtr m_Handler;
    mutable std::mutex m_Lock;  // guards the fields below
    std::shared_ptr<SocketArgs> m_SocketArgs;
    std::string m_RsaPub;
    uint8_t m_CCCFlag = Helper::NetHelper::DefaultCCCFlag;
    std::optional<IPEndPoint> m_RemoteEndPoint;
    std::shared_ptr<Net::Common::IPack> m_Pack;
};

}  // namespace Net::Tcp::Client
