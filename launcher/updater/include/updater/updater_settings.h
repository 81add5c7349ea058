// Named limits and timings of the bundle updater and the start-up sequence, in one place.
#pragma once

#include <cstdint>

namespace AB {

struct UpdaterSettings {
    // Remote manifest: time-out of one request.
    static constexpr int kRemoteManifestTimeoutSeconds = 5;
    // Failed downloads (manifest and bundles) are tried again for ever, after a wait that starts
    // here and doubles with each failure in a row up to the ceiling; a success resets it.
    static constexpr double kRetryFirstSeconds = 0.1;
    static constexpr double kRetryMaxSeconds = 30.0;
    // Packaged manifest request time-out.
    static constexpr int kPackagedManifestTimeoutSeconds = 15;
    // Pause after the last download of an upgrade, before the cached manifest is written.
    static constexpr double kUpgradeSettleSeconds = 1.0;
    // Downloads running at once: for the upgrade before the host starts, and for background
    // batches (which keep the lower value from then on).
    static constexpr int kUpgradeRequestMax = 5;
    static constexpr int kBackgroundRequestMax = 2;
    // Largest bundle a manifest may state; a record outside 0..this makes the manifest malformed.
    static constexpr std::int64_t kMaxBundleBytes = 64ll * 1024 * 1024 * 1024;
    // Largest decompressed manifest accepted (the stated length of its container is checked
    // before anything is allocated).
    static constexpr std::int64_t kMaxManifestBytes = 512ll * 1024 * 1024;
};

}  // namespace AB
