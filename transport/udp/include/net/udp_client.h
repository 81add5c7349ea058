// UDPClient: one KCP-over-UDP link to a server, ticked by its own worker thread when datagrams
// arrive, a send is queued or KCP's time has come.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "net/contracts.h"
#include "net/udp_connection.h"

namespace Net::Tcp::Common {
class PollWake;
}  // namespace Net::Tcp::Common

namespace Net::Udp::Client {

class UDPClient : public Net::Common::IClient, public std::enable_shared_from_this<UDPClient> {
public:
    // One connect attempt and, once made, its link.
    struct SocketArgs {
        SocketPtr m_Socket;
        std::shared_ptr<Net::Udp::Common::UDPConnection> m_Connection;
        std::atomic<bool> IsConnected{false};
        std::shared_ptr<Net::Common::Semaphore> m_Semaphore;
        std::weak_ptr<UDPClient> m_NetClient;
        std::mutex m_WorkerLock;  // guards m_Worker
        std::thread m_Worker;     // receives datagrams and ticks the connection
        // Signalled by a send from another thread, so the worker's poll ends at once.
        std::shared_ptr<Net::Tcp::Common::PollWake> m_Wake;
    };

    explicit UDPClient(Net::Common::HandlerPtr handler);
    ~UDPClient() override;

    static std::shared_ptr<UDPClient> Create(Net::Common::HandlerPtr handler);
    template <typename H>
    static std::shared_ptr<UDPClient> Create() {
        return Create(std::make_shared<H>());
    }

    // The deployment's public key of the UDP servers (a transport setting).
    static std::string DefaultRsaPub();

    // Only while idle; otherwise logs "Please set before connect." and changes nothing.
    void SetPack(std::shared_ptr<Net::Common::IPack> pack);

    Net::Common::HandlerPtr Handler() const override { return m_Handler; }
    bool Running() const override;
    std::optional<IPEndPoint> RemoteEndPoint() const override;
    std::shared_ptr<Net::Common::IPack> Pack() const override;
    bool Connected() const override;
    std::string RsaPub() const;
    uint8_t CCCFlag() const;

    // Raise "Unknown addr = " + addr, "RsaPub error {0}" and "Rsa Encrypt error". The returned
    // semaphore is released at once; async and timeout have no effect on UDP.
    std::shared_ptr<Net::Common::Semaphore> Connect(const std::string& addr, int port,
                                                    int timeout = 0) override;
    std::shared_ptr<Net::Common::Semaphore> Connect(const std::string& addr, int port,
                                                    const std::string& pub, int timeout = 0);
    std::shared_ptr<Net::Common::Semaphore> Connect(const std::string& addr, int port,
                                                    const std::string& pub, bool async,
                                                    uint8_t cccflag, int timeout);
    // Ends the link; the handler hears nothing.
    void Close() override;

    // The current link, for hosts and tests; none when idle.
    std::shared_ptr<Net::Udp::Common::UDPConnection> Connection() const;

private:
    static void Work(std::shared_ptr<SocketArgs> args);
    void CloseIfCurrent(const std::shared_ptr<SocketArgs>& args);
    static void CloseArgs(const std::shared_ptr<SocketArgs>& args);

    Net::Common::HandlerPtr m_Handler;
    mutable std::mutex m_Lock;  // guards the fields below
    std::shared_ptr<SocketArgs> m_SocketArgs;
    std::string m_RsaPub;
    uint8_t m_CCCFlag = 0xE0;
    std::optional<IPEndPoint> m_RemoteEndPoint;
    std::shared_ptr<Net::Common::IPack> m_Pack;
};

}  // namespace Net::Udp::Client
