// Bundle requests for local files: URL to path, background read, and the request's state.
#include "assets/bundle_request.h"

#include <cctype>

namespace assets {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string PercentDecode(const std::string& s, const std::string& url) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        const int hi = i + 2 < s.size() ? HexValue(s[i + 1]) : -1;
        const int lo = i + 2 < s.size() ? HexValue(s[i + 2]) : -1;
        if (hi < 0 || lo < 0) throw BundleError("malformed escape in URL " + url);
        const char c = static_cast<char>(hi * 16 + lo);
        if (c == '\0') throw BundleError("URL " + url + " names no valid path");
        out += c;
        i += 2;
    }
    return out;
}

}  // namespace

std::string LocalPathOf(const std::string& url) {
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string::npos) {
        if (url.empty()) throw BundleError("empty bundle path");
        return url;
    }
    std::string scheme = url.substr(0, scheme_end);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "file") {
        throw BundleError("bundle requests read local files only, not " + url);
    }
    const std::string rest = url.substr(scheme_end + 3);
    const auto slash = rest.find('/');
    const std::string host = slash == std::string::npos ? rest : rest.substr(0, slash);
    if (!host.empty() && host != "localhost") {
        throw BundleError("bundle request for another host: " + url);
    }
    if (slash == std::string::npos) throw BundleError("URL " + url + " names no path");
    return PercentDecode(rest.substr(slash), url);
}

struct BundleRequest::State {
    bool sent = false;
    bool done = false;
    std::string error;
    std::shared_ptr<Bundle> bundle;
};

BundleRequest::BundleRequest(std::string url)
    : url_(std::move(url)), state_(std::make_shared<State>()) {}

BundleRequest::~BundleRequest() = default;

engine::Task<void> BundleRequest::Send() {
    // The state is shared so that the request object may go away while the read is under way.
    auto state = state_;
    if (state->sent) throw BundleError("bundle request for " + url_ + " was sent already");
    state->sent = true;
    const std::string url = url_;
    try {
        // Named, not temporary: g++ 12 destroys temporaries of a co_await expression twice when
        // the awaited task throws.
        auto load = Bundle::LoadFromFileAsync(LocalPathOf(url));
        state->bundle = co_await std::move(load);
    } catch (const std::exception& e) {
        state->error = e.what();
    }
    state->done = true;
}

bool BundleRequest::IsDone() const {
    return state_->done;
}

const std::string& BundleRequest::Error() const {
    return state_->error;
}

std::shared_ptr<Bundle> BundleRequest::GetBundle() const {
    return state_->bundle;
}

void BundleRequest::Dispose() {
    state_->bundle.reset();
}

}  // namespace assets
