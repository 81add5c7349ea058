// Launch texts: SerializableDictionary (a dictionary kept as two parallel lists by the record
// serialiser), the per-language table and its JSON form.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/errors.h"
#include "launcher/ordered_dict.h"

namespace Morv {

template <class TKey, class TValue>
class SerializableDictionary : public OrderedDict<TKey, TValue> {
public:
    std::vector<TKey> keys;
    std::vector<TValue> values;

    // Before writing: the lists from the dictionary, in its order.
    void OnBeforeSerialize() {
        keys.clear();
        values.clear();
        for (const auto& [key, value] : *this) {
            keys.push_back(key);
            values.push_back(value);
        }
    }
    // After reading: the dictionary from the lists. FormatError for lists of unequal length,
    // ArgumentError for a key that occurs twice.
    void OnAfterDeserialize() {
        this->Clear();
        if (keys.size() != values.size())
            throw FormatError("there are " + std::to_string(keys.size()) + " keys and " +
                              std::to_string(values.size()) +
                              " values after deserialization. Make sure that both key and value "
                              "types are serializable.");
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (!this->Add(keys[i], values[i]))
                throw ArgumentError("An item with the same key has already been added.");
        }
    }
};

using LanguageTexts = SerializableDictionary<std::string, std::string>;
using LoadingLanTable = SerializableDictionary<std::string, LanguageTexts>;

// Reads the launch-text asset: {"keys": [codes], "values": [{"keys": [...], "values": [...]}]},
// running the after-reading hook of every table. FormatError for malformed text, members of the
// wrong type or unequal lists; ArgumentError for a repeated key.
LoadingLanTable ReadLoadingLanTable(std::string_view json);
// The JSON form of a table (runs the before-writing hooks on copies).
std::string WriteLoadingLanTable(const LoadingLanTable& table);

}  // namespace Morv
