// Build settings of the launcher in one place: game and package ids, per-environment endpoints
// and client keys, store and publisher page hosts, development gate addresses. Defaults are the
// build's; a built-in text asset "launcher_settings" (JSON) or the host can override them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace Morv {

struct EnvironmentSettings {
    std::string entranceUrl;  // ends in "/entrance"
    std::string clientKey;    // never logged
    std::string paySarnUrl;   // bare host name
};

struct LauncherSettings {
    std::string gameID = "tovr";
    std::string bundleID = "com.quorvel.ashbloom.gplay";
    std::string sarnUrl = "https://sarn.tovr.example:10443/config";
    EnvironmentSettings beta{"https://entrance-beta.tovr.example/entrance", "Bt7q2Lm9Xa",
                             "pay-beta.tovr.example"};
    EnvironmentSettings dev{"https://entrance-dev.tovr.example/entrance", "Dv4k8Rn1Wc",
                            "pay-dev.tovr.example"};
    EnvironmentSettings gold{"https://entrance.tovr.example/entrance", "Gd2p6Js3Ye",
                             "pay.tovr.example"};
    // Store page: "https://" + storeHost + "/store/apps/details?id=" + storePackageId.
    std::string storeHost = "apps.store.example";
    std::string storePackageId = "com.ferngale.gp.eu";
    // Publisher pages: "https://" + publisherPagesHost + "/s1/privacyPolicy.html" and
    // ".../s1/Terms.html".
    std::string publisherPagesHost = "pages.vantu.example";
    // Development gate servers by their WexaD2Config::ServerAddress value.
    std::map<std::int32_t, std::string> gateAddresses = DefaultGateAddresses();

    static std::map<std::int32_t, std::string> DefaultGateAddresses();

    // Members of a JSON object replace the defaults they name (environments as objects with
    // entranceUrl, clientKey, paySarnUrl; gateAddresses as an object keyed by number). Raises
    // FormatError for malformed text or members of the wrong type.
    static LauncherSettings FromJson(std::string_view json);
};

class LauncherConfig {
public:
    // The settings in force: set by the host, else read once from the built-in text asset
    // "launcher_settings", else the defaults.
    static const LauncherSettings& Current();
    static void Set(LauncherSettings settings);
    // Back to "not read yet" (tests, engine restart).
    static void Reset();
};

}  // namespace Morv
