// Shared set-up of the SDK core tests that talk to the devserver: a fresh engine on a clock that
// moves only when told, the devserver trusted through the web settings and named as the
// directory, a frame loop driven until a condition holds, and direct HTTPS calls to the backend.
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
#include <hesk/testing/sdk_frames.h>
#include <hesk/v3_sdk_manager.h>
#include <web/web_request.h>
#include <nlohmann/json.hpp>

namespace sdktest {

using namespace std::chrono_literals;

// A reply of the backend read as JSON (discarded when the body is not JSON).
struct Reply {
    int status = 0;
    nlohmann::json json;
    std::string body;
};

// Direct HTTPS calls to the devserver, verified against its authority.
class Backend {
public:
    explicit Backend(const devserver::TestServer& server)
        : client_("127.0.0.1", server.HttpsPort()) {
        client_.set_ca_cert_path(server.CaFile().c_str());
        client_.enable_server_certificate_verification(true);
        client_.set_connection_timeout(5);
        client_.set_read_timeout(10);
    }

    Reply Post(const std::string& path, const httplib::Params& form,
               const std::string& bearer = "") {
        return Read(client_.Post(path.c_str(), Headers(bearer), form));
    }
    Reply PostBody(const std::string& path, const std::string& body, const std::string& type,
                   const std::string& bearer = "") {
        return Read(client_.Post(path.c_str(), Headers(bearer), body, type.c_str()));
    }
    Reply PostMultipart(const std::string& path, const httplib::MultipartFormDataItems& items,
                        const std::string& bearer = "") {
        return Read(client_.Post(path.c_str(), Headers(bearer), items));
    }
    Reply Get(const std::string& path, const std::string& bearer = "") {
        return Read(client_.Get(path.c_str(), Headers(bearer)));
    }
    Reply Admin(const std::string& path, const nlohmann::json& body) {
        return PostBody("/_gameservice/" + path, body.dump(), "application/json");
    }

private:
    static httplib::Headers Headers(const std::string& bearer) {
        httplib::Headers headers;
        if (!bearer.empty()) headers.emplace("Authorization", "Bearer " + bearer);
        return headers;
    }
    static Reply Read(const httplib::Result& result) {
        Reply reply;
        if (!result) return reply;
        reply.status = result->status;
        reply.body = result->body;
        reply.json = nlohmann::json::parse(result->body, nullptr, false);
        return reply;
    }
    httplib::SSLClient client_;
};

using Hesk::testing::DecodeForm;

class SdkTest : public ::testing::Test {
protected:
    SdkTest() : engine_(0.0), backend_(server_) {}

    void SetUp() override {
        Hesk::testing::ResetSdkCoreState();
        web::Settings::SetExtraCaFile(server_.CaFile());
        Hesk::SDKSettings::SetDirectoryBase(Hesk::NamesEnv::gold, server_.HttpsUrl());
    }
    void TearDown() override {
        server_.ReleaseHangs();
        Hesk::testing::ResetSdkCoreState();
        web::Settings::SetExtraCaFile({});
    }

    // Runs frames (with a short pause between them) until the condition holds or time is up.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
        return Hesk::testing::RunFramesUntil(done, limit);
    }

    // Runs frames for a short while so that anything that would happen, happens.
    void Settle(std::chrono::milliseconds span = 150ms) {
        RunUntil([] { return false; }, span);
    }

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

    devserver::TestServer server_;
    engine::testing::EngineFixture engine_;
    Backend backend_;
};

}  // namespace sdktest
