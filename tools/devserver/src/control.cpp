// Control endpoint for tests: fault switches, request log, hang release, health.
//   GET    /_control/health
//   GET    /_control/faults            current switches
//   POST   /_control/faults            {"route": "/echo", "fault": "fail:2:503"}
//   DELETE /_control/faults[?route=R]  clear one route, or all (which also releases hangs)
//   POST   /_control/release           let hanging requests go on
//   GET    /_control/log[?since=SEQ]   requests after SEQ, oldest first
//   DELETE /_control/log
#include <charconv>

#include "server.h"

namespace devserver {
namespace {

// Registers the HTTP routes under /_control through which tests steer and inspect a running
// server. Handlers first call FromLoopback, which has already written the 403 when it returns
// false, then act on the fault table, gate or log of the DevServer and answer through Json. Error
// goes the same way, so refusals are JSON as well. The handlers hold a reference to dev, which
// must outlive them.
void Json(httplib::Response& res, const nlohmann::json& body, int status = 200) {
    res.status = status;
    // Logged bodies and headers may hold invalid UTF-8, on which a strict dump throws; the replace
    // handler substitutes a replacement character.
    res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                    "application/json");
}

void Error(httplib::Response& res, int status, const std::string& message) {
    Json(res, {{"error", message}}, status);
}

// Only loopback peers may steer the server (it binds loopback, but say so where it matters).
bool FromLoopback(const httplib::Request& req, httplib::Response& res) {
    if (req.remote_addr.rfind("127.", 0) == 0 || req.remote_addr == "::1") return true;
    Error(res, 403, "control calls are accepted from loopback only");
    return false;
}

}  // namespace

void InstallControlRoutes(httplib::Server& server, DevServer& dev) {
    server.Get("/_control/health", [&dev](const httplib::Request& req, httplib::Response& res) {
        if (!FromLoopback(req, res)) return;
        Json(res, {{"status", "ok"},
                   {"http", dev.HttpPort()},
                   {"https", dev.HttpsPort()},
                   {"mismatch", dev.MismatchPort()}});
    });
    server.Get("/_control/faults", [&dev](const httplib::Request& req, httplib::Response& res) {
        if (!FromLoopback(req, res)) return;
        Json(res, dev.Faults().ToJson());
    });
    server.Post("/_control/faults", [&dev](const httplib::Request& req, httplib::Response& res) {
        if (!FromLoopback(req, res)) return;
        const auto body = nlohmann::json::parse(req.body, nullptr, false);
        // Parsing without exceptions yields a discarded value for bad JSON, which is not an object
        // and so ends in this 400. The contains checks must come before the indexing, as body is
        // const and cannot gain a missing key.
        if (!body.is_object() || !body.contains("route") || !body["route"].is_string() ||
            !body.contains("fault") || !body["fault"].is_string()) {
            Error(res, 400, "expected {\"route\": \"/path\", \"fault\": \"SPEC\"}");
            return;
        }
        try {
            dev.Faults().Add(body["route"].get<std::string>(), body["fault"].get<std::string>());
        } catch (const FaultSpecError& e) {
            Error(res, 400, e.what());
            return;
        }
        Json(res, dev.Faults().ToJson());
    });
    server.Delete("/_control/faults", [&dev](const httplib::Request& req, httplib::Response& res) {
        if (!FromLoopback(req, res)) return;
        if (req.has_param("route")) {
            dev.Faults().Clear(req.get_param_value("route"));
        } else {
            dev.Faults().Clear();
            // Clearing the table affects later requests only; one already waiting in Hang needs
            // this release.
            dev.GetGate().ReleaseHangs();
        }
        Json(res, dev.Faults().ToJson());
    });
    server.Post("/_control/release", [&dev](const httplib::Request& req, httplib::Response& res) {
        if (!FromLoopback(req, res)) return;
        // Hang switches stay in the table, so the next matching request blocks again.
        dev.GetGate().ReleaseHangs();
        Json(res, {{"released", true}});
    });
    server.Get("/_control/log", [&dev](const httplib::Request& req, httplib::Response& res) {
        if (!FromLoopback(req, res)) return;
        std::uint64_t since = 0;
        if (req.has_param("since")) {
            const auto text = req.get_param_value("since");
            auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), since);
            // The end check refuses "12x", where from_chars stops early; a minus sign, an empty
            // value or an overflow sets ec.
            if (ec != std::errc() || ptr != text.data() + text.size()) {
                Error(res, 400, "since must be a sequence number");
                return;
            }
        }
        // Since is exclusive: a client that has seen up to 5 passes 5 and gets 6 onwards.
        Json(res, dev.Log().Since(since));
    });
    server.Delete("/_control/log", [&dev](const httplib::Request& req, httplib::Response& res) {
        if (!FromLoopback(req, res)) return;
        dev.Log().Clear();
        Json(res, {{"cleared", true}});
    });
}

}  // namespace devserver
