// Game-service backend: the service directory and the named services it lists, with in-memory
// state. Every named service lives under "/hesk/<name>" of this server; the directory hands out
// https, the host and port the request came to (or the address set through the admin routes).
//
//   POST /batchlocate/                         directory: {"servers": {name: {schema, host,
//                                              https_port, path}}} for the requested services
//                                              ("echo", the echo routes, only when named)
//   GET  /api/v2/buylist/drell                 product catalogue: {"data": {"buy_list": [...]}}
//   auth2:      /authorize, /authorize_third, /authorize/anonymous, /authorize_anonymous,
//               /refresh/token, /account/find, /account/idcard/authentication, /account_link,
//               and the order service (see game_service_orders.cpp)
//   gateway:    /authorize/character, /characters
//   fileserver: /upload, /upload/new, /upload/permanent, GET /files/ID/NAME
//   message:    /device/register/aws
//   translate:  GET /translate
//   POST /beta/sdk                             build-configuration report
//   /_gameservice/...                          admin routes for tests (game_service_admin.cpp):
//                                              config, clock, ban, state, reset, orders/busy,
//                                              files/clear
//
// Business refusals are HTTP 200 with "error_code" and "error_msg" (orders: "code" and
// "error_msg", files: "code" and "message", push: "status" false); a bad or expired bearer token
// is HTTP 401; a missing client id HTTP 400.
#include "game_service_http.h"

DEVSERVER_ROUTE_MODULE(game_service) {
    using namespace devserver::gameservice;
    InstallDirectory(router);
    InstallAccounts(router);
    InstallOrders(router);
    InstallGateway(router);
    InstallFiles(router);
    InstallMessaging(router);
    InstallAdmin(router);
}
