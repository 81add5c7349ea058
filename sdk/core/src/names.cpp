// Service directory: the "/batchlocate/" request, reply parsing, URL building and the repeat.
#include "hesk/names.h"

#include <algorithm>

#include <engine/task.h>

#include "hesk/http2.h"
#include "hesk/sd.h"
#include "hesk/settings.h"
#include "hesk/url_text.h"

namespace Hesk {
namespace {

// Asks the service directory where the services live and builds their URLs from the reply. Init
// posts the client id and the list of wanted services; its completion passes the body to
// ParsingInitCallback, which stores the "servers" object. An attempt without a usable reply starts
// Repeat, which waits and calls Init with the same arguments, so attempts go on until one
// succeeds. GetServerUrl and GetChatServer read the stored object and use built-in defaults when
// it has no entry for the service.
std::string Joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& name : names) {
        if (!out.empty()) out += ',';
        out += name;
    }
    return out;
}

// Owns copies of the Init arguments, because they must survive both the request and the wait
// before the next attempt.
struct InitArgs {
    std::string gameID, gameVersion;
    Names::Env env;
    std::string server, account_channel, review_version, platform;
    Names::NamesInitCallBack callBack;
};

// Waits on the engine's real-time clock, then runs Init again on the main thread.
engine::Task<void> Repeat(InitArgs args, int interval_ms) {
    // Dividing by 1000.0 keeps fractions of a second: 1500 ms waits 1.5 s.
    co_await engine::WaitSecondsRealtime(interval_ms / 1000.0);
    Names::SharedInstance().Init(std::move(args.gameID), std::move(args.gameVersion), args.env,
                                 std::move(args.server), std::move(args.account_channel),
                                 std::move(args.review_version), std::move(args.platform),
                                 std::move(args.callBack));
}

}  // namespace

Names& Names::SharedInstance() {
    static Names* instance = new Names();  // lives for the process
    return *instance;
}

const std::vector<std::string>& Names::DefaultServersList() {
    static const std::vector<std::string> list = {
        "auth2",      "chat",     "translate",
        "gateway",    "gateway2", "message",
        "fileserver", "pay2",     std::string(SDKSettings::kChatServerKey),
        "mailserver", "chat2"};
    return list;
}

// A list set by the host keeps its order, and default names it lacks are appended: "pay2, x"
// becomes "pay2, x, auth2, chat" and so on. The merged list is stored, so further calls add
// nothing.
const std::vector<std::string>& Names::ServersList() {
    if (!_serverList) {
        _serverList = DefaultServersList();
    } else {
        for (const auto& name : DefaultServersList()) {
            if (std::find(_serverList->begin(), _serverList->end(), name) == _serverList->end()) {
                _serverList->push_back(name);
            }
        }
    }
    return *_serverList;
}

// Replaces the whole list; the defaults are merged in again by the next ServersList call.
void Names::SetServersList(std::vector<std::string> list) {
    _serverList = std::move(list);
}

// The second argument is ignored: the base depends on the environment alone.
std::string Names::GetNames(Env e, std::string_view) const {
    return SDKSettings::DirectoryBase(e);
}

