// Service-feature test set-up: engine with the host's per-frame queue, devserver, character
// token, request-log helpers.
#include "features_testing/service_test.h"

#include <httplib.h>

#include <thread>

#include <engine/engine.h>
#include <engine/time.h>
#include <hesk/names.h>
#include <hesk/settings.h>
#include <hesk/testing.h>
#include <hesk/testing/sdk_frames.h>
#include <hesk/thread_manager.h>
#include <hesk/v3_sdk_manager.h>
#include <web/web_request.h>

namespace featuretest {
namespace {

// Gives service tests a running engine, a local HTTPS backend and SDK state that is reset around
// the test. SetUp resets the SDK, points it at the test server and hooks its main-thread queue
// into the engine's frames; TearDown undoes this once pending requests have had time to finish.
// Time and queued work move on when a test runs frames through the waiting helpers. Backend calls
// go straight to the server, past the SDK, to obtain tokens or inspect state. The remaining
// helpers read back what the server received and what was logged.
nlohmann::json Read(const httplib::Result& result) {
    if (!result) return nlohmann::json();
    return nlohmann::json::parse(result->body, nullptr, false);
}

// The -1 for a character that is no hex digit lets Decode keep a stray percent sign as it stands.
int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Turns "+" into a space and "%2C" into a comma (2 * 16 + 12 = 44). A malformed escape is copied
// through, so "100%" stays "100%".
std::string Decode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The bound keeps both digits inside the text: "%41" has size 3 and passes with 2 < 3,
        // while "%4" is taken literally.
        if (text[i] == '%' && i + 2 < text.size() && Hex(text[i + 1]) >= 0 &&
            Hex(text[i + 2]) >= 0) {
            out += static_cast<char>(Hex(text[i + 1]) * 16 + Hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

}  // namespace

struct Backend::Impl {
    explicit Impl(const devserver::TestServer& server)
        : client("127.0.0.1", server.HttpsPort()), base(server.HttpsUrl()) {
        // The test server's certificate comes from its own authority, so verification needs that
        // CA file.
        client.set_ca_cert_path(server.CaFile().c_str());
        client.enable_server_certificate_verification(true);
        client.set_connection_timeout(5);
        client.set_read_timeout(10);
    }
    httplib::SSLClient client;
    std::string base;
};

Backend::Backend(const devserver::TestServer& server) : impl_(std::make_unique<Impl>(server)) {}
Backend::~Backend() = default;

nlohmann::json Backend::Post(const std::string& path,
                             const std::vector<std::pair<std::string, std::string>>& form,
                             const std::string& bearer) {
    httplib::Headers headers;
    if (!bearer.empty()) headers.emplace("Authorization", "Bearer " + bearer);
    httplib::Params params;
    // Params is a multimap sorted by name, so fields go out in name order, not in the order of the
    // form argument.
    for (const auto& [k, v] : form) params.emplace(k, v);
    return Read(impl_->client.Post(path.c_str(), headers, params));
}

nlohmann::json Backend::Admin(const std::string& path, const nlohmann::json& body) {
    // A null body, the default, is sent as an empty JSON object so that the request still carries
    // valid JSON.
    const std::string text = body.is_null() ? "{}" : body.dump();
    return Read(impl_->client.Post(("/_gameservice/" + path).c_str(), text, "application/json"));
}

nlohmann::json Backend::State() {
    return Read(impl_->client.Get("/_gameservice/state"));
}

std::pair<int, std::string> Backend::GetRaw(const std::string& path_or_url) {
    std::string path = path_or_url;
    // The client takes paths, so the server's own base is cut from a full URL. Text that does not
    // start with the base is used unchanged.
    if (path.rfind(impl_->base, 0) == 0) path = path.substr(impl_->base.size());
    auto result = impl_->client.Get(path.c_str());
    if (!result) return {0, {}};
    return {result->status, result->body};
}

// Members are built in declaration order, so server_ already exists when backend_ asks for its
// port. The raised maximum delta time leaves room for large steps in Advance.
ServiceTest::ServiceTest()
    : engine_(0.0, [](engine::EngineOptions& options) { options.maximum_delta_time = 100000; }),
      backend_(server_) {}

ServiceTest::~ServiceTest() = default;

void ServiceTest::SetUp() {
    Hesk::testing::ResetSdkCoreState();
    web::Settings::SetExtraCaFile(server_.CaFile());
    Hesk::SDKSettings::SetDirectoryBase(Hesk::NamesEnv::gold, server_.HttpsUrl());
    // The id is kept for TearDown; its initial -1 means that no hook was added.
    hook_ = engine::Engine::AddHook(engine::FramePoint::FrameStart,
                                    [](double) { Hesk::ThreadManager::Update(); });
}

void ServiceTest::TearDown() {
    // Replies the server is holding back are released first, otherwise the frames below could not
    // bring those requests to an end.
    server_.ReleaseHangs();
    // Requests still under way finish before the SDK state goes.
    Settle(50ms);
    if (hook_ >= 0) engine::Engine::RemoveHook(hook_);
    Hesk::testing::ResetSdkCoreState();
    web::Settings::SetExtraCaFile({});
}

bool ServiceTest::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return Hesk::testing::RunFramesUntil(done, limit);
}

void ServiceTest::Settle(std::chrono::milliseconds span) {
    // The condition is never true, so frames run for the whole span and the false result is of no
    // interest.
    RunUntil([] { return false; }, span);
}

void ServiceTest::Advance(double seconds) {
    // The clock moves before the frame runs, so that frame already sees the new time.
    engine_.Clock().Advance(seconds);
    engine::Engine::RunFrame();
}

void ServiceTest::StartSdk() {
    // A failed ASSERT leaves just this helper; the calling test goes on unless it checks for the
    // failure itself.
    ASSERT_TRUE(Hesk::testing::StartSdk(Hesk::testing::TestAppInfo()));
}

std::string ServiceTest::SignInCharacter(const std::string& user, const std::string& character) {
    auto account = backend_.Post("/hesk/auth2/authorize_anonymous?client_id=game:1.2",
                                 {{"client_id", "game:1.2"},
                                  {"client_key", "key"},
                                  {"user", user},
                                  {"password", "secret-pw"},
                                  {"scope", "auth,pay,message"}});
    // A reply object without "jwt" gives an empty string, and Post then sends no Authorization
    // header. The failure shows up at the token check below, with the second reply printed.
    const std::string jwt = account.value("jwt", "");
    auto reply =
        backend_.Post("/hesk/gateway/authorize/character?client_id=game:1.2",
                      {{"client_id", "game:1.2"}, {"current_character_id", character}}, jwt);
    const std::string token = reply.value("access_token", "");
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_FALSE(token.empty()) << reply.dump();
    auto& manager = Hesk::V3SDKManager::Manager();
    manager.AuthResultInfo()->SetAuthInfo(jwt);
    manager.GateWayResultInfo()->access_token = token;
    return token;
}

std::vector<nlohmann::json> ServiceTest::Requests(const std::string& path,
                                                  const std::string& method) const {
    std::vector<nlohmann::json> out;
    for (auto& entry : server_.RequestsTo(path)) {
        if (method.empty() || entry.value("method", "") == method) out.push_back(entry);
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> ServiceTest::DecodeForm(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> out;
    while (!text.empty()) {
        const auto amp = text.find('&');
        const auto item = text.substr(0, amp);
        const auto eq = item.find('=');
        // Splitting comes before decoding, so an encoded "&" or "=" inside a value does not break
        // it apart. "a=1&b" gives ("a", "1") and ("b", ""); with no separator, substr up to npos
        // takes the rest. Order and repeated names are kept.
        out.emplace_back(Decode(item.substr(0, eq)),
                         eq == std::string_view::npos ? "" : Decode(item.substr(eq + 1)));
        if (amp == std::string_view::npos) break;
        text.remove_prefix(amp + 1);
    }
    return out;
}

// Looks at the entries captured so far, so call it after the work that might log the text.
void ServiceTest::ExpectNotLogged(const std::string& text) const {
    for (const auto& entry : log_.Entries()) {
        EXPECT_EQ(entry.message.find(text), std::string::npos)
            << "reached the log: " << entry.message;
    }
}

}  // namespace featuretest
