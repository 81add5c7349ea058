// Launch's shared state and its launch-text lookups.
#include "launcher/launch.h"

#include <engine/application.h>
#include <engine/preferences.h>
#include <engine/type_registry.h>

#include "launcher/d.h"
#include "launcher/drell_sdk.h"
#include "ui_culture.h"

namespace Morv {

// Holds the launcher's shared state, passes the startup work to an installed IStartup and looks up
// launch texts. SetStartup has to run before OnCreated and Start, because both skip a missing
// startup without a word. OnCreated publishes the instance and calls Created; Start runs the
// startup's task as a routine. GetLanString takes the language from that instance and the texts
// from LoadingLanDict.
engine::Handle<Launch> Launch::I;
bool Launch::IsNeedVerUpdate = false;
bool Launch::IsNeedVerForceUpdate = false;
// Null until the launch texts are read. The loading screen waits for it to be set, so assign only
// a finished table.
std::shared_ptr<LoadingLanTable> Launch::LoadingLanDict;

void Launch::RegisterType() {
    engine::TypeRegistry::Register<Launch>("Morv.Launch")
        .Field("m_LoadType", &Launch::m_LoadType)
        .Field("m_Language", &Launch::m_Language)
        .Field("m_RunInBackground", &Launch::m_RunInBackground);
}

namespace {

// Not owned: nothing here deletes it, so it must outlive the launcher's use of it.
IStartup* installedStartup = nullptr;

}  // namespace

void Launch::SetStartup(IStartup* startup) {
    installedStartup = startup;
}

void Launch::OnCreated() {
    // A failed report must not keep the launcher from existing; later reports end the sequence.
    try {
        DrellSDK::GameStep(EGameStep::Loading);
    } catch (const std::exception& e) {
        D::Error(std::string("start_flow report of step 1 failed: ") + e.what());
    }
    // Set before Created is called, so the startup can already reach the launcher through I.
    I = engine::Handle<Launch>(this);
    engine::Application::SetRunInBackground(true);
    engine::Application::SetSleepTimeout(engine::kSleepNever);
    if (installedStartup) installedStartup->Created(*this);
}

void Launch::Start() {
    if (installedStartup) StartRoutine(installedStartup->Run(engine::Handle<Launch>(this)));
}

std::string Launch::CurrentLanguage() {
    // A saved choice wins over the system language.
    if (engine::Preferences::HasKey(LANGUAGE_PREFERENCE))
        return engine::Preferences::GetString(LANGUAGE_PREFERENCE, "en");
    return GetSystemLanguage();
}

// A missing table, language or key returns the key itself, so the screen shows something
// traceable; an exception returns empty text.
std::string Launch::GetLanString(const std::string& key) {
    try {
        std::string language = I.Checked().Language();
        if (!LoadingLanDict) {
            D::Error("没有找到语言配置文件");
            return key;
        }
        const LanguageTexts* texts = LoadingLanDict->Find(language);
        if (texts == nullptr) {
            D::Error("没有找到语言配置文件 " + language);
            return key;
        }
        const std::string* text = texts->Find(key);
        if (text == nullptr) {
            D::Error("没有找到语言配置文件 " + key);
            return key;
        }
        return *text;
    } catch (const std::exception& e) {
        D::Log("GetLanString+------- key " + key + "------ " + e.what());
        return {};
    }
}

std::string Launch::GetSystemLanguage() {
    using engine::SystemLanguage;
    // These codes are the names under which the text table is searched, and not all are ISO codes:
    // Dutch is du, Portuguese po and Spanish sp. Changing one breaks the lookup.
    switch (engine::Application::GetSystemLanguage()) {
        case SystemLanguage::Chinese:
        case SystemLanguage::ChineseSimplified:
            return "cn";
        case SystemLanguage::Danish:
            return "da";
        case SystemLanguage::Dutch:
            return "du";
        case SystemLanguage::Finnish:
            return "fi";
        case SystemLanguage::French:
            return "fr";
        case SystemLanguage::German:
            return "de";
        case SystemLanguage::Indonesian:
            return "id";
        case SystemLanguage::Italian:
            return "it";
        case SystemLanguage::Norwegian:
            return "no";
        case SystemLanguage::Polish:
            return "pl";
        case SystemLanguage::Portuguese:
            return "po";
        case SystemLanguage::Romanian:
            return "ro";
        case SystemLanguage::Russian:
            return "ru";
        case SystemLanguage::Spanish:
            return "sp";
        case SystemLanguage::Swedish:
            return "sv";
        case SystemLanguage::Thai:
            return "th";
        case SystemLanguage::Turkish:
            return "tr";
        case SystemLanguage::Ukrainian:
            return "uk";
        case SystemLanguage::Unknown:
            // Malay is recognised only here, through the UI culture, when the engine reports an
            // unknown language.
            return UiCultureTwoLetterName() == "ms" ? "ms" : "en";
        default:
            return "en";
    }
}

}  // namespace Morv
