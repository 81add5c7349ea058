// Bundle request for a local file, given as a file:// URL or a plain path: reads and checks the
// bundle in the background, then offers done flag, error text and the bundle.
#pragma once

#include <memory>
#include <string>

#include <engine/task.h>

#include "assets/bundle.h"

namespace assets {

class BundleRequest {
public:
    explicit BundleRequest(std::string url);
    ~BundleRequest();
    BundleRequest(const BundleRequest&) = delete;
    BundleRequest& operator=(const BundleRequest&) = delete;

    const std::string& Url() const { return url_; }

    // Starts the request and completes when it is done; never raises for a failed request (see
    // Error()). Sending twice raises BundleError.
    engine::Task<void> Send();

    bool IsDone() const;
    // Empty on success; otherwise why the bundle could not be had.
    const std::string& Error() const;
    // The loaded bundle; none until done, and none after a failure.
    std::shared_ptr<Bundle> GetBundle() const;
    // Drops the request's hold on its result.
    void Dispose();

private:
    struct State;
    std::string url_;
    std::shared_ptr<State> state_;
};

// The local path a file:// URL names ("file:///a/b", "file://localhost/a/b", percent escapes
// decoded); a string without a scheme is taken as a path. Raises BundleError for other schemes,
// other hosts and malformed escapes.
std::string LocalPathOf(const std::string& url);

}  // namespace assets
