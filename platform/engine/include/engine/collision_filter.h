// CollisionFilter: which layers collide (a 32 x 32 matrix, all on at first) and the collider pairs
// told to ignore each other, as the 2D and 3D physics worlds both keep them. Main thread only.
#pragma once

#include <cstdint>
#include <set>
#include <utility>

namespace engine {

// Collider instance ids, lower first.
using ContactKey = std::pair<int, int>;
inline ContactKey MakeContactKey(int a, int b) {
    return a < b ? ContactKey{a, b} : ContactKey{b, a};
}

class CollisionFilter {
public:
    static constexpr int kLayers = 32;

    CollisionFilter() {
        for (auto& row : collides_) row = 0xFFFFFFFFu;
    }
    // False (and logged) when a layer is outside 0-31; nothing changes then.
    bool SetLayersIgnored(int a, int b, bool ignore);
    // False for layers outside 0-31 (logged).
    bool LayersIgnored(int a, int b) const;
    // Layers assumed valid (they come from scene objects).
    bool LayersCollide(int a, int b) const { return collides_[a] & (1u << b); }

    void SetPairIgnored(int collider_a, int collider_b, bool ignore);
    bool PairIgnored(int collider_a, int collider_b) const {
        return !ignored_.empty() && ignored_.count(MakeContactKey(collider_a, collider_b));
    }
    bool AnyPairIgnored() const { return !ignored_.empty(); }

private:
    uint32_t collides_[kLayers];
    std::set<ContactKey> ignored_;
};

}  // namespace engine
