// TamskLocalizeMgr: reads a mini-game's comma-separated language table into one key-to-text table
// per language, settles the game's language and maps mini-game keys to host texts; and
// TamskLocalizer, the label component that shows a translated key. Main thread only.
#pragma once

#include <luabridge/ref_hot_util.h>
#include <ui/graphic.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "tamskg/refer.h"
#include "tamskg/tamsk_mono.h"
#include "tamskg/udictionary.h"

namespace CasualGame::TamskGShared {

using LanguageTexts = UDictionary<std::string, std::string>;

// A parsed language table: header cells, then the rows with as many cells as the header.
struct CsvTable {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
};

template <class Copy>
struct LocalizeMgrCopyFields;
template <>
struct LocalizeMgrCopyFields<LuaHostCopy> {
    // A text asset.
    EngineRef LanguageCsv;
    // Mini-game key to host text key.
    std::unordered_map<std::string, std::string> _keys;
    bool fromLua = false;
};
template <>
struct LocalizeMgrCopyFields<StandAloneCopy> {
    Holvi::Refer::TamskReferObject LanguageCsv;
    std::unordered_map<std::string, std::string> _langKey;
};

template <class Copy>
class TamskLocalizeMgrT : public TamskMonoSingletonT<Copy, TamskLocalizeMgrT<Copy>>,
                          public LocalizeMgrCopyFields<Copy> {
public:
    // Language name to its texts; languageNames keeps the column order.
    UDictionary<std::string, std::shared_ptr<LanguageTexts>> languageDic;
    std::vector<std::string> languageNames;
    std::vector<std::function<void()>> onLanguageCsvLoaded;
    std::shared_ptr<LanguageTexts> currentLanguageDic;

    // The host's text for a mini-game key.
    std::string GetTranslate(const std::string& key);
    void ChangeLanguage(const std::string& str);
    // Splits at line feeds and commas; line 1 is free text, line 2 the header. A header with an
    // empty cell or two equal cells throws std::invalid_argument naming the cell.
    static CsvTable ConvertCSVtoDataTable(std::string_view text);
    static void ClearTex(std::string& str);
    void AddLanguage(const std::string& lan);
    void AddTextToDic(const std::string& key, const std::vector<std::string>& tex);

    void InitFromLua() requires kIsLuaHost<Copy>;
    void RewriteFromLua(const std::string& key, const std::string& text) requires kIsLuaHost<Copy>;
    std::string GetTranslateFormat(const std::string& key,
                                   const std::vector<std::string>& obj) requires kIsLuaHost<Copy>;

    // The language chosen for a device language when the game has none.
    static std::string LanguageForSystem(const std::string& systemLanguageName);

protected:
    void Start() override;

private:
    void FillKeys();
    void OnFrameworkInited();
    // Loads the table text; answers the first language column's cleaned name ("" without one).
    std::string Load(std::string_view text);
    void RunLoaded();
};

// A label showing the translation of the mini-game key typed into it.
template <class Copy>
class TamskLocalizerT : public engine::Component {
public:
    std::string key;
    engine::Handle<ui::Text> text;

    // Editor hook: the key becomes the label's current text.
    void SyncText();
    void SetTextFromKey();
    void SetTextFromCS(const std::string& str);

protected:
    void Start() override;
};

extern template class TamskLocalizeMgrT<LuaHostCopy>;
extern template class TamskLocalizeMgrT<StandAloneCopy>;
extern template class TamskLocalizerT<LuaHostCopy>;
extern template class TamskLocalizerT<StandAloneCopy>;

}  // namespace CasualGame::TamskGShared
