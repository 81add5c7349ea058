// Entrance: the start-up request to the entrance service, its flattened reply offered by key,
// and the identity values that go into the request.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <engine/component.h>
#include <engine/handle.h>
#include <engine/task.h>

#include "launcher/entrance_reply.h"
#include "launcher/event.h"

namespace Morv {

class EntranceKey {
public:
    static constexpr const char* CDNUrl = "cdn_url";
    static constexpr const char* ResourceVersion = "flag_debug";
    static constexpr const char* MinCompatibleVersion = "min_compatible_version";
    static constexpr const char* RemoteDynamicResVersion = "remote_dyn_res_version";
    static constexpr const char* ConfigCodeDynamicVersion = "flag_debug";
    static constexpr const char* RandomMapVersion = "sdk_config";
    static constexpr const char* IOS_Ts = "review_state";
    static constexpr const char* serverOpenTime = "open_ts";
    static constexpr const char* rsaPK = "sign";
    static constexpr const char* ForceUpdateUrl = "force_update_url";
    static constexpr const char* ClientIP = "client_ip";
    static constexpr const char* GateAddr = "gate_addr";
};

class Entrance : public engine::Component {
public:
    static constexpr const char* EnvironmentPrefKey = "EntranceType";
    static constexpr int kTimeoutSeconds = 5;

    // Raised after every flattened reply with the dictionary (the same object every time).
    static Event<const std::shared_ptr<EntranceInfo>&> OnEntrance;
    // False while a request runs and after a stored reply; true after a request without reply.
    static bool NeedDoEntranceReq;
    static std::string EntranceURL;
    static engine::Handle<Entrance> entrance;

    // One request; never retries. Fails (the task's error) only when a non-empty reply is not
    // a JSON object (CancelledError) or exceeds the reader's limits (OverflowError).
    static engine::Task<void> EntranceReq();

    static std::optional<std::string> GetEntranceInfo(const std::string& key);
    // Adds or replaces an entry; creates the dictionary when no reply came yet.
    static void SetEntranceInfo(const std::string& key, const std::string& value);
    // The dictionary itself (none before the first reply).
    static std::shared_ptr<EntranceInfo> EntranceInfoDict() { return mEntranceInfo; }

    static std::string GetResBuildCode() { return "0"; }
    static std::string GetOriginalResBuildCode();
    static std::string GetPlatform() { return "android"; }
    static std::string GetChannel() { return GetPid(); }
    static std::string GetPid();
    static std::int32_t GetPidValue();
    static std::string GetApiVer() { return "2"; }
    static std::string ClientIP();
    // A local private IPv4 address ("172." or "192."), else "0.0.0.0"; LauncherError when the
    // own host name cannot be resolved.
    static std::string GetIPAddress();
    static std::optional<std::string> GatewayAddress();
    static std::string EntranceSarnUrl();

    static std::string ClientID();
    static std::string BundleID();
    static std::string Channel();
    static std::string BuildRes();
    static std::string Platform();
    static std::string Api();
    static std::string Pid();

    // The request URL as EntranceReq builds it, with the given time value.
    static std::string BuildEntranceUrl(std::int64_t localTicks);

    static void RegisterType();
    // Back to the state at process start (engine restart, tests).
    static void ResetState();

protected:
    void OnCreated() override;

private:
    static engine::Task<std::optional<std::string>> RequestWeb(std::string url);
    static void OnEntranceAck(const std::string& json);

    static std::shared_ptr<EntranceInfo> mEntranceInfo;
    static std::optional<std::string> m_build_code;
    static std::string _pid;
};

}  // namespace Morv
