// Shared set-up of the service-feature tests: a fresh engine on a manual clock whose frames run
// the SDK's main-thread queue, the devserver as directory and backend over verified HTTPS, a
// character token obtained from the backend, request-log helpers and a captured log.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <devserver/test_server.h>
#include <engine/log.h>
#include <engine/testing/engine_fixture.h>
#include <nlohmann/json.hpp>

namespace featuretest {

using namespace std::chrono_literals;

// Direct HTTPS calls to the devserver, verified against its authority.
class Backend {
public:
    explicit Backend(const devserver::TestServer& server);
    ~Backend();
    // Form POST; the reply body parsed as JSON (null when it is not JSON).
    nlohmann::json Post(const std::string& path,
                        const std::vector<std::pair<std::string, std::string>>& form,
                        const std::string& bearer = "");
    nlohmann::json Admin(const std::string& path, const nlohmann::json& body = nlohmann::json());
    nlohmann::json State();
    // GET of the raw body; status 0 when the request failed.
    std::pair<int, std::string> GetRaw(const std::string& path_or_url);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class ServiceTest : public ::testing::Test {
protected:
    ServiceTest();
    ~ServiceTest() override;
    void SetUp() override;
    void TearDown() override;

    // Runs frames (with a short pause between them) until the condition holds or time is up.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s);
    // Runs frames for a short while so that anything that would happen, happens.
    void Settle(std::chrono::milliseconds span = 150ms);
    // Moves the engine clock (real and game time) on, then runs one frame.
    void Advance(double seconds);

    // Application description (game "game", version "1.2") and the directory, awaited.
    void StartSdk();
    // Signs an anonymous account in at the backend and holds its character token in the SDK's
    // session records, as after the character login. Returns the token.
    std::string SignInCharacter(const std::string& user = "player",
                                const std::string& character = "c-1");

    // Request-log entries of a path (method filter optional).
    std::vector<nlohmann::json> Requests(const std::string& path,
                                         const std::string& method = "") const;
    // Name/value pairs of a form body, percent-decoded.
    static std::vector<std::pair<std::string, std::string>> DecodeForm(std::string_view text);

    // Fails the test when a text reached the captured log.
    void ExpectNotLogged(const std::string& text) const;

    devserver::TestServer server_;
    engine::testing::EngineFixture engine_;
    Backend backend_;
    engine::LogCapture log_;

private:
    int hook_ = -1;
};

}  // namespace featuretest
