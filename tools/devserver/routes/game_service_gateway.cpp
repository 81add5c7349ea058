// Gateway "gateway": character tokens for an account's characters and the character list.
#include "game_service_http.h"

namespace devserver::gameservice {
namespace {

ordered_json CharacterJson(const Character& character) {
    ordered_json out = ordered_json::object();
    out["character_id"] = character.id;
    out["server_id"] = character.server_id;
    out["name"] = character.name;
    out["create_time"] = IsoTime(character.created);
    return out;
}

// Finds or creates the character, then issues a token for it. The parameter and ownership checks
// return before the token is issued, so a refused request leaves none behind.
void AuthorizeCharacter(const Call& call, httplib::Response& res, State& state,
                        const Token& token) {
    const auto id = call.Get("current_character_id");
    if (id.empty()) {
        return BusinessError(res, "1001", "missing parameter: current_character_id");
    }
    const std::int64_t account_id = token.account_id;
    const auto scopes = SplitList(call.Get("scope"), ',');
    auto it = state.characters.find(id);
    if (it == state.characters.end()) {
        // The server_id is stored only at this point; a later call with a different one doesn't
        // change the character. The creation time comes from the backend's clock and so follows
        // its offset.
        Character created;
        created.id = id;
        created.account_id = account_id;
        created.name = "character " + id;
        created.server_id = call.Get("server_id");
        created.created = state.Now();
        it = state.characters.emplace(id, created).first;
    } else if (it->second.account_id != account_id) {
        return BusinessError(res, "4003", "the character belongs to another account");
    }
    std::int64_t expire_at = 0;
    const std::string text =
        state.IssueToken(TokenKind::Character, account_id, id, scopes, &expire_at);
    const auto client_id = call.Get("client_id");
    // The game is the part of the client id before the first colon: "101:abc" gives "101", and an
    // id without a colon is used whole. It is written after IssueToken because the token must
    // already be in the map. The chat login check compares against it and refuses a token whose
    // game is empty.
    state.tokens.at(text).game_id = client_id.substr(0, client_id.find(':'));
    ordered_json body = ordered_json::object();
    body["access_token"] = text;
    body["expire_at"] = expire_at;
    body["account_id"] = std::to_string(account_id);
    body["character_id"] = id;
    // The character is added before this point, so one created by this same request is in the list
    // too.
    if (call.Get("need_character_ids") == "true") {
        ordered_json ids = ordered_json::array();
        for (const auto* c : state.CharactersOf(account_id)) ids.push_back(c->id);
        body["character_ids"] = std::move(ids);
    }
    Reply(res, body);
}

void ListCharacters(const Call& call, httplib::Response& res, State& state, const Token& token) {
    // Relies on the token's account still existing, since at() throws for an unknown id.
    const Account& account = state.accounts.at(token.account_id);
    const auto id = call.Get("account_id");
    const auto name = call.Get("account_name");
    if (id.empty() && name.empty()) {
        return BusinessError(res, "1001", "missing parameter: account_id or account_name");
    }
    // The id takes priority: when it is given, the name is not compared. Ids are compared as text,
    // so "007" doesn't match account 7.
    if ((!id.empty() && id != std::to_string(account.id)) || (id.empty() && name != account.name)) {
        return BusinessError(res, "4003", "the account does not belong to the token");
    }
    ordered_json list = ordered_json::array();
    for (const auto* c : state.CharactersOf(account.id)) list.push_back(CharacterJson(*c));
    ordered_json body = ordered_json::object();
    body["characters"] = std::move(list);
    Reply(res, body);
}

}  // namespace

void InstallGateway(Router& router) {
    const std::string base = ServicePath("gateway");

    // A character id seen for the first time becomes a character of the token's account.
    router.Post(base + "/authorize/character", WithToken(TokenKind::Account, AuthorizeCharacter));

    // Both gateway routes take the account token. The character token issued by the first is the
    // kind that multipart uploads and the chat login check require.
    router.Post(base + "/characters", WithToken(TokenKind::Account, ListCharacters));
}

}  // namespace devserver::gameservice
