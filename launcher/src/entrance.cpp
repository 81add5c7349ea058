// Entrance request: query building, the web request with its time-out, and the stored reply.
#include "launcher/entrance.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <charconv>

#include <engine/preferences.h>
#include <engine/text_assets.h>
#include <engine/type_registry.h>
#include <java/handles.h>
#include <web/web_request.h>

#include "engine/wall_clock.h"
#include "launcher/app_info.h"
#include "launcher/d.h"
#include "launcher/entrance_reply.h"
#include "launcher/errors.h"

namespace Morv {

// Asks the entrance server for the start-up configuration and keeps its reply as key and value
// texts. EntranceReq builds the URL from application, channel, build and package values, waits for
// RequestWeb and gives a non-empty reply to OnEntranceAck, which refills mEntranceInfo and raises
// OnEntrance. The getters read that shared store, so they find reply values only after the request
// succeeded. The state is static and outlives the component; ResetState clears it.
Event<const std::shared_ptr<EntranceInfo>&> Entrance::OnEntrance;
bool Entrance::NeedDoEntranceReq = true;
std::string Entrance::EntranceURL;
engine::Handle<Entrance> Entrance::entrance;
std::shared_ptr<EntranceInfo> Entrance::mEntranceInfo;
std::optional<std::string> Entrance::m_build_code;
std::string Entrance::_pid;

void Entrance::RegisterType() {
    engine::TypeRegistry::Register<Entrance>("Morv.Entrance");
}

void Entrance::OnCreated() {
    entrance = engine::Handle<Entrance>(this);
}

void Entrance::ResetState() {
    OnEntrance.Clear();
    NeedDoEntranceReq = true;
    EntranceURL.clear();
    entrance.Reset();
    mEntranceInfo.reset();
    m_build_code.reset();
    _pid.clear();
}

// None means either that there is no store yet or that the key is absent. The value is returned as
// a copy, so it stays valid when the next reply clears the store.
std::optional<std::string> Entrance::GetEntranceInfo(const std::string& key) {
    if (!mEntranceInfo) return std::nullopt;
    const std::string* value = mEntranceInfo->Find(key);
    if (value == nullptr) return std::nullopt;
    return *value;
}

// Works before any reply by creating the store, but values set here are lost when OnEntranceAck
// clears it.
void Entrance::SetEntranceInfo(const std::string& key, const std::string& value) {
    if (!mEntranceInfo) mEntranceInfo = std::make_shared<EntranceInfo>();
    mEntranceInfo->Set(key, value);
}

std::string Entrance::GetOriginalResBuildCode() {
    // The fallback is cached like a loaded text, so the asset is looked up once until ResetState.
    if (!m_build_code) {
        auto asset = engine::TextAssets::Load("build_code");
        m_build_code = asset ? asset->text : std::string("1000001");
    }
    return *m_build_code;
}

std::string Entrance::GetPid() {
    if (!_pid.empty()) return _pid;
    try {
        java::ClassRef meta("com.vantu.sdk.common.utils.MetaUtils");
        std::int32_t pid = meta.CallStatic<std::int32_t>("pid");
        _pid = std::to_string(pid);
        // A pid of 0 counts as unset and is replaced by the default package id, which is then
        // cached like a real one.
        if (_pid == "0") _pid = "2080001";
    } catch (const std::exception&) {
        // The next call asks again.
    }
    return _pid;
}

std::int32_t Entrance::GetPidValue() {
    std::string pid = GetPid();
    std::int32_t value = 0;
    auto [end, ec] = std::from_chars(pid.data(), pid.data() + pid.size(), value);
    // The whole text must be a number in the 32-bit range: "2080001" gives 2080001, while an empty
    // pid or trailing characters give 0.
    if (pid.empty() || ec != std::errc() || end != pid.data() + pid.size()) return 0;
    return value;
}

std::string Entrance::ClientIP() {
    // A stored address wins even when it is empty. Only without the entry does the device look up
    // its own, which can raise LauncherError.
    if (auto ip = GetEntranceInfo(EntranceKey::ClientIP)) return *ip;
    return GetIPAddress();
}

std::string Entrance::GetIPAddress() {
    char host[256] = {};
    // One byte less than the buffer is offered, so the last zero stays in place even if a long
    // name is cut without a terminator.
    if (gethostname(host, sizeof host - 1) != 0)
        throw LauncherError("cannot read the host name of this device");
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = getaddrinfo(host, nullptr, &hints, &found);
    if (rc != 0)
        throw LauncherError(std::string("cannot resolve ") + host + ": " + gai_strerror(rc));
    std::string result = "0.0.0.0";
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        if (a->ai_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) == nullptr) continue;
        std::string address(text);
        if (address.rfind("172.", 0) == 0 || address.rfind("192.", 0) == 0) {
            result = address;
            break;
        }
    }
    freeaddrinfo(found);
    return result;
}

