// Bundle requests for local files: URL to path, background read, and the request's state.
#include "assets/bundle_request.h"

#include <text/ascii.h>
#include <text/percent.h>

namespace assets {
namespace {

std::string DecodedPath(std::string_view path, const std::string& url) {
    auto decoded = text::PercentDecodeStrict(path);
    if (!decoded) throw BundleError("malformed escape in URL " + url);
    if (decoded->find('\0') != std::string::npos) {
        throw BundleError("URL " + url + " names no valid path");
    }
    return *decoded;
}

}  // namespace

std::string LocalPathOf(const std::string& url) {
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string::npos) {
        if (url.empty()) throw BundleError("empty bundle path");
        return url;
    }
    if (text::Lower(url.substr(0, scheme_end)) != "file") {
        throw BundleError("bundle requests read local files only, not " + url);
    }
    const std::string rest = url.substr(scheme_end + 3);
    const auto slash = rest.find('/');
    const std::string host = slash == std::string::npos ? rest : rest.substr(0, slash);
    if (!host.empty() && host != "localhost") {
        throw BundleError("bundle request for another host: " + url);
    }
    if (slash == std::string::npos) throw BundleError("URL " + url + " names no path");
    return DecodedPath(std::string_view(rest).substr(slash), url);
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
