// Shared set-up of the SDK core tests that talk to the devserver: the SDK fixture, the SDK
// started on it, and tokens obtained directly from the backend.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <devserver/test_server.h>
#include <engine/engine.h>
#include <engine/testing/engine_fixture.h>
#include <hesk/names.h>
#include <hesk/settings.h>
#include <hesk/testing.h>
#include <hesk/testing/form_decoding.h>
#include <hesk/testing/sdk_fixture.h>
#include <hesk/testing/sdk_frames.h>
#include <hesk/v3_sdk_manager.h>
#include <web/web_request.h>
#include <nlohmann/json.hpp>

namespace sdktest {

using namespace std::chrono_literals;

using Hesk::testing::Backend;
using Hesk::testing::DecodeForm;
using Hesk::testing::Reply;

class SdkTest : public Hesk::testing::SdkFixture {
protected:
    // Starts the SDK against the devserver (game "game", version "1.2") and waits for the
    // directory; extra names are requested beside the defaults.
    void StartSdk(std::vector<std::string> extra_services = {}) {
        if (!extra_services.empty()) Hesk::Names::SharedInstance().SetServersList(extra_services);
        ASSERT_TRUE(Hesk::testing::StartSdk(Hesk::testing::TestAppInfo()));
    }

    // An account token (anonymous account NAME) and a character token for CHARACTER, obtained
    // directly from the backend.
    std::pair<std::string, std::string> Tokens(const std::string& name = "player",
                                               const std::string& character = "c-1") {
        auto account = backend_.Post("/hesk/auth2/authorize_anonymous?client_id=game:1.2",
                                     {{"client_id", "game:1.2"},
                                      {"client_key", "key"},
                                      {"user", name},
                                      {"password", "secret-pw"},
                                      {"scope", "auth,pay,message"}});
        const std::string jwt = account.json.value("jwt", "");
        auto character_reply =
            backend_.Post("/hesk/gateway/authorize/character?client_id=game:1.2",
                          {{"client_id", "game:1.2"}, {"current_character_id", character}}, jwt);
        return {jwt, character_reply.json.value("access_token", "")};
    }
};

}  // namespace sdktest
