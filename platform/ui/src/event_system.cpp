// Hit testing over the canvases and pointer-event delivery.
#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/receivers.h"
#include "engine/scene.h"
#include "engine/scene_object.h"
#include "engine/type_registry.h"
#include "input/input.h"
#include "ui/event_system.h"
#include "ui/graphic.h"
#include "ui/rect_layout.h"
#include "ui_state.h"

namespace ui {
namespace {

using detail::State;

// Nearest object from o up through its parents with a receiver of type H; none when missing.
template <class H>
std::pair<engine::SceneObject*, H*> HandlerFor(engine::SceneObject* o) {
    // A null start falls straight through to the empty pair, so callers may pass "nothing hit".
    // Disabled components are passed over, which lets the event travel on to a parent.
    for (; o; o = o->ParentPtr())
        for (auto& c : o->GetComponents<engine::Component>())
            if (c && c->IsActiveAndEnabled())
                if (auto* h = engine::detail::ReceiverOf<H>(*c)) return {o, h};
    return {nullptr, nullptr};
}

// Calls f on every receiver of type H on the handling object; returns that object.
template <class H, class F>
engine::ObjectHandle Send(engine::SceneObject* from, F f) {
    // The target is settled before the first call: receivers on objects further up do not hear the
    // event, and one that throws does not stop the others on the same object.
    engine::SceneObject* target = HandlerFor<H>(from).first;
    if (!target) return {};
    for (auto& c : target->template GetComponents<engine::Component>()) {
        if (!c || !c->IsActiveAndEnabled()) continue;
        if (auto* h = engine::detail::ReceiverOf<H>(*c)) {
            try {
                f(*h);
            } catch (const std::exception& e) {
                engine::Log::Exception(e);
            }
        }
    }
    return target->Self();
}

// Depth-first order index of every object (later = drawn on top).
void Order(engine::SceneObject& o, std::vector<engine::SceneObject*>& out) {
    // A parent is listed before its children and earlier siblings before later ones, so a child
    // always has a higher index than its parent. Inactive children are left out with their whole
    // subtree.
    out.push_back(&o);
    for (auto& c : o.Children())
        if (c->ActiveInHierarchy()) Order(*c, out);
}

}  // namespace

EventSystem* EventSystem::Current() {
    return State().current.Get();
}

void EventSystem::OnEnabled() {
    detail::EnsureReset();
    State().current = engine::Handle<EventSystem>(this);
}

void EventSystem::OnDisabled() {
    // Only the current system clears the slot; otherwise disabling an older one would drop the
    // newer one that replaced it.
    if (State().current.Get() == this) State().current.Reset();
}

std::vector<engine::ObjectHandle> EventSystem::RaycastAll(engine::Vector2 screen) const {
    struct Hit {
        int sorting;
        size_t order;
        engine::SceneObject* object;
    };
    std::vector<Hit> hits;
    for (auto& rc : engine::FindComponents<GraphicRaycaster>()) {
        if (!rc || !rc->IsActiveAndEnabled()) continue;
        auto canvas = rc->GetComponent<Canvas>();
        // A raycaster without a Canvas is tested like an overlay with sorting order 0.
        int sorting = canvas ? canvas->sortingOrder : 0;
        const render::Camera* camera = canvas ? canvas->EventCamera() : nullptr;
        std::vector<engine::SceneObject*> order;
        Order(rc->Owner(), order);
        for (size_t i = 0; i < order.size(); ++i) {
            auto rect = order[i]->GetComponent<RectLayout>();
            if (!rect) continue;
            bool target = false;
            for (auto& g : order[i]->GetComponents<Graphic>())
                if (g && g->IsActiveAndEnabled() && g->raycastTarget) target = true;
            // An object gives one hit per raycaster, however many graphics it carries.
            if (!target) continue;
            if (RectTransformUtility::RectangleContainsScreenPoint(*rect, screen, camera))
                hits.push_back({sorting, i, order[i]});
        }
    }
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        // Sorting order decides first, then the index: sorting 1 with index 3 beats sorting 0 with
        // index 9. Indices count from each raycaster's own object, so equal pairs from two
        // canvases can occur; the stable sort leaves those in the order they were found.
        return a.sorting != b.sorting ? a.sorting > b.sorting : a.order > b.order;
    });
    std::vector<engine::ObjectHandle> out;
    for (auto& h : hits) out.push_back(h.object->Self());
    return out;
}

bool EventSystem::IsPointerOverGameObject() const {
    return !RaycastAll(input::Input::PrimaryPointer().position).empty();
}

