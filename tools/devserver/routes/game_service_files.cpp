// File service "fileserver": Base64 picture upload (no token), multipart file and profile
// uploads (character token), and downloads of what was stored. Files are kept in memory only;
// names from the client are stored as data and never reach a file-system path.
#include <text/percent.h>
#include <array>

#include "game_service_http.h"
#include "url_codec.h"

namespace devserver::gameservice {
namespace {

constexpr std::size_t kPictureLimit = 1024 * 1024;  // decoded Base64 pictures stay below this
// Base64 turns 3 bytes into 4 characters, so a 1 MiB picture takes about 1.33 MiB of text. This
// limit leaves room for that and for the other JSON fields.
constexpr std::size_t kPictureBodyLimit = 2 * 1024 * 1024;  // the JSON body around one
// Limit for one multipart file. Exactly 8 MiB is accepted, whereas a picture of exactly
// kPictureLimit is refused.
constexpr std::size_t kFileLimit = 8 * 1024 * 1024;
// Limit for all stored files together: eight files of 8 MiB fill it exactly.
constexpr std::size_t kStorageLimit = 64 * 1024 * 1024;
constexpr std::array<std::string_view, 3> kCheckTypes = {"NoCheck", "WeakCheck", "StrongCheck"};

// Accepts the standard alphabet only; a space, line break, '-' or '_' gives nullopt. Padding is
// removed first and so is optional. Empty text decodes to an empty string.
std::optional<std::string> Base64Decode(std::string_view text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    std::string out;
    out.reserve(text.size() * 3 / 4);
    // Collects 6 bits per character and emits a byte once 8 are there. For "TWE=": T leaves 6
    // bits, W makes 12, which emits 'M' and leaves 4, and E makes 10, which emits 'a' and leaves
    // 2. Old high bits shift out of the unsigned value, and the 0xFF mask hides the rest.
    unsigned buffer = 0;
    int bits = 0;
    for (const char c : text) {
        const int v = value(c);
        if (v < 0) return std::nullopt;
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    // Complete groups of four leave 0 bits, two extra characters leave 4 and three leave 2. Only
    // one extra character leaves 6, too few for a byte.
    if (bits >= 6) return std::nullopt;  // a lone trailing character
    return out;
}

// The refusal is carried by "code" in the body, while the HTTP status is 200 unless the caller
// passes another one.
void FileRefusal(httplib::Response& res, int code, std::string_view message, int status = 200) {
    ordered_json body = ordered_json::object();
    body["code"] = code;
    body["message"] = std::string(message);
    Reply(res, body, status);
}

// The comparison is exact and case-sensitive, so a missing value fails. The type is only
// validated: the three values are handled alike afterwards.
bool KnownCheckType(const std::string& type) {
    for (const auto known : kCheckTypes) {
        if (type == known) return true;
    }
    return false;
}

// Stores the bytes and answers {"code": 200, "result": {...}}. Caller holds the lock.
void Store(const Call& call, httplib::Response& res, State& state, std::string bytes,
           std::string name, std::string mime, bool permanent, std::int64_t account_id) {
    // Checked before anything changes, so a refused upload uses up no file number and leaves the
    // total as it was.
    if (state.stored_bytes + bytes.size() > kStorageLimit) {
        return FileRefusal(res, 507, "file storage is full");
    }
    StoredFile file;
    // The counter keeps ids distinct, even for equal names. The id must not contain a slash,
    // because the download route takes it from a single path segment.
    file.id = "f" + std::to_string(state.next_file++) + "-" + RandomHex(4);
    file.name = name.empty() ? "file" : std::move(name);
    file.mime = mime.empty() ? "application/octet-stream" : std::move(mime);
    file.permanent = permanent;
    file.account_id = account_id;
    // Taken before the move, as `bytes` no longer holds the content afterwards.
    const std::size_t size = bytes.size();
    file.bytes = std::move(bytes);
    state.stored_bytes += size;

    ordered_json result = ordered_json::object();
    result["file_id"] = file.id;
    result["url"] = call.PublicBase(state) + ServicePath("fileserver") + "/files/" + file.id + "/" +
                    text::PercentEncode(file.name);
    result["file_name"] = file.name;
    result["size"] = size;
    result["mime"] = file.mime;
    result["permanent"] = permanent;
    // Comes after the result is filled in, because moving the file empties the id and name used
    // there. The key is read before the move assignment runs.
    state.files[file.id] = std::move(file);
    ordered_json body = ordered_json::object();
    body["code"] = 200;
    body["message"] = "success";
    body["result"] = std::move(result);
    Reply(res, body);
}

void MultipartUpload(const Call& call, httplib::Response& res, State& state, const Token& token,
                     bool permanent) {
    const httplib::Request& req = call.req;
    if (!KnownCheckType(call.Get("check_type"))) {
        return FileRefusal(res, 400, "check_type must be NoCheck, WeakCheck or StrongCheck");
    }
    // Only the permanent route checks file_type; /upload/new ignores it.
    if (permanent && call.Get("file_type") != "1") {
        return FileRefusal(res, 400, "file_type must be 1");
    }
    // A part named "file" but without a filename is a plain form field and counts as missing.
    auto it = req.files.find("file");
    if (it == req.files.end() || it->second.filename.empty()) {
        return FileRefusal(res, 400, "missing file field");
    }
    if (it->second.content.size() > kFileLimit) return FileRefusal(res, 413, "file too large");
    Store(call, res, state, it->second.content, it->second.filename, it->second.content_type,
          permanent, token.account_id);
}

}  // namespace

void InstallFiles(Router& router) {
    const std::string base = ServicePath("fileserver");

    // Reads the body itself: the library refuses form-typed bodies above 8 KiB, and clients send
    // the JSON picture with the form content type.
    router.PostReading(base + "/upload", [](const httplib::Request& req, httplib::Response& res,
                                            const httplib::ContentReader& reader) {
        std::string text;
        bool too_large = false;
        // The rest of a body that is too large is read and dropped, so the client sees the
        // answer rather than a reset connection.
        reader([&](const char* data, std::size_t length) {
            // The flag has to be tested first: the text is emptied on overflow, so a later chunk
            // would fit again and the tail of the body would be taken for the whole. The buffer
            // never grows beyond the limit.
            if (too_large || text.size() + length > kPictureBodyLimit) {
                too_large = true;
                text.clear();
                // Returning true keeps the reader going; false would stop it with part of the body
                // unread.
                return true;
            }
            text.append(data, length);
            return true;
        });
        if (too_large) return FileRefusal(res, 413, "body too large", 413);
        Call call(req);
        if (!KnownCheckType(call.Get("check_type"))) {
            return FileRefusal(res, 400, "check_type must be NoCheck, WeakCheck or StrongCheck");
        }
        const auto body = nlohmann::json::parse(text, nullptr, false);
        if (!body.is_object() || !body.contains("content") || !body["content"].is_string()) {
            return FileRefusal(res, 400, "body must be {\"content\": BASE64}");
        }
        // Parsing and decoding are done before the lock is taken, so a large picture doesn't hold
        // up other requests.
        auto bytes = Base64Decode(body["content"].get<std::string>());
        if (!bytes) return FileRefusal(res, 400, "content is not Base64");
        if (bytes->size() >= kPictureLimit) return FileRefusal(res, 413, "picture too large");
        State& state = TheState();
        std::lock_guard lock(state.mutex);
        // There is no token on this route, so the file is stored under account 0, and as not
        // permanent.
        Store(call, res, state, std::move(*bytes), call.Get("file_name"), call.Get("data_mime"),
              false, 0);
    });

    for (const bool permanent : {false, true}) {
        router.Post(
            base + (permanent ? "/upload/permanent" : "/upload/new"),
            WithToken(TokenKind::Character, [permanent](const Call& call, httplib::Response& res,
                                                        State& state, const Token& token) {
                MultipartUpload(call, res, state, token, permanent);
            }));
    }

    // The first group is the file id. Some name must follow it but is not compared with the stored
    // one, so only the id decides which file is sent.
    router.Get(base + "/files/([^/]+)/.+", [](const httplib::Request& req, httplib::Response& res) {
        State& state = TheState();
        std::lock_guard lock(state.mutex);
        auto it = state.files.find(req.matches[1].str());
        if (it == state.files.end()) {
            res.status = 404;
            res.set_content("no such file\n", "text/plain");
            return;
        }
        // The content is copied into the response under the lock, so clearing the files afterwards
        // doesn't affect this download.
        res.set_content(it->second.bytes, it->second.mime);
    });
}

}  // namespace devserver::gameservice
