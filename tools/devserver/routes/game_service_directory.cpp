// Directory of the game-service backend and the product catalogue on the directory's base.
#include <algorithm>
#include <array>

#include "game_service_http.h"

namespace devserver::gameservice {
namespace {

// Services this backend serves, and the chat server's directory key.
constexpr std::array<std::string_view, 5> kServices = {"auth2", "gateway", "message", "fileserver",
                                                       "translate"};
// Kept out of kServices because its entry is not built from this server's address: it is the
// object set through /_gameservice/config.
constexpr std::string_view kChatServerKey = "chatserver.hesk";

// A fixed list, built anew for each request. Prices are strings, so "0.99" goes out exactly as
// written and not as a floating-point number.
ordered_json Catalogue() {
    ordered_json list = ordered_json::array();
    const struct {
        const char* product;
        const char* cp;
        const char* price;
        const char* name;
    } items[] = {{"com.hesk.gem60", "gem_60", "0.99", "60 Gems"},
                 {"com.hesk.gem300", "gem_300", "4.99", "300 Gems"},
                 {"com.hesk.monthly", "monthly_card", "9.99", "Monthly Card"}};
    for (const auto& item : items) {
        ordered_json entry = ordered_json::object();
        entry["product_id"] = item.product;
        entry["cp_product"] = item.cp;
        entry["price"] = item.price;
        entry["currency"] = "USD";
        entry["name"] = item.name;
        list.push_back(std::move(entry));
    }
    return list;
}

}  // namespace

void InstallDirectory(Router& router) {
    // The path is a regular expression: "/?" accepts it with or without the trailing slash.
    router.Post("/batchlocate/?", [](const httplib::Request& req, httplib::Response& res) {
        Call call(req);
        // On failure the handler adds nothing more to the response and returns before it touches
        // the state.
        if (!RequireClientId(call, res)) return;
        std::vector<std::string> wanted = SplitList(call.Get("services"), ',');
        State& state = TheState();
        std::lock_guard lock(state.mutex);
        // Resolved once, under the lock, and used for all entries built here, so one answer can't
        // mix two addresses when the configuration changes.
        const auto address = call.Address(state);
        ordered_json servers = ordered_json::object();
        // An empty list selects all names. Otherwise the request only filters: "auth2,foo" returns
        // auth2 alone, and the unknown name is left out without an error.
        const auto asked = [&](std::string_view name) {
            return wanted.empty() || std::find(wanted.begin(), wanted.end(), name) != wanted.end();
        };
        for (const auto name : kServices) {
            if (!asked(name)) continue;
            ordered_json entry = ordered_json::object();
            entry["schema"] = address.schema;
            entry["host"] = address.host;
            entry["https_port"] = address.port;
            entry["path"] = ServicePath(name);
            servers[std::string(name)] = std::move(entry);
        }
        // "echo" (the echo routes) is listed only when asked for by name: a test service.
        if (std::find(wanted.begin(), wanted.end(), "echo") != wanted.end()) {
            ordered_json entry = ordered_json::object();
            entry["schema"] = address.schema;
            entry["host"] = address.host;
            entry["https_port"] = address.port;
            entry["path"] = "/echo";
            servers["echo"] = std::move(entry);
        }
        // Two conditions: the entry must be configured and the name selected. Without a configured
        // entry the key is absent, even when the client asks for it by name. The entry is copied,
        // so the stored one stays for later requests.
        if (state.chat_entry && asked(kChatServerKey)) {
            servers[std::string(kChatServerKey)] = *state.chat_entry;
        }
        ordered_json body = ordered_json::object();
        body["servers"] = std::move(servers);
        Reply(res, body);
    });

    router.Get("/api/v2/buylist/drell", [](const httplib::Request& req, httplib::Response& res) {
        Call call(req);
        ordered_json data = ordered_json::object();
        // A missing game_id still gets the normal shape, with an empty buy_list and an error_msg
        // beside it, so a client can read data.buy_list in both cases.
        if (call.Get("game_id").empty()) {
            data["buy_list"] = ordered_json::array();
            data["error_msg"] = "missing game_id";
        } else {
            data["buy_list"] = Catalogue();
        }
        ordered_json body = ordered_json::object();
        body["data"] = std::move(data);
        Reply(res, body);
    });
}

}  // namespace devserver::gameservice
