// TCPServer and its connection registry TCPServerHandler.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/contracts.h"
#include "net/net_helper.h"

namespace Net::Tcp::Common {
class AesKeyIVRsa;
}

namespace Net::Tcp::Server {

class TCPServerHandler : public Net::Common::IHandlerServer,
                         public std::enable_shared_from_this<TCPServerHandler> {
public:
    static std::shared_ptr<TCPServerHandler> Create() {
        return std::make_shared<TCPServerHandler>();
    }

    void Close() override;
    void Add(const Net::Common::ConnectionPtr& conn) override;
    void Remove(const Net::Common::ConnectionPtr& conn) override;
    Net::Common::HandlerPtr HandleAcceptConnected(
        const Net::Common::NewConnFunc& newConnFunc) override;

    // Every accepted peer gets a fresh handler of type T.
    template <typename T>
    std::shared_ptr<TCPServerHandler> H() {
        return H(&Net::Common::HandleConnFunction<T>);
    }
    std::shared_ptr<TCPServerHandler> H(Net::Common::HandleConnFunc handleFunc);

    size_t Count() const;

private:
    std::atomic<bool> m_Closed{false};
    mutable std::mutex m_Lock;  // guards m_Connections and the closed check of Add
    std::map<Net::Common::ConnectionPtr, Net::Common::HandlerPtr> m_Connections;
    Net::Common::HandleConnFunc HandleConnFunc;
};

class TCPServer : public Net::Common::IServer, public std::enable_shared_from_this<TCPServer> {
public:
    // The deployment's default private key (TransportSettings); the library has no built-in one.
    static std::string DefaultRsaKey();

    // Raise Net::Exception("RasKey error") unless the key is a private key in the XML form.
    TCPServer(std::shared_ptr<Net::Common::IHandlerServer> handler, int listenPort,
              const std::string& rsaKey = "");
    TCPServer(std::shared_ptr<Net::Common::IHandlerServer> handler,
              const std::string& localIPAddress, int listenPort, const std::string& rsaKey = "");
    TCPServer(std::shared_ptr<Net::Common::IHandlerServer> handler, const IPEndPoint& localEP,
              const std::string& rsaKey = "");
    ~TCPServer() override;

    static std::shared_ptr<TCPServer> Create(std::shared_ptr<Net::Common::IHandlerServer> handler,
                                             int listenPort, const std::string& rsaKey = "");
    static std::shared_ptr<TCPServer> Create(std::shared_ptr<Net::Common::IHandlerServer> handler,
                                             const std::string& localIPAddress, int listenPort,
                                             const std::string& rsaKey = "");
    template <typename T>
    static std::shared_ptr<TCPServer> Create(int listenPort, const std::string& rsaKey = "") {
        return Create(TCPServerHandler::Create()->H<T>(), listenPort, rsaKey);
    }
    template <typename T>
    static std::shared_ptr<TCPServer> Create(const std::string& localIPAddress, int listenPort,
                                             const std::string& rsaKey = "") {
        return Create(TCPServerHandler::Create()->H<T>(), localIPAddress, listenPort, rsaKey);
    }

    // Only while not running; otherwise logs "Please set before start.".
    void SetPack(std::shared_ptr<Net::Common::IPack> pack);

    SocketPtr Socket() const override { return m_Socket; }
    std::shared_ptr<Net::Common::IHandlerServer> Handler() const override { return m_Handler; }
    bool Running() const override { return m_Running.load(); }
    // The local end point; after Start it carries the bound port.
    std::optional<IPEndPoint> EndPoint() const override;
    std::shared_ptr<Net::Common::IPack> Pack() const override;
    const std::string& RsaKey() const { return m_RsaKey; }
    uint8_t CCCFlag() const { return m_CCCFlag; }

    void Start() override { Start(1024, Helper::NetHelper::DefaultCCCFlag); }
    void Start(int backlog) { Start(backlog, Helper::NetHelper::DefaultCCCFlag); }
    // Raises SocketException when the end point cannot be bound or listened on.
    void Start(int backlog, uint8_t cccflag);
    // Closes every connection and pending key exchange; final.
    void Stop() override;

private:
    void AcceptLoop();

    std::shared_ptr<Net::Common::IHandlerServer> m_Handler;
    SocketPtr m_Socket;
    std::atomic<bool> m_Running{false};
    std::atomic<bool> m_Stopped{false};
    uint8_t m_CCCFlag = Helper::NetHelper::DefaultCCCFlag;
    mutable std::mutex m_Lock;  // guards m_EndPoint, m_Pack, m_Pending
    IPEndPoint m_EndPoint;
    std::shared_ptr<Net::Common::IPack> m_Pack;
    std::string m_RsaKey;
    std::thread m_AcceptThread;
    std::vector<std::weak_ptr<Net::Tcp::Common::AesKeyIVRsa>> m_Pending;
};

}  // namespace Net::Tcp::Server
