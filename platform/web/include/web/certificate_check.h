// A request's own certificate check: consulted on the main thread for a TLS server certificate
// that the system's verification (chain against the trusted authorities, host name) has already
// accepted. It can only refuse: answering false (or throwing) fails the request before anything
// is sent; a certificate the system refused fails the request without asking the check.
#pragma once

#include <functional>
#include <string>

namespace web {

// The server certificate of a TLS connection, as the check sees it.
struct Certificate {
    std::string host;     // host name of the URL being requested
    std::string subject;  // distinguished names, RFC 2253 form ("CN=localhost,O=...")
    std::string issuer;
    std::string sha256;  // fingerprint of the DER form, lower-case hex
};

using CertificateCheck = std::function<bool(const Certificate& certificate)>;

}  // namespace web
