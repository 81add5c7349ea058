// The manifest hash of a bundle: the hex of the first 16 bytes of the SHA-256 of the bundle file,
// as the content builder writes it and the updater checks every download against.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace AB {

// 32 lower-case hexadecimal digits.
std::string BundleDigest(std::span<const std::uint8_t> bytes);
// The same of a file, read in pieces; raises UpdaterError when it cannot be read.
std::string BundleFileDigest(const std::filesystem::path& path);

}  // namespace AB
