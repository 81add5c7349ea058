// RandomHelper: a weighted draw of one item on the engine's shared generator, and a weighted
// random subset ordered by weight plus noise from a privately seeded generator. Items of weight
// 0 or below are never drawn by WeightRandom. Stateless; main thread for WeightRandom (the shared
// generator belongs to it).
#pragma once

#include <engine/random.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace CasualGame::TamskGShared {

class RandomHelper {
public:
    class IRandomObject {
    public:
        virtual ~IRandomObject() = default;
        virtual int32_t Weight() const = 0;
        virtual void Weight(int32_t weight) = 0;
    };

    template <class T>
    using List = std::shared_ptr<std::vector<T>>;

    // One item drawn with probability proportional to weightSelector(item) + add (items below 0
    // left out); T{} when none qualifies. The selector is called twice per item. Throws
    // std::invalid_argument for an empty selector.
    template <class Range, class T = std::decay_t<decltype(*std::begin(std::declval<Range&>()))>>
    static T WeightRandom(
        const Range& items,
        const std::type_identity_t<std::function<int32_t(const T&)>>& weightSelector, int32_t add) {
        if (!weightSelector) throw std::invalid_argument("weightSelector");
        int64_t total = 0;
        for (const T& item : items) {
            int64_t w = int64_t{weightSelector(item)} + add;
            if (w >= 0) total += w;
        }
        int64_t r = total > 0 ? Draw(total) : 0;
        int64_t running = 0;
        for (const T& item : items) {
            int64_t w = int64_t{weightSelector(item)} + add;
            if (w < 0) continue;
            running += w;
            if (r < running) return item;
        }
        return T{};
    }

    // count items of list by Weight() (T a pointer to, or a value of, an IRandomObject): the list
    // itself when count covers it or is 0 or less; null for a null list.
    template <class T>
    static List<T> GetRandomList(const List<T>& list, int32_t count) {
        if (!list) return nullptr;
        if (count >= static_cast<int64_t>(list->size()) || count <= 0) return list;
        return Pick(*list, count, [](const T& item) { return WeightOf(item); });
    }
    // The same with a weight function; null when count is 0 or less. Throws
    // std::invalid_argument for an empty weight function, or weights summing below 0.
    template <class T>
    static List<T> GetRandomList(
        const List<T>& list, int32_t count,
        const std::type_identity_t<std::function<int32_t(const T&)>>& weightFunc) {
        if (!list) return nullptr;
        if (count >= static_cast<int64_t>(list->size())) return list;
        if (count <= 0) return nullptr;
        if (!weightFunc) throw std::invalid_argument("weightFunc");
        return Pick(*list, count, weightFunc);
    }

    // Four bytes of the system's strong random source as a little-endian signed integer.
    static int32_t GetRandomSeed();

private:
    // Uniform in [0, total).
    static int64_t Draw(int64_t total) {
        if (total <= std::numeric_limits<int32_t>::max())
            return engine::Random::Range(0, static_cast<int32_t>(total));
        uint64_t wide = (uint64_t{engine::Random::NextUInt()} << 32) | engine::Random::NextUInt();
        return static_cast<int64_t>(wide % static_cast<uint64_t>(total));
    }

    template <class T>
    static int32_t WeightOf(const T& item) {
        if constexpr (requires { item->Weight(); }) {
            if (!item) throw std::invalid_argument("item");
            return item->Weight();
        } else {
            return item.Weight();
        }
    }

    template <class T, class W>
    static List<T> Pick(const std::vector<T>& items, int32_t count, W&& weight) {
        std::vector<int64_t> weights;
        weights.reserve(items.size());
        int64_t maxValue = 0;
        for (const T& item : items) {
            weights.push_back(weight(item));
            maxValue += weights.back() + 1;
        }
        if (maxValue < 0) throw std::invalid_argument("weights sum below zero");
        std::mt19937 generator(static_cast<uint32_t>(GetRandomSeed()));
        std::vector<std::pair<size_t, int64_t>> scored;
        scored.reserve(items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            int64_t noise = 0;
            if (maxValue > 0)
                noise = std::uniform_int_distribution<int64_t>(0, maxValue - 1)(generator);
            scored.emplace_back(i, weights[i] + noise + 1);
        }
        std::sort(scored.begin(), scored.end(),
                  [](const auto& a, const auto& b) { return a.second > b.second; });
        auto out = std::make_shared<std::vector<T>>();
        out->reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            out->push_back(items[scored[static_cast<size_t>(i)].first]);
        return out;
    }
};

}  // namespace CasualGame::TamskGShared

namespace CasualGame::lib_Vorlane {
using RandomHelper = TamskGShared::RandomHelper;
}
namespace CasualGame::Holvi {
using RandomHelper = TamskGShared::RandomHelper;
}
