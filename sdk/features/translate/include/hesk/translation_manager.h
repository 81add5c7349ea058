// TranslationManager: one text into several target languages through the SDK's translation
// service, one GET per language in list order, answered once with one item per language.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <engine/task.h>

namespace Hesk {

class TranslationRequest {
public:
    TranslationRequest() = default;
    TranslationRequest(std::string SourceText, std::vector<std::string> DestinationLanguage)
        : sourceText(std::move(SourceText)), destinationLanguages(std::move(DestinationLanguage)) {}

    std::optional<std::string> sourceText;
    std::optional<std::vector<std::string>> destinationLanguages;
};

// One language's answer. Texts are none and the flag false until the manager sets them.
struct TranslationResponseItem {
    bool suceeded = false;
    std::optional<std::string> sourceLanguage;
    std::optional<std::string> soureceText;
    std::optional<std::string> destinationLanguage;
    std::optional<std::string> destinationText;
    std::optional<std::string> errorMessage;
};

class TranslationManager {
public:
    // (requested, one item per language in request order; one default item when refused).
    using TranslationResponse =
        std::function<void(bool requested, const std::vector<TranslationResponseItem>& items)>;

    static constexpr const char* kFailedText = "translattion error!";

    static TranslationManager& sharedManager();

    // Main thread only. Refused at once (false, one default item, nothing sent) without a
    // character token, a request, a source text or a target language. Otherwise the languages are
    // requested one after another; a language whose request fails still answers with
    // kFailedText. The response runs once, after the last language, with true. An error that ends
    // a request before its completion ends the task with it and the response is not called.
    engine::Task<void> Request(std::shared_ptr<const TranslationRequest> request,
                               TranslationResponse response);

    TranslationManager(const TranslationManager&) = delete;
    TranslationManager& operator=(const TranslationManager&) = delete;

private:
    TranslationManager() = default;
};

}  // namespace Hesk
