// Push registration ("message"), translation ("translate") and the build-configuration report.
#include <algorithm>

#include "game_service_http.h"

namespace devserver::gameservice {
namespace {

// Stores push registrations and build reports in the shared state and answers translation requests
// with marked-up copies of their text. Registration and translation go through WithToken, so they
// start with a valid character token and the state already locked. The report route needs no
// token, so it validates the body first and takes the lock itself just before storing.
// Registration and translation refusals go out with HTTP status 200 and are told apart by the
// body, whereas a malformed report gets a real 400.
bool LanguageCode(const std::string& code) {
    // "zh-CN" and "pt_BR" pass; an empty or one-letter code is too short.
    return code.size() >= 2 && code.size() <= 10 &&
           std::all_of(code.begin(), code.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
           });
}

ordered_json TranslateError(std::string_view message) {
    ordered_json error = ordered_json::object();
    error["code"] = 400;
    error["message"] = std::string(message);
    ordered_json body = ordered_json::object();
    body["error"] = std::move(error);
    return body;
}

// Why a report does not have the report's shape, or empty.
std::string ReportProblem(const nlohmann::json& report) {
    // Also catches a body that is not JSON, since the discarded value from a failed parse is not
    // an object.
    if (!report.is_object()) return "the report is not a JSON object";
    for (const char* key : {"bundle_id", "env", "client_version", "udid", "device_id"}) {
        // The contains test has to come first: operator[] on a const object must not be given a
        // missing key.
        if (!report.contains(key) || !report[key].is_string()) {
            return std::string("missing text member ") + key;
        }
    }
    if (!report.contains("sdk") || !report["sdk"].is_array()) return "missing array member sdk";
    // An empty sdk array passes and is later reported as 0 modules.
    for (const auto& each : report["sdk"]) {
        if (!each.is_object() || !each.contains("name") || !each["name"].is_string() ||
            !each.contains("version") || !each["version"].is_string()) {
            return "every sdk entry needs text members name and version";
        }
    }
    return {};
}

void RegisterPushDevice(const Call& call, httplib::Response& res, State& state,
                        const Token& token) {
    ordered_json body = ordered_json::object();
    for (const char* key : {"device_type", "device_token"}) {
        if (call.Get(key).empty()) {
            body["status"] = false;
            body["error_msg"] = std::string("missing parameter: ") + key;
            return Reply(res, body);
        }
    }
    ordered_json fields = ordered_json::object();
    for (const char* key :
         {"device_type", "device_token", "user_id", "for_user", "user_name", "language", "location",
          "baidu_appid", "baidu_user", "baidu_channel", "appID", "device_id"}) {
        // Copies just the parameters that were sent, so an absent one leaves no key while an empty
        // one is stored as empty text.
        if (auto value = call.Find(key)) fields[key] = *value;
    }
    const auto device_token = call.Get("device_token");
    auto& list = state.push_registrations;
    // Keeps one registration per device token, whichever account made it: registering again under
    // another character replaces the old entry instead of adding a second.
    std::erase_if(list, [&](const PushRegistration& r) {
        return r.fields.value("device_token", "") == device_token;
    });
    list.push_back({token.account_id, token.character_id, std::move(fields)});
    body["status"] = true;
    Reply(res, body);
}

void Translate(const Call& call, httplib::Response& res, State&, const Token&) {
    const auto text = call.Get("q");
    const auto target = call.Get("target");
    if (text.empty()) return Reply(res, TranslateError("missing q"));
    if (!LanguageCode(target)) return Reply(res, TranslateError("invalid target"));
    ordered_json item = ordered_json::object();
    // No translation takes place: q "hello" with target "fr" comes back as "[fr] hello", which
    // shows that the text passed through here.
    item["translatedText"] = "[" + target + "] " + text;
    item["detectedSourceLanguage"] = "und";
    ordered_json data = ordered_json::object();
    data["translations"] = ordered_json::array({item});
    ordered_json body = ordered_json::object();
    body["data"] = std::move(data);
    Reply(res, body);
}

}  // namespace

void InstallMessaging(Router& router) {
    router.Post(ServicePath("message") + "/device/register/aws",
                WithToken(TokenKind::Character, RegisterPushDevice));

    router.Get(ServicePath("translate") + "/translate", WithToken(TokenKind::Character, Translate));

    router.Post("/beta/sdk", [](const httplib::Request& req, httplib::Response& res) {
        // The false argument turns off exceptions, so bad input reaches ReportProblem as a
        // discarded value.
        const auto report = nlohmann::json::parse(req.body, nullptr, false);
        const std::string problem = ReportProblem(report);
        ordered_json body = ordered_json::object();
        if (!problem.empty()) {
            body["code"] = 400;
            body["message"] = problem;
            return Reply(res, body, 400);
        }
        State& state = TheState();
        std::lock_guard lock(state.mutex);
        // Parsed a second time because the plain json type sorts object keys, while ordered_json
        // keeps the order the client sent. The first parse succeeded, so this one does not fail on
        // syntax.
        state.build_reports.push_back(ordered_json::parse(req.body));
        body["code"] = 0;
        body["message"] = "success";
        body["data"] = {{"modules", report["sdk"].size()}};
        Reply(res, body);
    });
}

}  // namespace devserver::gameservice
