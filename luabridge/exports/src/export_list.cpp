// The ordered export registrations and the black-list refusal.
#include "luabridge/export_list.h"

#include "animation/animation_types.h"
#include "export_groups.h"
#include "luabridge/engine_types.h"
#include "luabridge/lua_gen_config.h"
#include "physics2d/collider2d.h"
#include "physics2d/physics2d.h"
#include "physics3d/collider.h"
#include "physics3d/physics.h"
#include "render/render_types.h"
#include "ui/rect_layout.h"

namespace Lua {

// Keeps named registration functions in the order they were added and later runs them against a
// BindingRegistry, with the black list applied first. AddBridgeExports fills the list, and nothing
// reaches the registry until RegisterInto. Callable shapes are stored beside the groups and looked
// up by name.
void ExportList::Add(std::string group, ExportRegistration registration) {
    groups_.emplace_back(std::move(group), std::move(registration));
}

void ExportList::AddShape(CallableShape shape) {
    shapes_.push_back(std::move(shape));
}

// Refusals go in before the first group runs, so the registry knows every refused name by the time
// members are bound.
void ExportList::RegisterInto(BindingRegistry& registry) const {
    RefuseBlackList(registry);
    for (auto& [name, registration] : groups_) registration(registry);
}

std::vector<std::string> ExportList::Groups() const {
    std::vector<std::string> names;
    for (auto& g : groups_) names.push_back(g.first);
    return names;
}

// Searches in insertion order, so of two shapes with one name the first added wins; an unknown
// name gives nullptr. The pointer aims into shapes_ and must not outlive the list.
const CallableShape* ExportList::FindShape(std::string_view name) const {
    for (auto& s : shapes_)
        if (s.name == name) return &s;
    return nullptr;
}

// Only the first two strings of an entry count: {"T", "M", "int"} refuses the same as {"T", "M"},
// and an entry with one string is skipped.
void RefuseBlackList(BindingRegistry& registry) {
    // An overload entry refuses the member's name: a bound name has one binding, whatever its
    // parameters.
    for (auto& entry : Drell::VuvizIvuzOvuror::LuaGenConfig::BlackList)
        if (entry.size() >= 2) registry.RefuseMember(entry[0], entry[1]);
}

}  // namespace Lua

namespace Lua {

namespace {
// The engine's component types first: later groups' types name them in their fields.
void RegisterEngineExports(BindingRegistry& registry) {
    engine::RegisterPhysics2DTypes();
    // Skipped when Rigidbody is already in the type registry, so 3D types registered elsewhere are
    // not registered again.
    if (!engine::TypeRegistry::Find("Rigidbody")) engine::RegisterPhysics3DTypes();
    render::RegisterTypes();
    ui::RegisterTypes();
    animation::RegisterTypes();
    RegisterEngineTypes(registry);
}
}  // namespace

// Call once per list: Add does not look for duplicates, so a second call would run each group
// twice. The order here is the run order; the names only label groups for Groups().
void AddBridgeExports(ExportList& list) {
    list.Add("engine", RegisterEngineExports);
    list.Add("own_types", RegisterOwnTypeExports);
    list.Add("math_color", RegisterMathColorExports);
    list.Add("tween", RegisterTweenExports);
    list.Add("physics", RegisterPhysicsExports);
    list.Add("particles", RegisterParticleExports);
    list.Add("data_table", RegisterDataTableExports);
    list.Add("render", RegisterRenderExports);
    list.Add("animation", RegisterAnimationExports);
    list.Add("navigation", RegisterNavigationExports);
    list.Add("scene", RegisterSceneExports);
    list.Add("callables", RegisterCallableExports);
    AddCallableShapes(list);
}

}  // namespace Lua
