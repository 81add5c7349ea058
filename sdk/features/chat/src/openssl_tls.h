// TLS for gloox sessions over OpenSSL memory buffers; releases everything it holds, which
// gloox's own GnuTLS client does not (it keeps about 3 MiB of credentials per connection).
#pragma once

#include <string>

#include <gloox/tlsbase.h>

using SSL_CTX = struct ssl_ctx_st;
using SSL = struct ssl_st;
using BIO = struct bio_st;

namespace Hesk::Chat {

// Client side only. Called on the session's one I/O thread: gloox hands it the stream's bytes
// (decrypt) and plain stanzas (encrypt); it answers through the TLSHandler on the same thread.
// The peer certificate is checked against the CA files and the server name given at creation;
// the result is reported in CertInfo::status (CertOk only when both hold) for the connection
// listener to accept or refuse.
class OpenSslTls : public gloox::TLSBase {
public:
    OpenSslTls(gloox::TLSHandler* handler, const std::string& server);
    ~OpenSslTls() override;
    OpenSslTls(const OpenSslTls&) = delete;
    OpenSslTls& operator=(const OpenSslTls&) = delete;

    bool init(const std::string& clientKey = gloox::EmptyString,
              const std::string& clientCerts = gloox::EmptyString,
              const gloox::StringList& cacerts = gloox::StringList()) override;
    bool encrypt(const std::string& data) override;
    int decrypt(const std::string& data) override;
    void cleanup() override;
    bool handshake() override;
    void setCACerts(const gloox::StringList& cacerts) override;
    void setClientCert(const std::string& clientKey, const std::string& clientCerts) override;

private:
    void Step();
    void ReadPlain();
    void Flush();
    void FillCertInfo();

    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    BIO* in_ = nullptr;   // stream bytes from the server, owned by ssl_
    BIO* out_ = nullptr;  // bytes for the server, owned by ssl_
    bool failed_ = false;
};

}  // namespace Hesk::Chat
