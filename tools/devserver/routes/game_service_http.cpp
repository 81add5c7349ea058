// Parameter access, bearer checks and replies shared by the game-service routes.
#include "game_service_http.h"

#include "url_codec.h"

namespace devserver::gameservice {
namespace {

// Gives the routes one view of a request and one way to answer it. Call parses the query and form
// once in its constructor, and the lookups then read those lists, where the first pair with a name
// wins over later duplicates. WithToken ties the pieces together: it builds the Call, checks the
// client id, takes the state lock, resolves the bearer token and only then runs the route body. A
// failed check has already written its reply, so the caller just returns.
std::optional<std::string> Lookup(const Fields& fields, std::string_view name) {
    for (const auto& [key, value] : fields) {
        if (key == name) return value;
    }
    return std::nullopt;
}

}  // namespace

// Keeps a reference to the request, so a Call must not outlive it.
Call::Call(const httplib::Request& request) : req(request) {
    if (const auto q = req.target.find('?'); q != std::string::npos) {
        query_ = ParseUrlEncoded(std::string_view(req.target).substr(q + 1));
    }
    const auto type = req.get_header_value("Content-Type");
    // A prefix test, so a type followed by "; charset=utf-8" still counts as a form.
    if (type.rfind("application/x-www-form-urlencoded", 0) == 0) {
        form_ = ParseUrlEncoded(req.body);
    }
    for (const auto& [name, part] : req.files) {
        // Parts with a file name are uploads and stay out of the parameters; a handler reads them
        // from req.files.
        if (part.filename.empty()) form_.emplace_back(name, part.content);
    }
}

std::optional<std::string> Call::Find(std::string_view name) const {
    // A form field that is present but empty still hides a query value of the same name.
    if (auto value = Lookup(form_, name)) return value;
    return Lookup(query_, name);
}

std::optional<std::string> Call::Query(std::string_view name) const {
    return Lookup(query_, name);
}

std::string Call::Bearer() const {
    const auto header = req.get_header_value("Authorization");
    static constexpr std::string_view kPrefix = "Bearer ";
    // The size test also turns a bare "Bearer " with no token into an empty result.
    if (header.size() <= kPrefix.size() || header.compare(0, kPrefix.size(), kPrefix) != 0) {
        return {};
    }
    return header.substr(kPrefix.size());
}

PublicAddress Call::Address(const State& state) const {
    if (state.public_address) return *state.public_address;
    PublicAddress address{"https", "127.0.0.1", ""};
    const auto host = req.get_header_value("Host");
    if (!host.empty()) {
        const auto colon = host.rfind(':');
        // Splits at the last colon unless a bracket closes after it: "[::1]:8443" gives host
        // "[::1]" and port "8443", while "[::1]" has its last colon inside the address and stays
        // whole.
        if (colon != std::string::npos && host.find(']', colon) == std::string::npos) {
            address.host = host.substr(0, colon);
            address.port = host.substr(colon + 1);
        } else {
            address.host = host;
        }
    }
    if (address.port.empty()) address.port = "443";
    return address;
}

std::string Call::PublicBase(const State& state) const {
    const auto a = Address(state);
    std::string base = a.schema + "://" + a.host;
    if (a.port != "443") base += ":" + a.port;
    return base;
}

void Reply(httplib::Response& res, const ordered_json& body, int status) {
    res.status = status;
    // Replies can echo request text; with the replace handler, invalid UTF-8 becomes a replacement
    // character instead of making dump throw.
    res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                    "application/json");
}

void BusinessError(httplib::Response& res, std::string_view code, std::string_view message) {
    ordered_json body = ordered_json::object();
    body["error_code"] = std::string(code);
    body["error_msg"] = std::string(message);
    Reply(res, body);
}

void Unauthorized(httplib::Response& res) {
    ordered_json body = ordered_json::object();
    body["error_code"] = "401";
    body["error_msg"] = "invalid or expired token";
    res.set_header("WWW-Authenticate", "Bearer");
    Reply(res, body, 401);
}

bool RequireClientId(const Call& call, httplib::Response& res) {
    const auto id = call.Get("client_id");
    const auto colon = id.find(':');
    // Both sides of the first colon must be non-empty: "game:1.0" passes, ":1.0" and "game:" do
    // not, and a missing parameter reads as empty and fails too.
    if (colon == std::string::npos || colon == 0 || colon + 1 == id.size()) {
        ordered_json body = ordered_json::object();
        body["error_code"] = "400";
        body["error_msg"] = "missing or malformed client_id";
        Reply(res, body, 400);
        return false;
    }
    return true;
}

const Token* RequireToken(const State& state, const Call& call, httplib::Response& res,
                          TokenKind kind) {
    const Token* token = state.ValidToken(call.Bearer(), kind);
    if (token == nullptr) Unauthorized(res);
    return token;
}

Handler WithToken(TokenKind kind, TokenHandler body) {
    return [kind, body = std::move(body)](const httplib::Request& req, httplib::Response& res) {
        Call call(req);
        if (!RequireClientId(call, res)) return;
        State& state = TheState();
        // Held until the body returns, because the token points into state.tokens. The mutex is
        // not recursive, so a body must not lock it again.
        std::lock_guard lock(state.mutex);
        const Token* token = RequireToken(state, call, res, kind);
        if (!token) return;
        body(call, res, state, *token);
    };
}

std::vector<std::string> SplitList(std::string_view text, char separator) {
    std::vector<std::string> out;
    while (!text.empty()) {
        const auto at = text.find(separator);
        auto item = text.substr(0, at);
        if (!item.empty()) out.emplace_back(item);
        // Without this break, npos + 1 would wrap to 0, remove nothing and loop forever. Empty
        // items are dropped, so "a,,b," yields "a" and "b".
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + 1);
    }
    return out;
}

std::string ServicePath(std::string_view service) {
    return "/hesk/" + std::string(service);
}

}  // namespace devserver::gameservice
