// Launch texts: the table's JSON form, the language choice, lookups with their fallbacks, and
// placeholder replacement in downloaded texts.
#include <cstdlib>

#include <engine/application.h>
#include <engine/log.h>
#include <engine/preferences.h>
#include <engine/scene_object.h>

#include "launcher/errors.h"
#include "launcher/launch.h"
#include "launcher/launch_texts.h"
#include "launcher/text_format.h"
#include "launcher_env.h"

namespace Morv::test {
namespace {

// Covers the launch texts from their JSON form to the string a caller gets, without any bundle
// files. The table and placeholder tests call plain functions and need no engine, while the lookup
// tests use the LauncherTest fixture because they depend on preferences, the device language and a
// Launch component. A lookup first settles the language, from the stored preference, then the
// device language, then the LANG variable, and then searches that language's texts in
// Launch::LoadingLanDict. The tests put this sample table there themselves; its "cn" part lacks
// MENU_cancel_cap.
constexpr const char* kTexts =
    R"({"keys":["en","cn"],"values":[)"
    R"({"keys":["Update_Dynamic_Title","MENU_cancel_cap"],"values":["Update","Cancel"]},)"
    R"({"keys":["Update_Dynamic_Title"],"values":["更新"]}]})";

TEST(LaunchTextTable, ReadsTablesPerLanguageInOrder) {
    LoadingLanTable table = ReadLoadingLanTable(kTexts);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table.EntryAt(0).first, "en");
    EXPECT_EQ(table.At("en").At("MENU_cancel_cap"), "Cancel");
    EXPECT_EQ(table.At("cn").At("Update_Dynamic_Title"), "更新");
    // Compares tables and not JSON text, so the writer may change its layout as long as nothing is
    // lost or reordered.
    EXPECT_EQ(ReadLoadingLanTable(WriteLoadingLanTable(table)), table);
}

TEST(LaunchTextTable, MalformedTablesFailTheRead) {
    // Caught by hand because EXPECT_THROW can check the type of the exception but not its message.
    try {
        ReadLoadingLanTable(R"({"keys":["en","cn","de"],"values":[{},{}]})");
        FAIL() << "expected a failure";
    } catch (const FormatError& e) {
        EXPECT_STREQ(e.what(),
                     "there are 3 keys and 2 values after deserialization. Make sure that both "
                     "key and value types are serializable.");
    }
    // The count check holds for the inner tables too: here one key stands against no values.
    EXPECT_THROW(ReadLoadingLanTable(R"({"keys":["en"],"values":[{"keys":["a"],"values":[]}]})"),
                 FormatError);
    // The counts match in this and the next case, so it is the repeated key that fails, and with a
    // different exception type.
    EXPECT_THROW(ReadLoadingLanTable(R"({"keys":["en","en"],"values":[{},{}]})"), ArgumentError);
    EXPECT_THROW(
        ReadLoadingLanTable(R"({"keys":["en"],"values":[{"keys":["a","a"],"values":["1","2"]}]})"),
        ArgumentError);
    // Empty input, a list as the root, cut-off JSON, keys that are no list, a key that is no text,
    // and a value that is no table and has no key.
    for (const char* bad :
         {"", "[]", "{", R"({"keys":"en"})", R"({"keys":[1]})", R"({"values":[5]})"})
        EXPECT_THROW(ReadLoadingLanTable(bad), FormatError) << bad;
}

// Setting "z" again replaces its value but keeps its first position, so the parallel lists become
// z, a and 3, 2. They are filled from the dictionary by the hook.
TEST(LaunchTextTable, HooksKeepTheDictionaryOrder) {
    LanguageTexts texts;
    texts.Set("z", "1");
    texts.Set("a", "2");
    texts.Set("z", "3");
    texts.OnBeforeSerialize();
    EXPECT_EQ(texts.keys, (std::vector<std::string>{"z", "a"}));
    EXPECT_EQ(texts.values, (std::vector<std::string>{"3", "2"}));
}

class LaunchTextLookupTest : public LauncherTest {
protected:
    void SetUp() override {
        LauncherTest::SetUp();
        saved_lang_ = std::getenv("LANG") ? std::getenv("LANG") : "";
        // In the POSIX locale rules LC_ALL and LC_MESSAGES outrank LANG, so values from the
        // machine running the tests could hide the ones set here.
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
    }
    void TearDown() override {
        // The environment belongs to the whole process and the engine reset doesn't cover it, so
        // LANG is put back by hand.
        setenv("LANG", saved_lang_.c_str(), 1);
        LauncherTest::TearDown();
    }
    // Kept out of SetUp because one test depends on there being no launcher.
    void AddLauncher() { engine::SceneObject::Create("Launch")->AddComponent<Launch>(); }
    std::string saved_lang_;
};

TEST_F(LaunchTextLookupTest, DeviceLanguageMapsToLaunchTextCodes) {
    using engine::SystemLanguage;
    // The codes are keys into the text table and not all are ISO codes: Dutch is "du", Portuguese
    // "po" and Spanish "sp". Languages without texts of their own get "en", and so does
    // Traditional Chinese, which doesn't share "cn".
    const std::pair<SystemLanguage, const char*> cases[] = {
        {SystemLanguage::Chinese, "cn"},
        {SystemLanguage::ChineseSimplified, "cn"},
        {SystemLanguage::ChineseTraditional, "en"},
        {SystemLanguage::Danish, "da"},
        {SystemLanguage::Dutch, "du"},
        {SystemLanguage::Finnish, "fi"},
        {SystemLanguage::French, "fr"},
        {SystemLanguage::German, "de"},
        {SystemLanguage::Indonesian, "id"},
        {SystemLanguage::Italian, "it"},
        {SystemLanguage::Norwegian, "no"},
        {SystemLanguage::Polish, "pl"},
        {SystemLanguage::Portuguese, "po"},
        {SystemLanguage::Romanian, "ro"},
        {SystemLanguage::Russian, "ru"},
        {SystemLanguage::Spanish, "sp"},
        {SystemLanguage::Swedish, "sv"},
        {SystemLanguage::Thai, "th"},
        {SystemLanguage::Turkish, "tr"},
        {SystemLanguage::Ukrainian, "uk"},
        {SystemLanguage::English, "en"},
        {SystemLanguage::Japanese, "en"},
        {SystemLanguage::Korean, "en"},
        {SystemLanguage::Greek, "en"},
    };
    for (const auto& [language, code] : cases) {
        engine::Application::SetSystemLanguage(language);
        EXPECT_EQ(Launch::GetSystemLanguage(), code) << engine::SystemLanguageName(language);
    }
}

TEST_F(LaunchTextLookupTest, UnknownDeviceLanguageLooksAtTheCulture) {
    engine::Application::SetSystemLanguage(engine::SystemLanguage::Unknown);
    // Malay is the one culture recognised here, with or without region and encoding. French gives
    // "en" on this path although the device language French maps to "fr".
    const std::pair<const char*, const char*> cases[] = {
        {"ms_MY.UTF-8", "ms"}, {"ms", "ms"}, {"fr_FR.UTF-8", "en"}, {"C", "en"}, {"", "en"}};
    for (const auto& [lang, code] : cases) {
        setenv("LANG", lang, 1);
        EXPECT_EQ(Launch::GetSystemLanguage(), code) << lang;
    }
}

TEST_F(LaunchTextLookupTest, StoredPlayerLanguageWins) {
    engine::Application::SetSystemLanguage(engine::SystemLanguage::German);
    EXPECT_EQ(Launch::CurrentLanguage(), "de");
    engine::Preferences::SetString(Launch::LANGUAGE_PREFERENCE, "ru");
    EXPECT_EQ(Launch::CurrentLanguage(), "ru");
    // The device is still set to German, so "en" shows that a value of the wrong type leads to the
    // fixed default and not back to the device language.
    engine::Preferences::SetInt(Launch::LANGUAGE_PREFERENCE, 3);  // not a text: the default
    EXPECT_EQ(Launch::CurrentLanguage(), "en");
}

TEST_F(LaunchTextLookupTest, MissingTextsFallBackToTheKey) {
    AddLauncher();
    engine::Application::SetSystemLanguage(engine::SystemLanguage::English);
    {
        // Each capture has its own scope because the messages share a beginning; an earlier one
        // could otherwise satisfy a later check.
        engine::LogCapture log;
        EXPECT_EQ(Launch::GetLanString("Context_1"), "Context_1");
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "没有找到语言配置文件"));
    }
    Launch::LoadingLanDict = std::make_shared<LoadingLanTable>(ReadLoadingLanTable(kTexts));
    EXPECT_EQ(Launch::GetLanString("MENU_cancel_cap"), "Cancel");
    {
        engine::LogCapture log;
        EXPECT_EQ(Launch::GetLanString("Context_1"), "Context_1");
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "没有找到语言配置文件 Context_1"));
    }
    // The table has no "de" part. The lookup returns the key and doesn't borrow the English text,
    // although that exists.
    engine::Preferences::SetString(Launch::LANGUAGE_PREFERENCE, "de");
    {
        engine::LogCapture log;
        EXPECT_EQ(Launch::GetLanString("MENU_cancel_cap"), "MENU_cancel_cap");
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "没有找到语言配置文件 de"));
    }
    engine::Preferences::SetString(Launch::LANGUAGE_PREFERENCE, "cn");
    EXPECT_EQ(Launch::GetLanString("Update_Dynamic_Title"), "更新");
}

