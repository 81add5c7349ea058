// Admin routes of the game-service backend, for tests:
//   POST /_gameservice/config  {"public": {"schema","host","port"} | null,
//                               "chat": {directory entry} | null,
//                               "account_token_seconds": N, "character_token_seconds": N}
//   POST /_gameservice/clock   {"advance": SECONDS}: moves the backend's clock (token expiry)
//   POST /_gameservice/ban     {"account_id": N | "device": ID, "forbid_type": "0"|"1",
//                               "forbid_until": N} or with "clear": true
//   GET  /_gameservice/state   accounts, identities, characters, orders, files, registrations
//                              and reports (no tokens or password hashes)
//   POST /_gameservice/reset   forgets everything
#include "game_service_http.h"

namespace devserver::gameservice {
namespace {

// Writes {"error": message} with status 400. Handlers write `return Bad(...)`, which works because
// both return void, and which stops them before their own success reply.
void Bad(httplib::Response& res, std::string_view message) {
    ordered_json body = ordered_json::object();
    body["error"] = std::string(message);
    Reply(res, body, 400);
}

template <class F>
Handler JsonBody(F&& body) {
    // The returned handler owns a copy of the callable, moved in when it was a temporary, so it
    // outlives the install call. The lambda isn't mutable, so the callable must be callable as
    // const.
    return [body = std::forward<F>(body)](const httplib::Request& req, httplib::Response& res) {
        // An empty body counts as {}, so routes whose fields are optional can be posted without
        // one. With exceptions switched off, malformed text gives a discarded value, which is not
        // an object and so fails the next check together with arrays, numbers and strings.
        const auto input =
            nlohmann::json::parse(req.body.empty() ? "{}" : req.body, nullptr, false);
        if (!input.is_object()) return Bad(res, "the body must be a JSON object");
        State& state = TheState();
        // The lock is held until the handler has run and written its reply, so a handler uses the
        // state directly and must not lock this mutex again.
        std::lock_guard lock(state.mutex);
        // Handlers read fields with at(), get() and value() and don't check types themselves: a
        // missing required key or a wrong type throws here and becomes a 400 with the library's
        // text. Nothing is rolled back, so fields a handler stored before the throw stay stored.
        try {
            body(input, res, state);
        } catch (const nlohmann::json::exception& e) {
            Bad(res, e.what());
        }
    };
}

// Builds the whole snapshot from references into the state, so the caller must hold the state's
// mutex until it returns. Keys come out in the order they are assigned, as ordered_json keeps
// insertion order.
ordered_json StateJson(const State& state) {
    ordered_json accounts = ordered_json::array();
    for (const auto& [id, account] : state.accounts) {
        ordered_json a = ordered_json::object();
        a["account_id"] = id;
        a["account_name"] = account.name;
        ordered_json identities = ordered_json::array();
        // Identities sit in one list for all accounts, so it is scanned once per account. An
        // identity with platform "guest" and user "42" is shown as "guest:42"; an account without
        // identities gets an empty array.
        for (const auto& identity : state.identities) {
            if (identity.account_id == id)
                identities.push_back(identity.platform + ":" + identity.user);
        }
        a["identities"] = std::move(identities);
        ordered_json characters = ordered_json::array();
        for (const auto* c : state.CharactersOf(id)) characters.push_back(c->id);
        a["characters"] = std::move(characters);
        a["anti_status"] = account.anti.status;
        a["anti_fail_count"] = account.anti.fail_count;
        // Tells only whether a ban is set. Its forbid_until is not compared with the clock, so a
        // ban whose time has passed still shows as true until it is cleared.
        a["banned"] = account.ban.has_value();
        accounts.push_back(std::move(a));
    }
    ordered_json orders = ordered_json::array();
    for (const auto& order : state.orders) {
        ordered_json o = ordered_json::object();
        o["order_id"] = order.order_no;
        o["account_id"] = order.account_id;
        o["provider"] = order.provider;
        o["product_id"] = order.product_id;
        o["status"] = order.status;
        o["cancel_reason"] = order.cancel_reason;
        orders.push_back(std::move(o));
    }
    ordered_json files = ordered_json::array();
    for (const auto& [id, file] : state.files) {
        ordered_json f = ordered_json::object();
        f["file_id"] = id;
        f["file_name"] = file.name;
        // Only the length of the content is reported; the bytes themselves stay out of the
        // snapshot.
        f["size"] = file.bytes.size();
        f["mime"] = file.mime;
        f["permanent"] = file.permanent;
        files.push_back(std::move(f));
    }
    ordered_json registrations = ordered_json::array();
    for (const auto& r : state.push_registrations) {
        // Starts from a copy of the registered fields. The two ids are assigned afterwards, so
        // they replace fields of the same name.
        ordered_json entry = r.fields;
        entry["account_id"] = r.account_id;
        entry["character_id"] = r.character_id;
        registrations.push_back(std::move(entry));
    }
    // Assembles the parts built above; moving them avoids a second copy of each array. Device bans
    // and the settings made through /_gameservice/config are not part of the answer.
    ordered_json out = ordered_json::object();
    out["now"] = state.Now();
    out["accounts"] = std::move(accounts);
    out["orders"] = std::move(orders);
    out["files"] = std::move(files);
    out["push_registrations"] = std::move(registrations);
    out["order_exceptions"] = state.order_exceptions;
    out["build_reports"] = state.build_reports;
    return out;
}

}  // namespace

void InstallAdmin(Router& router) {
    router.Post(
        "/_gameservice/config",
        JsonBody([](const nlohmann::json& in, httplib::Response& res, State& state) {
            // An absent key leaves the setting as it is, null removes it and an object replaces
            // it. So {"chat": null} drops the chat entry and doesn't touch the public address. The
            // same holds for "chat" below.
            if (in.contains("public")) {
                const auto& p = in["public"];
                if (p.is_null()) {
                    state.public_address.reset();
                } else {
                    // The host and port are required, while the schema falls back to "https". The
                    // port may be text or a number and is stored as text: 8443 and "8443" both
                    // give "8443". The new address is complete before it is assigned, so a missing
                    // host throws and the old address stays.
                    state.public_address = PublicAddress{
                        p.value("schema", "https"), p.at("host").get<std::string>(),
                        p.at("port").is_string() ? p.at("port").get<std::string>()
                                                 : std::to_string(p.at("port").get<int>())};
                }
            }
            if (in.contains("chat")) {
                const auto& chat = in["chat"];
                if (chat.is_null()) {
                    state.chat_entry.reset();
                } else {
                    // Goes through text to turn a json value into an ordered_json. The request was
                    // parsed into the sorted type, so the keys end up in alphabetical order, not
                    // in the order the client sent.
                    state.chat_entry = ordered_json::parse(chat.dump());
                }
            }
            if (in.contains("account_token_seconds")) {
                state.account_token_seconds = in["account_token_seconds"].get<std::int64_t>();
            }
            if (in.contains("character_token_seconds")) {
                state.character_token_seconds = in["character_token_seconds"].get<std::int64_t>();
            }
            Reply(res, ordered_json{{"ok", true}});
        }));

    router.Post("/_gameservice/clock",
                JsonBody([](const nlohmann::json& in, httplib::Response& res, State& state) {
                    // Advances add up: 60 and then 30 leave the offset 90 higher. Without
                    // "advance" the offset is unchanged and the call only reads the clock; a
                    // negative number moves it back.
                    state.clock_offset += in.value("advance", std::int64_t{0});
                    Reply(res, ordered_json{{"now", state.Now()}});
                }));

    router.Post(
        "/_gameservice/ban",
        JsonBody([](const nlohmann::json& in, httplib::Response& res, State& state) {
            // Without the optional fields the ban is type "1" with forbid_until 0. The type must
            // be a JSON string, as the number 1 throws and is answered with 400. These fields are
            // read even when "clear" is true, so a wrong type is refused then too.
            Ban ban{in.value("forbid_type", "1"), in.value("forbid_until", std::int64_t{0})};
            const bool clear = in.value("clear", false);
            // When both keys are given, account_id wins and the device is ignored.
            if (in.contains("account_id")) {
                auto it = state.accounts.find(in["account_id"].get<std::int64_t>());
                // An account ban is stored inside the account, so the account has to exist. Device
                // bans are keyed by the id alone and can be set before that device has been seen.
                if (it == state.accounts.end()) return Bad(res, "no such account");
                if (clear) {
                    it->second.ban.reset();
                } else {
                    it->second.ban = ban;
                }
            } else if (in.contains("device")) {
                const auto device = in["device"].get<std::string>();
                if (clear) {
                    // Erasing an id that has no ban does nothing, so clearing twice still answers
                    // ok.
                    state.device_bans.erase(device);
                } else {
                    // A second ban for the same device replaces the first.
                    state.device_bans[device] = ban;
                }
            } else {
                return Bad(res, "give account_id or device");
            }
            Reply(res, ordered_json{{"ok", true}});
        }));

    // The next N receipt verifications answer "error_code" "5004" (service busy).
    router.Post("/_gameservice/orders/busy",
                JsonBody([](const nlohmann::json& in, httplib::Response& res, State& state) {
                    // Sets the remaining number rather than adding to it: 3 followed by 1 leaves
                    // 1. Leaving out "count" sets 0, which ends the busy answers.
                    state.verify_busy_remaining = in.value("count", 0);
                    Reply(res, ordered_json{{"ok", true}});
                }));

    // Drops every stored file (benchmarks between rounds).
    router.Post("/_gameservice/files/clear",
                JsonBody([](const nlohmann::json&, httplib::Response& res, State& state) {
                    // Counted before the clear, since the map is empty afterwards.
                    const auto dropped = state.files.size();
                    state.files.clear();
                    // The running total must go to zero together with the map, because uploads are
                    // checked against it and would otherwise be refused as if the dropped files
                    // were still there. The file counter is not restarted, so new ids don't reuse
                    // earlier numbers.
                    state.stored_bytes = 0;
                    Reply(res, ordered_json{{"ok", true}, {"dropped", dropped}});
                }));

    // A GET has no JSON body to check, so this route doesn't go through JsonBody and takes the
    // lock itself, as StateJson needs.
    router.Get("/_gameservice/state", [](const httplib::Request&, httplib::Response& res) {
        State& state = TheState();
        std::lock_guard lock(state.mutex);
        Reply(res, StateJson(state));
    });

    // The content of the body is ignored, but JsonBody still requires it to be empty or a JSON
    // object.
    router.Post("/_gameservice/reset",
                JsonBody([](const nlohmann::json&, httplib::Response& res, State& state) {
                    state.Reset();
                    Reply(res, ordered_json{{"ok", true}});
                }));
}

}  // namespace devserver::gameservice
