// ExportList: the ordered registrations that make the exported types reachable from Lua, and the
// callable shapes Lua values convert to. Modules above the bridge (kit, framework) add their own
// groups to the same list; RegisterInto refuses the black-listed members before any group runs.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "luabridge/binder.h"

namespace Lua {

using ExportRegistration = std::function<void(BindingRegistry&)>;

// One entry of NativeCallLua: converts a Lua value to the shape's C++ type and calls it with
// sample arguments; gives the result as text ("" when the shape returns nothing). Throws LuaError
// when the value does not convert.
struct CallableShape {
    std::string name;
    std::function<std::string(const LuaRef& value)> probe;
};

class ExportList {
public:
    void Add(std::string group, ExportRegistration registration);
    void AddShape(CallableShape shape);

    // Refuses the black-listed members, then runs every group in the order added.
    void RegisterInto(BindingRegistry& registry) const;

    std::vector<std::string> Groups() const;
    // The shape of that name, or null.
    const CallableShape* FindShape(std::string_view name) const;

private:
    std::vector<std::pair<std::string, ExportRegistration>> groups_;
    std::vector<CallableShape> shapes_;
};

// The bridge's own groups: engine types, own_types, tween, physics, particles, data_table,
// math_color, render, animation, navigation, scene, callables (the values callables carry), and the
// callable shapes.
void AddBridgeExports(ExportList& list);

// Tells the registry to refuse every black-listed member.
void RefuseBlackList(BindingRegistry& registry);

}  // namespace Lua
