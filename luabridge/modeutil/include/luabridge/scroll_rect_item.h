// UI::ExtendMini::ScrollRectItem: an item of a scrolling list that gives scripts its parts by
// name or by number (from 1) and relays item events to one script callback. Main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"
#include "luabridge/lua_ref.h"
#include "ui/rect_layout.h"

namespace UI::ExtendMini {

class ScrollRectItem : public engine::Component {
public:
    std::vector<std::string> names;  // names[k] names monos[k]
    engine::Handle<ui::RectLayout> rectTransform;
    std::vector<engine::ObjectHandle> refers;
    std::function<void(const std::string&, ScrollRectItem*)> InvokeFunc;
    std::vector<engine::Handle<engine::EngineObject>> monos;
    Lua::LuaRef data;  // free slots for scripts
    float fdata = 0;

    // The element named n; none when names lacks it.
    engine::Handle<engine::EngineObject> Get(const std::string& n) const;
    // Element index - 1; none outside monos.
    engine::Handle<engine::EngineObject> Get(int index) const;
    void Deliver(const std::string& eName);
    int Length() const { return static_cast<int>(monos.size()); }

    static void RegisterType();

protected:
    void Start() override;
    void OnDestroyed() override { InvokeFunc = nullptr; }

private:
    void NotFound(const std::string& key) const;
};

}  // namespace UI::ExtendMini
