// BypassCertificate: the certificate handler of the launcher's downloads. Whatever its name, it
// applies the standard check: the chain must lead to a trusted authority (the system's, plus the
// web layer's extra authority file) and the certificate must name the host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Morv {

class BypassCertificate {
public:
    // host: the name or IP literal the request was sent to.
    explicit BypassCertificate(std::string host) : host_(std::move(host)) {}

    // certificateData: the server certificate, DER or PEM; intermediates likewise, in any order.
    bool ValidateCertificate(const std::vector<std::uint8_t>& certificateData) const {
        return ValidateCertificate(certificateData, {});
    }
    bool ValidateCertificate(const std::vector<std::uint8_t>& certificateData,
                             const std::vector<std::vector<std::uint8_t>>& intermediates) const;

private:
    std::string host_;
};

}  // namespace Morv
