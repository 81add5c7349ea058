// TLS verification: the extra authority is trusted, an unknown authority and a certificate for
// another host are refused before any request reaches the server.
#include "web_test_support.h"

namespace web::testing {
namespace {

TEST_F(WebTest, VerifiesTheChainAndTheHostName) {
    struct Case {
        const char* label;
        std::string url;
        std::filesystem::path extra_ca;
        Result expected;
    };
    const std::vector<Case> cases = {
        {"trusted authority", server_.HttpsUrl("/echo/ok"), server_.CaFile(), Result::Success},
        {"also by name", "https://localhost:" + std::to_string(server_.HttpsPort()) + "/echo/ok",
         server_.CaFile(), Result::Success},
        {"certificate for another host", server_.MismatchHttpsUrl("/echo/wrong-host"),
         server_.CaFile(), Result::ConnectionError},
        {"unknown authority", server_.HttpsUrl("/echo/unknown-ca"), "", Result::ConnectionError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Settings::SetExtraCaFile(c.extra_ca);
        auto request = WebRequest::Get(c.url)->Send();
        ASSERT_TRUE(RunUntilDone(request));
        EXPECT_EQ(request->GetResult(), c.expected) << request->Error();
        if (c.expected != Result::Success) {
            EXPECT_EQ(request->GetState(), State::Failed);
            EXPECT_EQ(request->ResponseCode(), 0);
            EXPECT_FALSE(request->Error().empty());
        }
    }
    EXPECT_TRUE(server_.RequestsTo("/echo/wrong-host").empty());
    EXPECT_TRUE(server_.RequestsTo("/echo/unknown-ca").empty());
    EXPECT_EQ(server_.RequestsTo("/echo/ok").size(), 2u);
}

TEST_F(WebTest, AMissingAuthorityFileFailsTheRequest) {
    Settings::SetExtraCaFile(engine_.DataDir() / "no-such-ca.pem");
    auto request = WebRequest::Get(server_.HttpsUrl("/echo/x"))->Send();
    ASSERT_TRUE(RunUntilDone(request));
    EXPECT_EQ(request->GetResult(), Result::ConnectionError);
    EXPECT_TRUE(server_.RequestsTo("/echo/x").empty());
}

}  // namespace
}  // namespace web::testing
