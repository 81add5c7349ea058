// The localisation manager and label of both copies.
#include "tamskg/localize_mgr.h"

#include <assets/asset.h>
#include <engine/application.h>
#include <engine/log.h>

#include <algorithm>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "tamskg/tamsk_game.h"

namespace CasualGame::TamskGShared {

namespace {

// Builds per-language text dictionaries from a CSV table and keeps labels in step with them, in a
// Lua-host and a stand-alone variant chosen at compile time by Copy. Load turns each header cell
// after the first into a language and each row into a key with one text per language;
// OnFrameworkInited or InitFromLua starts it and then picks the current dictionary. GetTranslate
// takes another path: it maps the key through a fixed table and asks RefHotUtil, while
// GetTranslateFormat and RewriteFromLua work on the current dictionary. Labels subscribe to
// onLanguageCsvLoaded and fetch their text again whenever RunLoaded runs that list.
std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// Resumes the search behind the inserted text, so a replacement that contains the pattern is not
// expanded again. The pattern must not be empty, since an empty one matches at each position and
// the loop would not end.
void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// Each Copy gets its own static table, built on the first call; callers may keep the reference for
// the life of the program.
template <class Copy>
const std::vector<std::pair<const char*, const char*>>& KeyTable() {
    static const std::vector<std::pair<const char*, const char*>> table =
        kIsLuaHost<Copy>
            ? std::vector<std::pair<const char*,
                                    const char*>>{{"CharactersP", "MiniGame_Name_08_Text1"},
                                                  {"DivideP", "MiniGame_Name_08_Text2"},
                                                  {"MultiplierP", "MiniGame_Name_08_Text3"},
                                                  {"AttackSpeedP", "MiniGame_Name_08_Text4"},
                                                  {"AttackSpeedP1", "MiniGame_Name_08_Text5"},
                                                  {"SpreadShotP", "MiniGame_Name_08_Text6"},
                                                  {"DoubleShotP", "MiniGame_Name_08_Text7"},
                                                  {"DaskMergeGrabberNew", "MiniGame_Name_08_Text8"}}
            : std::vector<std::pair<const char*, const char*>>{{"Finish", "MiniGame74_Text_2"},
                                                               {"Win", "MiniGame74_Text_3"},
                                                               {"tut2", "MiniGame74_Text_4"},
                                                               {"tut1", "MiniGame74_Text_5"},
                                                               {"tut3", "MiniGame74_Text_6"}};
    return table;
}

}  // namespace

// The first line is skipped, the second is the header and data starts at the third. The split
// knows no quoting, so a comma always ends a cell. Text with fewer than two lines gives an empty
// table, while an empty or repeated header cell throws std::invalid_argument, which Load catches.
template <class Copy>
CsvTable TamskLocalizeMgrT<Copy>::ConvertCSVtoDataTable(std::string_view text) {
    CsvTable table;
    const std::vector<std::string> lines = Split(text, '\n');
    if (lines.size() < 2) return table;
    table.columns = Split(lines[1], ',');
    std::unordered_set<std::string> seen;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const std::string& cell = table.columns[i];
        if (cell.empty())
            throw std::invalid_argument("language table header cell " + std::to_string(i) +
                                        " is empty");
        if (!seen.insert(cell).second)
            throw std::invalid_argument("language table header cell " + std::to_string(i) +
                                        " repeats \"" + cell + "\"");
    }
    for (size_t i = 2; i < lines.size(); ++i) {
        std::vector<std::string> cells = Split(lines[i], ',');
        // Rows whose cell count differs from the header are dropped silently. With the header
        // "Key,zh,en", the empty piece behind a final newline has one cell instead of three and
        // disappears here.
        if (cells.size() == table.columns.size()) table.rows.push_back(std::move(cells));
    }
    return table;
}

// Lines are split at '\n' alone, so a file with CRLF endings leaves '\r' on the last cell of each
// line; it is removed here.
template <class Copy>
void TamskLocalizeMgrT<Copy>::ClearTex(std::string& str) {
    std::erase(str, '\r');
    // Since the table cannot hold a comma inside a cell, Lua-host texts write '^' for it: "a^b"
    // becomes "a,b". The stand-alone variant keeps '^' as it is.
    if constexpr (kIsLuaHost<Copy>) std::replace(str.begin(), str.end(), '^', ',');
}

