// CollisionFilter: layer matrix and ignored collider pairs.
#include <engine/collision_filter.h>

#include <string>

#include <engine/log.h>

namespace engine {
namespace {
// Keeps one bit mask per layer, with a set bit for each layer it collides with, and a separate set
// of ignored collider pairs. Calls on the layer matrix check both numbers first; a bad one is
// logged and changes nothing.
bool ValidLayer(int layer) {
    if (layer >= 0 && layer < CollisionFilter::kLayers) return true;
    Log::Error("layer " + std::to_string(layer) + " is outside 0-31");
    return false;
}
}  // namespace

bool CollisionFilter::SetLayersIgnored(int a, int b, bool ignore) {
    if (!ValidLayer(a) || !ValidLayer(b)) return false;
    if (ignore) {
        // Both rows change together to keep the matrix symmetric: for 2 and 5, bit 5 of row 2 and
        // bit 2 of row 5.
        collides_[a] &= ~(1u << b);
        collides_[b] &= ~(1u << a);
    } else {
        collides_[a] |= 1u << b;
        collides_[b] |= 1u << a;
    }
    return true;
}

bool CollisionFilter::LayersIgnored(int a, int b) const {
    if (!ValidLayer(a) || !ValidLayer(b)) return false;
    return !LayersCollide(a, b);
}

void CollisionFilter::SetPairIgnored(int collider_a, int collider_b, bool ignore) {
    if (ignore)
        ignored_.insert(MakeContactKey(collider_a, collider_b));
    else
        ignored_.erase(MakeContactKey(collider_a, collider_b));
}

}  // namespace engine
