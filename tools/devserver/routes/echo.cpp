// Test routes: echo of what was sent (as JSON), status replies, a slow reply and a large body.
//   ANY /echo[/...]              {method, path, query, headers, content_type, body, form, files...}
//   ANY /echo/status/CODE        the same echo with that status
//   GET /slow?ms=N               answers after N ms (default 1000, at most 60000)
//   GET /large?bytes=N[&chunk=C&interval_ms=M]
//                                N bytes of 'a'..'z' repeating (byte i = 'a' + i % 26), with a
//                                Content-Length; with interval_ms, sent C bytes at a time
#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>

#include "request_log.h"
#include "route_module.h"
#include "url_codec.h"

namespace {

using namespace devserver;

// Echo replies are built from the parsed request alone, while the slow and large replies take
// their numbers from the query and wait on the shared gate. Param doesn't refuse bad input: an
// absent, malformed or negative value gives the fallback, and a larger one is cut to max. The
// large body is not built in memory as a whole; each byte is worked out from its position, so the
// content is the same however it is split.
long long Param(const httplib::Request& req, const char* name, long long fallback, long long max) {
    if (!req.has_param(name)) return fallback;
    const auto text = req.get_param_value(name);
    long long value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size() || value < 0) return fallback;
    return std::min(value, max);
}

nlohmann::json Echo(const httplib::Request& req) {
    const auto content_type = req.get_header_value("Content-Type");
    nlohmann::json form = nlohmann::json::object();
    nlohmann::json files = nlohmann::json::array();
    // Compared as a prefix so that a trailing "; charset=..." still counts as a form.
    if (content_type.rfind("application/x-www-form-urlencoded", 0) == 0) {
        for (const auto& [key, value] : ParseUrlEncoded(req.body)) {
            // The first value of a repeated key wins: a=1&a=2 gives a = 1.
            if (!form.contains(key)) form[key] = value;
        }
    }
    for (const auto& [name, part] : req.files) {
        // A multipart part without a filename is a plain field and joins the form under the same
        // first-wins rule.
        if (part.filename.empty()) {
            if (!form.contains(name)) form[name] = part.content;
        } else {
            // File bytes need not be valid UTF-8, which JSON strings require, so they go out as
            // base64.
            files.push_back({{"name", name},
                             {"filename", part.filename},
                             {"content_type", part.content_type},
                             {"size", part.content.size()},
                             {"content_base64", Base64Encode(part.content)}});
        }
    }
    return {{"method", req.method},
            {"path", req.path},
            {"target", req.target},
            {"version", req.version},
            {"query", QueryToJson(req)},
            {"headers", HeadersToJson(req.headers)},
            {"content_type", content_type},
            {"body", req.body},
            {"body_size", req.body.size()},
            {"body_base64", Base64Encode(req.body)},
            {"form", form},
            {"files", files}};
}

void Reply(httplib::Response& res, const nlohmann::json& body) {
    // Invalid UTF-8 in an echoed body is replaced here, where the default handler would throw;
    // body_base64 keeps the exact bytes.
    res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                    "application/json");
}

}  // namespace

DEVSERVER_ROUTE_MODULE(echo) {
    router.Any(R"(/echo/status/(\d{3}))", [](const httplib::Request& req, httplib::Response& res) {
        // The route pattern lets through exactly three digits, so stoi can't throw.
        res.status = std::stoi(req.matches[1].str());
        Reply(res, Echo(req));
    });
    router.Any(R"(/echo(/.*)?)",
               [](const httplib::Request& req, httplib::Response& res) { Reply(res, Echo(req)); });

    // The handlers copy this pointer, so the gate must outlive them.
    Gate* gate = context.gate;
    router.Get("/slow", [gate](const httplib::Request& req, httplib::Response& res) {
        const auto ms = Param(req, "ms", 1000, 60000);
        gate->Sleep(std::chrono::milliseconds(ms));
        // Reports the wait asked for after the cap, not a measured time: ms=90000 gives 60000.
        Reply(res, {{"slept_ms", ms}});
    });

    router.Get("/large", [gate](const httplib::Request& req, httplib::Response& res) {
        const auto bytes = static_cast<size_t>(Param(req, "bytes", 1 << 20, 1LL << 30));
        const auto chunk =
            static_cast<size_t>(std::max(1LL, Param(req, "chunk", 64 * 1024, 1 << 24)));
        const auto interval = Param(req, "interval_ms", 0, 10000);
        res.set_content_provider(
            bytes, "application/octet-stream",
            [gate, chunk, interval](size_t offset, size_t length, httplib::DataSink& sink) {
                // No wait before the first chunk: bytes=300, chunk=100 and interval_ms=50 wait
                // twice, before offsets 100 and 200. A false from Sleep ends the transfer.
                if (interval > 0 && offset > 0 &&
                    !gate->Sleep(std::chrono::milliseconds(interval))) {
                    return false;
                }
                const size_t n = std::min(length, chunk);
                // The buffer stays at 64 KiB or less even for a larger chunk; a 16 MiB chunk goes
                // out in 256 writes.
                std::string block(std::min(n, size_t{64 * 1024}), '\0');
                for (size_t done = 0; done < n;) {
                    const size_t piece = std::min(block.size(), n - done);
                    for (size_t i = 0; i < piece; ++i) {
                        // Uses the position in the whole body, so the pattern runs on across
                        // chunks: byte 100 is 100 % 26 = 22, a 'w'.
                        block[i] = static_cast<char>('a' + (offset + done + i) % 26);
                    }
                    if (!sink.write(block.data(), piece)) return false;
                    done += piece;
                }
                return true;
            });
    });
}
