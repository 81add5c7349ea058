// Named configuration of the service SDK core: directory and default service hosts per
// environment, the chat server's directory entry, the build-report host, time-outs and limits.
// Hosts and tests may change the addresses before the SDK starts.
#pragma once

#include <string>
#include <string_view>

#include "hesk/names_env.h"

namespace Hesk {

class SDKSettings {
public:
    // Directory base address of an environment (Names::GetNames); "/batchlocate/" follows it.
    static std::string DirectoryBase(NamesEnv env);
    static void SetDirectoryBase(NamesEnv env, std::string url);

    // Default service host of an environment; fallback URLs are
    // "https://api." + host + "/hesk/" + service.
    static std::string DefaultHost(NamesEnv env);
    static void SetDefaultHost(NamesEnv env, std::string host);

    // Host of the default chat entry that GetChatServer gives before a directory reply lists one.
    static std::string DefaultChatHost();
    static void SetDefaultChatHost(std::string host);

    // Scheme and host of the build-configuration report; the report goes to this +
    // kBuildReportPath.
    static std::string BuildReportHost();
    static void SetBuildReportHost(std::string base);

    // Time-out of every request of the request layer (Http2) that sets none of its own; a request
    // still running then ends with the web layer's time-out completion. Default 60 seconds.
    static int RequestTimeoutSeconds();
    static void SetRequestTimeoutSeconds(int seconds);

    // Restores every address and limit above to its built-in value.
    static void ResetToDefaults();

    // Key under which the directory lists the chat server.
    static constexpr std::string_view kChatServerKey = "chatserver.hesk";
    static constexpr std::string_view kDefaultChatPort = "7666";
    static constexpr std::string_view kBuildReportPath = "/beta/sdk";
    // Time-out of named-service requests (SDKCore::HeskResuest and its wrappers).
    static constexpr int kNamedRequestTimeoutSeconds = 10;
    // Wait before a failed directory request is repeated.
    static constexpr int kDirectoryRepeatMilliseconds = 30000;
    // Shown in place of token values in record text forms and logged URLs.
    static constexpr std::string_view kTokenMask = "******";
};

}  // namespace Hesk
