// Fault switch parsing and per-request decisions.
#include "faults.h"

#include <algorithm>
#include <charconv>

namespace devserver {
namespace {

// Turns fault texts into switches per route and works out which apply to a request. Text enters
// through AddAssignment or Add, FaultSpec::Parse merges it into a copy of the route's spec, and
// Take folds all matching routes into one FaultDecision. Take also changes the table: it counts
// failures down and drops specs that have nothing left. The methods that touch routes_ hold
// mutex_, and a bad spec throws FaultSpecError before the table is altered.
long long ParseNumber(std::string_view text, std::string_view what, long long min, long long max) {
    long long value = 0;
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so the end check refuses "5ms". Both
    // limits are inclusive, and callers choose them so that the later casts lose nothing.
    if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max) {
        throw FaultSpecError("bad " + std::string(what) + " in fault spec: '" + std::string(text) +
                             "'");
    }
    return value;
}

// Returns at least one part and keeps empty ones: "fail:2:503" gives three, and "fail:" gives
// "fail" and "", which ParseNumber then refuses. The parts are views into the caller's text.
std::vector<std::string_view> SplitColon(std::string_view item) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const auto colon = item.find(':', start);
        parts.push_back(
            item.substr(start, colon == std::string_view::npos ? colon : colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    return parts;
}

}  // namespace

void FaultSpec::Parse(std::string_view text) {
    if (text.empty()) throw FaultSpecError("empty fault spec");
    // Work goes on in a copy, so an error in a late item leaves this spec as it was. Switches not
    // named in the text keep their values.
    FaultSpec next = *this;
    while (!text.empty()) {
        // These two are tested before the comma split because their text may hold commas and
        // colons: "delay:50,replace:a,b" sets a 50 ms delay and the body "a,b". An empty
        // replacement is allowed.
        if (text.starts_with("replace:")) {
            next.replace_body = std::string(text.substr(8));
            break;
        }
        if (text.starts_with("redirect:")) {
            if (text.size() == 9) throw FaultSpecError("redirect needs a URL");
            next.redirect_to = std::string(text.substr(9));
            break;
        }
        const auto comma = text.find(',');
        const auto item = text.substr(0, comma);
        // A trailing comma is accepted, since "hang," leaves nothing to parse; a doubled one
        // yields an empty item and is refused as unknown.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const auto parts = SplitColon(item);
        const auto kind = parts[0];
        if (kind == "fail" && (parts.size() == 2 || parts.size() == 3)) {
            // The count replaces the old one rather than adding to it: fail:2 after fail:3 leaves
            // 2.
            next.fail_remaining = static_cast<int>(ParseNumber(parts[1], "count", 1, 1000000));
            next.fail_status = parts.size() == 3
                                   ? static_cast<int>(ParseNumber(parts[2], "status", 100, 599))
                                   : 500;
        } else if (kind == "delay" && parts.size() == 2) {
            next.delay_ms = static_cast<int>(ParseNumber(parts[1], "delay", 0, 3600000));
        } else if (kind == "hang" && parts.size() == 1) {
            next.hang = true;
        } else if (kind == "truncate" && parts.size() == 2) {
            // Zero is a real setting here; only an unset optional means no truncation.
            next.truncate_at =
                static_cast<std::size_t>(ParseNumber(parts[1], "byte count", 0, 1LL << 40));
        } else if (kind == "corrupt" && parts.size() == 2) {
            next.corrupt_at =
                static_cast<std::size_t>(ParseNumber(parts[1], "offset", 0, 1LL << 40));
        } else if (kind == "stall" && parts.size() == 2) {
            next.stall_at =
                static_cast<std::size_t>(ParseNumber(parts[1], "byte count", 0, 1LL << 40));
        } else if (kind == "endless" && parts.size() == 1) {
            next.endless = true;
        } else {
            throw FaultSpecError("unknown fault '" + std::string(item) +
                                 "' (fail:N[:STATUS], delay:MS, hang, truncate:BYTES, "
                                 "corrupt:OFFSET, stall:BYTES, endless, replace:TEXT, "
                                 "redirect:URL)");
        }
    }
    *this = std::move(next);
}

// Optionals are tested for presence, not value, so delay:0 still keeps a spec alive. fail_status
// is left out because it means nothing without a count.
bool FaultSpec::Empty() const {
    return fail_remaining == 0 && !delay_ms && !hang && !truncate_at && !replace_body &&
           !corrupt_at && !stall_at && !endless && !redirect_to;
}

nlohmann::json FaultSpec::ToJson() const {
    nlohmann::json out = nlohmann::json::object();
    if (fail_remaining > 0) out["fail"] = {{"remaining", fail_remaining}, {"status", fail_status}};
    if (delay_ms) out["delay_ms"] = *delay_ms;
    if (hang) out["hang"] = true;
    if (truncate_at) out["truncate"] = *truncate_at;
    if (replace_body) out["replace"] = *replace_body;
    if (corrupt_at) out["corrupt"] = *corrupt_at;
    if (stall_at) out["stall"] = *stall_at;
    if (endless) out["endless"] = true;
    if (redirect_to) out["redirect"] = *redirect_to;
    return out;
}

void FaultTable::AddAssignment(std::string_view assignment) {
    // Only the first '=' splits, so "/a=replace:x=y" gives route "/a" and spec "replace:x=y".
    const auto eq = assignment.find('=');
    if (eq == std::string_view::npos || eq == 0) {
        throw FaultSpecError("fault must be ROUTE=SPEC: '" + std::string(assignment) + "'");
    }
    Add(std::string(assignment.substr(0, eq)), assignment.substr(eq + 1));
}

void FaultTable::Add(const std::string& route, std::string_view spec) {
    if (route.empty() || route[0] != '/') {
        throw FaultSpecError("fault route must start with '/': '" + route + "'");
    }
    std::lock_guard lock(mutex_);
    // The contains test avoids operator[] on an unknown route, which would leave an empty entry
    // behind if Parse threw.
    FaultSpec merged = routes_.contains(route) ? routes_[route] : FaultSpec{};
    merged.Parse(spec);
    routes_[route] = std::move(merged);
}

void FaultTable::Clear() {
    std::lock_guard lock(mutex_);
    routes_.clear();
}

void FaultTable::Clear(const std::string& route) {
    std::lock_guard lock(mutex_);
    routes_.erase(route);
}

bool FaultTable::Matches(std::string_view route, std::string_view path) {
    if (!route.empty() && route.back() == '*') {
        return path.starts_with(route.substr(0, route.size() - 1));
    }
    return route == path;
}

FaultDecision FaultTable::Take(std::string_view path) {
    FaultDecision decision;
    std::lock_guard lock(mutex_);
    for (auto it = routes_.begin(); it != routes_.end();) {
        auto& [route, spec] = *it;
        if (!Matches(route, path)) {
            ++it;
            continue;
        }
        if (spec.fail_remaining > 0 && !decision.fail_status) {
            decision.fail_status = spec.fail_status;
            --spec.fail_remaining;
            decision.applied.push_back("fail");
        }
        if (spec.delay_ms) {
            // The longest delay wins instead of the sum: 100 and 300 give 300. Each matching route
            // still adds its own "delay" to applied.
            decision.delay_ms = std::max(decision.delay_ms, *spec.delay_ms);
            decision.applied.push_back("delay");
        }
        if (spec.hang) {
            decision.hang = true;
            decision.applied.push_back("hang");
        }
        // The shortest cut wins, whatever the route order: 500 followed by 200 gives 200.
        if (spec.truncate_at &&
            (!decision.truncate_at || *spec.truncate_at < *decision.truncate_at)) {
            decision.truncate_at = spec.truncate_at;
            decision.applied.push_back("truncate");
        }
        if (spec.replace_body && !decision.replace_body) {
            decision.replace_body = spec.replace_body;
            decision.applied.push_back("replace");
        }
        if (spec.corrupt_at && !decision.corrupt_at) {
            decision.corrupt_at = spec.corrupt_at;
            decision.applied.push_back("corrupt");
        }
        if (spec.stall_at && !decision.stall_at) {
            decision.stall_at = spec.stall_at;
            decision.applied.push_back("stall");
        }
        if (spec.endless) {
            decision.endless = true;
            decision.applied.push_back("endless");
        }
        if (spec.redirect_to && !decision.redirect_to) {
            decision.redirect_to = spec.redirect_to;
            decision.applied.push_back("redirect");
        }
        // Only the failure countdown can empty a stored spec, so a lone fail:1 vanishes after one
        // request. erase returns the next iterator, which is why this branch does not advance.
        if (spec.Empty()) {
            it = routes_.erase(it);
        } else {
            ++it;
        }
    }
    return decision;
}

nlohmann::json FaultTable::ToJson() const {
    std::lock_guard lock(mutex_);
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [route, spec] : routes_) out[route] = spec.ToJson();
    return out;
}

}  // namespace devserver
