// ScrollRectItem lookups and event relay.
#include "luabridge/scroll_rect_item.h"

#include <algorithm>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/scene_object.h"
#include "engine/type_registry.h"

namespace UI::ExtendMini {

// Looks up an item's parts and passes its events to a single callback. A name is turned into its
// position in names and then goes through the numbered lookup, so both share one range check.
// Failed lookups return an empty handle and are logged only in the editor. Start fills in
// rectTransform only when it is not already set.
void ScrollRectItem::Start() {
    if (!rectTransform) rectTransform = Owner().GetComponent<ui::RectLayout>();
}

engine::Handle<engine::EngineObject> ScrollRectItem::Get(const std::string& n) const {
    auto it = std::find(names.begin(), names.end(), n);
    if (it == names.end()) {
        NotFound(n);
        return {};
    }
    // The first of several equal names wins. Position 0 becomes index 1, which the other overload
    // turns back into monos[0].
    return Get(static_cast<int>(it - names.begin()) + 1);
}

engine::Handle<engine::EngineObject> ScrollRectItem::Get(int index) const {
    const int i = index - 1;
    if (i >= 0 && i < Length()) return monos[static_cast<size_t>(i)];
    // The logged key is the zero-based position: Get(0) reports -1.
    NotFound(std::to_string(i));
    return {};
}

void ScrollRectItem::NotFound(const std::string& key) const {
    if (engine::Application::IsEditor())
        engine::Log::Error(Owner().Name() + "ScrollRectItem : not found the key [" + key + "]");
}

void ScrollRectItem::Deliver(const std::string& eName) {
    // Without a callback the event is dropped silently.
    if (InvokeFunc) InvokeFunc(eName, this);
}

void ScrollRectItem::RegisterType() {
    engine::TypeRegistry::Register<ScrollRectItem>("UI.ExtendMini.ScrollRectItem")
        .Field("names", &ScrollRectItem::names)
        .Field("rectTransform", &ScrollRectItem::rectTransform)
        .Field("refers", &ScrollRectItem::refers)
        .Field("fdata", &ScrollRectItem::fdata);
}

}  // namespace UI::ExtendMini
