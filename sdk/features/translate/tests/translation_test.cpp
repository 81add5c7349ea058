// Translation against the devserver: languages in order, failing and empty replies, refusals,
// and texts with query syntax reaching the service unchanged.
#include <features_testing/service_test.h>

#include <engine/task.h>
#include <hesk/translation_manager.h>

namespace {

using namespace std::chrono_literals;
using featuretest::ServiceTest;
using Hesk::TranslationManager;
using Hesk::TranslationRequest;
using Hesk::TranslationResponseItem;

// Runs the translation manager against a local server and checks both ends: the items given to the
// response and the requests the server received. Translate starts the task and stores what the
// response delivers in the fixture's answer, while RunUntil and Settle let the work go on. The
// character sign-in has to come before a translation that should be sent, since the manager
// refuses without a character token.
class Translation : public ServiceTest {
protected:
    // Counts the calls, so a response that runs twice is noticed and not just overwritten.
    struct Answer {
        int calls = 0;
        bool requested = false;
        std::vector<TranslationResponseItem> items;
    };

    void Translate(std::shared_ptr<TranslationRequest> request) {
        // The refusal test reads the answer straight after this call, so the task has to run at
        // once up to its first wait.
        engine::StartTask(TranslationManager::sharedManager().Request(
            std::move(request), [this](bool requested, const auto& items) {
                ++answer.calls;
                answer.requested = requested;
                answer.items = items;
            }));
    }
    static std::shared_ptr<TranslationRequest> Make(std::string text,
                                                    std::vector<std::string> languages) {
        return std::make_shared<TranslationRequest>(std::move(text), std::move(languages));
    }

    Answer answer;
};

TEST_F(Translation, TwoLanguagesAnswerOnceInLanguageOrder) {
    StartSdk();
    SignInCharacter();
    Translate(Make("a&b=c", {"fr", "de"}));
    ASSERT_TRUE(RunUntil([&] { return answer.calls == 1; }));
    // Waits on after the first answer, so that a second one would have time to arrive.
    Settle(50ms);
    EXPECT_EQ(answer.calls, 1);
    EXPECT_TRUE(answer.requested);
    ASSERT_EQ(answer.items.size(), 2u);
    EXPECT_TRUE(answer.items[0].suceeded);
    EXPECT_EQ(answer.items[0].destinationLanguage, "fr");
    EXPECT_EQ(answer.items[0].destinationText, "[fr] a&b=c");
    EXPECT_EQ(answer.items[0].soureceText, "a&b=c");
    EXPECT_TRUE(answer.items[1].suceeded);
    EXPECT_EQ(answer.items[1].destinationText, "[de] a&b=c");
    // The manager fills neither the source language nor the error message, so both stay without a
    // value.
    EXPECT_FALSE(answer.items[0].sourceLanguage.has_value());
    EXPECT_FALSE(answer.items[0].errorMessage.has_value());
    const auto requests = Requests("/hesk/translate/translate");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["query"]["target"], "fr");
    EXPECT_EQ(requests[1]["query"]["target"], "de");
    // The manager does not put this parameter in; the request layer adds it.
    EXPECT_EQ(requests[0]["query"]["client_id"], "game:1.2");
}

TEST_F(Translation, QuerySyntaxReachesTheServiceUnchanged) {
    StartSdk();
    SignInCharacter();
    // Mixes separators, a space, percent, plus and non-ASCII letters. Unencoded, the text would be
    // cut at the ampersand; encoded twice, the service would see escape sequences in place of the
    // characters.
    const std::string text = "a&b=c d%e+f 中文";
    Translate(Make(text, {"ja"}));
    ASSERT_TRUE(RunUntil([&] { return answer.calls == 1; }));
    const auto requests = Requests("/hesk/translate/translate");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["query"]["q"], text);
    ASSERT_EQ(answer.items.size(), 1u);
    EXPECT_EQ(answer.items[0].destinationText, "[ja] " + text);
}

TEST_F(Translation, SameLanguageTwiceIsRequestedTwice) {
    StartSdk();
    SignInCharacter();
    // Duplicates are not merged: each list entry gets its own request and its own item.
    Translate(Make("hello", {"fr", "fr"}));
    ASSERT_TRUE(RunUntil([&] { return answer.calls == 1; }));
    EXPECT_EQ(answer.items.size(), 2u);
    EXPECT_EQ(Requests("/hesk/translate/translate").size(), 2u);
}

TEST_F(Translation, FailingOrEmptyRepliesGiveTheErrorText) {
    StartSdk();
    SignInCharacter();
    struct Case {
        const char* name;
        const char* fault;
    } cases[] = {
        {"transport failure", "fail:1:500"},
        {"empty translations", "replace:{\"data\":{\"translations\":[]}}"},
        {"not JSON", "replace:nope"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the call count back to 0, otherwise the wait below would end on the previous case's
        // answer.
        answer = {};
        server_.SetFault("/hesk/translate/translate", c.fault);
        Translate(Make("hello", {"fr", "de"}));
        ASSERT_TRUE(RunUntil([&] { return answer.calls == 1; }));
        server_.ClearFaults();
        EXPECT_TRUE(answer.requested);
        // A failed first language does not stop the second, so both items arrive and the response
        // still gets true.
        ASSERT_EQ(answer.items.size(), 2u);
        EXPECT_FALSE(answer.items[0].suceeded);
        EXPECT_EQ(answer.items[0].destinationText, TranslationManager::kFailedText);
        EXPECT_EQ(answer.items[0].destinationLanguage, "fr");
    }
}

TEST_F(Translation, RefusalsAnswerFalseWithOneEmptyItemAndSendNothing) {
    StartSdk();
    struct Case {
        const char* name;
        bool signed_in;
        // The first row has to stay first: it needs the state before sign-in, and nothing in the
        // loop signs the character out again.
        std::shared_ptr<TranslationRequest> request;
    } cases[] = {
        {"before the character login", false, Make("hello", {"fr"})},
        {"no request", true, nullptr},
        {"empty text", true, Make("", {"fr"})},
        {"no languages", true, Make("hello", {})},
        {"no text", true, std::make_shared<TranslationRequest>()},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.signed_in) SignInCharacter();
        answer = {};
        Translate(c.request);
        // Read without running the loop, because a refusal answers before the first wait.
        EXPECT_EQ(answer.calls, 1);
        EXPECT_FALSE(answer.requested);
        ASSERT_EQ(answer.items.size(), 1u);
        EXPECT_FALSE(answer.items[0].suceeded);
        // A refused item has no text at all, whereas a failed request carries the error text.
        EXPECT_FALSE(answer.items[0].destinationText.has_value());
        EXPECT_FALSE(answer.items[0].soureceText.has_value());
    }
    // One wait covers all the rows: a request sent by any of them would show up in the list below.
    Settle(50ms);
    EXPECT_TRUE(Requests("/hesk/translate/translate").empty());
}

TEST_F(Translation, NoResponseDelegateLogsAndSendsNothing) {
    StartSdk();
    SignInCharacter();
    // The null pointer becomes an empty function, which the manager tests for before anything
    // else.
    engine::StartTask(TranslationManager::sharedManager().Request(Make("hello", {"fr"}), nullptr));
    Settle(50ms);
    EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "translation: response delegate is null"));
    EXPECT_TRUE(Requests("/hesk/translate/translate").empty());
}

}  // namespace
