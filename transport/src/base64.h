// Base64 (standard alphabet, padded) for the XML key form and the RSA text operations.
#pragma once

#include <string>
#include <string_view>

#include "net/errors.h"

namespace Crypto::detail {

std::string Base64Encode(const uint8_t* data, size_t size);
inline std::string Base64Encode(const Net::Bytes& b) {
    return Base64Encode(b.data(), b.size());
}
// Whitespace is skipped; anything else outside the alphabet, or bad padding, raises
// InvalidDataError.
Net::Bytes Base64Decode(std::string_view text);

}  // namespace Crypto::detail
