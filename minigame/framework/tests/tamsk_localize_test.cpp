// The localisation manager and its labels in both copies: the language table format (line ends,
// row lengths, carets, repeats, bad headers), the language chosen at start, language changes,
// the host lookup through a stand-in host, and the Lua-host extras.
#include <assets/asset.h>
#include <engine/application.h>
#include <hotupdate/host_reflection.h>
#include <luabridge/ref_hot_util.h>
#include <ui/graphic.h>

#include "framework_fixture.h"

namespace tamskg_test {
namespace {

namespace S = CasualGame::TamskGShared;

// The host's localisation: records the keys asked for and answers "host:<key>".
class FakeHostTexts {
public:
    explicit FakeHostTexts(bool present = true) {
        hotupdate::HostReflection::Reset();
        RefHot::RefHotUtil::Reset();
        auto& assembly = hotupdate::HostReflection::Instance().AddAssembly(
            RefHot::RefHotUtil::Settings().HostAssemblyName);
        auto& type = assembly.AddType("Morv.Localization.LocalizationMgr");
        if (!present) return;
        using hotupdate::ParamKind;
        using hotupdate::ReflectValue;
        // The lambda captures this, so the registered method must not outlive the object; the
        // destructor's reset takes the registration away.
        type.AddMethod(
            hotupdate::HostMethod{"Get",
                                  true,
                                  {ParamKind::String, ParamKind::String, ParamKind::Bool},
                                  [this](const ReflectValue&, const hotupdate::ReflectArray& args) {
                                      const std::string key = args[0].As<std::string>();
                                      // One call becomes one string of key, second argument and
                                      // flag. "Win||prefix" therefore means key Win, an empty
                                      // second argument and true as the third.
                                      asked.push_back(key + "|" + args[1].As<std::string>() + "|" +
                                                      (args[2].As<bool>() ? "prefix" : "plain"));
                                      return ReflectValue("host:" + key);
                                  }});
    }
    ~FakeHostTexts() {
        hotupdate::HostReflection::Reset();
        RefHot::RefHotUtil::Reset();
    }
    std::vector<std::string> asked;
};

// Collects messages of every level but Info, in order, so a test can compare the whole list and an
// empty list also proves that nothing was warned about.
struct LogLines {
    LogLines() {
        id = engine::Log::AddSink([this](const engine::LogEntry& e) {
            if (e.level != engine::LogLevel::Info) lines.push_back(e.message);
        });
    }
    // The sink points at this object, so it has to be removed before the lines go away.
    ~LogLines() { engine::Log::RemoveSink(id); }
    int id;
    std::vector<std::string> lines;
};

// Copies the bytes unchanged, so carriage returns and multi-byte characters reach the table parser
// as written.
std::shared_ptr<assets::TextAsset> TextOf(const std::string& text) {
    return std::make_shared<assets::TextAsset>("lang",
                                               std::vector<std::uint8_t>(text.begin(), text.end()));
}

template <class Copy>
class TamskLocalizeMgr : public FrameworkTest<Copy> {
protected:
    using Mgr = S::TamskLocalizeMgrT<Copy>;
    using Game = typename FrameworkTest<Copy>::Game;
    static constexpr bool kLuaHost = S::kIsLuaHost<Copy>;

