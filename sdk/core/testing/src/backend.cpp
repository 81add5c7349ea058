// Direct HTTPS calls to the devserver for the SDK tests.
#include "hesk/testing/backend.h"

namespace Hesk::testing {
namespace {

// Turns each test call into one HTTPS request on the shared client_ and its answer into a Reply.
// The public methods build the headers here, send the request and hand the result to Read; Admin
// and State go through PostBody and Get and so take the same path without a bearer. An empty
// bearer leaves the Authorization header out altogether, which lets a test ask for a route's
// answer to a caller without a token.
httplib::Headers Headers(const std::string& bearer) {
    httplib::Headers headers;
    if (!bearer.empty()) headers.emplace("Authorization", "Bearer " + bearer);
    return headers;
}

// A request that got no response returns status 0 with a null json, while a body that is not JSON
// gives a discarded json, because the parser is told not to throw.
Reply Read(const httplib::Result& result) {
    Reply reply;
    if (!result) return reply;
    reply.status = result->status;
    reply.body = result->body;
    reply.json = nlohmann::json::parse(result->body, nullptr, false);
    return reply;
}

}  // namespace

Backend::Backend(const devserver::TestServer& server) : client_("127.0.0.1", server.HttpsPort()) {
    client_.set_ca_cert_path(server.CaFile().c_str());
    client_.enable_server_certificate_verification(true);
    client_.set_connection_timeout(5);
    client_.set_read_timeout(10);
}

Reply Backend::Post(const std::string& path, const httplib::Params& form,
                    const std::string& bearer) {
    return Read(client_.Post(path.c_str(), Headers(bearer), form));
}

Reply Backend::PostBody(const std::string& path, const std::string& body, const std::string& type,
                        const std::string& bearer) {
    return Read(client_.Post(path.c_str(), Headers(bearer), body, type.c_str()));
}

Reply Backend::PostMultipart(const std::string& path, const httplib::MultipartFormDataItems& items,
                             const std::string& bearer) {
    return Read(client_.Post(path.c_str(), Headers(bearer), items));
}

Reply Backend::Get(const std::string& path, const std::string& bearer) {
    return Read(client_.Get(path.c_str(), Headers(bearer)));
}

Reply Backend::Admin(const std::string& path, const nlohmann::json& body) {
    return PostBody("/_gameservice/" + path, body.dump(), "application/json");
}

Reply Backend::State() {
    return Get("/_gameservice/state");
}

}  // namespace Hesk::testing
