// Standard certificate validation with OpenSSL: chain to a trusted authority, then host name.
#include "launcher/bypass_certificate.h"

#include <arpa/inet.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

#include <web/web_request.h>

namespace Morv {
namespace {

// Decides whether a server's certificate chains to a trusted authority, is meant for a TLS server
// and matches host_. ValidateCertificate reads the leaf and the intermediates with
// ReadCertificate, fills a trust store and hands everything to one OpenSSL verification. Any step
// that fails returns false, so true comes only from a completed verification.
struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

// Tries DER first, then PEM. d2i_X509 may move p, so the PEM attempt starts again from
// data.data().
X509Ptr ReadCertificate(const std::vector<std::uint8_t>& data) {
    if (data.empty()) return nullptr;
    const unsigned char* p = data.data();
    X509Ptr der(d2i_X509(nullptr, &p, static_cast<long>(data.size())));
    if (der) return der;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(data.data(), static_cast<int>(data.size())), &BIO_free);
    if (!bio) return nullptr;
    return X509Ptr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

bool IsIpLiteral(const std::string& host) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
           inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

}  // namespace

bool BypassCertificate::ValidateCertificate(
    const std::vector<std::uint8_t>& certificateData,
    const std::vector<std::vector<std::uint8_t>>& intermediates) const {
    if (host_.empty()) return false;
    X509Ptr leaf = ReadCertificate(certificateData);
    if (!leaf) return false;

    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(),
                                                                  &X509_STORE_free);
    if (!store || X509_STORE_set_default_paths(store.get()) != 1) return false;
    // The extra authorities add to the system's default ones. A configured file that cannot be
    // loaded rejects the certificate instead of being skipped.
    std::string extra = web::Settings::ExtraCaFile().string();
    if (!extra.empty() && X509_STORE_load_file(store.get(), extra.c_str()) != 1) return false;

    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> chain(
        sk_X509_new_null(), [](STACK_OF(X509) * s) { sk_X509_pop_free(s, X509_free); });
    if (!chain) return false;
    // Intermediates only help to build the path; they are passed as untrusted and do not become
    // trust anchors.
    for (const auto& data : intermediates) {
        X509Ptr cert = ReadCertificate(data);
        if (!cert) return false;
        if (sk_X509_push(chain.get(), cert.get()) == 0) return false;
        // The stack owns the certificate once the push succeeded, so the pointer gives it up only
        // then; releasing earlier would leak it on failure.
        cert.release();
    }

    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(),
                                                                            &X509_STORE_CTX_free);
    if (!context || X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), chain.get()) != 1)
        return false;
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context.get());
    X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
    if (IsIpLiteral(host_)) {
        if (X509_VERIFY_PARAM_set1_ip_asc(param, host_.c_str()) != 1) return false;
    } else if (X509_VERIFY_PARAM_set1_host(param, host_.c_str(), host_.size()) != 1) {
        return false;
    }
    return X509_verify_cert(context.get()) == 1;
}

}  // namespace Morv
