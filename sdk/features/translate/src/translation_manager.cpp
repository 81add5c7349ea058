// Translation requests: refusal check, one request per language, reply path
// data.translations[0].translatedText.
#include "hesk/translation_manager.h"

#include <hesk/jotra.h>
#include <hesk/sd.h>
#include <hesk/sdk_core.h>
#include <hesk/v3_sdk_manager.h>

namespace Hesk {
namespace {

// Sends the source text once per target language and gathers the answers in a CallState that the
// coroutine shares with its completions. Each completion turns its reply into one item, and the
// one that brings answered up to count hands the whole list to the response. Awaiting each request
// before building the next keeps the items in language order.
constexpr const char* kService = "translate";
constexpr const char* kPath = "/translate";

// The translation of a reply, or none when the path does not hold; `found` tells whether it held.
std::optional<std::string> Translated(const std::optional<std::string>& reply, bool& found) {
    // Cleared first, so every early return below reports that the path did not hold.
    found = false;
    const auto json = Jotra::Deserialize(reply);
    if (!json || !json->is_object()) return std::nullopt;
    const auto data = json->find("data");
    if (data == json->end() || !data->is_object()) return std::nullopt;
    const auto list = data->find("translations");
    if (list == data->end() || !list->is_array() || list->empty()) return std::nullopt;
    const auto& first = list->front();
    if (!first.is_object()) return std::nullopt;
    const auto text = first.find("translatedText");
    if (text == first.end()) return std::nullopt;
    // Set before the type check: a translatedText that is present but not a string counts as
    // found, and its item succeeds with no text.
    found = true;
    if (!text->is_string()) return std::nullopt;
    return text->get<std::string>();
}

// Per-call state, shared with the completions.
struct CallState {
    // Filled in completion order; count is fixed before the first request goes out.
    std::vector<TranslationResponseItem> results;
    std::size_t count = 0;
    std::size_t answered = 0;
};

}  // namespace

TranslationManager& TranslationManager::sharedManager() {
    static TranslationManager manager;
    return manager;
}

engine::Task<void> TranslationManager::Request(std::shared_ptr<const TranslationRequest> request,
                                               TranslationResponse response) {
    // Checked before the refusal, because refusing also calls the response.
    if (!response) {
        SD::LogError("translation: response delegate is null");
        co_return;
    }
    // The null test has to come before the dereferences; short-circuiting keeps a null request
    // from being read.
    const bool refused = V3SDKManager::Manager().CharacterToken().empty() || !request ||
                         !request->sourceText || request->sourceText->empty() ||
                         !request->destinationLanguages || request->destinationLanguages->empty();
    if (refused) {
        response(false, {TranslationResponseItem{}});
        co_return;
    }

    auto call = std::make_shared<CallState>();
    // Copies, so the loop does not depend on the caller's request object between requests.
    const std::string source = *request->sourceText;
    const std::vector<std::string> languages = *request->destinationLanguages;
    call->count = languages.size();

    for (const auto& language : languages) {
        TranslationResponseItem item;
        item.soureceText = source;
        item.destinationLanguage = language;
        // The request layer encodes each value once.
        JsonValue params = JsonValue::object();
        params["q"] = source;
        params["target"] = language;
        // Mutable because the captured item is completed in place and then moved into the results.
        SDKCore::NamesRequestCallBack done = [call, item, response](
                                                 bool, const std::string&,
                                                 const std::optional<std::string>& reply) mutable {
            ++call->answered;
            item.suceeded = false;
            bool found = false;
            // The success flag is ignored; the reply's content alone decides between translation
            // and error text.
            auto text = Translated(reply, found);
            if (found) {
                item.destinationText = std::move(text);
                item.suceeded = true;
            } else {
                item.destinationText = kFailedText;
            }
            call->results.push_back(std::move(item));
            // With two languages answered goes 1, then 2, and only the second completion calls the
            // response.
            if (call->answered == call->count) response(true, call->results);
        };
        // Temporaries inside a co_await operand are not safe with this compiler: name them.
        auto request = SDKCore::HeskCharacterRequest(kService, kPath, SDKCore::Method::Get,
                                                     std::move(params), std::move(done));
        // Suspends until this request ends, so the next language is not sent earlier.
        co_await std::move(request);
    }
}

}  // namespace Hesk
