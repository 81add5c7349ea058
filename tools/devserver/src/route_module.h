// Route modules: each file in routes/ registers its handlers here, so new services need no core
// edit.
//
//   DEVSERVER_ROUTE_MODULE(echo) { router.Get("/echo", ...); }
//
// Handlers see every request after the fault switches have run; they may block (each connection has
// its own worker) but should sleep through `context.gate` so that a stopping server is not held up.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <httplib.h>

#include "gate.h"

namespace devserver {

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
// A handler that reads the request body itself (req.body stays empty): no size limit of the
// library applies before it runs.
using ReaderHandler =
    std::function<void(const httplib::Request&, httplib::Response&, const httplib::ContentReader&)>;

struct Route {
    std::string method;
    std::string pattern;  // regular expression matched against the whole path
    Handler handler;
    ReaderHandler reader;  // set instead of handler for body-reading routes
};

class Router {
public:
    void Get(std::string pattern, Handler handler);
    void Post(std::string pattern, Handler handler);
    void Put(std::string pattern, Handler handler);
    void Patch(std::string pattern, Handler handler);
    void Delete(std::string pattern, Handler handler);
    // POST whose handler reads the body through the content reader.
    void PostReading(std::string pattern, ReaderHandler handler);
    // GET, POST, PUT, PATCH and DELETE.
    void Any(const std::string& pattern, const Handler& handler);

    const std::vector<Route>& Routes() const { return routes_; }

private:
    std::vector<Route> routes_;
};

struct ServerContext {
    std::filesystem::path content_dir;  // empty when no content folder was given
    std::filesystem::path state_dir;
    Gate* gate = nullptr;
};

using RouteModuleSetup = void (*)(Router& router, ServerContext& context);

struct RouteModule {
    std::string name;
    RouteModuleSetup setup;
};

bool RegisterRouteModule(const char* name, RouteModuleSetup setup);
// Registered modules sorted by name, so route order does not depend on link order.
std::vector<RouteModule> RouteModules();

}  // namespace devserver

#define DEVSERVER_ROUTE_MODULE(id)                                                 \
    static void devserver_setup_##id(::devserver::Router& router,                  \
                                     ::devserver::ServerContext& context);         \
    [[maybe_unused]] static const bool devserver_registered_##id =                 \
        ::devserver::RegisterRouteModule(#id, &devserver_setup_##id);              \
    static void devserver_setup_##id([[maybe_unused]] ::devserver::Router& router, \
                                     [[maybe_unused]] ::devserver::ServerContext& context)