// Names are appended in column order because AddTextToDic pairs them with the texts by index. A
// name that is already present is logged and skipped, leaving its dictionary untouched.
template <class Copy>
void TamskLocalizeMgrT<Copy>::AddLanguage(const std::string& lan) {
    if (languageDic.contains(lan)) {
        engine::Log::Error("add exist language to dic\xEF\xBC\x9A" + lan);
        return;
    }
    languageDic.emplace(lan, std::make_shared<LanguageTexts>());
    languageNames.push_back(lan);
}

// Text j goes to language j, and surplus entries on either side are ignored. The first text stored
// for a key wins; a later one leaves it unchanged and logs a warning while the application is
// playing.
template <class Copy>
void TamskLocalizeMgrT<Copy>::AddTextToDic(const std::string& key,
                                           const std::vector<std::string>& tex) {
    const bool playing = engine::Application::IsPlaying();
    size_t stored = 0;
    for (size_t j = 0; j < languageNames.size() && j < tex.size(); ++j) {
        LanguageTexts& texts = *languageDic.at(languageNames[j]);
        if (texts.emplace(key, tex[j]).second)
            ++stored;
        else if (playing)
            engine::Log::Warning(languageNames[j] + " language exist key :" + key);
    }
    // The count covers successful inserts, so a repeated key triggers this warning too, not just a
    // row with more texts than languages.
    if (stored < tex.size() && playing)
        engine::Log::Warning("csv数据与字典不匹配,语言数据数量大于字典数量");
}

// Returns the cleaned name of the first language, or an empty string when the header is rejected
// or has no language column. The old dictionaries go first, so a failed load leaves none behind,
// but currentLanguageDic is not touched and still holds its previous table.
template <class Copy>
std::string TamskLocalizeMgrT<Copy>::Load(std::string_view text) {
    languageDic = {};
    languageNames.clear();
    CsvTable table;
    try {
        table = ConvertCSVtoDataTable(text);
    } catch (const std::invalid_argument& e) {
        engine::Log::Error(e.what());
        return {};
    }
    std::string first;
    // Column 0 holds the keys, so the languages start at column 1.
    for (size_t i = 1; i < table.columns.size(); ++i) {
        std::string name = table.columns[i];
        ClearTex(name);
        if (i == 1) first = name;
        AddLanguage(name);
    }
    for (auto& row : table.rows) {
        // Skipping the first cell is valid for each row: Split returns at least one part, and the
        // kept rows have as many cells as the header.
        std::vector<std::string> texts(row.begin() + 1, row.end());
        for (auto& t : texts) ClearTex(t);
        AddTextToDic(row[0], texts);
    }
    return first;
}

// Unlisted systems fall back to English on the Lua host and to CHS in the stand-alone variant.
// "French" gives "en" or "CHS"; "ChineseTraditional" gives "en" or "CHT".
template <class Copy>
std::string TamskLocalizeMgrT<Copy>::LanguageForSystem(const std::string& name) {
    if constexpr (kIsLuaHost<Copy>) {
        return name == "ChineseSimplified" || name == "Chinese" ? "zh" : "en";
    } else {
        if (name == "ChineseTraditional") return "CHT";
        if (name == "English") return "EN";
        return "CHS";
    }
}

template <class Copy>
void TamskLocalizeMgrT<Copy>::FillKeys() {
    // The two variants keep their map under different member names. Access through this-> depends
    // on the template argument, so the branch not taken is never instantiated, and the explicit
    // return type makes the lambda yield a reference rather than a copy.
    auto& keys = [this]() -> std::unordered_map<std::string, std::string>& {
        if constexpr (kIsLuaHost<Copy>)
            return this->_keys;
        else
            return this->_langKey;
    }();
    // emplace leaves a key that is already in the map alone, so existing mappings take precedence
    // over the built-in table.
    for (const auto& [from, to] : KeyTable<Copy>()) keys.emplace(from, to);
}

