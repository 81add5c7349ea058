// TLS for gloox sessions over OpenSSL memory buffers.
#include "openssl_tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <ctime>

namespace Hesk::Chat {
namespace {

// Runs a TLS client session for a gloox stream without touching a socket: server bytes go into one
// memory buffer, and bytes for the server are drained from another and passed to the handler.
// handshake builds the session on first use and Step advances it; later decrypt calls feed Step
// until the handshake completes, then ReadPlain. Flush sends whatever handshake steps, reads and
// writes have queued. A handler callback may call cleanup, which nulls ssl_, so the read and flush
// loops test ssl_ on each pass. The verification result is translated to gloox status bits and
// reported, not enforced here.
int CertStatusOf(long verify) {
    switch (verify) {
        case X509_V_OK:
            return gloox::CertOk;
        case X509_V_ERR_HOSTNAME_MISMATCH:
            return gloox::CertInvalid | gloox::CertWrongPeer;
        case X509_V_ERR_CERT_HAS_EXPIRED:
            return gloox::CertInvalid | gloox::CertExpired;
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return gloox::CertInvalid | gloox::CertNotActive;
        case X509_V_ERR_CERT_REVOKED:
            return gloox::CertInvalid | gloox::CertRevoked;
        case X509_V_ERR_INVALID_CA:
            return gloox::CertInvalid | gloox::CertSignerNotCa;
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
            return gloox::CertInvalid | gloox::CertSignerUnknown;
        default:
            return gloox::CertInvalid;
    }
}

std::string NameText(X509_NAME* name) {
    if (!name) return {};
    char buffer[512];
    X509_NAME_oneline(name, buffer, sizeof buffer);
    return buffer;
}

// ASN1_TIME_to_tm takes a null time to mean the current time, so a missing date is stopped first
// and gives 0, as an unparsable one does. timegm reads the fields as UTC.
int UnixTime(const ASN1_TIME* time) {
    std::tm tm{};
    if (!time || ASN1_TIME_to_tm(time, &tm) != 1) return 0;
    return static_cast<int>(timegm(&tm));
}

}  // namespace

OpenSslTls::OpenSslTls(gloox::TLSHandler* handler, const std::string& server)
    : gloox::TLSBase(handler, server) {}

OpenSslTls::~OpenSslTls() {
    cleanup();
    SSL_CTX_free(ctx_);
}

bool OpenSslTls::init(const std::string& clientKey, const std::string& clientCerts,
                      const gloox::StringList& cacerts) {
    if (!ctx_) {
        ctx_ = SSL_CTX_new(TLS_client_method());
        if (!ctx_) return false;
        SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
        // The chain and name are checked in every handshake; the listener decides on the result.
        SSL_CTX_set_verify(ctx_, SSL_VERIFY_NONE, nullptr);
    }
    if (!cacerts.empty()) setCACerts(cacerts);
    setClientCert(clientKey, clientCerts);
    m_valid = true;
    return true;
}

void OpenSslTls::setCACerts(const gloox::StringList& cacerts) {
    m_cacerts = cacerts;
    if (!ctx_ && !init()) return;
    for (const auto& file : cacerts) {
        if (SSL_CTX_load_verify_locations(ctx_, file.c_str(), nullptr) != 1) ERR_clear_error();
    }
}

void OpenSslTls::setClientCert(const std::string& clientKey, const std::string& clientCerts) {
    m_clientKey = clientKey;
    m_clientCerts = clientCerts;
    if (!ctx_ || clientKey.empty() || clientCerts.empty()) return;
    // The certificate goes in before the key, since OpenSSL checks a key against the certificate
    // already loaded. The error queue is emptied on failure because SSL_get_error also looks at
    // it, and a leftover entry would distort a later result.
    if (SSL_CTX_use_certificate_chain_file(ctx_, clientCerts.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx_, clientKey.c_str(), SSL_FILETYPE_PEM) != 1) {
        ERR_clear_error();
    }
}

bool OpenSslTls::handshake() {
    if (!ctx_ && !init()) return false;
    if (!ssl_) {
        ssl_ = SSL_new(ctx_);
        in_ = BIO_new(BIO_s_mem());
        out_ = BIO_new(BIO_s_mem());
        if (!ssl_ || !in_ || !out_) {
            BIO_free(in_);
            BIO_free(out_);
            SSL_free(ssl_);
            ssl_ = nullptr;
            in_ = out_ = nullptr;
            return false;
        }
        // From here ssl_ owns both buffers and cleanup frees only ssl_; the failure branch above
        // still has to free each one itself.
        SSL_set_bio(ssl_, in_, out_);
        SSL_set_connect_state(ssl_);
        SSL_set_tlsext_host_name(ssl_, m_server.c_str());
        // Switches on the name check, whose outcome lands in the verify result that FillCertInfo
        // reads; the line above only tells the server which name is wanted.
        SSL_set1_host(ssl_, m_server.c_str());
        failed_ = false;
        m_secure = false;
    }
    Step();
    return !failed_;
}

void OpenSslTls::Step() {
    const int result = SSL_do_handshake(ssl_);
    // Sent before the result is examined, so the last handshake message or a failure alert leaves
    // before the handler hears of the outcome.
    Flush();
    if (result == 1) {
        m_secure = true;
        FillCertInfo();
        m_handler->handleHandshakeResult(this, true, m_certInfo);
        // The listener may have ended the session inside the call.
        if (ssl_) ReadPlain();
        return;
    }
    if (!ssl_) return;
    const int error = SSL_get_error(ssl_, result);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return;
    ERR_clear_error();
    failed_ = true;
    m_handler->handleHandshakeResult(this, false, m_certInfo);
}

int OpenSslTls::decrypt(const std::string& data) {
    if (!ssl_ || failed_) return 0;
    BIO_write(in_, data.data(), static_cast<int>(data.size()));
    if (m_secure) {
        ReadPlain();
    } else {
        Step();
    }
    return static_cast<int>(data.size());
}

void OpenSslTls::ReadPlain() {
    char buffer[16384];
    while (ssl_) {
        const int n = SSL_read(ssl_, buffer, sizeof buffer);
        if (n > 0) {
            m_handler->handleDecryptedData(this, std::string(buffer, static_cast<std::size_t>(n)));
            continue;
        }
        if (ssl_) {
            const int error = SSL_get_error(ssl_, n);
            if (error != SSL_ERROR_WANT_READ) ERR_clear_error();
            Flush();
        }
        return;
    }
}

bool OpenSslTls::encrypt(const std::string& data) {
    if (!ssl_ || !m_secure) return false;
    if (!data.empty() && SSL_write(ssl_, data.data(), static_cast<int>(data.size())) <= 0) {
        ERR_clear_error();
        return false;
    }
    Flush();
    return true;
}

void OpenSslTls::Flush() {
    char buffer[16384];
    // Drains in pieces of at most 16384 bytes: 40000 pending bytes reach the handler as 16384,
    // 16384 and 7232. ssl_ is tested first because out_ is null once the handler has called
    // cleanup.
    while (ssl_ && BIO_ctrl_pending(out_) > 0) {
        const int n = BIO_read(out_, buffer, sizeof buffer);
        if (n <= 0) return;
        m_handler->handleEncryptedData(this, std::string(buffer, static_cast<std::size_t>(n)));
    }
}

void OpenSslTls::FillCertInfo() {
    m_certInfo = gloox::CertInfo{};
    m_certInfo.compression = "NULL";
    m_certInfo.protocol = SSL_get_version(ssl_);
    m_certInfo.cipher = SSL_get_cipher_name(ssl_);
    X509* peer = SSL_get1_peer_certificate(ssl_);
    // This has to come before the verify result is used: OpenSSL reports X509_V_OK when the peer
    // sent no certificate at all, which would otherwise read as CertOk.
    if (!peer) {
        m_certInfo.status = gloox::CertInvalid;
        return;
    }
    const long verify = SSL_get_verify_result(ssl_);
    m_certInfo.status = CertStatusOf(verify);
    m_certInfo.chain = verify == X509_V_OK;
    m_certInfo.issuer = NameText(X509_get_issuer_name(peer));
    m_certInfo.server = NameText(X509_get_subject_name(peer));
    m_certInfo.date_from = UnixTime(X509_get0_notBefore(peer));
    m_certInfo.date_to = UnixTime(X509_get0_notAfter(peer));
    X509_free(peer);
}

// Leaves ctx_ in place, so a later handshake can build a new session with the CA files and client
// certificate already loaded. Calling it twice is harmless, as SSL_free accepts null.
void OpenSslTls::cleanup() {
    SSL_free(ssl_);  // frees both buffers
    ssl_ = nullptr;
    in_ = out_ = nullptr;
    m_secure = false;
    failed_ = false;
}

}  // namespace Hesk::Chat