void Names::Init(std::string gameID, std::string gameVersion, Env e, std::string server,
                 std::string account_channel, std::string review_version, std::string Platform,
                 NamesInitCallBack callBack) {
    // Stored before the request goes out, since GetServerUrl needs it for the default host even
    // while no reply has arrived.
    env = e;
    const std::string client_id = gameID + ":" + gameVersion;
    // The three build values follow the ampersands without names; escaped so that none of them
    // can add parameters of its own.
    const std::string url = GetNames(e) +
                            "/batchlocate/?client_id=" + UrlText::EncodeQueryComponent(client_id) +
                            "&" + UrlText::EncodeQueryComponent(account_channel) + "&" +
                            UrlText::EncodeQueryComponent(review_version) + "&" +
                            UrlText::EncodeQueryComponent(Platform);
    const Http2::Fields fields = {
        {"client_id", client_id}, {"services", Joined(ServersList())}, {"user", "game:mytype"}};
    SD::LogError("Names: [{0}] [{1}] [{2}]", EnvName(e), server, UrlText::RedactForLog(url));

    // The strings are moved from here on, so the URL, the form fields and the log line have to be
    // built before this point.
    InitArgs args{std::move(gameID),
                  std::move(gameVersion),
                  e,
                  std::move(server),
                  std::move(account_channel),
                  std::move(review_version),
                  std::move(Platform),
                  callBack};
    Http2::Post(url, fields,
                [this, url, args = std::move(args)](bool success, const std::string& result,
                                                    const std::string& body) mutable {
                    SD::LogError("Names ret:" + UrlText::RedactForLog(url) + "\tcontent:" + body);
                    std::string message = result;
                    bool outcome = false;
                    // Once the transfer succeeds, the callback's message is a JSON object with the
                    // result name and the body, even if parsing then fails. After a failed
                    // transfer it is the bare result name.
                    if (success) {
                        JsonValue wrapped = JsonValue::object();
                        wrapped["message"] = result;
                        wrapped["data"] = body;
                        message = Jotra::Serialize(wrapped);
                        outcome = ParsingInitCallback(body);
                    }
                    // Repeat takes its own copy of args, which leaves args.callBack usable on the
                    // next line. As the callback runs for each completed attempt, a caller may see
                    // several failures before a success.
                    if (!outcome) engine::StartTask(Repeat(args, _intervalTime));
                    if (args.callBack) args.callBack(outcome, message);
                });
}

// Returns false, leaving the earlier dictionary untouched, when the text is not a JSON object or
// has no "servers" member. If "servers" is present but not an object, the dictionary is cleared
// and the result is still true, so no repeat starts and the defaults apply.
bool Names::ParsingInitCallback(std::string_view jsonString) {
    auto reply = Jotra::Deserialize(jsonString);
    if (!reply || !reply->is_object()) return false;
    auto it = reply->find("servers");
    if (it == reply->end()) return false;
    _servicesDict = it->is_object() ? std::optional<JsonValue>(std::move(*it)) : std::nullopt;
    return true;
}

std::string Names::GetServerUrl(std::string_view serverName) const {
    std::string built;
    if (_servicesDict) {
        auto it = _servicesDict->find(serverName);
        if (it != _servicesDict->end()) {
            try {
                if (!it->is_object()) throw ConversionError("service entry is not an object");
                const JsonValue& entry = *it;
                // A missing member is simply left out of the URL, but one holding null makes
                // TextForm throw, which discards the entry.
                const auto member = [&](std::string_view key) -> std::optional<std::string> {
                    auto m = entry.find(key);
                    if (m == entry.end()) return std::nullopt;
                    return Jotra::TextForm(*m);
                };
                if (auto schema = member("schema"); schema && !schema->empty()) {
                    built += *schema + "://";
                }
                if (auto host = member("host"); host && !host->empty()) built += *host;
                // TextForm makes the number 443 and the string "443" equal here, so both are
                // omitted, while 8443 is appended as ":8443".
                if (auto port = member("https_port"); port && !port->empty() && *port != "443") {
                    built += ":" + *port;
                }
                if (auto path = member("path"); path && !path->empty()) built += *path;
            } catch (const std::exception&) {
                // Drops the half-built text so that the length check below selects the default
                // URL.
                built.clear();
            }
        }
    }
    if (built.size() <= 9) {
        return "https://api." + SDKSettings::DefaultHost(env) + "/hesk/" + std::string(serverName);
    }
    return built;
}

// There are three outcomes: an object entry is copied out, an entry of another kind gives nullopt,
// and a missing entry or dictionary gives the default below.
std::optional<JsonValue> Names::GetChatServer() const {
    const std::string_view key = SDKSettings::kChatServerKey;
    if (_servicesDict) {
        auto it = _servicesDict->find(key);
        if (it != _servicesDict->end()) {
            if (it->is_object()) return *it;
            return std::nullopt;
        }
    }
    // The default uses the same four member names as a directory entry, with the port as text, so
    // callers can read both alike.
    JsonValue entry = JsonValue::object();
    entry["host"] = SDKSettings::DefaultChatHost();
    entry["https_port"] = std::string(SDKSettings::kDefaultChatPort);
    entry["path"] = "";
    entry["schema"] = "tcp";
    return entry;
}

}  // namespace Hesk
