// The SDK tests' fixture over the devserver.
#include "hesk/testing/sdk_fixture.h"

#include <hesk/names.h>
#include <hesk/settings.h>
#include <web/web_request.h>

#include "hesk/testing.h"
#include "hesk/testing/sdk_frames.h"

namespace Hesk::testing {

// Joins a devserver, an engine and a direct client for one test case. server_ is declared before
// backend_ and so exists when backend_ reads its port and CA file. SetUp resets first and points
// the SDK at the server afterwards, since the reset restores default settings.
SdkFixture::SdkFixture(std::function<void(engine::EngineOptions&)> tweak)
    : engine_(0.0, std::move(tweak)), backend_(server_) {}

void SdkFixture::SetUp() {
    ResetSdkCoreState();
    web::Settings::SetExtraCaFile(server_.CaFile());
    SDKSettings::SetDirectoryBase(NamesEnv::gold, server_.HttpsUrl());
}

void SdkFixture::TearDown() {
    server_.ReleaseHangs();
    ResetSdkCoreState();
    web::Settings::SetExtraCaFile({});
}

bool SdkFixture::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return RunFramesUntil(done, limit);
}

void SdkFixture::Settle(std::chrono::milliseconds span) {
    // The condition never holds, so frames run for the whole span.
    RunUntil([] { return false; }, span);
}

}  // namespace Hesk::testing
