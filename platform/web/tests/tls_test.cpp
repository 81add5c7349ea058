// TLS verification: the extra authority is trusted, an unknown authority and a certificate for
// another host are refused before any request reaches the server; a request's certificate check
// sees only certificates that passed, and can only refuse.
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
    // The first two rows reach the same server by address and by name, so its certificate has to
    // cover both. They share /echo/ok, which is why that path is counted twice at the end.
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
        // The setting is static and holds for later requests too, so each case sets it before
        // sending; the last row's empty path leaves the server's authority unknown. TearDown
        // clears it for the next test.
        Settings::SetExtraCaFile(c.extra_ca);
        auto request = WebRequest::Get(c.url)->Send();
        ASSERT_TRUE(RunUntilDone(request));
        EXPECT_EQ(request->GetResult(), c.expected) << request->Error();
        // The handshake fails before any HTTP exchange, so there is no status code to report and
        // the state is Failed, unlike a 404, which ends as Finished.
        if (c.expected != Result::Success) {
            EXPECT_EQ(request->GetState(), State::Failed);
            EXPECT_EQ(request->ResponseCode(), 0);
            EXPECT_FALSE(request->Error().empty());
        }
    }
    // The client's result alone would not show when the refusal came; the empty server log proves
    // that no request went out first.
    EXPECT_TRUE(server_.RequestsTo("/echo/wrong-host").empty());
    EXPECT_TRUE(server_.RequestsTo("/echo/unknown-ca").empty());
    EXPECT_EQ(server_.RequestsTo("/echo/ok").size(), 2u);
}

TEST_F(WebTest, AMissingAuthorityFileFailsTheRequest) {
    // A configured file that does not exist is not skipped: the request fails instead of going on
    // without it.
    Settings::SetExtraCaFile(engine_.DataDir() / "no-such-ca.pem");
    auto request = WebRequest::Get(server_.HttpsUrl("/echo/x"))->Send();
    ASSERT_TRUE(RunUntilDone(request));
    EXPECT_EQ(request->GetResult(), Result::ConnectionError);
    EXPECT_TRUE(server_.RequestsTo("/echo/x").empty());
}