    // A root with a localisation manager reading text; the framework opens after its start.
    Mgr* Open(const std::string& text, bool openGate = true) {
        this->OpenRoot();
        asset_ = TextOf(text);
        Mgr* mgr = Game::template AddMgr<Mgr>();
        // The two copies hold the asset in different field types. It is assigned after AddMgr but
        // before the first frame, because the manager's start reads the table during that frame.
        if constexpr (kLuaHost)
            mgr->LanguageCsv = S::EngineRef(asset_);
        else
            mgr->LanguageCsv.Refer(S::EngineRef(asset_));
        engine::Engine::RunFrame();
        // With openGate false the caller runs SetInited itself, which leaves room to build objects
        // that must wait for the gate.
        if (openGate) Game::SetInited();
        return mgr;
    }
    // A missing language and a missing key give different marker strings, so a table row can
    // expect absence as an ordinary value, such as "<no key>" for a skipped row.
    static std::string Text(Mgr* mgr, const std::string& language, const std::string& key) {
        auto it = mgr->languageDic.find(language);
        if (it == mgr->languageDic.end()) return "<no language>";
        auto t = it->second->find(key);
        return t == it->second->end() ? "<no key>" : t->second;
    }
    std::shared_ptr<assets::TextAsset> asset_;
};
TYPED_TEST_SUITE(TamskLocalizeMgr, Copies);

// The first line is free text, the second is the header whose cells after the first name the
// languages, and the rest are rows. With header "key,zh,en", the row "a,A0,A1" stores A0 under zh
// and A1 under en.
TYPED_TEST(TamskLocalizeMgr, TableFormat) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> languages;
        std::vector<std::array<std::string, 3>> texts;  // language, key, text
        std::vector<std::string> warnings;
    };
    const bool lua = TestFixture::kLuaHost;
    // A row needs as many cells as the header: against three header cells, "a,A0" has two and
    // "b,B0,B1,B2" has four, so both are dropped without a warning. A repeated key keeps its first
    // text and warns once per language. "en\r" and "en" clean to the same name, so the first
    // column's A0 stays.
    const std::vector<Case> cases = {
        {"line feeds",
         "free\nkey,zh,en\na,A0,A1\nb,B0,B1\n",
         {"zh", "en"},
         {{"zh", "a", "A0"}, {"en", "b", "B1"}},
         {}},
        {"carriage returns",
         "free\r\nkey,zh,en\r\na,A0,A1\r\nb,B0,B1\r\n",
         {"zh", "en"},
         {{"en", "a", "A1"}, {"en", "b", "B1"}},
         {}},
        {"short and long rows skipped",
         "free\nkey,zh,en\na,A0\nb,B0,B1,B2\nc,C0,C1",
         {"zh", "en"},
         {{"zh", "a", "<no key>"}, {"zh", "b", "<no key>"}, {"en", "c", "C1"}},
         {}},
        {"carets",
         "free\nkey,z^h,en\na,one^two,x^",
         {lua ? "z,h" : "z^h", "en"},
         {{lua ? "z,h" : "z^h", "a", lua ? "one,two" : "one^two"}, {"en", "a", lua ? "x," : "x^"}},
         {}},
        {"repeated key",
         "free\nkey,zh,en\na,A0,A1\na,X0,X1\n",
         {"zh", "en"},
         {{"zh", "a", "A0"}, {"en", "a", "A1"}},
         {"zh language exist key :a", "en language exist key :a",
          "csv数据与字典不匹配,语言数据数量大于字典数量"}},
        {"names equal once cleaned",
         "free\nkey,en\r,en\na,A0,A1\n",
         {"en"},
         {{"en", "a", "A0"}},
         {"add exist language to dic\xEF\xBC\x9A"
          "en",
          "csv数据与字典不匹配,语言数据数量大于字典数量"}},
        {"no header", "free", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh engine per case keeps the root and manager of the previous case out of this one.
        // The log is created before Open because the warnings are raised while the table loads.
        this->engine_.Restart();
        LogLines log;
        auto* mgr = this->Open(c.text);
        ASSERT_NE(mgr, nullptr);
        EXPECT_EQ(mgr->languageNames, c.languages);
        EXPECT_EQ(mgr->languageDic.size(), c.languages.size());
        for (const auto& [language, key, text] : c.texts)
            EXPECT_EQ(this->Text(mgr, language, key), text) << language << " " << key;
        // Compares the full list, so cases with no expected warnings also fail on an unexpected
        // one.
        EXPECT_EQ(log.lines, c.warnings);
        EXPECT_TRUE(mgr->isAsyncInited());
    }
}

// Both headers fail at cell 2, counting from 0: one is empty there and the other repeats "en".
// Unlike names that become equal only after cleaning, an exact repeat rejects the whole table. The
// manager must still report ready, or the framework's gate would stay closed.
TYPED_TEST(TamskLocalizeMgr, BadHeaderLoadsNoTableButReportsReady) {
    for (const std::string header : {"key,zh,,en", "key,en,en"}) {
        SCOPED_TRACE(header);
        this->engine_.Restart();
        LogLines log;
        auto* mgr = this->Open("free\n" + header + "\na,1,2,3\n");
        EXPECT_TRUE(mgr->languageDic.empty());
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find("cell 2"), std::string::npos) << log.lines[0];
        EXPECT_TRUE(mgr->isAsyncInited());
        EXPECT_EQ(mgr->currentLanguageDic, nullptr);
    }
}

