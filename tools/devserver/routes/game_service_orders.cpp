// Order service (under "auth2", character token): create, cancel, unpaid list, receipt
// verification with and without a pay token, exception upload, bought list, info and status.
// Replies are {"code": 0, "data": {...}} (verification: "error_code" "0"); refusals carry a
// non-zero code or error code and "error_msg". An account holds at most one unpaid order per
// provider.
#include <algorithm>

#include "game_service_http.h"

namespace devserver::gameservice {
namespace {

// Keeps client orders in state.orders and moves them from "unpaid" to "paid" or "cancelled".
// CreateOrder adds an order, CancelOrder closes it, and the two verify handlers mark it paid; the
// list handlers filter the same vector by status. Each handler runs inside WithToken, so the state
// is locked throughout, and orders are matched on the account id of the token, not on one the
// client sends. The small reply helpers fix the body shapes and leave the HTTP status at 200, so
// clients have to read the code in the body.
ordered_json OrderJson(const Order& order) {
    ordered_json out = ordered_json::object();
    // The same number is sent under two keys. The pay token, ext_info and cancel reason are left
    // out of what clients see.
    out["order_id"] = order.order_no;
    out["orderNo"] = order.order_no;
    out["product_id"] = order.product_id;
    out["cp_product"] = order.cp_product;
    out["quantity"] = order.quantity;
    out["provider"] = order.provider;
    out["server_id"] = order.server_id;
    out["character_id"] = order.character_id;
    out["status"] = order.status;
    out["create_time"] = IsoTime(order.created);
    return out;
}

void OrderReply(httplib::Response& res, ordered_json data) {
    ordered_json body = ordered_json::object();
    body["code"] = 0;
    body["data"] = std::move(data);
    Reply(res, body);
}

void OrderRefusal(httplib::Response& res, int code, std::string_view message) {
    ordered_json body = ordered_json::object();
    body["code"] = code;
    body["error_msg"] = std::string(message);
    // An empty object keeps "data" present, so refusals and successes have the same outer shape.
    body["data"] = ordered_json::object();
    Reply(res, body);
}

void VerifyReply(httplib::Response& res, std::string_view code, std::string_view message,
                 const Order* order, bool need_remove = false) {
    ordered_json body = ordered_json::object();
    body["error_code"] = std::string(code);
    body["error_msg"] = std::string(message);
    // Written just when true; in other replies the key is absent, not false.
    if (need_remove) body["need_remove_order"] = true;
    body["data"] = order ? OrderJson(*order) : ordered_json::object();
    Reply(res, body);
}

// Tests the account as well as the number, so another account's order looks the same as an unknown
// one. The pointer goes into the vector and holds only until an order is added or the list is
// cleared.
Order* FindOrder(State& state, std::int64_t account_id, const std::string& order_no) {
    for (auto& order : state.orders) {
        if (order.order_no == order_no && order.account_id == account_id) return &order;
    }
    return nullptr;
}

void CreateOrder(const Call& call, httplib::Response& res, State& state, const Token& token) {
    const auto provider = call.Get("provider");
    auto product = call.Get("product_id");
    const auto cp_product = call.Get("cp_product");
    // Either product parameter is enough; the refusal below comes when both are empty.
    if (product.empty()) product = cp_product;
    if (provider.empty()) return OrderRefusal(res, 1001, "missing parameter: provider");
    if (product.empty()) return OrderRefusal(res, 1001, "missing parameter: product_id");
    const auto account = call.Get("account_id");
    // The parameter is optional, but when sent it must equal the token's account id in decimal
    // text.
    if (!account.empty() && account != std::to_string(token.account_id)) {
        return OrderRefusal(res, 4003, "account_id does not belong to the token");
    }
    // Paid and cancelled orders do not block a new one, nor does an unpaid order with a different
    // provider.
    const bool unpaid = std::any_of(state.orders.begin(), state.orders.end(), [&](const Order& o) {
        return o.account_id == token.account_id && o.provider == provider && o.status == "unpaid";
    });
    if (unpaid) {
        // Answered as code 0 with an empty order and the message inside data, not through
        // OrderRefusal. The client can fetch the open order from the unpaid list.
        ordered_json data = ordered_json::object();
        data["order"] = ordered_json::object();
        data["error_msg"] = "account already has unpaid order";
        return OrderReply(res, data);
    }
    Order order;
    // The counter keeps numbers distinct within one second: at time 1714564800 with next_order 7
    // the number is "HO1714564800-7".
    order.order_no = "HO" + std::to_string(state.Now()) + "-" + std::to_string(state.next_order++);
    order.account_id = token.account_id;
    order.character_id = token.character_id;
    order.server_id = call.Get("server_id");
    order.provider = provider;
    order.pay_token = call.Get("pay_token");
    order.product_id = product;
    // Together with the fallback above, this leaves neither product field of a stored order empty,
    // which VerifyReceipt relies on when it compares them.
    order.cp_product = cp_product.empty() ? product : cp_product;
    // Kept as text; a missing or empty quantity becomes "1".
    order.quantity = call.Get("quantity").empty() ? "1" : call.Get("quantity");
    order.ext_info = call.Get("ext_info");
    order.status = "unpaid";
    order.created = state.Now();
    state.orders.push_back(order);
    ordered_json data = ordered_json::object();
    data["order"] = OrderJson(order);
    OrderReply(res, data);
}

void CancelOrder(const Call& call, httplib::Response& res, State& state, const Token& token) {
    Order* order = FindOrder(state, token.account_id, call.Get("order_id"));
    if (!order) return OrderRefusal(res, 4004, "order not found");
    // Only paid orders are refused. Cancelling a cancelled order again succeeds and overwrites its
    // reason.
    if (order->status == "paid") return OrderRefusal(res, 4005, "order already paid");
    order->status = "cancelled";
    order->cancel_reason = call.Get("reason");
    OrderReply(res, OrderJson(*order));
}

void UnpaidOrders(const Call& call, httplib::Response& res, State& state, const Token& token) {
    const auto provider = call.Get("provider");
    const auto server = call.Get("server_id");
    ordered_json list = ordered_json::array();
    for (const auto& order : state.orders) {
        if (order.account_id != token.account_id || order.status != "unpaid") continue;
        // An empty filter matches everything, so a call without parameters lists all unpaid orders
        // of the account, oldest first.
        if (!provider.empty() && order.provider != provider) continue;
        if (!server.empty() && order.server_id != server) continue;
        list.push_back(OrderJson(order));
    }
    ordered_json body = ordered_json::object();
    body["code"] = 0;
    // The list sits beside "code" at the top level, which is why OrderReply, which nests its
    // argument under "data", is not used here.
    body["order_list"] = std::move(list);
    Reply(res, body);
}

// Looks for the order in two passes: first one that already carries this pay token, then, if there
// is none, an open order for the same provider and product.
void VerifyReceipt(const Call& call, httplib::Response& res, State& state, const Token& token) {
    // Runs before any parameter is checked, so an incomplete request uses up a busy answer too.
    // With the counter at 2, two calls get "5004" and the third is verified.
    if (state.verify_busy_remaining > 0) {
        --state.verify_busy_remaining;
        return VerifyReply(res, "5004", "order service busy, try again", nullptr);
    }
    const auto provider = call.Get("provider");
    const auto pay_token = call.Get("pay_token");
    if (pay_token.empty()) {
        return VerifyReply(res, "5001", "missing parameter: pay_token", nullptr);
    }
    const auto product = call.Get("product_id");
    const auto cp_product = call.Get("cp_product");
    Order* match = nullptr;
    for (auto& order : state.orders) {
        if (order.account_id != token.account_id || order.pay_token != pay_token) {
            continue;
        }
        // Returns at once, even if an unpaid order with the same token was seen earlier in the
        // loop, so a pay token that has paid one order does not pay another here.
        if (order.status == "paid") {
            return VerifyReply(res, "5002", "receipt already honoured", &order);
        }
        if (order.status == "unpaid") match = &order;
    }
    if (!match) {
        // A store token first seen here pays the latest unpaid order of the
        // product.
        for (auto it = state.orders.rbegin(); it != state.orders.rend(); ++it) {
            // Walks from the newest order back. Matching either product id is enough, and a
            // parameter the client left out cannot match because stored orders have both fields
            // filled.
            if (it->account_id == token.account_id && it->status == "unpaid" &&
                it->provider == provider &&
                (it->product_id == product || it->cp_product == cp_product)) {
                match = &*it;
                break;
            }
        }
    }
    if (!match) return VerifyReply(res, "5003", "no order matches the receipt", nullptr);
    match->status = "paid";
    // Storing the token makes a repeat of this receipt stop in the first pass with "5002" and the
    // paid order.
    match->pay_token = pay_token;
    VerifyReply(res, "0", "", match);
}

void VerifyWithoutPayToken(const Call& call, httplib::Response& res, State& state,
                           const Token& token) {
    const auto iap = call.Get("iap_info");
    const auto data_at = iap.find("iap_data=");
    const auto sig_at = iap.rfind("&signature=");
    // Takes the text between the leading "iap_data=", 9 characters long, and the last
    // "&signature=". For "iap_data=abc&signature=xyz", sig_at is 12, so substr(9, 3) gives "abc".
    // Searching from the end keeps data that itself contains "&signature=" whole.
    const std::string data =
        data_at == 0 && sig_at != std::string::npos ? iap.substr(9, sig_at - 9) : std::string();
    if (data.empty()) return VerifyReply(res, "5001", "missing iap_data", nullptr);
    Order* order = FindOrder(state, token.account_id, call.Get("order_id"));
    if (!order) return VerifyReply(res, "5003", "order not found", nullptr);
    // Only a cancelled order is turned away. One that is already paid gets the success reply
    // again, so a client that missed the first answer can repeat the call.
    if (order->status == "cancelled") {
        return VerifyReply(res, "5005", "order was cancelled", order);
    }
    order->status = "paid";
    // Sets need_remove_order, which VerifyReceipt's replies do not carry.
    VerifyReply(res, "0", "", order, true);
}

void UploadException(const Call& call, httplib::Response& res, State& state, const Token& token) {
    ordered_json entry = ordered_json::object();
    entry["account_id"] = token.account_id;
    entry["provider"] = call.Get("provider");
    entry["exception_payload"] = call.Get("exception_payload");
    // Just recorded in memory; no order changes its status because of an upload.
    state.order_exceptions.push_back(entry);
    ordered_json data = ordered_json::object();
    data["received"] = true;
    OrderReply(res, data);
}

void BoughtList(const Call& call, httplib::Response& res, State& state, const Token& token) {
    const auto provider = call.Get("provider");
    ordered_json list = ordered_json::array();
    for (const auto& order : state.orders) {
        // The same account filter as the unpaid list, but for "paid", so cancelled orders show up
        // in neither list.
        if (order.account_id != token.account_id || order.status != "paid") continue;
        if (!provider.empty() && order.provider != provider) continue;
        list.push_back(OrderJson(order));
    }
    ordered_json data = ordered_json::object();
    data["buy_list"] = std::move(list);
    OrderReply(res, data);
}

// A fixed answer that reads no state, yet the route still demands a client id and a character
// token.
void OrderInfo(const Call&, httplib::Response& res, State&, const Token&) {
    ordered_json data = ordered_json::object();
    data["service"] = "order";
    data["version"] = "2";
    OrderReply(res, data);
}

void OrderStatus(const Call&, httplib::Response& res, State&, const Token&) {
    ordered_json data = ordered_json::object();
    data["status"] = "running";
    OrderReply(res, data);
}

}  // namespace

// Every route asks for a character token, so a valid account token gets the 401 reply here.
void InstallOrders(Router& router) {
    const std::string base = ServicePath("auth2");

    router.Post(base + "/api/v2/clientorder/create/drell",
                WithToken(TokenKind::Character, CreateOrder));

    router.Post(base + "/cancel/clientorder", WithToken(TokenKind::Character, CancelOrder));

    router.Get(base + "/unpaid/clientorder", WithToken(TokenKind::Character, UnpaidOrders));

    router.Post(base + "/order/honour/ext", WithToken(TokenKind::Character, VerifyReceipt));

    router.Post(base + "/order/honour/ext/without/paytoken",
                WithToken(TokenKind::Character, VerifyWithoutPayToken));

    router.Post(base + "/order/exception/upload", WithToken(TokenKind::Character, UploadException));

    router.Get(base + "/buylist", WithToken(TokenKind::Character, BoughtList));

    router.Get(base + "/info", WithToken(TokenKind::Character, OrderInfo));

    router.Get(base + "/status", WithToken(TokenKind::Character, OrderStatus));
}

}  // namespace devserver::gameservice
