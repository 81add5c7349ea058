// Entrance service: the launcher's start-up GET, answered per environment or by a script.
//   GET /entrance, /gold/entrance, /beta/entrance, /dev/entrance
//        the environment's reply: cdn_url (this server's /cdn/), flag_debug,
//        min_compatible_version, force_update_url, gate_addr, client_ip, remote_dyn_res_version,
//        sdk_config, review_state, open_ts, sign, env, and a nested object "server" {region, name}
//   GET /scenario/NAME/entrance   scripted replies:
//        object    flat members of every kind       nested    nested objects, null members
//        array     a JSON array                     text      plain text, status 200
//        empty     empty body, status 200           notfound  404 with a JSON body
//        slow      the gold reply after 6 s         secrets   members named like tokens and keys
//        minversion/V  the gold reply with min_compatible_version V
//        forceurl/U    the gold reply with force_update_url U (the rest of the path)
//        size/N    an object of exactly N bytes     values/N  an object with N members
//        flaky/N/TAG   status 503 for the first N requests of that path, then the gold reply
// Every entrance request must carry the launcher's query (client_id, bundle_id, account_channel,
// review_version, Platform, pkgid, api, time); otherwise the answer is 400.
#include <charconv>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "route_module.h"

namespace {

using nlohmann::ordered_json;

std::optional<long long> Number(const std::string& text) {
    long long value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

std::string BaseUrl(const httplib::Request& req) {
    std::string scheme = req.ssl != nullptr ? "https" : "http";
    return scheme + "://" + req.get_header_value("Host");
}

ordered_json EnvironmentReply(const httplib::Request& req, const std::string& env) {
    ordered_json reply;
    reply["cdn_url"] = BaseUrl(req) + "/cdn/";
    reply["flag_debug"] = env == "gold" ? "1.0.3" : "1.0.3-" + env;
    reply["min_compatible_version"] = "1.0.0";
    reply["force_update_url"] =
        "https://apps.store.example/store/apps/details?id=com.ferngale.gp.eu";
    reply["gate_addr"] = "127.0.0.1:9000";
    reply["client_ip"] = req.remote_addr;
    reply["remote_dyn_res_version"] = "1";
    reply["sdk_config"] = "0";
    reply["review_state"] = 0;
    reply["open_ts"] = 1700000000;
    reply["sign"] = "MFwwDQYJKoZIhvcNAQEBBQADSwAwSAJBAL0";
    reply["env"] = env;
    reply["server"] = {{"region", "local"}, {"name", "devserver-" + env}};
    return reply;
}

bool HasLauncherQuery(const httplib::Request& req) {
    for (const char* name : {"client_id", "bundle_id", "account_channel", "review_version",
                             "Platform", "pkgid", "api", "time"})
        if (!req.has_param(name)) return false;
    return true;
}

void Json(httplib::Response& res, const ordered_json& body, int status = 200) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

std::mutex flaky_mutex;
std::map<std::string, long long> flaky_counts;

}  // namespace

DEVSERVER_ROUTE_MODULE(entrance) {
    router.Get(R"(/(?:(gold|beta|dev)/)?entrance)",
               [](const httplib::Request& req, httplib::Response& res) {
                   if (!HasLauncherQuery(req)) return Json(res, {{"error", "query"}}, 400);
                   std::string env = req.matches[1].matched ? req.matches[1].str() : "gold";
                   Json(res, EnvironmentReply(req, env));
               });

    devserver::Gate* gate = context.gate;
    router.Get(R"(/scenario/(.+)/entrance)", [gate](const httplib::Request& req,
                                                    httplib::Response& res) {
        if (!HasLauncherQuery(req)) return Json(res, {{"error", "query"}}, 400);
        const std::string name = req.matches[1].str();
        const auto slash = name.find('/');
        const std::string kind = name.substr(0, slash);
        const std::string arg = slash == std::string::npos ? "" : name.substr(slash + 1);

        if (kind == "object") {
            Json(res, {{"cdn_url", "https://cdn.example/res/"},
                       {"flag_debug", "7"},
                       {"count", 5},
                       {"big", 9007199254740993LL},
                       {"ratio", 1.5},
                       {"on", true},
                       {"off", false},
                       {"text", "caf\xC3\xA9"}});
        } else if (kind == "nested") {
            Json(res, ordered_json::parse(R"({"cdn_url":"x","a":{"b":1,"c":"d","z":null,)"
                                          R"("deep":{"k":1},"list":[1,"two"]},"n":null,)"
                                          R"("arr":[1,2],"e":{}})"));
        } else if (kind == "array") {
            Json(res, ordered_json::array({1, 2, 3}));
        } else if (kind == "text") {
            res.set_content("service is fine", "text/plain");
        } else if (kind == "empty") {
            res.set_content("", "application/json");
        } else if (kind == "notfound") {
            Json(res, {{"error", "no such entrance"}}, 404);
        } else if (kind == "slow") {
            if (!gate->Sleep(std::chrono::milliseconds(6000))) return;
            Json(res, EnvironmentReply(req, "gold"));
        } else if (kind == "secrets") {
            Json(res, ordered_json::parse(
                          R"({"cdn_url":"x","access_token":"tok-123","apiKey":"k-456",)"
                          R"("auth":{"client_secret":"s-789","Password":["p-1"],"user":"u"}})"));
        } else if (kind == "minversion") {
            ordered_json reply = EnvironmentReply(req, "gold");
            reply["min_compatible_version"] = arg;
            Json(res, reply);
        } else if (kind == "forceurl") {
            ordered_json reply = EnvironmentReply(req, "gold");
            reply["force_update_url"] = arg;
            Json(res, reply);
        } else if (kind == "size") {
            auto n = Number(arg);
            const std::string frame = R"({"pad":""})";
            if (!n || *n < static_cast<long long>(frame.size()) || *n > 10000000)
                return Json(res, {{"error", "size"}}, 400);
            std::string body = R"({"pad":")" + std::string(*n - frame.size(), 'x') + "\"}";
            res.set_content(body, "application/json");
        } else if (kind == "values") {
            auto n = Number(arg);
            if (!n || *n > 1000000) return Json(res, {{"error", "values"}}, 400);
            std::string body = "{";
            for (long long i = 0; i < *n; ++i) {
                if (i > 0) body += ',';
                body += "\"" + std::to_string(i) + "\":0";
            }
            body += "}";
            res.set_content(body, "application/json");
        } else if (kind == "flaky") {
            const auto tag_at = arg.find('/');
            auto n = Number(arg.substr(0, tag_at));
            if (!n) return Json(res, {{"error", "flaky"}}, 400);
            long long seen;
            {
                std::lock_guard lock(flaky_mutex);
                seen = ++flaky_counts[req.path];
            }
            if (seen <= *n) return Json(res, {{"error", "try again"}, {"attempt", seen}}, 503);
            Json(res, EnvironmentReply(req, "gold"));
        } else {
            Json(res, {{"error", "unknown scenario"}}, 404);
        }
    });
}