// The callback holds a handle instead of the raw pointer, so it does nothing if the manager is
// gone by the time it runs.
template <class Copy>
void TamskLocalizeMgrT<Copy>::Start() {
    engine::Handle<TamskLocalizeMgrT> self(this);
    auto callback = [self] {
        if (TamskLocalizeMgrT* mgr = self.Get()) mgr->OnFrameworkInited();
    };
    // The order differs per variant and matters if registration runs the callback at once: the Lua
    // host then has its keys in place, the stand-alone variant does not yet.
    if constexpr (kIsLuaHost<Copy>) {
        FillKeys();
        TamskGameT<Copy>::RegisterOnAsyncInited(callback);
    } else {
        TamskGameT<Copy>::RegisterOnAsyncInited(callback);
        FillKeys();
    }
}

// Skips the load when InitFromLua has already done it, but still marks the manager as initialised,
// so code waiting for it is released on both paths.
template <class Copy>
void TamskLocalizeMgrT<Copy>::OnFrameworkInited() {
    bool load = true;
    if constexpr (kIsLuaHost<Copy>) load = !this->fromLua;
    if (load) {
        if constexpr (kIsLuaHost<Copy>) {
            auto* asset = this->LanguageCsv.template As<assets::TextAsset>();
            Load(asset ? asset->Text() : std::string_view{});
        } else {
            // Cleared here as well because Load, which also clears, runs only if the handler
            // receives a text asset; otherwise old languages would remain.
            languageDic = {};
            languageNames.clear();
            this->LanguageCsv.InitRefer([this](engine::EngineObject* delivered) {
                if (auto* asset = dynamic_cast<assets::TextAsset*>(delivered)) Load(asset->Text());
            });
        }
        TamskGameT<Copy>* game = TamskGameT<Copy>::Instance();
        // The system language is a default: a Language that is already set is kept.
        if (game && game->Language.empty())
            game->Language = LanguageForSystem(
                engine::SystemLanguageName(engine::Application::GetSystemLanguage()));
        const std::string language = game ? game->Language : std::string();
        // A language without a column in the table leaves currentLanguageDic as it was.
        if (auto it = languageDic.find(language); it != languageDic.end())
            currentLanguageDic = it->second;
        RunLoaded();
    }
    this->SetAysncInitBool(true);
}

template <class Copy>
void TamskLocalizeMgrT<Copy>::RunLoaded() {
    // Labels may subscribe while the list runs; they wait for the next run.
    const auto snapshot = onLanguageCsvLoaded;
    // A callback may append to onLanguageCsvLoaded, which can reallocate it and invalidate
    // iterators; walking the copy avoids that.
    for (const auto& f : snapshot)
        if (f) f();
}

// A key missing from the map is passed on unchanged on the Lua host but gives "Error" in the
// stand-alone variant. For example, "Win" is looked up as "MiniGame74_Text_3" there.
template <class Copy>
std::string TamskLocalizeMgrT<Copy>::GetTranslate(const std::string& key) {
    if constexpr (kIsLuaHost<Copy>) {
        engine::Log::Error("GetTranslate key: " + key);
        auto it = this->_keys.find(key);
        const std::string& hostKey = it == this->_keys.end() ? key : it->second;
        return RefHot::RefHotUtil::GetLocalizedText(hostKey, "", true);
    } else {
        auto it = this->_langKey.find(key);
        if (it == this->_langKey.end()) return "Error";
        engine::Log::Error("key: " + key + "   " + it->second);
        return RefHot::RefHotUtil::GetLocalizedText(it->second, "", true);
    }
}

// An empty or unknown language is ignored and the current one stays. Otherwise the dictionary and
// the game's Language are switched before RunLoaded, so subscribers already see the new state.
template <class Copy>
void TamskLocalizeMgrT<Copy>::ChangeLanguage(const std::string& str) {
    if (str.empty()) return;
    auto it = languageDic.find(str);
    if (it == languageDic.end()) return;
    currentLanguageDic = it->second;
    if (TamskGameT<Copy>* game = TamskGameT<Copy>::Instance()) game->Language = str;
    RunLoaded();
}