// The table holds this key, yet without a Launch component the result is empty and not the key,
// and the log entry is Info and not Error.
TEST_F(LaunchTextLookupTest, LookupWithoutLauncherGivesEmptyText) {
    Launch::LoadingLanDict = std::make_shared<LoadingLanTable>(ReadLoadingLanTable(kTexts));
    engine::LogCapture log;
    EXPECT_EQ(Launch::GetLanString("MENU_cancel_cap"), "");
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Info, "GetLanString+------- key MENU_cancel_cap------ "));
}

TEST(TextPlaceholders, OnlyIndexedPlaceholdersAreReplaced) {
    struct Case {
        const char* format;
        std::vector<std::string> args;
        const char* expected;
    };
    // Format and width parts are accepted but have no effect: {0:F3} inserts "1.5" as it is, and
    // {0,8} adds no padding. Doubled braces are no escape, so {{0}} becomes {A}. An index without
    // an argument, a name or an unclosed brace stays in the text, and percent signs pass through
    // untouched, also those inside arguments.
    const Case cases[] = {
        {"Download {0} MB?", {"150.000"}, "Download 150.000 MB?"},
        {"{1}/{0}", {"a", "b"}, "b/a"},
        {"{0:F3} left", {"1.5"}, "1.5 left"},
        {"{0,8}|", {"x"}, "x|"},
        {"%s %n %d {2} {x} {{0}} {", {"A"}, "%s %n %d {2} {x} {A} {"},
        {"{0}{0}", {"%n"}, "%n%n"},
        {"{0", {"A"}, "{0"},
        {"{99999999}", {"A"}, "{99999999}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplacePlaceholders(c.format, c.args), c.expected) << c.format;
}

TEST(TextPlaceholders, FixedDecimalsUseTheCLocale) {
    EXPECT_EQ(FixedDecimals(150.0f, 3), "150.000");
    EXPECT_EQ(FixedDecimals(12.5, 2), "12.50");
    // The double nearest to 0.005 lies slightly above it, so rounding to two decimals goes up.
    EXPECT_EQ(FixedDecimals(0.005, 2), "0.01");
    EXPECT_EQ(FixedDecimals(100.0, 2), "100.00");
}

}  // namespace
}  // namespace Morv::test
