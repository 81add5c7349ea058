// The downloads' certificate handler applies the standard check, tested with certificates the
// development server presents over loopback TLS.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <devserver/test_server.h>
#include <gtest/gtest.h>
#include <web/web_request.h>

#include "launcher/bypass_certificate.h"

namespace Morv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Serialises in two passes: the call with a null output only measures, and the second writes into
// the sized buffer. i2d_X509 advances the pointer it is given, so it gets the copy p. A negative
// length, which signals an error, is clamped to 0 and so gives an empty result.
Bytes Der(X509* cert) {
    int length = i2d_X509(cert, nullptr);
    Bytes out(static_cast<std::size_t>(std::max(length, 0)));
    unsigned char* p = out.data();
    i2d_X509(cert, &p);
    return out;
}

// The certificate a loopback TLS server presents; the chain is verified against the CA file
// on the way (the host is what the tests below check).
Bytes PresentedCertificate(int port, const std::filesystem::path& caFile) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_load_verify_locations(ctx, caFile.c_str(), nullptr);
    // With a null callback a chain that does not verify makes SSL_connect fail. No host name is
    // set on the connection, so a certificate for another host still gets through and can be
    // fetched.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A server that accepts but stays silent ends the handshake after 5 seconds instead of hanging
    // the test.
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // Stays empty when connecting or the handshake fails; the test asserts on that before it uses
    // the bytes.
    Bytes out;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        if (SSL_connect(ssl) == 1) {
            X509* cert = SSL_get1_peer_certificate(ssl);
            out = Der(cert);
            X509_free(cert);
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
    }
    // SSL_set_fd leaves the socket with the caller, so SSL_free does not close it.
    close(fd);
    SSL_CTX_free(ctx);
    return out;
}

// A self-signed certificate for 127.0.0.1 that no authority vouches for.
Bytes SelfSigned() {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 7);
    // Valid from a minute ago until an hour ahead, so the dates cannot be the reason for a
    // refusal.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject are the same name, and the key signs its own certificate.
    X509_set_issuer_name(cert, name);
    // Ed25519 takes no separate digest, so the digest argument must be null.
    X509_sign(cert, key, nullptr);
    Bytes out = Der(cert);
    X509_free(cert);
    EVP_PKEY_free(key);
    return out;
}

Bytes Pem(const Bytes& der) {
    const unsigned char* p = der.data();
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    // The data pointer refers to memory the BIO owns, so the bytes are copied before BIO_free.
    Bytes out(data, data + length);
    BIO_free(bio);
    X509_free(cert);
    return out;
}

TEST(BypassCertificate, AppliesTheStandardChainAndHostCheck) {
    devserver::TestServer server;
    Bytes good = PresentedCertificate(server.HttpsPort(), server.CaFile());
    Bytes other = PresentedCertificate(server.MismatchPort(), server.CaFile());
    ASSERT_FALSE(good.empty());
    ASSERT_FALSE(other.empty());

    web::Settings::SetExtraCaFile(server.CaFile());
    struct Case {
        const char* name;
        Bytes certificate;
        const char* host;
        bool valid;
    };
    // Both certificates passed the chain check when they were fetched, so rows using them with the
    // wrong host fail on the host alone. The PEM row shows that either encoding is accepted.
    const Case cases[] = {
        {"server_by_ip", good, "127.0.0.1", true},
        {"server_by_name", good, "localhost", true},
        {"server_as_pem", Pem(good), "127.0.0.1", true},
        {"other_host", good, "example.com", false},
        {"other_ip", good, "127.0.0.2", false},
        {"certificate_for_another_host", other, "127.0.0.1", false},
        {"self_signed", SelfSigned(), "127.0.0.1", false},
        {"garbage", Bytes{1, 2, 3, 4}, "127.0.0.1", false},
        {"empty", Bytes{}, "127.0.0.1", false},
        {"no_host", good, "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BypassCertificate(c.host).ValidateCertificate(c.certificate), c.valid) << c.name;

    // Without the local authority nothing vouches for the server.
    web::Settings::SetExtraCaFile({});
    // The same certificate and host as the first row, so only the missing authority can change the
    // result.
    EXPECT_FALSE(BypassCertificate("127.0.0.1").ValidateCertificate(good));
}

}  // namespace
}  // namespace Morv
