// Bundle container writer, and the content checks shared with the packing tool.
#include "assets/bundle_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "assets/description.h"
#include "assets/image.h"
#include "name_key.h"

namespace assets {
namespace {

// Fills a buffer sized up front; writes stay inside it by construction.
class Out {
public:
    // Collects assets and lays them out as header, index and data, in the order they were added.
    // Add rejects a bad name, kind or content at once, so Finish only has to sum the sizes and
    // fill an Out buffer of exactly that length. WriteFile stores the result under a temporary
    // name and renames it over the target.
    explicit Out(std::size_t size) : bytes_(size) {}
    void Le(std::uint64_t v, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i)
            bytes_[pos_++] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    void Raw(const void* data, std::size_t n) {
        // An empty vector may give a null pointer, which memcpy must not receive even for zero
        // bytes.
        if (n) std::memcpy(bytes_.data() + pos_, data, n);
        pos_ += n;
    }
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

// The message is built from errno, so callers put the saved value back after their clean-up calls.
[[noreturn]] void IoFail(const std::string& what, const std::filesystem::path& path) {
    throw BundleError(what + " " + path.string() + ": " + std::strerror(errno));
}

}  // namespace

void ValidateContent(std::string_view name, AssetKind kind, std::span<const std::uint8_t> data) {
    switch (kind) {
        case AssetKind::Text:
        case AssetKind::Bytes:
            return;
        case AssetKind::Texture: {
            int w = 0, h = 0;
            // Only the success of the probe counts; the size it reports is not used.
            if (!ProbeImage(data, w, h)) {
                throw BundleError("asset '" + std::string(name) + "': not a PNG or JPEG image");
            }
            return;
        }
        case AssetKind::Scene:
        case AssetKind::Template:
            try {
                // The parsed result is dropped, as the call is made only for the exception it
                // throws on bad input.
                ParseDescription(data, kind);
            } catch (const DescriptionError& e) {
                throw DescriptionError("asset '" + std::string(name) + "': " + e.what());
            }
            return;
        case AssetKind::Data:
        case AssetKind::Object: {
            // Types and kinds are known only where they are registered: check the shape.
            const char* key = kind == AssetKind::Data ? "type" : "kind";
            // The last argument turns exceptions off, so broken JSON comes back as a discarded
            // value. The tests below must keep their order: indexing by key is valid only once the
            // value is known to be an object that has the key.
            auto doc = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
            if (doc.is_discarded() || !doc.is_object() || !doc.contains(key) ||
                !doc[key].is_string()) {
                throw DescriptionError("asset '" + std::string(name) +
                                       "': " + (kind == AssetKind::Data ? "a data" : "an object") +
                                       " asset is a JSON object with a \"" + key + "\"");
            }
            return;
        }
    }
    throw BundleError("asset '" + std::string(name) + "': unknown kind");
}

void BundleWriter::Add(std::string name, AssetKind kind, std::vector<std::uint8_t> data) {
    if (name.empty() || name.size() > kMaxNameLength) {
        throw BundleError("asset name must have 1 to " + std::to_string(kMaxNameLength) +
                          " bytes: '" + name + "'");
    }
    if (!IsKnownKind(static_cast<std::uint8_t>(kind))) {
        throw BundleError("asset '" + name + "': unknown kind");
    }
    // The reader finds duplicates by the same key, so names that pass here do not clash there.
    const std::string key = NameKey(name);
    for (const auto& a : assets_) {
        if (NameKey(a.name) == key) throw BundleError("duplicate asset name '" + name + "'");
    }
    ValidateContent(name, kind, data);
    assets_.push_back({std::move(name), kind, std::move(data)});
}

std::vector<std::uint8_t> BundleWriter::Finish() const {
    std::size_t index_size = 0;
    std::size_t data_size = 0;
    for (const auto& a : assets_) {
        index_size += kEntryFixedSize + a.name.size();
        data_size += a.data.size();
    }
    // The count and the index size are written as 4-byte fields and would be cut off beyond this.
    // Data offsets take 8 bytes and need no such limit.
    if (index_size > 0xFFFFFFFFu || assets_.size() > 0xFFFFFFFFu) {
        throw BundleError("too many assets for one bundle");
    }
    Out out(kHeaderSize + index_size + data_size);
    out.Raw(kBundleMagic, sizeof(kBundleMagic));
    out.Le(kBundleVersion, 2);
    // The flags field, which the reader accepts only as 0.
    out.Le(0, 2);
    out.Le(assets_.size(), 4);
    out.Le(index_size, 4);
    // Offsets count from the start of the data area, not of the file: assets of 10, 0 and 5 bytes
    // get offsets 0, 10 and 10.
    std::uint64_t offset = 0;
    for (const auto& a : assets_) {
        out.Le(a.name.size(), 2);
        out.Raw(a.name.data(), a.name.size());
        out.Le(static_cast<std::uint8_t>(a.kind), 1);
        out.Le(0, 1);
        out.Le(offset, 8);
        out.Le(a.data.size(), 8);
        offset += a.data.size();
    }
    // Has to follow the same order as the index loop, or the offsets written there would point at
    // the wrong data.
    for (const auto& a : assets_) out.Raw(a.data.data(), a.data.size());
    return out.Take();
}

void BundleWriter::WriteFile(const std::filesystem::path& path) const {
    const std::vector<std::uint8_t> bytes = Finish();
    std::filesystem::path tmp = path;
    // The temporary file lies beside the target, so the rename stays within one directory and need
    // not cross file systems.
    tmp += ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) IoFail("cannot create", tmp);
    std::size_t done = 0;
    // One write may take fewer bytes than asked, so the loop goes on from where it stopped; an
    // interrupted call is simply repeated.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved because close and unlink can overwrite errno before the message is built.
            const int err = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            errno = err;
            IoFail("cannot write", tmp);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        errno = err;
        IoFail("cannot write", tmp);
    }
    // The rename swaps the new file in as one step; until then the target keeps its former
    // content.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        errno = err;
        IoFail("cannot replace", path);
    }
}

}  // namespace assets