std::optional<std::string> Entrance::GatewayAddress() {
    return GetEntranceInfo(EntranceKey::GateAddr);
}

std::string Entrance::EntranceSarnUrl() {
    // A stored preference overrides the environment's URL, even with an empty text.
    if (engine::Preferences::HasKey("Entrance_EntranceSarnURL"))
        return engine::Preferences::GetString("Entrance_EntranceSarnURL");
    return AppInfo::EntranceUrl();
}

std::string Entrance::ClientID() {
    return "client_id=" + AppInfo::GameID() + ":" + AppInfo::Version() + ".0";
}
std::string Entrance::BundleID() {
    return "bundle_id=" + AppInfo::BundleID();
}
std::string Entrance::Channel() {
    return "account_channel=" + GetChannel();
}
std::string Entrance::BuildRes() {
    return "review_version=" + GetOriginalResBuildCode();
}
std::string Entrance::Platform() {
    return "Platform=android";
}
std::string Entrance::Api() {
    return "api=2";
}
std::string Entrance::Pid() {
    return "pkgid=" + GetPid();
}

std::string Entrance::BuildEntranceUrl(std::int64_t localTicks) {
    return AppInfo::EntranceUrl() + "?" + ClientID() + "&" + BundleID() + "&" + Channel() + "&" +
           BuildRes() + "&" + Platform() + "&" + Pid() + "&" + Api() +
           "&time=" + std::to_string(localTicks);
}

engine::Task<void> Entrance::EntranceReq() {
    // Lowered before the first wait, so code that checks the flag does not start a second request
    // while this one runs. An empty or failed reply raises it again; an exception from RequestWeb
    // or OnEntranceAck leaves it lowered.
    NeedDoEntranceReq = false;
    std::string url = BuildEntranceUrl(engine::WallClock::LocalTicks());
    EntranceURL = url;
    std::optional<std::string> reply = co_await RequestWeb(url);
    D::Error("EntranceReq result=" + (reply ? MaskReplyForLog(*reply) : std::string()));
    if (!reply || reply->empty()) {
        NeedDoEntranceReq = true;
        co_return;
    }
    OnEntranceAck(*reply);
}

namespace {

// Aborts a request that is still running when the waiting task goes away.
struct AbortUnlessDone {
    web::WebRequest::Ptr request;
    ~AbortUnlessDone() {
        if (request && !request->IsDone()) request->Abort();
    }
};

}  // namespace

engine::Task<std::optional<std::string>> Entrance::RequestWeb(std::string url) {
    // The guard lives in the coroutine's frame, so destroying the task during the wait below also
    // runs its destructor.
    AbortUnlessDone guard{web::WebRequest::Get(url)};
    web::WebRequest::Ptr request = guard.request;
    request->SetTimeout(kTimeoutSeconds);
    request->SetMaxBodyBytes(EntranceReplyLimits::kMaxBodyBytes);
    std::string error;
    try {
        request->Send();
    } catch (const web::WebError& e) {
        // A request that could not be sent has nothing to wait for; it skips to the shared log,
        // pause and empty result below.
        error = e.what();
    }
    if (error.empty()) {
        // A capturing lambda must not be a temporary of the co_await expression: this compiler
        // destroys such temporaries twice.
        auto finished = engine::WaitUntil([request] { return request->IsDone(); });
        co_await finished;
        // A successful request with an empty body does not count as a reply and goes on to the
        // error path.
        if (request->GetResult() == web::Result::Success && !request->Text().empty())
            co_return request->Text();
        // A body past the cap has more characters than a reply may have.
        if (request->BodyLimitReached()) throw OverflowError("Input Json is too long.");
        error = request->Error();
    }
    D::Error("WebReq Error:" + error);
    // The pause comes before the caller learns of the failure, so a caller that retries at once
    // still leaves a second between attempts.
    co_await engine::WaitSeconds(1);
    co_return std::nullopt;
}

void Entrance::OnEntranceAck(const std::string& json) {
    // The same object is refilled for each reply, so holders of the shared pointer see the new
    // values.
    if (!mEntranceInfo) mEntranceInfo = std::make_shared<EntranceInfo>();
    // Clearing comes before parsing, so keys of an earlier reply never mix with new ones, and a
    // malformed reply leaves the store empty.
    mEntranceInfo->Clear();
    std::optional<EntranceInfo> flat = FlattenEntranceReply(json);
    if (!flat) {
        D::Error(MaskReplyForLog(json));
        throw CancelledError("the entrance reply is not a JSON object");
    }
    for (const auto& [key, value] : *flat) mEntranceInfo->Set(key, value);
    // Raised after every key is stored, so subscribers see the complete reply, also through
    // GetEntranceInfo.
    OnEntrance.Invoke(mEntranceInfo);
}

}  // namespace Morv