TEST_F(WebTest, ACertificateCheckCanRefuseButNeverAcceptWhatTheSystemRefused) {
    struct Case {
        const char* label;
        std::string path;
        bool mismatched_host;
        std::filesystem::path extra_ca;
        int answer;  // 1 accept, 0 refuse, -1 throw
        Result expected;
        // Whether the check is expected to be called at all, kept apart from the answer it would
        // give.
        bool asked;
        // An empty string is found in every text, so cases with "" here demand nothing of the
        // error message.
        const char* error_part;
    };
    const std::filesystem::path ca = server_.CaFile();
    // The last two rows answer 1 and still expect a connection error without being asked, so an
    // accepting check cannot overrule the chain or host verification. Each row has its own path,
    // so the server log can be counted per case.
    const std::vector<Case> cases = {
        {"accepted", "/echo/accepted", false, ca, 1, Result::Success, true, ""},
        {"refused", "/echo/refused", false, ca, 0, Result::ConnectionError, true,
         "refused by the request's check"},
        {"throwing", "/echo/throwing", false, ca, -1, Result::ConnectionError, true,
         "pinned key differs"},
        {"unknown authority, check accepts", "/echo/unknown", false, "", 1, Result::ConnectionError,
         false, ""},
        {"other host, check accepts", "/echo/other-host", true, ca, 1, Result::ConnectionError,
         false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Settings::SetExtraCaFile(c.extra_ca);
        std::vector<Certificate> seen;
        auto request = WebRequest::Get(c.mismatched_host ? server_.MismatchHttpsUrl(c.path)
                                                         : server_.HttpsUrl(c.path));
        // The certificate is recorded before the throw, so the throwing case counts as asked too.
        // The exception does not escape into the frame loop: it refuses the connection and its
        // text turns up in the request's error.
        request->SetCertificateCheck([&seen, answer = c.answer](const Certificate& certificate) {
            seen.push_back(certificate);
            if (answer < 0) throw std::runtime_error("pinned key differs");
            return answer == 1;
        });
        request->Send();
        ASSERT_TRUE(RunUntilDone(request));
        EXPECT_EQ(request->GetResult(), c.expected) << request->Error();
        EXPECT_EQ(seen.size(), c.asked ? 1u : 0u);
        EXPECT_NE(request->Error().find(c.error_part), std::string::npos) << request->Error();
        // A refused server never receives the request.
        EXPECT_EQ(server_.RequestsTo(c.path).size(), c.expected == Result::Success ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(seen[0].host, "127.0.0.1");
            EXPECT_NE(seen[0].subject.find("CN="), std::string::npos) << seen[0].subject;
            EXPECT_FALSE(seen[0].issuer.empty());
            // A SHA-256 digest has 32 bytes; two hex digits for each make 64 characters.
            EXPECT_EQ(seen[0].sha256.size(), 64u);
        }
    }
}

TEST_F(WebTest, TheCertificateCheckIsAskedAgainOnAReusedConnectionAndNotForPlainHttp) {
    int asked = 0;
    std::string first_fingerprint;
    for (int i = 0; i < 2; ++i) {
        auto request = WebRequest::Get(server_.HttpsUrl("/echo/again"));
        // Capturing i by reference is sound because the loop waits for the request to finish
        // before i changes. The fingerprint from the first call is the reference for the second.
        request->SetCertificateCheck([&](const Certificate& certificate) {
            if (first_fingerprint.empty()) first_fingerprint = certificate.sha256;
            EXPECT_EQ(certificate.sha256, first_fingerprint);
            ++asked;
            return i == 0;  // the second request is refused although the connection stands
        });
        request->Send();
        ASSERT_TRUE(RunUntilDone(request));
        EXPECT_EQ(request->GetResult(), i == 0 ? Result::Success : Result::ConnectionError);
    }
    EXPECT_EQ(asked, 2);
    // Both requests were asked but only the accepted one arrived, so an earlier acceptance does
    // not carry over to the next request.
    EXPECT_EQ(server_.RequestsTo("/echo/again").size(), 1u);

    auto plain = WebRequest::Get(server_.HttpUrl("/echo/plain"));
    // The comma expression counts the call and then refuses. Were the check used for plain HTTP,
    // the request would fail and the count would become 3.
    plain->SetCertificateCheck([&](const Certificate&) { return ++asked, false; });
    plain->Send();
    ASSERT_TRUE(RunUntilDone(plain));
    EXPECT_EQ(plain->GetResult(), Result::Success) << plain->Error();
    EXPECT_EQ(asked, 2);
}

TEST_F(WebTest, ACheckPendingWhenItsRequestIsAbortedRefusesWithoutAskingAndFreesTheWorker) {
    bool asked = false;
    auto request = WebRequest::Get(server_.HttpsUrl("/echo/aborted"));
    // The assignment also returns true, so this check would accept if asked. The empty server log
    // at the end is therefore due to the abort, not to the answer.
    request->SetCertificateCheck([&](const Certificate&) { return asked = true; });
    request->Send();
    // No frame runs: the worker reaches the check and waits for the main thread.
    std::this_thread::sleep_for(500ms);
    request->Abort();
    ASSERT_TRUE(RunUntilDone(request));
    // The worker is not held up: a later request goes through.
    auto next = WebRequest::Get(server_.HttpsUrl("/echo/next"))->Send();
    // The limit is shorter than the usual 15 s, so a worker still stuck in the aborted check shows
    // up soon as a failure.
    ASSERT_TRUE(RunUntilDone(next, 5s));
    EXPECT_EQ(next->GetResult(), Result::Success) << next->Error();
    // Tested only after many frames have run, so a check still queued for the main thread would
    // have had its chance to be called.
    EXPECT_FALSE(asked);
    EXPECT_TRUE(server_.RequestsTo("/echo/aborted").empty());
}

}  // namespace
}  // namespace web::testing
