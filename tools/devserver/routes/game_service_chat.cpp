// Chat server login check: POST /hesk/gateway/chat/verify with "Authorization: Bearer TOKEN" and
// the form field user = "gateway2|GAME|CHARACTER". 200 only when TOKEN is a live character token
// issued for that character and game (the game recorded from the client id at
// "/authorize/character"); 401 otherwise.
#include "game_service_http.h"

namespace {

constexpr std::string_view kUserPrefix = "gateway2|";

}  // namespace

DEVSERVER_ROUTE_MODULE(game_service_chat) {
    using namespace devserver::gameservice;
    router.Post(ServicePath("gateway") + "/chat/verify",
                [](const httplib::Request& req, httplib::Response& res) {
                    Call call(req);
                    State& state = TheState();
                    std::lock_guard lock(state.mutex);
                    const Token* token = RequireToken(state, call, res, TokenKind::Character);
                    if (!token) return;
                    const std::string expected =
                        std::string(kUserPrefix) + token->game_id + "|" + token->character_id;
                    if (token->game_id.empty() || call.Get("user") != expected) {
                        return Unauthorized(res);
                    }
                    ordered_json body = ordered_json::object();
                    body["ok"] = true;
                    Reply(res, body);
                });
}
