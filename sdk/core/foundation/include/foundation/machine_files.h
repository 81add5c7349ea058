// Small readers of this machine's /proc, /sys and /etc files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Hesk::detail {

// The first line of a file without its line end; none when it cannot be read.
std::optional<std::string> ReadFirstLine(const std::filesystem::path& path);
// The value after "key" and the separator on the first matching line of a "key: value" or
// "key=value" file, with blanks and quotes trimmed; none when absent.
std::optional<std::string> ReadKeyValue(const std::filesystem::path& path, std::string_view key,
                                        char separator);
// Lower-case hex of HMAC-SHA256(key = this machine's id, message), none without a machine id.
// Keeps the machine id itself out of every answer.
std::optional<std::string> MachineScopedId(std::string_view message, std::size_t hexDigits);

// Drops leading and trailing blanks, line ends and double quotes.
std::string Trim(std::string_view text);

}  // namespace Hesk::detail
