// Bundle container reader: every count, length and offset is checked against the bytes at hand.
#include "assets/bundle_reader.h"

#include <cstring>
#include <fstream>
#include <unordered_set>

#include "name_key.h"

namespace assets {
namespace {

// Little-endian cursor over a bounded range; reads past the end raise BundleFormatError.
class Cursor {
public:
    // Turns the bytes of a bundle into a list of entries and hands out views of their data. Parse
    // checks the header, walks the index with a Cursor and stores the bytes only after every entry
    // has passed; any failure throws, so no half-read bundle gets out. Data can then slice without
    // checks, because it relies on the ranges Parse has proved. ReadFile merely fetches the bytes
    // from disk and passes them to Parse.
    Cursor(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t Left() const { return size_ - pos_; }
    // The first byte is the lowest: with width 2, the bytes 0x02 0x01 give 0x0102, or 258. The
    // width must not exceed 8, the size of the result.
    std::uint64_t Uint(std::size_t width, const char* what) {
        Need(width, what);
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < width; ++i) v |= std::uint64_t{data_[pos_ + i]} << (8 * i);
        pos_ += width;
        return v;
    }
    std::string Text(std::size_t length, const char* what) {
        Need(length, what);
        std::string s(reinterpret_cast<const char*>(data_ + pos_), length);
        pos_ += length;
        return s;
    }

private:
    void Need(std::size_t n, const char* what) const {
        // Compares with what is left instead of adding n to the position, since that sum could
        // wrap for a huge n.
        if (Left() < n) {
            throw BundleFormatError(std::string("index truncated in ") + what);
        }
    }
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Has no bounds check of its own; Parse calls it for header fields only after testing the total
// size.
std::uint64_t ReadLe(const std::uint8_t* p, std::size_t width) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i) v |= std::uint64_t{p[i]} << (8 * i);
    return v;
}

}  // namespace

BundleReader BundleReader::Parse(std::vector<std::uint8_t> bytes) {
    BundleReader r;
    const std::size_t total = bytes.size();
    if (total < kHeaderSize) {
        throw BundleFormatError("truncated header: " + std::to_string(total) + " of " +
                                std::to_string(kHeaderSize) + " bytes");
    }
    const std::uint8_t* p = bytes.data();
    if (std::memcmp(p, kBundleMagic, sizeof(kBundleMagic)) != 0) {
        throw BundleFormatError("bad magic: not a bundle file");
    }
    // Fields sit at fixed places after the magic: version at byte 4, flags at 6, asset count at 8
    // and index size at 12.
    r.version_ = static_cast<std::uint16_t>(ReadLe(p + 4, 2));
    if (r.version_ != kBundleVersion) {
        throw BundleFormatError("unsupported bundle version " + std::to_string(r.version_));
    }
    const auto flags = ReadLe(p + 6, 2);
    if (flags != 0) throw BundleFormatError("unsupported bundle flags " + std::to_string(flags));
    const std::uint64_t count = ReadLe(p + 8, 4);
    const std::uint64_t index_size = ReadLe(p + 12, 4);
    // The subtraction cannot wrap, as the total is known to be at least the header size.
    if (index_size > total - kHeaderSize) {
        throw BundleFormatError("index of " + std::to_string(index_size) +
                                " bytes runs past the end of the file (" + std::to_string(total) +
                                " bytes)");
    }
    // Each entry takes at least its fixed part and a one-byte name.
    if (count > index_size / (kEntryFixedSize + 1)) {
        throw BundleFormatError("asset count " + std::to_string(count) +
                                " does not fit an index of " + std::to_string(index_size) +
                                " bytes");
    }
    r.data_start_ = kHeaderSize + static_cast<std::size_t>(index_size);
    const std::uint64_t data_size = total - r.data_start_;

    // The cursor covers the index alone, so a bad entry cannot read on into the data area.
    Cursor cur(p + kHeaderSize, static_cast<std::size_t>(index_size));
    std::unordered_set<std::string> seen;
    // The count was held against the index size above, so a false count cannot ask for a huge
    // allocation.
    r.entries_.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        BundleEntry e;
        const auto name_len = cur.Uint(2, "a name length");
        if (name_len == 0 || name_len > kMaxNameLength) {
            throw BundleFormatError("entry " + std::to_string(i) + ": bad name length " +
                                    std::to_string(name_len));
        }
        e.name = cur.Text(static_cast<std::size_t>(name_len), "a name");
        const auto kind = static_cast<std::uint8_t>(cur.Uint(1, "a kind"));
        if (!IsKnownKind(kind)) {
            throw BundleFormatError("asset '" + e.name + "': unknown kind " + std::to_string(kind));
        }
        e.kind = static_cast<AssetKind>(kind);
        if (cur.Uint(1, "a reserved byte") != 0) {
            throw BundleFormatError("asset '" + e.name + "': reserved byte is not 0");
        }
        e.offset = cur.Uint(8, "an offset");
        e.size = cur.Uint(8, "a size");
        // Testing the offset first keeps the subtraction from wrapping, and offset plus size is
        // never summed because it could overflow. In a data area of 100 bytes, offset 90 with size
        // 20 fails as 20 > 10, while offset 100 with size 0 passes as an empty asset.
        if (e.offset > data_size || e.size > data_size - e.offset) {
            throw BundleFormatError("asset '" + e.name + "': data at " + std::to_string(e.offset) +
                                    "+" + std::to_string(e.size) +
                                    " lies outside the data area of " + std::to_string(data_size) +
                                    " bytes");
        }
        if (!seen.insert(NameKey(e.name)).second) {
            throw BundleFormatError("duplicate asset name '" + e.name + "'");
        }
        r.entries_.push_back(std::move(e));
    }
    // Bytes left over mean that the count and the index size in the header disagree.
    if (cur.Left() != 0) {
        throw BundleFormatError(std::to_string(cur.Left()) +
                                " stray bytes at the end of the index");
    }
    // Entries hold offsets, not pointers, so moving the buffer leaves them valid.
    r.bytes_ = std::move(bytes);
    return r;
}

BundleReader BundleReader::ReadFile(const std::filesystem::path& path) {
    std::error_code ec;
    // With the error code a failed lookup returns false instead of throwing a filesystem error, so
    // callers get a BundleError.
    if (!std::filesystem::is_regular_file(path, ec)) {
        throw BundleError("bundle file " + path.string() + " does not exist or is no file");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw BundleError("cannot open bundle file " + path.string());
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (in.bad()) throw BundleError("cannot read bundle file " + path.string());
    return Parse(std::move(bytes));
}

// An exact match anywhere in the index beats one that differs in case, hence two passes. The
// pointer leads into the reader's own list and lives no longer than that.
const BundleEntry* BundleReader::Find(std::string_view name) const {
    for (const auto& e : entries_) {
        if (e.name == name) return &e;
    }
    for (const auto& e : entries_) {
        if (SameName(e.name, name)) return &e;
    }
    return nullptr;
}

// The entry must come from this reader, and the view is valid only while the reader lives. Offsets
// count from the data area: with data_start_ 60, offset 10 and size 5 the view covers bytes 70 to
// 74.
std::span<const std::uint8_t> BundleReader::Data(const BundleEntry& entry) const {
    return {bytes_.data() + data_start_ + entry.offset, static_cast<std::size_t>(entry.size)};
}

}  // namespace assets
