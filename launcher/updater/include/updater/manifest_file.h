// The manifest as it is stored and sent: its layout inside the LZ4 container (4-byte big-endian
// decompressed length, one LZ4 block), and files replaced only once completely written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "updater/bundle_datas.h"
#include "updater/large_allocator.h"

namespace AB {

class ManifestFile {
public:
    // Serialized and compressed.
    static std::vector<std::uint8_t> Pack(const BundleDatas& manifest);
    // The decompressed layout of a container. Raises ManifestFormatError for a container that is
    // malformed or states more than UpdaterSettings::kMaxManifestBytes.
    static ByteBuffer Unpack(std::span<const std::uint8_t> container);
    // Reads a container file completely (Unpack, then BundleDatas::Read).
    static BundleDatas ReadFile(const std::filesystem::path& path);
    // Writes bytes to a temporary file beside path, flushes it to disk and renames it over
    // path; on failure path is left as it was and UpdaterError is raised.
    static void WriteAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
    static void Write(const std::filesystem::path& path, const BundleDatas& manifest) {
        WriteAtomic(path, Pack(manifest));
    }
};

}  // namespace AB
