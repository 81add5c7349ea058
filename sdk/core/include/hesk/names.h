// Names: the service directory. One request lists the services the SDK needs; the reply maps
// each name to scheme, host, port and path, from which GetServerUrl builds base URLs. A failed or
// unusable reply is requested again after 30 seconds.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hesk/jotra.h"
#include "hesk/names_env.h"
#include "hesk/settings.h"

namespace Hesk::testing {
void ResetSdkCoreState();
}  // namespace Hesk::testing

namespace Hesk {

class Names {
public:
    using Env = NamesEnv;
    using NamesInitCallBack = std::function<void(bool success, const std::string& message)>;

    static Names& SharedInstance();

    // Sends the directory request (POST "/batchlocate/" on the environment's directory base);
    // the callback runs once per attempt, repeats included.
    void Init(std::string gameID, std::string gameVersion, Env env, std::string server,
              std::string account_channel, std::string review_version, std::string Platform,
              NamesInitCallBack callBack);

    // Base URL of a named service, or "https://api." + default host + "/hesk/" + name when the
    // directory gave no usable entry.
    std::string GetServerUrl(std::string_view serverName) const;
    // The chat server's directory entry; the default entry before a reply lists one; none when
    // the reply lists it as something other than an object.
    std::optional<JsonValue> GetChatServer() const;
    // Directory base address of the environment (beta and dev have their own, others use gold).
    std::string GetNames(Env env, std::string_view server = {}) const;

    // The requested services: the list set by the host with the missing default names appended,
    // or the default list itself when none was set.
    const std::vector<std::string>& ServersList();
    void SetServersList(std::vector<std::string> list);
    static const std::vector<std::string>& DefaultServersList();

    int IntervalTime() const { return _intervalTime; }

    Env env = Env::gold;
    std::string JsonString;

    // Directory reply's "servers" member as last parsed (none before the first parsed reply).
    const std::optional<JsonValue>& ServicesDict() const { return _servicesDict; }

    Names(const Names&) = delete;
    Names& operator=(const Names&) = delete;

private:
    friend void testing::ResetSdkCoreState();
    Names() = default;
    bool ParsingInitCallback(std::string_view jsonString);

    int _intervalTime = SDKSettings::kDirectoryRepeatMilliseconds;
    std::optional<std::vector<std::string>> _serverList;
    std::optional<JsonValue> _servicesDict;
};

}  // namespace Hesk
