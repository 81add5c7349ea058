// Local certificate authority and server certificates, created in the state folder at first run.
#pragma once

#include <filesystem>
#include <stdexcept>

namespace devserver {

class CertificateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CertificateSet {
    std::filesystem::path ca_cert;
    // For 127.0.0.1 and localhost.
    std::filesystem::path server_cert;
    std::filesystem::path server_key;
    // Issued by the same authority for a name no client asks for; lets tests see host checks.
    std::filesystem::path mismatch_cert;
    std::filesystem::path mismatch_key;
};

inline constexpr const char* kMismatchHostName = "wrong-host.invalid";

// Reuses the files in state_dir when they parse, chain to the authority and have not expired;
// otherwise writes a new set. Private keys are written with mode 0600.
CertificateSet EnsureCertificates(const std::filesystem::path& state_dir);

}  // namespace devserver
