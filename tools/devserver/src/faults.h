// Fault switches keyed by route: fail the next N requests, delay, hang, truncate, replace, corrupt
// or stall the body, an endless body, or a redirect.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace devserver {

class FaultSpecError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Faults of one route. Failures count down; the other switches hold until cleared.
struct FaultSpec {
    int fail_remaining = 0;
    int fail_status = 500;
    std::optional<int> delay_ms;
    bool hang = false;
    std::optional<std::size_t> truncate_at;
    std::optional<std::string> replace_body;
    std::optional<std::size_t> corrupt_at;
    std::optional<std::size_t> stall_at;
    bool endless = false;
    std::optional<std::string> redirect_to;

    // Merges a spec text into this one. Items are comma-separated:
    //   fail:N[:STATUS]  delay:MS  hang  truncate:BYTES  corrupt:OFFSET (same size, that byte
    //   changed)  stall:BYTES (the rest is held back, the connection kept)  endless (a body that
    //   never ends)  replace:TEXT and redirect:URL (each takes the rest of the text)
    void Parse(std::string_view text);
    bool Empty() const;
    nlohmann::json ToJson() const;
};

// What applies to one request, after a matching failure has been consumed.
struct FaultDecision {
    std::optional<int> fail_status;
    int delay_ms = 0;
    bool hang = false;
    std::optional<std::size_t> truncate_at;
    std::optional<std::string> replace_body;
    std::optional<std::size_t> corrupt_at;
    std::optional<std::size_t> stall_at;
    bool endless = false;
    std::optional<std::string> redirect_to;
    std::vector<std::string> applied;
};

// Routes are request paths; a route ending in '*' matches every path with that prefix.
class FaultTable {
public:
    // "ROUTE=SPEC", as given on the command line.
    void AddAssignment(std::string_view assignment);
    void Add(const std::string& route, std::string_view spec);
    void Clear();
    void Clear(const std::string& route);
    FaultDecision Take(std::string_view path);
    nlohmann::json ToJson() const;

    static bool Matches(std::string_view route, std::string_view path);

private:
    mutable std::mutex mutex_;
    std::map<std::string, FaultSpec> routes_;
};

}  // namespace devserver