TYPED_TEST(TamskLocalizeMgr, LanguageChosenAtStart) {
    using engine::SystemLanguage;
    const bool lua = TestFixture::kLuaHost;
    struct Case {
        SystemLanguage system;
        std::string preset;
        std::string chosen;
    };
    // The Lua-host copy maps the two plain Chinese settings to "zh" and the other listed ones to
    // "en". The stand-alone copy uses its own codes and falls back to CHS for French. In the last
    // row the preset EN wins over the system language in both copies.
    const std::vector<Case> cases = {
        {SystemLanguage::ChineseSimplified, "", lua ? "zh" : "CHS"},
        {SystemLanguage::Chinese, "", lua ? "zh" : "CHS"},
        {SystemLanguage::ChineseTraditional, "", lua ? "en" : "CHT"},
        {SystemLanguage::English, "", lua ? "en" : "EN"},
        {SystemLanguage::French, "", lua ? "en" : "CHS"},
        {SystemLanguage::ChineseTraditional, "EN", "EN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        this->engine_.Restart();
        engine::Application::SetSystemLanguage(c.system);
        this->OpenRoot();
        using Game = typename TestFixture::Game;
        Game::Instance()->Language = c.preset;
        auto* mgr = Game::template AddMgr<typename TestFixture::Mgr>();
        int loaded = 0;
        mgr->onLanguageCsvLoaded.push_back([&] { ++loaded; });
        // The header carries the codes of both copies, so whichever language is chosen has a table
        // to select.
        auto asset = TextOf("free\nkey,zh,en,CHS,CHT,EN\na,zh,en,CHS,CHT,EN\n");
        if constexpr (TestFixture::kLuaHost)
            mgr->LanguageCsv = S::EngineRef(asset);
        else
            mgr->LanguageCsv.Refer(S::EngineRef(asset));
        engine::Engine::RunFrame();
        EXPECT_EQ(loaded, 0);  // waits for the framework
        Game::SetInited();
        EXPECT_EQ(Game::Instance()->Language, c.chosen);
        ASSERT_NE(mgr->currentLanguageDic, nullptr);
        // Compares pointers: the current table is the language's own table, not a copy.
        EXPECT_EQ(mgr->currentLanguageDic, mgr->languageDic.at(c.chosen));
        EXPECT_EQ(loaded, 1);
    }
}

TYPED_TEST(TamskLocalizeMgr, ChangeLanguageOnlyToKnownNames) {
    // The names cover what either copy may choose at start, so a current table exists before the
    // changes. The callback is added after Open, so the load at start is not counted.
    auto* mgr = this->Open("free\nkey,zh,en,EN,CHS\na,1,2,3,4\n");
    int loaded = 0;
    mgr->onLanguageCsvLoaded.push_back([&] { ++loaded; });
    using Game = typename TestFixture::Game;
    const std::string before = Game::Instance()->Language;
    const auto current = mgr->currentLanguageDic;
    // An empty or unknown name is ignored: no callback runs, and the root's language and the
    // current table stay as they were.
    mgr->ChangeLanguage("");
    mgr->ChangeLanguage("fr");
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(Game::Instance()->Language, before);
    EXPECT_EQ(mgr->currentLanguageDic, current);
    mgr->ChangeLanguage("zh");
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(Game::Instance()->Language, "zh");
    EXPECT_EQ(mgr->currentLanguageDic->at("a"), "1");
}

// A key is first mapped to a host key, then looked up. The Lua-host copy passes an unmapped key
// such as Win on unchanged, while the stand-alone copy answers "Error" for an unmapped key.
TYPED_TEST(TamskLocalizeMgr, GetTranslateAsksTheHost) {
    FakeHostTexts host;
    LogLines log;
    auto* mgr = this->Open("free\nkey,en\n");
    log.lines.clear();
    if constexpr (TestFixture::kLuaHost) {
        EXPECT_EQ(mgr->GetTranslate("DoubleShotP"), "host:MiniGame_Name_08_Text7");
        EXPECT_EQ(mgr->GetTranslate("Win"), "host:Win");
        EXPECT_EQ(host.asked,
                  (std::vector<std::string>{"MiniGame_Name_08_Text7||prefix", "Win||prefix"}));
        ASSERT_EQ(log.lines.size(), 2u);
        EXPECT_NE(log.lines[1].find("Win"), std::string::npos);
    } else {
        EXPECT_EQ(mgr->GetTranslate("Win"), "host:MiniGame74_Text_3");
        EXPECT_EQ(mgr->GetTranslate("DoubleShotP"), "Error");
        // A single request shows that the "Error" answer was given without asking the host.
        EXPECT_EQ(host.asked, std::vector<std::string>{"MiniGame74_Text_3||prefix"});
        EXPECT_EQ(log.lines, std::vector<std::string>{"key: Win   MiniGame74_Text_3"});
    }
}

TYPED_TEST(TamskLocalizeMgr, HostWithoutLookupGivesTheHostKey) {
    FakeHostTexts host(false);
    auto* mgr = this->Open("free\nkey,en\n");
    // When the lookup fails, the mapped key is returned: tut1 becomes MiniGame74_Text_5 in the
    // stand-alone copy and stays tut1 in the Lua-host copy.
    EXPECT_EQ(mgr->GetTranslate("tut1"), TestFixture::kLuaHost ? "tut1" : "MiniGame74_Text_5");
}

TYPED_TEST(TamskLocalizeMgr, LabelsFollowTheLanguage) {
    FakeHostTexts host;
    using Game = typename TestFixture::Game;
    using Label = S::TamskLocalizerT<TypeParam>;
    // The gate stays closed so that the labels can be made and run a frame before it opens.
    auto* mgr = this->Open("free\nkey,zh,en\n", false);
    std::vector<ui::Text*> texts;
    std::vector<Label*> labels;
    for (const char* typed : {"Finish", ""}) {
        engine::ObjectHandle object = engine::SceneObject::Create("label");
        ui::Text* text = object->template AddComponent<ui::Text>().Get();
        text->text = typed;
        Label* label = object->template AddComponent<Label>().Get();
        // Takes the typed text over as the label's key, so the second label ends up with an empty
        // key.
        label->SyncText();
        texts.push_back(text);
        labels.push_back(label);
    }
    EXPECT_EQ(labels[0]->key, "Finish");
    EXPECT_EQ(labels[1]->key, "");
    engine::Engine::RunFrame();
    EXPECT_EQ(texts[0]->text, "Finish");  // the framework is not open yet
    Game::SetInited();
    const std::string shown = TestFixture::kLuaHost ? "host:Finish" : "host:MiniGame74_Text_2";
    EXPECT_EQ(texts[0]->text, shown);
    EXPECT_EQ(texts[1]->text, "");
    // Overwritten by hand so that the next check proves the language change wrote the text again.
    texts[0]->text = "changed";
    host.asked.clear();
    mgr->ChangeLanguage("en");
    EXPECT_EQ(texts[0]->text, shown);
    // Two labels but one request: the label with the empty key does not ask the host and keeps its
    // text.
    EXPECT_EQ(host.asked.size(), 1u);
    EXPECT_EQ(texts[1]->text, "");
    labels[1]->SetTextFromCS("direct");
    EXPECT_EQ(texts[1]->text, "direct");
}

// Lua-host extras: InitFromLua, RewriteFromLua, GetTranslateFormat.
class TamskLocalizeMgrLua : public TamskLocalizeMgr<LuaHostCopy> {};

TEST_F(TamskLocalizeMgrLua, FormatBeforeAnyLanguageAndMissingKeys) {
    // The Lua-host copy picks "en" for French, which the table below lacks, so no current table is
    // set until ChangeLanguage.
    engine::Application::SetSystemLanguage(engine::SystemLanguage::French);  // "en", absent
    LogLines log;
    auto* mgr = Open("free\nkey,zh\na,x {0} y {1} {0}\n");
    EXPECT_EQ(mgr->GetTranslateFormat("a", {"1", "2"}), "Error");
    EXPECT_EQ(log.lines, std::vector<std::string>{"current dic is null :"});
    mgr->ChangeLanguage("zh");
    // Placeholders are filled by index and may repeat: {0} gives 1 twice and {1} gives 2.
    EXPECT_EQ(mgr->GetTranslateFormat("a", {"1", "2"}), "x 1 y 2 1");
    EXPECT_EQ(mgr->GetTranslateFormat("b", {}), "Error");
    EXPECT_EQ(log.lines.back(), "get not exist key :b");
    mgr->RewriteFromLua("a", "new {0}");
    // After ChangeLanguage the current table is shared with languageDic, so a rewrite changes the
    // stored language too.
    EXPECT_EQ(mgr->languageDic.at("zh")->at("a"), "new {0}");  // the language's own table
    // Rewriting replaces existing keys only; an unknown one is logged.
    mgr->RewriteFromLua("b", "x");
    EXPECT_EQ(log.lines.back(), "no such key to rewrite : b");
}

TEST_F(TamskLocalizeMgrLua, InitFromLuaBeforeStartSkipsTheStartLoad) {
    OpenRoot();
    asset_ = TextOf("free\nkey,en,zh\na,A,B\n");
    auto* mgr = Game::AddMgr<Mgr>();
    mgr->LanguageCsv = S::EngineRef(asset_);
    int loaded = 0;
    mgr->onLanguageCsvLoaded.push_back([&] { ++loaded; });
    // Runs before the first frame, so the manager's own start finds its texts already loaded.
    mgr->InitFromLua();
    ASSERT_NE(mgr->currentLanguageDic, nullptr);
    EXPECT_NE(mgr->currentLanguageDic, mgr->languageDic.at("en"));  // a copy
    EXPECT_EQ(mgr->currentLanguageDic->at("a"), "A");
    EXPECT_FALSE(mgr->isAsyncInited());
    mgr->RewriteFromLua("a", "Lua");
    // The rewrite lands in the copy, so the loaded table keeps A.
    EXPECT_EQ(mgr->languageDic.at("en")->at("a"), "A");
    engine::Engine::RunFrame();
    Game::SetInited();
    // The start load would have run the callback, set the root's language and replaced the current
    // table. None of that happens, so the Lua text survives, yet the manager still ends up ready.
    EXPECT_EQ(loaded, 0);
    EXPECT_TRUE(Game::Instance()->Language.empty());
    EXPECT_EQ(mgr->currentLanguageDic->at("a"), "Lua");
    EXPECT_TRUE(mgr->isAsyncInited());
}

}  // namespace
}  // namespace tamskg_test
