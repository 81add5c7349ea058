// UI event records for scripts: a record taken as its base (ui::BaseEventData) reaches Lua as a
// copy of the pointer record when it is one, so an action over BaseEventData sees its fields.
#pragma once

#include "luabridge/binder.h"
#include "ui/base_event_data.h"
#include "ui/event_system.h"

namespace Lua {

template <>
struct Stack<ui::BaseEventData> : BoundStack<ui::BaseEventData> {
    static void Push(lua_State* L, const ui::BaseEventData& event) {
        if (auto* pointer = dynamic_cast<const ui::PointerEventData*>(&event))
            BoundStack<ui::PointerEventData>::Push(L, *pointer);
        else
            BoundStack<ui::BaseEventData>::Push(L, event);
    }
};

}  // namespace Lua