template <class Copy>
void TamskLocalizeMgrT<Copy>::InitFromLua() requires kIsLuaHost<Copy> {
    engine::Log::Info(" self.csLocalizeMgr:InitFromLua()");
    // Set before loading so that OnFrameworkInited does not load again and replace the dictionary
    // chosen here.
    this->fromLua = true;
    auto* asset = this->LanguageCsv.template As<assets::TextAsset>();
    const std::string first = Load(asset ? asset->Text() : std::string_view{});
    auto it = languageDic.find(first);
    if (first.empty() || it == languageDic.end()) {
        engine::Log::Error("no language column in the language table");
        return;
    }
    // Takes the first language column, not the system language, and copies it, so later
    // RewriteFromLua calls change this copy and not the loaded texts in languageDic.
    currentLanguageDic = std::make_shared<LanguageTexts>(*it->second);
}

// Replaces the text of an existing key; an unknown key is logged and not added. Subscribers are
// not notified, so a new text shows up at the next lookup.
template <class Copy>
void TamskLocalizeMgrT<Copy>::RewriteFromLua(const std::string& key,
                                             const std::string& text) requires kIsLuaHost<Copy> {
    if (currentLanguageDic) {
        if (auto it = currentLanguageDic->find(key); it != currentLanguageDic->end()) {
            it->second = text;
            return;
        }
    }
    engine::Log::Error("no such key to rewrite : " + key);
}

// Fills numbered placeholders: "{0}/{1}" with "3" and "5" gives "3/5". Arguments are inserted one
// after another, so an argument 0 that contains "{1}" is itself filled in by the next pass.
// Placeholders beyond the argument list stay in the text.
template <class Copy>
std::string TamskLocalizeMgrT<Copy>::GetTranslateFormat(
    const std::string& key, const std::vector<std::string>& obj) requires kIsLuaHost<Copy> {
    if (!currentLanguageDic) {
        engine::Log::Error("current dic is null :");
        return "Error";
    }
    auto it = currentLanguageDic->find(key);
    if (it == currentLanguageDic->end()) {
        engine::Log::Error("get not exist key :" + key);
        return "Error";
    }
    std::string result = it->second;
    for (size_t i = 0; i < obj.size(); ++i)
        ReplaceAll(result, "{" + std::to_string(i) + "}", obj[i]);
    return result;
}

// Waits in two stages: the manager is looked up once the game is initialised, and the first text
// is set once the manager is. The separate subscription covers later language changes. The handles
// turn these callbacks into no-ops after the label is destroyed.
template <class Copy>
void TamskLocalizerT<Copy>::Start() {
    if (!text) text = this->template GetComponent<ui::Text>();
    engine::Handle<TamskLocalizerT> self(this);
    TamskGameT<Copy>::RegisterOnAsyncInited([self] {
        auto* mgr = TamskGameT<Copy>::template GetMgr<TamskLocalizeMgrT<Copy>>();
        if (!mgr || !self) return;
        mgr->onLanguageCsvLoaded.push_back([self] {
            if (TamskLocalizerT* l = self.Get()) l->SetTextFromKey();
        });
        mgr->RegisterOnAsyncInited([self] {
            if (TamskLocalizerT* l = self.Get()) l->SetTextFromKey();
        });
    });
}

// Works in the opposite direction to SetTextFromKey: the text now shown by the label becomes its
// key.
template <class Copy>
void TamskLocalizerT<Copy>::SyncText() {
    if (!text) text = this->template GetComponent<ui::Text>();
    if (ui::Text* label = text.Get()) key = label->text;
}

template <class Copy>
void TamskLocalizerT<Copy>::SetTextFromKey() {
    if (key.empty()) return;
    auto* mgr = TamskGameT<Copy>::template GetMgr<TamskLocalizeMgrT<Copy>>();
    ui::Text* label = text.Get();
    if (mgr && label) label->text = mgr->GetTranslate(key);
}

// Leaves the key alone, so with a non-empty key the next language run overwrites this text.
template <class Copy>
void TamskLocalizerT<Copy>::SetTextFromCS(const std::string& str) {
    if (ui::Text* label = text.Get()) label->text = str;
}

// The template bodies live in this source file, so both variants are instantiated here for other
// code to link against.
template class TamskLocalizeMgrT<LuaHostCopy>;
template class TamskLocalizeMgrT<StandAloneCopy>;
template class TamskLocalizerT<LuaHostCopy>;
template class TamskLocalizerT<StandAloneCopy>;

}  // namespace CasualGame::TamskGShared
