// In-memory log of the requests the server received, read by tests through the control endpoint.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace devserver {

class RequestLog {
public:
    static constexpr std::size_t kMaxEntries = 10000;
    static constexpr std::size_t kMaxBodyBytes = 64 * 1024;

    // Records a request as it arrives (status 0 until Finish) and returns its sequence number.
    // Multipart requests also list their parts under "multipart".
    std::uint64_t Begin(const httplib::Request& request, const std::string& scheme,
                        const std::vector<std::string>& faults);
    void Finish(std::uint64_t seq, int status);
    // Body size of a request whose handler read the body itself.
    void SetBodySize(std::uint64_t seq, std::size_t size);
    // Entries with a sequence number above `since`, oldest first.
    nlohmann::json Since(std::uint64_t since) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::deque<nlohmann::json> entries_;
    std::uint64_t next_seq_ = 1;
};

// Request headers as an object with lower-case names; repeated headers are joined with ", ".
nlohmann::json HeadersToJson(const httplib::Headers& headers);
// The query part of the target as an object (first value of a repeated key wins).
nlohmann::json QueryToJson(const httplib::Request& request);

}  // namespace devserver
