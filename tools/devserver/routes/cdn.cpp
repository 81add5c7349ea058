// Content-delivery folder: GET/HEAD /cdn/<relative path> serves files of --content-dir, with
// single byte ranges ("Range: bytes=A-B", "A-", "-N") answered 206 and unsatisfiable ones 416.
#include <charconv>
#include <fstream>
#include <optional>

#include "route_module.h"

namespace {

namespace fs = std::filesystem;

// Resolve turns the request path into a canonical regular file below the content folder, or
// nothing, which is a 404. ParseRange then decides whether the Range header is ignored, served or
// refused, and the handler turns that into a start and a length. Non-empty replies, full or
// partial, go through one streaming provider. ByteRange holds inclusive offsets, so it can't
// describe an empty range. Requests share no open file: each reply has its own stream.
struct ByteRange {
    size_t first;
    size_t last;  // inclusive
};

// Takes digits from end to end only: "12x", " 12", "+1" and a value too large for size_t all give
// nothing.
std::optional<size_t> Number(std::string_view text) {
    size_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// None leads to a 200 with the whole file, Satisfiable to a 206 and Unsatisfiable to a 416. The
// out range is written only for Satisfiable.
enum class RangeKind { None, Satisfiable, Unsatisfiable };

// A header the server does not understand (several ranges, other units) is ignored: full body.
RangeKind ParseRange(const std::string& header, size_t size, ByteRange& out) {
    constexpr std::string_view prefix = "bytes=";
    if (header.rfind(prefix, 0) != 0) return RangeKind::None;
    const std::string_view spec = std::string_view(header).substr(prefix.size());
    if (spec.find(',') != std::string_view::npos) return RangeKind::None;
    const auto dash = spec.find('-');
    if (dash == std::string_view::npos) return RangeKind::None;
    const auto first_text = spec.substr(0, dash);
    const auto last_text = spec.substr(dash + 1);
    if (first_text.empty()) {
        const auto suffix = Number(last_text);
        if (!suffix) return RangeKind::None;
        // Must come before the subtraction: size - 1 would wrap on an empty file.
        if (*suffix == 0 || size == 0) return RangeKind::Unsatisfiable;
        // With size 1000, "-200" gives 800 to 999, and "-5000" is capped to the whole file, 0 to
        // 999.
        out = {size - std::min(*suffix, size), size - 1};
        return RangeKind::Satisfiable;
    }
    const auto first = Number(first_text);
    if (!first) return RangeKind::None;
    std::optional<size_t> last;
    if (!last_text.empty()) {
        last = Number(last_text);
        // A reversed range such as "9-5" counts as malformed, so it is ignored and not answered
        // with 416.
        if (!last || *last < *first) return RangeKind::None;
    }
    // Also covers the empty file, so size - 1 below can't wrap.
    if (*first >= size) return RangeKind::Unsatisfiable;
    // With size 1000, both "500-" and "500-4999" become 500 to 999.
    out = {*first, std::min(last.value_or(size - 1), size - 1)};
    return RangeKind::Satisfiable;
}

std::string ContentType(const fs::path& path) {
    const auto ext = path.extension().string();
    if (ext == ".json") return "application/json";
    if (ext == ".txt") return "text/plain";
    if (ext == ".html") return "text/html";
    return "application/octet-stream";
}

// The file for a request path, or nothing when it is missing or would leave the folder.
std::optional<fs::path> Resolve(const fs::path& root, const std::string& relative) {
    if (root.empty() || relative.empty()) return std::nullopt;
    fs::path rel(relative);
    for (const auto& part : rel) {
        if (part == ".." || part == "." || part.string().find('\\') != std::string::npos) {
            return std::nullopt;
        }
    }
    std::error_code ec;
    // Both paths must be canonical for the comparison below; a root reached through a symbolic
    // link would otherwise look unrelated to its own files.
    const auto base = fs::canonical(root, ec);
    if (ec) return std::nullopt;
    // If the relative part starts with a slash, the / operator drops base, so the containment
    // check below has to cover that case too.
    const auto full = fs::canonical(base / rel, ec);
    if (ec || !fs::is_regular_file(full, ec)) return std::nullopt;
    // Symbolic links must not lead out of the folder either.
    const auto inside = full.lexically_relative(base);
    if (inside.empty() || *inside.begin() == "..") return std::nullopt;
    return full;
}

}  // namespace

DEVSERVER_ROUTE_MODULE(cdn) {
    const fs::path root = context.content_dir;
    router.Get(R"(/cdn/(.+))", [root](const httplib::Request& req, httplib::Response& res) {
        const auto file = Resolve(root, req.matches[1].str());
        if (!file) {
            res.status = 404;
            res.set_content("not found\n", "text/plain");
            return;
        }
        std::error_code ec;
        // The file may vanish after Resolve; the error_code form turns that into a 404 instead of
        // an exception.
        const size_t size = fs::file_size(*file, ec);
        if (ec) {
            res.status = 404;
            res.set_content("not found\n", "text/plain");
            return;
        }
        res.set_header("Accept-Ranges", "bytes");
        ByteRange range{0, size == 0 ? 0 : size - 1};
        const auto kind = req.has_header("Range")
                              ? ParseRange(req.get_header_value("Range"), size, range)
                              : RangeKind::None;
        if (kind == RangeKind::Unsatisfiable) {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(size));
            res.set_content("range not satisfiable\n", "text/plain");
            return;
        }
        size_t start = 0;
        size_t length = size;
        if (kind == RangeKind::Satisfiable) {
            res.status = 206;
            start = range.first;
            // Both ends are inclusive: 0 to 99 is 100 bytes.
            length = range.last - range.first + 1;
            res.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                std::to_string(range.last) + "/" +
                                                std::to_string(size));
        } else {
            res.status = 200;
        }
        // Only an empty file gets here, since a satisfiable range holds at least one byte.
        if (length == 0) {
            res.set_content("", ContentType(*file));
            return;
        }
        // Shared because the provider runs after this handler has returned and must be copyable,
        // which a stream is not.
        auto stream = std::make_shared<std::ifstream>(*file, std::ios::binary);
        res.set_content_provider(
            length, ContentType(*file),
            [stream, start](size_t offset, size_t want, httplib::DataSink& sink) {
                char buffer[64 * 1024];
                const size_t n = std::min(want, sizeof buffer);
                // The offset counts from the start of the reply body, not of the file, so the
                // range start is added.
                stream->seekg(static_cast<std::streamoff>(start + offset));
                stream->read(buffer, static_cast<std::streamsize>(n));
                const auto got = static_cast<size_t>(stream->gcount());
                // No bytes means the file can't deliver the promised length; false ends the
                // transfer.
                if (got == 0) return false;
                return sink.write(buffer, got);
            });
    });
}
