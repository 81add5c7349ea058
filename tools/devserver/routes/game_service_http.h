// Request helpers of the game-service backend: parameters from query and form, bearer tokens,
// client-id checks and JSON replies.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <httplib.h>

#include "game_service_state.h"
#include "route_module.h"

namespace devserver::gameservice {

using Fields = std::vector<std::pair<std::string, std::string>>;

// The parameters of one request: query of the target, and the URL-encoded form body or the text
// fields of a multipart body.
class Call {
public:
    explicit Call(const httplib::Request& req);

    // The form value when present, else the query value.
    std::optional<std::string> Find(std::string_view name) const;
    std::string Get(std::string_view name) const { return Find(name).value_or(""); }
    std::optional<std::string> Query(std::string_view name) const;
    // The token of "Authorization: Bearer TOKEN", or empty.
    std::string Bearer() const;
    // Base of this backend's own URLs ("https://HOST:PORT"), as the directory hands it out.
    std::string PublicBase(const State& state) const;
    PublicAddress Address(const State& state) const;

    const httplib::Request& req;

private:
    Fields query_;
    Fields form_;
};

void Reply(httplib::Response& res, const ordered_json& body, int status = 200);
// HTTP 200 with {"error_code": code, "error_msg": message}: a refusal the client reads.
void BusinessError(httplib::Response& res, std::string_view code, std::string_view message);
// HTTP 401 for a missing, unknown, expired or wrong-kind bearer token.
void Unauthorized(httplib::Response& res);
// HTTP 400 unless the request carries a client id of the form GAME:VERSION.
bool RequireClientId(const Call& call, httplib::Response& res);
// The valid token of the kind from the bearer header, or a 401 reply. Caller holds the lock.
const Token* RequireToken(const State& state, const Call& call, httplib::Response& res,
                          TokenKind kind);

// A route body that runs with the client id checked, a valid bearer token of its kind and the
// state locked for the whole call.
using TokenHandler =
    std::function<void(const Call& call, httplib::Response& res, State& state, const Token& token)>;
Handler WithToken(TokenKind kind, TokenHandler body);

std::vector<std::string> SplitList(std::string_view text, char separator);

// Route installers, one per service.
void InstallDirectory(Router& router);
void InstallAccounts(Router& router);
void InstallOrders(Router& router);
void InstallGateway(Router& router);
void InstallFiles(Router& router);
void InstallMessaging(Router& router);
void InstallAdmin(Router& router);

// Path prefix of a named service ("/hesk/auth2").
std::string ServicePath(std::string_view service);

}  // namespace devserver::gameservice
