// Test helpers that talk to the devserver directly: account and character tokens for a game and
// character, admin calls.
#pragma once

#include <httplib.h>

#include <string>

#include <devserver/test_server.h>
#include <nlohmann/json.hpp>

#include "hesk/chat/testing/xmpp_test_peer.h"

namespace Hesk::Chat::testing {

// Fetches tokens from a local devserver over one HTTPS client that checks the server against the
// devserver's own CA file. The calls build on each other: PeerOptions needs a character token, and
// CharacterToken first logs in an account and sends its jwt as bearer. All requests block the
// caller. A request that gets no answer yields an empty object, and so an empty token rather than
// an exception.
class ChatBackend {
public:
    explicit ChatBackend(const devserver::TestServer& server)
        : server_(server), client_("127.0.0.1", server.HttpsPort()) {
        client_.set_ca_cert_path(server.CaFile().c_str());
        client_.enable_server_certificate_verification(true);
        client_.set_connection_timeout(5);
        client_.set_read_timeout(10);
    }

    // An anonymous account's token, and a character token for CHARACTER of GAME.
    std::string AccountToken(const std::string& game, const std::string& name) {
        // Game "7" gives "7:1.0".
        const std::string client_id = game + ":1.0";
        auto reply = Post("/hesk/auth2/authorize_anonymous?client_id=" + client_id,
                          {{"client_id", client_id},
                           {"client_key", "key"},
                           {"user", name},
                           {"password", "secret-pw"},
                           {"scope", "auth,pay,message"}});
        return reply.value("jwt", "");
    }
    std::string CharacterToken(const std::string& game, const std::string& character,
                               const std::string& account_name = "") {
        const std::string client_id = game + ":1.0";
        // Without an account name, one is derived from the character: "42" logs in as "player-42",
        // so different characters get different accounts by default.
        const auto jwt =
            AccountToken(game, account_name.empty() ? "player-" + character : account_name);
        auto reply = Post("/hesk/gateway/authorize/character?client_id=" + client_id,
                          {{"client_id", client_id}, {"current_character_id", character}}, jwt);
        return reply.value("access_token", "");
    }
    // A bare peer's options for the chat user of CHARACTER of game 7, with its token.
    XmppTestPeerOptions PeerOptions(const std::string& user, const std::string& character) {
        XmppTestPeerOptions o;
        o.port = server_.ChatPort();
        o.user = user;
        // The chat login takes the character token as its password.
        o.password = CharacterToken("7", character);
        o.ca_file = server_.CaFile();
        return o;
    }

    // The result is dropped, so a failed admin call goes unnoticed here.
    void Admin(const std::string& path, const nlohmann::json& body) {
        client_.Post(("/_gameservice/" + path).c_str(), body.dump(), "application/json");
    }

private:
    nlohmann::json Post(const std::string& path, const httplib::Params& form,
                        const std::string& bearer = "") {
        httplib::Headers headers;
        if (!bearer.empty()) headers.emplace("Authorization", "Bearer " + bearer);
        auto result = client_.Post(path.c_str(), headers, form);
        if (!result) return nlohmann::json::object();
        return nlohmann::json::parse(result->body, nullptr, false);
    }

    // Held by reference: the test server has to outlive this object.
    const devserver::TestServer& server_;
    httplib::SSLClient client_;
};

}  // namespace Hesk::Chat::testing
