// UDictionary: a dictionary the engine can store in scenes and assets, by mirroring its pairs
// into two parallel lists before it is stored and rebuilding itself from them after loading.
#pragma once

#include <engine/asset_object.h>

#include <unordered_map>
#include <vector>

namespace CasualGame::TamskGShared {

template <class TKey, class TValue>
class UDictionary : public std::unordered_map<TKey, TValue>, public engine::SerializationHooks {
public:
    void OnBeforeStore() override { OnBeforeSerialize(); }
    void OnAfterLoad() override { OnAfterDeserialize(); }

    // Before the engine stores the object: position i of both lists is one pair.
    virtual void OnBeforeSerialize() {
        keyData.clear();
        valueData.clear();
        for (const auto& [k, v] : *this) {
            keyData.push_back(k);
            valueData.push_back(v);
        }
    }
    // After loading: the pairs of both lists (a repeated key keeps its last value; the longer
    // list's surplus is ignored).
    virtual void OnAfterDeserialize() {
        this->clear();
        for (size_t i = 0; i < keyData.size() && i < valueData.size(); ++i)
            (*this)[keyData[i]] = valueData[i];
    }

    std::vector<TKey> keyData;
    std::vector<TValue> valueData;
};

}  // namespace CasualGame::TamskGShared
