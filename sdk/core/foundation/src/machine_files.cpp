// Readers of this machine's files, bounded to small reads.
#include "foundation/machine_files.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <fstream>

#include <text/ascii.h>

namespace Hesk::detail {

std::string Trim(std::string_view text) {
    // Double quotes are stripped along with blanks, so a quoted value such as "Linux" comes back
    // bare.
    return std::string(text::Trim(text, " \t\r\n\""));
}

// A file that is empty or cannot be opened gives no value, while a blank first line gives an empty
// string.
std::optional<std::string> ReadFirstLine(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    // getline removes the line feed but leaves the carriage return of a Windows line ending.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::optional<std::string> ReadKeyValue(const std::filesystem::path& path, std::string_view key,
                                        char separator) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::string line;
    // The cap of 10000 lines bounds the work on a very long or endless file.
    for (int n = 0; n < 10000 && std::getline(in, line); ++n) {
        const auto sep = line.find(separator);
        if (sep == std::string::npos) continue;
        if (Trim(std::string_view(line).substr(0, sep)) != key) continue;
        // The first matching key wins, and only the first separator splits: "a: b:c" gives "b:c".
        return Trim(std::string_view(line).substr(sep + 1));
    }
    return std::nullopt;
}

std::optional<std::string> MachineScopedId(std::string_view message, std::size_t hexDigits) {
    auto machineId = ReadFirstLine("/etc/machine-id");
    if (!machineId || Trim(*machineId).empty()) return std::nullopt;
    const std::string key = Trim(*machineId);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The machine id is the key and the message the input, so different messages give unrelated
    // ids and the machine id itself is not exposed.
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest,
              &length)) {
        return std::nullopt;
    }
    static const char* kHex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length && out.size() < hexDigits; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 0xF]);
    }
    // Each byte adds two digits, so an odd request overshoots by one: for 7 the loop stops at 8
    // and this cuts it back. SHA-256 limits the result to 64.
    out.resize(std::min(out.size(), hexDigits));
    return out;
}

}  // namespace Hesk::detail
