// In-memory request log.
#include "request_log.h"

#include <algorithm>
#include <cctype>

#include "url_codec.h"

namespace devserver {

// Keeps recent requests in memory as JSON entries that can be read back. Begin stores an entry
// with status 0 and returns its sequence number, with which Finish and SetBodySize later fill in
// results. entries_ is guarded by mutex_ and capped at kMaxEntries; Begin converts the request
// before taking the lock, so other threads wait less.
nlohmann::json HeadersToJson(const httplib::Headers& headers) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [name, value] : headers) {
        std::string key = name;
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // The library adds these itself; they were not sent by the peer.
        if (key == "remote_addr" || key == "remote_port" || key == "local_addr" ||
            key == "local_port") {
            continue;
        }
        // A header may occur several times; values "a" and "b" become "a, b". Lowercasing first
        // makes differently spelled names meet here.
        if (out.contains(key)) {
            out[key] = out[key].get<std::string>() + ", " + value;
        } else {
            out[key] = value;
        }
    }
    return out;
}

nlohmann::json QueryToJson(const httplib::Request& request) {
    nlohmann::json out = nlohmann::json::object();
    const auto q = request.target.find('?');
    if (q == std::string::npos) return out;
    for (const auto& [key, value] : ParseUrlEncoded(request.target.substr(q + 1))) {
        // The first value of a repeated key wins: a=1&a=2 gives 1. The entry's target still shows
        // both.
        if (!out.contains(key)) out[key] = value;
    }
    return out;
}

std::uint64_t RequestLog::Begin(const httplib::Request& request, const std::string& scheme,
                                const std::vector<std::string>& faults) {
    // The stored body is cut at kMaxBodyBytes, while body_size keeps the full length.
    nlohmann::json entry = {
        {"scheme", scheme},
        {"method", request.method},
        {"path", request.path},
        {"target", request.target},
        {"query", QueryToJson(request)},
        {"headers", HeadersToJson(request.headers)},
        {"body", request.body.substr(0, kMaxBodyBytes)},
        {"body_size", request.body.size()},
        {"status", 0},
        {"faults", faults},
    };
    if (!request.files.empty()) {
        // Multipart parts as the server parsed them: text fields with their value, files with
        // their name, type and size.
        nlohmann::json parts = nlohmann::json::array();
        for (const auto& [name, part] : request.files) {
            nlohmann::json item = {{"name", name}};
            if (part.filename.empty()) {
                item["value"] = part.content.substr(0, kMaxBodyBytes);
            } else {
                item["filename"] = part.filename;
                item["content_type"] = part.content_type;
                item["size"] = part.content.size();
            }
            parts.push_back(std::move(item));
        }
        entry["multipart"] = std::move(parts);
    }
    std::lock_guard lock(mutex_);
    // Numbering and appending under one lock keeps entries_ in ascending order, so the front is
    // the oldest and is dropped first.
    const auto seq = next_seq_++;
    entry["seq"] = seq;
    entries_.push_back(std::move(entry));
    while (entries_.size() > kMaxEntries) entries_.pop_front();
    return seq;
}

// Searches from the newest end, where a running request usually is. If the entry was dropped or
// cleared meanwhile, nothing happens.
void RequestLog::Finish(std::uint64_t seq, int status) {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if ((*it)["seq"].get<std::uint64_t>() == seq) {
            (*it)["status"] = status;
            return;
        }
    }
}

// Replaces the size recorded by Begin and leaves the stored body text alone.
void RequestLog::SetBodySize(std::uint64_t seq, std::size_t size) {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if ((*it)["seq"].get<std::uint64_t>() == seq) {
            (*it)["body_size"] = size;
            return;
        }
    }
}

// Returns copies, so the caller can serialize them without the lock. A request still running shows
// status 0.
nlohmann::json RequestLog::Since(std::uint64_t since) const {
    nlohmann::json out = nlohmann::json::array();
    std::lock_guard lock(mutex_);
    for (const auto& entry : entries_) {
        if (entry["seq"].get<std::uint64_t>() > since) out.push_back(entry);
    }
    return out;
}

// The sequence counter is not reset, so a client's last number stays usable and a late Finish
// cannot hit a newer entry.
void RequestLog::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

}  // namespace devserver
