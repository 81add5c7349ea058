// Named-service requests: URL from the directory, client id, percent-encoded query and form,
// bearer tokens, and the success/error completion shapes.
#include "hesk/sdk_core.h"

#include <engine/log.h>
#include <web/web_request.h>

#include "hesk/http2.h"
#include "hesk/names.h"
#include "hesk/sd.h"
#include "hesk/settings.h"
#include "hesk/url_text.h"
#include "hesk/v3_sdk_manager.h"
#include "request_texts.h"

namespace Hesk {
namespace {

using Method = SDKCore::Method;

// Calls services by name: the base URL comes from Names, while client id and tokens come from the
// shared V3SDKManager. HeskResuest awaits the reply and shapes the callback's arguments itself;
// the account and character forms reach it through TokenRequest, which adds the bearer header.
// Request is the other path: it sends and returns, leaving completion to the request that
// CheckedRequest built. Params and headers are JSON objects throughout, and AsObject turns
// anything else into an empty one.
JsonValue AsObject(JsonValue value) {
    return value.is_object() ? std::move(value) : JsonValue::object();
}

std::string Encoded(const std::string& key, const JsonValue& value) {
    return UrlText::EncodeQueryComponent(key) + "=" +
           UrlText::EncodeQueryComponent(Jotra::TextForm(value));
}

// Pairs follow the order of items(): {"a":"x","b":"y"} gives "a=x&b=y", and an empty object gives
// an empty string, so callers add the "?" themselves.
std::string JoinedQuery(const JsonValue& params) {
    std::string out;
    for (const auto& [key, value] : params.items()) {
        if (!out.empty()) out += '&';
        out += Encoded(key, value);
    }
    return out;
}

// The separator depends on whether the path brought its own query: "/mail" continues with
// "?client_id=", "/mail?page=2" with "&client_id=".
void AppendClientId(std::string& url, const std::string& client_id) {
    url += url.find('?') != std::string::npos ? "&client_id=" : "?client_id=";
    url += UrlText::EncodeQueryComponent(client_id);
}

// Values go in as raw text, unlike in JoinedQuery; escaping them here would make the escapes part
// of the field values.
std::vector<web::FormField> FormOf(const JsonValue& params) {
    std::vector<web::FormField> form;
    for (const auto& [key, value] : params.items()) form.push_back({key, Jotra::TextForm(value)});
    return form;
}

// A Header that is null or otherwise not an object counts as no extra headers.
void ApplyHeaders(web::WebRequest& request, const JsonValue& headers) {
    if (!headers.is_object()) return;
    for (const auto& [name, value] : headers.items()) {
        request.SetRequestHeader(name, Jotra::TextForm(value));
    }
}

// Throws instead of overwriting, so a header the caller has set is never silently replaced. The
// map must already be an object.
void AddUnique(JsonValue& map, std::string_view key, std::string value) {
    if (map.contains(key)) {
        throw SdkError("An item with the same key has already been added. Key: " +
                       std::string(key));
    }
    map[std::string(key)] = std::move(value);
}

// The coroutine owns its arguments by value because they must survive suspension. The exception is
// missing, a view whose text has to outlive the task; both callers pass constants. With an empty
// token the callback gets that text with no content and nothing is sent.
engine::Task<void> TokenRequest(std::string token, std::string_view missing, std::string Name,
                                std::string Path, Method NameMethod, SDKCore::Params Param,
                                SDKCore::NamesRequestCallBack CallBack, SDKCore::Params Header) {
    Header = AsObject(std::move(Header));
    if (token.empty()) {
        if (CallBack) CallBack(false, std::string(missing), std::nullopt);
        co_return;
    }
    // If the caller's Header already holds this key, the SdkError leaves through the task and
    // HeskResuest is not reached.
    AddUnique(Header, SDKCore::JWTTokenKey, SDKCore::CreateJWTToken(token));
    co_await SDKCore::HeskResuest(std::move(Name), std::move(Path), NameMethod, std::move(Param),
                                  std::move(CallBack), std::move(Header));
}

// A method without a case here, such as Merge, gives nullopt, which Request reports through its
// callback.
std::optional<web::Method> WebMethod(Method method) {
    switch (method) {
        case Method::Get:
            return web::Method::Get;
        case Method::Head:
            return web::Method::Head;
        case Method::Post:
            return web::Method::Post;
        case Method::Put:
            return web::Method::Put;
        case Method::Delete:
            return web::Method::Delete;
        case Method::Patch:
            return web::Method::Patch;
        case Method::Options:
            return web::Method::Options;
        default:
            return std::nullopt;
    }
}

}  // namespace

std::string SDKCore::CreateJWTToken(std::string_view token) {
    return "Bearer " + std::string(token);
}

// Joins id and version with a colon, so "g7" and "1.2" give "g7:1.2". The result is empty while
// the manager has no appInfo.
std::string SDKCore::ClientId() {
    const auto& app = V3SDKManager::Manager().appInfo;
    if (!app) return {};
    return app->GameId + ":" + app->GameVersion;
}

// The callback is mandatory here, though optional in Request, and a null one throws before any
// work is done. Otherwise it runs after Wait: with the reply text on success, or with a small JSON
// object holding the error on failure.
engine::Task<void> SDKCore::HeskResuest(std::string Name, std::string Path, Method NameMethod,
                                        Params Param, NamesRequestCallBack CallBack,
                                        Params Header) {
    if (!CallBack) throw SdkError("HeskResuest: CallBack is null");
    std::string url = Names::SharedInstance().GetServerUrl(Name) + Path;
    Param = AsObject(std::move(Param));
    const std::string client_id = ClientId();
    // Overwrites any client_id the caller passed. Post and Put thus carry it twice, in the body
    // and in the URL.
    Param["client_id"] = client_id;

    // Get and Delete carry Param in the URL. Param holds at least client_id by now, so the "?" is
    // never left dangling; since it is added unconditionally, Path must not bring a query of its
    // own for these methods.
    if (NameMethod == Method::Get || NameMethod == Method::Delete) {
        url += "?" + JoinedQuery(Param);
    } else {
        AppendClientId(url, client_id);
    }

    web::WebRequest::Ptr request;
    switch (NameMethod) {
        case Method::Post:
            request = web::WebRequest::Post(url, FormOf(Param));
            break;
        case Method::Put:
            // Put sends its form as ready-made text, so the content type has to be stated here.
            // AddUnique needs an object to work on, and it throws before sending if the caller has
            // already set Content-Type.
            if (!Header.is_object()) Header = JsonValue::object();
            AddUnique(Header, "Content-Type", "application/x-www-form-urlencoded");
            request = web::WebRequest::Put(url, JoinedQuery(Param), "");
            break;
        case Method::Delete:
            request = web::WebRequest::Delete(url);
            break;
        default:
            request = web::WebRequest::Get(url);
            break;
    }
    ApplyHeaders(*request, Header);
    request->SetTimeout(SDKSettings::kNamedRequestTimeoutSeconds);
    request->Send();
    co_await request->Wait();

    if (request->GetResult() == web::Result::Success) {
        // A successful Delete reports this fixed JSON whatever the server sent, so the callback
        // gets parseable text even for an empty reply.
        const std::string text =
            NameMethod == Method::Delete ? R"({"success":"success"})" : request->Text();
        CallBack(true, "success", text);
    } else {
        JsonValue err = JsonValue::object();
        // An empty error text becomes JSON null, so the callback then receives {"err":null} and
        // the key is present in either case.
        err["err"] = request->Error().empty() ? JsonValue(nullptr) : JsonValue(request->Error());
        CallBack(false, "error", Jotra::Serialize(err));
    }
}

// Not a coroutine itself: the token is read at the moment of the call, so a later Logout does not
// change the bearer that this task sends.
engine::Task<void> SDKCore::HeskAccountRequest(std::string Name, std::string Path,
                                               Method NameMethod, Params Param,
                                               NamesRequestCallBack CallBack, Params Header) {
    return TokenRequest(V3SDKManager::Manager().AccountToken(), RequestTexts::kNoAccountToken,
                        std::move(Name), std::move(Path), NameMethod, std::move(Param),
                        std::move(CallBack), std::move(Header));
}

// Same route as the account form, but with the gateway record's access_token as the bearer and its
// own text for a missing token.
engine::Task<void> SDKCore::HeskCharacterRequest(std::string Name, std::string Path,
                                                 Method NameMethod, Params Param,
                                                 NamesRequestCallBack CallBack, Params Header) {
    return TokenRequest(V3SDKManager::Manager().CharacterToken(), RequestTexts::kNoCharacterToken,
                        std::move(Name), std::move(Path), NameMethod, std::move(Param),
                        std::move(CallBack), std::move(Header));
}

// Returns without waiting for the reply. Standard exceptions from building or sending are logged
// here and do not reach the caller.
void SDKCore::Request(const std::string& Name, const std::string& Path, Method NameMethod,
                      Params Param, NamesRequestCallBack CallBack, Params Header) {
    // Merge is the highest value let through. A number cast from beyond it is dropped without a
    // callback, while Merge itself goes on to get the unsupported-method answer below.
    if (static_cast<int>(NameMethod) > static_cast<int>(Method::Merge)) return;
    try {
        Param = AsObject(std::move(Param));
        // The token travels in the bearer header set further down, so a copy among the caller's
        // params is removed before they reach the URL or the form.
        Param.erase("access_token");
        const std::string client_id = ClientId();
        Param["client_id"] = client_id;

        std::string url = Names::SharedInstance().GetServerUrl(Name) + Path;
        // Only Get puts Param in the query; Delete sends it as a form here, unlike in HeskResuest.
        if (NameMethod == Method::Get) {
            url += "?" + JoinedQuery(Param);
        } else {
            AppendClientId(url, client_id);
        }
        const auto method = WebMethod(NameMethod);
        if (!method) {
            if (CallBack) CallBack(false, "error : unsupported method Merge", std::nullopt);
            return;
        }
        // CallBack is passed without std::move because the missing-token branch still needs it. On
        // a null result the callback has already been told, so a plain return keeps it to one
        // call.
        auto request = CheckedRequest(url, *method, CallBack);
        if (!request) return;
        // Path may bring token fields in its query, hence the redacted form in the log.
        engine::Log::Warning("HTTPRequest CreateRequest: " + UrlText::RedactForLog(url));
        if (NameMethod != Method::Get) request->SetForm(FormOf(Param));
        ApplyHeaders(*request, Header);

        // Checked after the method and the URL, so a call with several problems reports those
        // first. At this point the request is built but unsent, and returning drops it.
        const std::string token = V3SDKManager::Manager().CharacterToken();
        if (token.empty()) {
            if (CallBack) {
                CallBack(false, std::string(RequestTexts::kNoCharacterToken), std::nullopt);
            }
            return;
        }
        request->SetRequestHeader(std::string(JWTTokenKey), CreateJWTToken(token));
        request->Send();
    } catch (const std::exception& e) {
        SD::LogException(e);
    }
}

}  // namespace Hesk
