// Card placement: fitting into a target box, card-local points in other spaces, the wire box.
#include "battlecard/card.h"
#include "battlecard/card_utility.h"
#include "engine/log.h"
#include "engine/scene_object.h"

namespace Skelt::Battle {
namespace {

using Alignment = CardConfig::Alignment;

// How one axis of the card's position is chosen. HeadFixed follows the config's anchor but is
// clamped by the two edge offsets.
enum class Offset { UpperRight, LowerLeft, MiddleCenter, HeadFixed };

// The scale comes from a single axis, while x and y may use different offsets; HeadFit, for
// example, takes its x from the upper-right edge and its y from the clamped head.
struct Rule {
    bool width_fit;
    Offset x, y;
};

Rule RuleOf(Alignment a, bool auto_width) {
    switch (a) {
        case Alignment::UpperFit:
            return {true, Offset::UpperRight, Offset::UpperRight};
        case Alignment::MiddleFit:
            return {true, Offset::MiddleCenter, Offset::MiddleCenter};
        case Alignment::LowerFit:
            return {true, Offset::LowerLeft, Offset::LowerLeft};
        case Alignment::FitLeft:
            return {false, Offset::LowerLeft, Offset::LowerLeft};
        case Alignment::FitCenter:
            return {false, Offset::MiddleCenter, Offset::MiddleCenter};
        case Alignment::FitRight:
            return {false, Offset::UpperRight, Offset::UpperRight};
        case Alignment::HeadFit:
            return {true, Offset::UpperRight, Offset::HeadFixed};
        case Alignment::FitHead:
            return {false, Offset::HeadFixed, Offset::UpperRight};
        default:
            // Auto and out-of-range values land here. The second call passes HeadFit or FitHead,
            // which both have their own case, so the recursion ends after one step.
            return RuleOf(auto_width ? Alignment::HeadFit : Alignment::FitHead, false);
    }
}

engine::Vector2 OffsetOf(Offset o, const engine::Bounds& box, const CardConfig& c, float s,
                         const engine::Transform& space) {
    switch (o) {
        case Offset::UpperRight:
            return CardUtility::GetOffsetUpperRight(box, c, s, space);
        case Offset::LowerLeft:
            return CardUtility::GetOffsetLowerLeft(box, c, s, space);
        case Offset::MiddleCenter:
            return CardUtility::GetOffsetMiddleCenter(box, c, s, space);
        case Offset::HeadFixed:
            break;
    }
    // HeadFixed breaks out of the switch to reach this return, which also gives any other value a
    // defined result.
    return CardUtility::GetOffsetHeadCenterFixed(box, c, s, space);
}

}  // namespace

// Scales and moves the config's object, not necessarily the card's own, so that it fits the
// world-space bounds as a child of space. Both checks come before any change, so a missing config
// or space logs an error and leaves the hierarchy as it was.
void Card::SetupTransform(const engine::Bounds& bounds, engine::ObjectHandle space) {
    const CardConfig* c = config.Get();
    if (!c) {
        engine::Log::Error("Config is null name:" + Name());
        return;
    }
    engine::SceneObject* target = space.Get();
    if (!target) {
        engine::Log::Error("space is null");
        return;
    }
    const engine::Transform& st = target->GetTransform();
    engine::Vector3 e = bounds.extents;
    engine::Vector3 world_scale = st.WorldScale();
    // Dividing by the space's world scale turns the box's world size into local units. With
    // extents (3, 2), world scale 1 and card size (2, 4), the width scale is 6 / 1 / 2 = 3 and the
    // height scale 4 / 1 / 4 = 1. The world scale and card size are divisors and must not be zero.
    float width_scale = (2 * e.x) / world_scale.x / c->size.x;
    float height_scale = (2 * e.y) / world_scale.y / c->size.y;
    // A box relatively wider than the card takes the width fit. For a 6 by 4 box and a 2 by 4
    // card, 1.5 > 0.5, so under a uniformly scaled space Auto picks the larger scale and the card
    // covers the box. Equal ratios take the height fit.
    bool auto_width = (2 * e.x) / (2 * e.y) > c->size.x / c->size.y;
    Rule rule = RuleOf(c->aligment, auto_width);
    float s = rule.width_fit ? width_scale : height_scale;
    float x = OffsetOf(rule.x, bounds, *c, s, st).x;
    float y = OffsetOf(rule.y, bounds, *c, s, st).y;

    engine::SceneObject& root = c->Owner();
    // Position and scale were computed in the space's local units, so they are written after the
    // object becomes its child. Local rotation is not written here.
    root.SetParent(space, false);
    root.GetTransform().SetLocalPosition({x, y, 0});
    root.GetTransform().SetLocalScale({s, s, s});
}

const engine::Transform& Card::PlacementTransform() const {
    const CardConfig* c = config.Get();
    return c ? c->GetTransform() : GetTransform();
}

engine::Vector3 Card::LocalToSpace(engine::Vector2 point, engine::ObjectHandle space) const {
    engine::Matrix4x4 m = PlacementTransform().LocalToWorldMatrix();
    // The rightmost matrix applies first: card-local to world, then world to the space. An empty
    // or destroyed space skips the second step and the result stays in world coordinates.
    if (engine::SceneObject* s = space.Get()) m = s->GetTransform().WorldToLocalMatrix() * m;
    return m.MultiplyPoint({point.x, point.y, 0});
}

engine::Vector3 Card::GetShifaPoint(engine::ObjectHandle space) const {
    const CardConfig* c = config.Get();
    if (!c) engine::Log::Error("Config is null name:" + Name());
    // A missing config is logged but does not stop the call: the result is then a default point
    // carried through the card's own transform.
    return LocalToSpace(c ? c->shifaPoint : engine::Vector2{}, space);
}

engine::Vector3 Card::GetShoujiPoint(engine::ObjectHandle space) const {
    const CardConfig* c = config.Get();
    if (!c) engine::Log::Error("Config is null name:" + Name());
    return LocalToSpace(c ? c->shoujiPoint : engine::Vector2{}, space);
}

engine::Vector2 Card::GetAnchorPoint(engine::ObjectHandle space) const {
    const CardConfig* c = config.Get();
    if (!c) engine::Log::Error("Config is null name:" + Name());
    engine::Vector3 p = LocalToSpace(c ? c->anchor : engine::Vector2{}, space);
    return {p.x, p.y};
}

std::optional<Card::WireBox> Card::GetWireBox() const {
    const CardConfig* c = config.Get();
    if (!c) return std::nullopt;
    engine::Matrix4x4 m = GetTransform().LocalToWorldMatrix();
    // Opposite corners of the card's rectangle: centre (0, 1) and size (2, 4) give (-1, -1) and
    // (1, 3). Their transformed midpoint and difference become the box.
    engine::Vector2 lo = c->center - c->size * 0.5f, hi = c->center + c->size * 0.5f;
    engine::Vector3 a = m.MultiplyPoint({lo.x, lo.y, 0});
    engine::Vector3 b = m.MultiplyPoint({hi.x, hi.y, 0});
    return WireBox{(a + b) * 0.5f, b - a};
}

}  // namespace Skelt::Battle
