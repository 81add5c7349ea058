// Reads a bundle container from bytes or a file, checking every length and offset first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "assets/bundle_format.h"

namespace assets {

struct BundleEntry {
    std::string name;
    AssetKind kind;
    std::uint64_t offset;  // from the start of the data area
    std::uint64_t size;
};

// A parsed bundle. Parsing validates the whole index; the data stay in the reader's bytes.
class BundleReader {
public:
    // Raises BundleFormatError naming what is wrong.
    static BundleReader Parse(std::vector<std::uint8_t> bytes);
    // Raises BundleError when the file cannot be read, BundleFormatError for bad content.
    static BundleReader ReadFile(const std::filesystem::path& path);

    std::uint16_t Version() const { return version_; }
    const std::vector<BundleEntry>& Entries() const { return entries_; }
    std::uint64_t DataSize() const { return bytes_.size() - data_start_; }

    // Entry of that name (ASCII case ignored), or nullptr.
    const BundleEntry* Find(std::string_view name) const;
    // Data of one of this reader's entries.
    std::span<const std::uint8_t> Data(const BundleEntry& entry) const;

private:
    BundleReader() = default;
    std::vector<std::uint8_t> bytes_;
    std::size_t data_start_ = 0;
    std::uint16_t version_ = 0;
    std::vector<BundleEntry> entries_;
};

}  // namespace assets
