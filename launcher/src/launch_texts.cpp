// Launch-text tables in the record serialiser's JSON form.
#include "launcher/launch_texts.h"

#include <nlohmann/json.hpp>

namespace Morv {
namespace {

// Converts launch texts between JSON and a LoadingLanTable, whose table and per-language records
// are both stored as parallel lists of keys and values. Reading fills the lists first and then
// calls OnAfterDeserialize, on each language record before the table that holds it. Writing goes
// the other way: OnBeforeSerialize runs before the lists are emitted. Absent or null members are
// read as empty lists, while a wrong shape raises FormatError.
std::vector<std::string> ReadStrings(const nlohmann::json& object, const char* member) {
    std::vector<std::string> out;
    auto found = object.find(member);
    if (found == object.end() || found->is_null()) return out;
    if (!found->is_array())
        throw FormatError(std::string("launch texts: \"") + member + "\" must be an array");
    for (const auto& item : *found) {
        if (!item.is_string())
            throw FormatError(std::string("launch texts: \"") + member + "\" must hold strings");
        out.push_back(item.get<std::string>());
    }
    return out;
}

}  // namespace

LoadingLanTable ReadLoadingLanTable(std::string_view json) {
    // The last argument turns parse exceptions off, so malformed text comes back as a discarded
    // value and ends in the same FormatError as a root that is not an object.
    nlohmann::json root = nlohmann::json::parse(json, nullptr, false);
    if (root.is_discarded() || !root.is_object())
        throw FormatError("launch texts: not a JSON object");
    LoadingLanTable table;
    table.keys = ReadStrings(root, "keys");
    if (auto values = root.find("values"); values != root.end() && !values->is_null()) {
        if (!values->is_array()) throw FormatError("launch texts: \"values\" must be an array");
        for (const auto& item : *values) {
            if (!item.is_object()) throw FormatError("launch texts: \"values\" must hold objects");
            LanguageTexts texts;
            texts.keys = ReadStrings(item, "keys");
            texts.values = ReadStrings(item, "values");
            texts.OnAfterDeserialize();
            table.values.push_back(std::move(texts));
        }
    }
    table.OnAfterDeserialize();
    return table;
}

std::string WriteLoadingLanTable(const LoadingLanTable& source) {
    // The hooks below change what they are called on, so they run on a copy and the caller's table
    // stays as it was.
    LoadingLanTable table = source;
    table.OnBeforeSerialize();
    // Starting from an explicit array makes a table without languages write [] instead of null.
    nlohmann::json values = nlohmann::json::array();
    for (LanguageTexts& texts : table.values) {
        texts.OnBeforeSerialize();
        values.push_back({{"keys", texts.keys}, {"values", texts.values}});
    }
    nlohmann::json root = {{"keys", table.keys}, {"values", values}};
    return root.dump();
}

}  // namespace Morv