void EventSystem::Update() {
    // With several systems enabled, only the current one delivers, so no event is sent twice.
    if (State().current.Get() != this) return;
    input::Pointer p = input::Input::PrimaryPointer();
    data_.pointerId = input::Input::TouchCount() > 0 ? input::Input::GetTouch(0).fingerId : -1;
    // Must be taken before position is overwritten, since it is the difference from the last
    // update.
    data_.delta = p.position - data_.position;
    data_.position = p.position;
    auto hits = RaycastAll(p.position);
    engine::SceneObject* hit = hits.empty() ? nullptr : hits.front().Get();

    // Enter and exit.
    if (data_.pointerEnter.Get() != hit) {
        // An object destroyed since the last frame yields null here and gets no exit event. During
        // the exit call pointerEnter still refers to the object being left.
        if (auto* old = data_.pointerEnter.Get())
            Send<IPointerExitHandler>(old, [&](IPointerExitHandler& h) { h.OnPointerExit(data_); });
        data_.pointerEnter = hit ? hit->Self() : engine::ObjectHandle{};
        if (hit)
            Send<IPointerEnterHandler>(hit,
                                       [&](IPointerEnterHandler& h) { h.OnPointerEnter(data_); });
    }

    // A press over empty space is tracked too; its press and drag targets are then simply empty.
    if (p.pressedThisFrame && !pressed_) {
        pressed_ = true;
        data_.pressPosition = p.position;
        data_.rawPointerPress = hit ? hit->Self() : engine::ObjectHandle{};
        data_.eligibleForClick = true;
        data_.dragging = false;
        data_.pointerPress =
            Send<IPointerDownHandler>(hit, [&](IPointerDownHandler& h) { h.OnPointerDown(data_); });
        // Without a down receiver, the click receiver becomes the press target, so Release has an
        // object from which to look for an up receiver.
        if (!data_.pointerPress)
            if (auto* click = HandlerFor<IPointerClickHandler>(hit).first)
                data_.pointerPress = click->Self();
        // The drag receiver is fixed at press time and keeps getting the drag after the pointer
        // leaves it.
        auto drag = HandlerFor<IDragHandler>(hit).first;
        data_.pointerDrag = drag ? drag->Self() : engine::ObjectHandle{};
    }

    if (pressed_ && p.pressed && data_.pointerDrag) {
        engine::Vector2 moved = p.position - data_.pressPosition;
        // The distance is measured from the press point, not per frame: a move of (6, 8) has
        // length 10 and just reaches a threshold of 10. Starting a drag rules out the click for
        // this press.
        if (!data_.dragging && moved.Magnitude() >= float(pixelDragThreshold)) {
            data_.dragging = true;
            data_.eligibleForClick = false;
            Send<IBeginDragHandler>(data_.pointerDrag.Get(),
                                    [&](IBeginDragHandler& h) { h.OnBeginDrag(data_); });
        }
        // A pointer held still during a drag sends nothing. The frame that starts the drag also
        // sends a drag event if the pointer moved in it.
        if (data_.dragging && (data_.delta.x != 0 || data_.delta.y != 0))
            Send<IDragHandler>(data_.pointerDrag.Get(), [&](IDragHandler& h) { h.OnDrag(data_); });
    }

    // Comes last so that a press and release within one frame still delivers down before up.
    if (pressed_ && !p.pressed) Release(p.position);
}

void EventSystem::Release(engine::Vector2) {
    pressed_ = false;
    // Update has already refreshed pointerEnter, so this is what the pointer is over at release.
    engine::SceneObject* under = data_.pointerEnter.Get();
    if (auto* press = data_.pointerPress.Get())
        Send<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(data_); });
    auto click = HandlerFor<IPointerClickHandler>(under).first;
    // The click receivers are compared, not the objects hit: pressing on a button's label and
    // releasing on its background still clicks, while releasing over another button does not.
    if (data_.eligibleForClick && click &&
        click == HandlerFor<IPointerClickHandler>(data_.rawPointerPress.Get()).first) {
        ++data_.clickCount;
        Send<IPointerClickHandler>(click,
                                   [&](IPointerClickHandler& h) { h.OnPointerClick(data_); });
    }
    // dragging stays true while the end-drag handlers run and is cleared only afterwards.
    if (data_.dragging)
        if (auto* d = data_.pointerDrag.Get())
            Send<IEndDragHandler>(d, [&](IEndDragHandler& h) { h.OnEndDrag(data_); });
    data_.dragging = false;
    data_.pointerPress.Reset();
    data_.pointerDrag.Reset();
    data_.rawPointerPress.Reset();
}

}  // namespace ui
