// Direct HTTPS calls from the SDK tests to the devserver, verified against its authority.
#pragma once

#include <httplib.h>

#include <string>

#include <devserver/test_server.h>
#include <nlohmann/json.hpp>

namespace Hesk::testing {

// A reply of the backend; json is discarded when the body is not JSON.
struct Reply {
    int status = 0;
    nlohmann::json json;
    std::string body;
};

class Backend {
public:
    explicit Backend(const devserver::TestServer& server);

    Reply Post(const std::string& path, const httplib::Params& form,
               const std::string& bearer = "");
    Reply PostBody(const std::string& path, const std::string& body, const std::string& type,
                   const std::string& bearer = "");
    Reply PostMultipart(const std::string& path, const httplib::MultipartFormDataItems& items,
                        const std::string& bearer = "");
    Reply Get(const std::string& path, const std::string& bearer = "");
    // The devserver's control routes ("/_gameservice/<path>") and its state.
    Reply Admin(const std::string& path, const nlohmann::json& body);
    Reply State();

private:
    httplib::SSLClient client_;
};

}  // namespace Hesk::testing
