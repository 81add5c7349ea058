// Route module registry and the router that modules fill.
#include "route_module.h"

#include <algorithm>

namespace devserver {
namespace {

// Collects route modules in a vector during start-up and turns each module's calls on a Router
// into an ordered list of Route records. The vector is a function-local static, built on first
// use, so registrations from other translation units find it ready whatever their initialization
// order. The server later takes a name-sorted copy, runs each setup on one Router and reads the
// routes back in insertion order.
std::vector<RouteModule>& Registry() {
    static std::vector<RouteModule> modules;
    return modules;
}

}  // namespace

void Router::Get(std::string pattern, Handler handler) {
    routes_.push_back({"GET", std::move(pattern), std::move(handler), nullptr});
}
void Router::Post(std::string pattern, Handler handler) {
    routes_.push_back({"POST", std::move(pattern), std::move(handler), nullptr});
}
void Router::Put(std::string pattern, Handler handler) {
    routes_.push_back({"PUT", std::move(pattern), std::move(handler), nullptr});
}
void Router::Patch(std::string pattern, Handler handler) {
    routes_.push_back({"PATCH", std::move(pattern), std::move(handler), nullptr});
}
void Router::Delete(std::string pattern, Handler handler) {
    routes_.push_back({"DELETE", std::move(pattern), std::move(handler), nullptr});
}

void Router::PostReading(std::string pattern, ReaderHandler handler) {
    routes_.push_back({"POST", std::move(pattern), nullptr, std::move(handler)});
}

void Router::Any(const std::string& pattern, const Handler& handler) {
    for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
        routes_.push_back({method, pattern, handler, nullptr});
    }
}

// Returns true only so that the macro can initialise a static bool with the call, which is what
// makes registration run at start-up.
bool RegisterRouteModule(const char* name, RouteModuleSetup setup) {
    Registry().push_back({name, setup});
    return true;
}

std::vector<RouteModule> RouteModules() {
    auto modules = Registry();
    std::sort(modules.begin(), modules.end(),
              [](const RouteModule& a, const RouteModule& b) { return a.name < b.name; });
    return modules;
}

}  // namespace devserver
