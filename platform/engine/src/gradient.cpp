// Gradient key handling and evaluation.
#include "engine/gradient.h"

#include <algorithm>

namespace engine {
namespace {
// Evaluates a gradient from two independent tracks, one of colour keys and one of alpha keys.
// SetKeys leaves both sorted by time, non-empty and at most kMaxKeys long, and Evaluate depends on
// the first two.
template <class Key>
void SortAndCut(std::vector<Key>& keys) {
    // Keys with equal times keep their given order. Cutting after the sort drops the latest keys,
    // not the last ones passed in.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Key& a, const Key& b) { return a.time < b.time; });
    if (keys.size() > Gradient::kMaxKeys) keys.resize(Gradient::kMaxKeys);
}

// Index of the first key at or after t (size when none), for sorted keys.
template <class Key>
size_t FirstAtOrAfter(const std::vector<Key>& keys, float t) {
    size_t i = 0;
    while (i < keys.size() && keys[i].time < t) ++i;
    return i;
}
}  // namespace

Gradient::Gradient() {
    SetKeys({}, {});
}

void Gradient::SetKeys(std::vector<GradientColorKey> colors, std::vector<GradientAlphaKey> alphas) {
    // An empty track would make the size() - 1 index in Evaluate wrap around.
    if (colors.empty()) colors = {{Color::White(), 0}, {Color::White(), 1}};
    if (alphas.empty()) alphas = {{1, 0}, {1, 1}};
    SortAndCut(colors);
    SortAndCut(alphas);
    colors_ = std::move(colors);
    alphas_ = std::move(alphas);
}

Color Gradient::Evaluate(float t) const {
    Color out;
    size_t i = FirstAtOrAfter(colors_, t);
    // Outside the key range the nearest end key applies.
    if (i == 0 || i == colors_.size()) {
        out = colors_[i == 0 ? 0 : colors_.size() - 1].color;
    } else if (mode_ == GradientMode::Fixed) {
        // Fixed mode takes the key at or after t: with keys at 0 and 1, t = 0.3 gives the one at
        // 1.
        out = colors_[i].color;
    } else {
        const auto &a = colors_[i - 1], &b = colors_[i];
        float span = b.time - a.time;
        // For keys at 0.2 and 0.6, t = 0.3 blends a quarter of the way.
        out = Color::Lerp(a.color, b.color, span > 0 ? (t - a.time) / span : 1);
    }
    // Replaces whatever alpha the colour keys carried.
    size_t j = FirstAtOrAfter(alphas_, t);
    if (j == 0 || j == alphas_.size()) {
        out.a = alphas_[j == 0 ? 0 : alphas_.size() - 1].alpha;
    } else if (mode_ == GradientMode::Fixed) {
        out.a = alphas_[j].alpha;
    } else {
        const auto &a = alphas_[j - 1], &b = alphas_[j];
        float span = b.time - a.time;
        float u = span > 0 ? (t - a.time) / span : 1;
        out.a = a.alpha + (b.alpha - a.alpha) * u;
    }
    return out;
}

}  // namespace engine
