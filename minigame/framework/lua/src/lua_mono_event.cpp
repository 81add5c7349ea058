// The event forwarders: binding, the engine events they pass on, and their registrations.
#include "tamskg/lua_mono_event.h"

#include "engine/log.h"
#include "engine/scene_object.h"
#include "engine/type_registry.h"
#include "input/input.h"
#include "luabridge/binder.h"
#include "luabridge/class_builder.h"
#include "luabridge/ref_hot_util.h"
#include "physics2d/collider2d.h"
#include "physics2d/collision2d.h"
#include "physics2d/hinge_joint2d.h"
#include "physics2d/physics2d.h"
#include "physics3d/collider.h"
#include "physics3d/collision.h"
#include "render/graphics.h"

namespace CasualGame::lib_Vorlane {
namespace {

using Game = TamskG::TamskGame;

// The host's mini-game type; a run without a host has none.
int CurrentGameType() {
    // A std::exception from the lookup becomes -1, which the callers then compare with
    // kGestureGameType like an ordinary type; an exception of another kind still goes through.
    try {
        return RefHot::RefHotUtil::GetCurrGameType();
    } catch (const std::exception&) {
        return -1;
    }
}

// Stands in for a script's image step: the source is copied over unchanged, so the destination
// gets a picture even when no script has drawn into it.
void KeepImage(const render::RenderImagePtr& source, const render::RenderImagePtr& destination) {
    render::Graphics::Blit(source, destination);
}

}  // namespace

// Finds the LuaMono through the owning scene object and only ever raises the flag. An owner
// without a LuaMono is left as it is, and nothing here lowers the flag again.
void LuaMonoEvent::OnValidate() {
    if (auto mono = Owner().GetComponent<LuaMono>()) mono->hasLuaMonoEvent = true;
}

// Resolves a script callback by name and gives an empty function when the instance is nil or the
// entry is not a function. A field that holds, say, a number or a string under an event's name
// therefore counts as no callback. The Bind methods set luaComp first because this reads it.
Lua::LuaFunction LuaMonoEvent::Lookup(const char* name) const {
    if (luaComp.IsNil()) return {};
    Lua::LuaRef found = luaComp.Get<Lua::LuaRef>(name);
    if (found.Type() != LUA_TFUNCTION) return {};
    lua_State* L = luaComp.State();
    // The guard is declared before the push, and the returned function is built from index -1
    // before the guard is destroyed, so the slot is still there when it is read.
    Lua::detail::StackReset reset(L);
    found.PushTo(L);
    return Lua::LuaFunction(L, -1);
}

// Prepares one reusable object that later events refill in place of pushing a new one each time.
// The C++ holder and its Lua reference are renewed separately: with both usable nothing happens,
// and with a holder whose reference is nil or no longer alive, the same holder is pushed again
// into the state of the given table. Binding a second time therefore keeps the existing holder.
template <class T>
void LuaMonoEvent::MakeHolder(std::shared_ptr<T>& holder, Lua::LuaRef& pushed,
                              const Lua::LuaTable& comp) {
    // A reference has to be alive as well as non-nil, since one that was set earlier can belong to
    // a Lua state that has gone.
    if (holder && !pushed.IsNil() && pushed.IsAlive()) return;
    if (!holder) holder = std::make_shared<T>();
    lua_State* L = comp.State();
    Lua::detail::StackReset reset(L);
    Lua::Push(L, holder);
    // Taken from the top of the stack while the pushed holder is still there; the guard goes out
    // of scope only after this line.
    pushed = Lua::LuaRef(L, -1);
}

// ---- Animator ----

void LuaMonoEvent_Animator::Bind(LuaMono& luaMono) {
    // Set ahead of the lookups, which read the functions from this table; the other Bind methods
    // keep the same order.
    luaComp = luaMono.luaComp;
    onAnimatorMove = Lookup("OnAnimatorMove");
    onAnimatorIK = Lookup("OnAnimatorIK");
    // The holder is made only for a script that has the callback, so a component without
    // OnAnimatorIK pushes nothing to Lua.
    if (onAnimatorIK) MakeHolder(layerHolder, layerHolderRef_, luaComp);
}
void LuaMonoEvent_Animator::OnAnimatorMove() {
    Fire(onAnimatorMove);
}
// Passes the layer inside the shared holder, not as a plain number. The holder is refilled on each
// call: a script that keeps it from the call for layer 0 reads 1 from it after the call for layer
// 1, so it has to copy obj if it needs the value later.
void LuaMonoEvent_Animator::OnAnimatorIK(int layer) {
    // Covers an event that arrives before Bind as well as a script without the callback; in both
    // cases there is no holder to fill.
    if (!onAnimatorIK || !layerHolder) return;
    // Written before the call, because the script reads the layer through the reference to this
    // same object.
    layerHolder->obj = layer;
    Fire(onAnimatorIK, layerHolderRef_);
}

// ---- Application ----

void LuaMonoEvent_Application::Bind(LuaMono& luaMono) {
    luaComp = luaMono.luaComp;
    onApplicationFocus = Lookup("OnApplicationFocus");
    onApplicationQuit = Lookup("OnApplicationQuit");
    onApplicationPause = Lookup("OnApplicationPause");
}
// The function is handed to Fire without a check, here and in the similar forwarders; it is empty
// when Lookup found nothing under the name.
void LuaMonoEvent_Application::OnApplicationFocus(bool focused) {
    Fire(onApplicationFocus, focused);
}
void LuaMonoEvent_Application::OnApplicationQuit() {
    Fire(onApplicationQuit);
}
void LuaMonoEvent_Application::OnApplicationPause(bool paused) {
    Fire(onApplicationPause, paused);
}

// ---- DrawGizmo ----

void LuaMonoEvent_DrawGizmo::Bind(LuaMono& luaMono) {
    luaComp = luaMono.luaComp;
    onDrawGizmos = Lookup("OnDrawGizmos");
    onDrawGizmosSelected = Lookup("OnDrawGizmosSelected");
}

// ---- Joint ----

void LuaMonoEvent_Joint::Bind(LuaMono& luaMono) {
    luaComp = luaMono.luaComp;
    onJointBreak = Lookup("OnJointBreak");
    onJointBreak2D = Lookup("OnJointBreak2D");
    // Only the 3D break needs a holder, as it carries a bare number; the 2D break passes the joint
    // itself.
    if (onJointBreak) MakeHolder(forceHolder, forceHolderRef_, luaComp);
}
// Works like the animator's layer: the force is put into the one reused holder, so a second break
// overwrites the value that a script may have kept from the first.
void LuaMonoEvent_Joint::OnJointBreak(float breakForce) {
    if (!onJointBreak || !forceHolder) return;
    forceHolder->obj = breakForce;
    Fire(onJointBreak, forceHolderRef_);
}
void LuaMonoEvent_Joint::OnJointBreak2D(engine::Joint2D& joint) {
    Fire(onJointBreak2D, &joint);
}

// ---- Mouse ----

void LuaMonoEvent_Mouse::Bind(LuaMono& luaMono) {
    luaComp = luaMono.luaComp;
    onMouseDown = Lookup("OnMouseDown");
    onMouseDrag = Lookup("OnMouseDrag");
    onMouseEnter = Lookup("OnMouseEnter");
    onMouseExit = Lookup("OnMouseExit");
    onMouseOver = Lookup("OnMouseOver");
    onMouseUp = Lookup("OnMouseUp");
    onMouseUpAsButton = Lookup("OnMouseUpAsButton");
}

// Turns the first touch into mouse events for this scene object. Began decides whether the touch
// belongs to it and stores that in _isSelectSelf; the later phases act only while that flag is
// set. A drag therefore stays with the object it began on even when the finger leaves it, and a
// touch that began elsewhere and slides over it fires nothing.
void LuaMonoEvent_Mouse::Update() {
    // GetTouch(0) is asked for only when at least one touch exists; further fingers are not looked
    // at.
    if (input::Input::TouchCount() == 0) return;
    const input::Touch touch = input::Input::GetTouch(0);
    switch (touch.phase) {
        case input::TouchPhase::Began: {
            engine::Log::Error("小游戏  TouchPhase.Began");
            Game* game = Game::Instance();
            // Without a game instance or a main camera no ray is cast, so hit stays null and the
            // touch is treated as a miss.
            render::Camera* cam = game ? game->mainCam() : nullptr;
            engine::Collider2D* hit = nullptr;
            if (cam) {
                engine::Vector3 world = cam->ScreenToWorldPoint(input::Input::MousePosition());
                // The ray starts at the pointer's world point and has the direction {0, 0}, so it
                // looks for a collider at that point and not along a line. The z value of the
                // world point is dropped.
                hit = engine::Physics2D::Raycast({world.x, world.y}, {0, 0}).collider.Get();
            }
            // Owners are compared by address, so a collider on another scene object, a child
            // included, does not select this one.
            if (!hit || &hit->Owner() != &Owner()) {
                // A miss clears the flag as well, so a selection left from a touch whose end was
                // not seen cannot carry over into this one.
                _isSelectSelf = false;
                return;
            }
            engine::Log::Error("小游戏1  TouchPhase.Began");
            // Set before the script is called, so the drag and the release are still delivered if
            // the callback throws.
            _isSelectSelf = true;
            Fire(onMouseDown);
            break;
        }
        case input::TouchPhase::Moved:
            if (!_isSelectSelf) return;
            engine::Log::Error("小游戏1  TouchPhase.Moved");
            Fire(onMouseDrag);
            break;
        // A cancelled touch ends the press just as a lifted one does, so a script that got
        // OnMouseDown also gets OnMouseUp when the system takes the touch away.
        case input::TouchPhase::Ended:
        case input::TouchPhase::Canceled:
            if (!_isSelectSelf) return;
            engine::Log::Error("小游戏1  TouchPhase.Ended");
            // Cleared ahead of the callback, so the press is over even if the script throws.
            _isSelectSelf = false;
            Fire(onMouseUp);
            break;
        // A resting finger fires nothing and leaves the selection as it is.
        case input::TouchPhase::Stationary:
            break;
    }
}

// ---- contacts ----

void LuaMonoEvent_OnCollideStay::Bind(LuaMono& luaMono) {
    luaComp = luaMono.luaComp;
    onCollisionStay = Lookup("OnCollisionStay");
}
void LuaMonoEvent_OnCollideStay::OnCollisionStay(const engine::Collision& collision) {
    Fire(onCollisionStay, collision);
}
void LuaMonoEvent_OnCollideStay2D::Bind(LuaMono& luaMono) {
    luaComp = luaMono.luaComp;
    onCollisionStay2D = Lookup("OnCollisionStay2D");
}
void LuaMonoEvent_OnCollideStay2D::OnCollisionStay2D(const engine::Collision2D& collision) {
    Fire(onCollisionStay2D, collision);
}
void LuaMonoEvent_OnTriggerStay::Bind(LuaMono& luaMono) {
    luaComp = luaMono.luaComp;
    onTriggerStay = Lookup("OnTriggerStay");
}
void LuaMonoEvent_OnTriggerStay::OnTriggerStay(engine::Collider& other) {
    Fire(onTriggerStay, &other);
}
void LuaMonoEvent_OnTriggerStay2D::Bind(LuaMono& luaMono) {
    luaComp = luaMono.luaComp;
    onTriggerStay2D = Lookup("OnTriggerStay2D");
}
void LuaMonoEvent_OnTriggerStay2D::OnTriggerStay2D(engine::Collider2D& other) {
    Fire(onTriggerStay2D, &other);
}

// ---- Particle ----

void LuaMonoEvent_Particle::Bind(LuaMono& luaMono) {
    luaComp = luaMono.luaComp;
    onParticleCollision = Lookup("OnParticleCollision");
    onParticleTrigger = Lookup("OnParticleTrigger");
}
void LuaMonoEvent_Particle::OnParticleCollision(engine::SceneObject& other) {
    Fire(onParticleCollision, &other);
}

// ---- PointerClick ----

void LuaMonoEvent_PointerClick::Bind(LuaMono& luaMono) {
    luaComp = luaMono.luaComp;
    // The flags are registered fields of the component, and a callback whose flag is off is not
    // looked up even if the script defines it. They have to be set before Bind runs, as later
    // changes have no effect on the functions already found.
    if (hasOnPointerDown) onPointerDown = Lookup("OnPointerDown");
    if (hasOnPointerUp) onPointerUp = Lookup("OnPointerUp");
    if (hasOnPointerClick) onPointerClick = Lookup("OnPointerClick");
}

// Listens to the finger events only in the one game type that uses them; under another type, or
// with no type to be had, the component stays unsubscribed.
void LuaMonoEvent_PointerClick::OnEnabled() {
    if (CurrentGameType() != kGestureGameType) return;
    Subscribe();
}

void LuaMonoEvent_PointerClick::OnDisabled() {
    if (CurrentGameType() != kGestureGameType) return;
    Unsubscribe();
}

// Subscriptions left by a type change between enable and disable end with the component.
void LuaMonoEvent_PointerClick::OnDestroyed() {
    Unsubscribe();
}

// Adds the three finger listeners once; subscribed_ makes a repeated call harmless, and without it
// each listener would be added twice while only the last copies were kept for removal.
void LuaMonoEvent_PointerClick::Subscribe() {
    if (subscribed_) return;
    // The listeners hold a handle and not the bare pointer, so a finger event that reaches them
    // after the component is gone finds null and does nothing.
    engine::Handle<LuaMonoEvent_PointerClick> self(this);
    // Builds a listener with its direction fixed: true reports a press, false a release.
    auto handler = [self](bool down) {
        return [self, down](const input::Finger& f) {
            if (auto* p = self.Get()) p->OnFinger(f, down);
        };
    };
    // The listeners are kept as members because RemoveListener needs the same objects that were
    // added.
    down_ = handler(true);
    up_ = handler(false);
    // A cancelled finger is reported as a release, so it ends in OnPointerUp.
    cancel_ = handler(false);
    input::FingerEvents::OnFingerDown().AddListener(down_);
    input::FingerEvents::OnFingerUp().AddListener(up_);
    input::FingerEvents::OnFingerCancel().AddListener(cancel_);
    // The event record lives as long as the subscription, and OnFinger takes its absence as a sign
    // to do nothing.
    record_.emplace();
    subscribed_ = true;
}

// Undoes Subscribe and returns at once when there is nothing to undo, so a disable followed by a
// destroy removes the listeners one time only.
void LuaMonoEvent_PointerClick::Unsubscribe() {
    if (!subscribed_) return;
    input::FingerEvents::OnFingerDown().RemoveListener(down_);
    input::FingerEvents::OnFingerUp().RemoveListener(up_);
    input::FingerEvents::OnFingerCancel().RemoveListener(cancel_);
    record_.reset();
    subscribed_ = false;
}

// Fills the one record again for each finger event and passes it to the callback for its
// direction. Both positions take the current pointer: after a press at (10, 20) and a release at
// (30, 40), pressPosition reads (30, 40) in the release.
void LuaMonoEvent_PointerClick::OnFinger(const input::Finger& finger, bool down) {
    if (!record_) return;
    engine::Vector3 pointer = input::Input::MousePosition();
    record_->pressPosition = record_->position = {pointer.x, pointer.y};
    record_->delta = record_->pos = finger.ScreenDelta();
    Fire(down ? onPointerDown : onPointerUp, *record_);
}

// ---- PointerDrag, PointerMove ----

void LuaMonoEvent_PointerDrag::Bind(LuaMono& luaMono) {
    luaComp = luaMono.luaComp;
    // Same rule as for the click component: a callback is looked up only if its flag was set
    // before Bind.
    if (hasOnBeginDrag) onBeginDrag = Lookup("OnBeginDrag");
    if (hasOnEndDrag) onEndDrag = Lookup("OnEndDrag");
    if (hasOnDrag) onDrag = Lookup("OnDrag");
}

void LuaMonoEvent_PointerMove::Bind(LuaMono& luaMono) {
    luaComp = luaMono.luaComp;
    if (hasOnPointerEnter) onPointerEnter = Lookup("OnPointerEnter");
    if (hasOnPointerExit) onPointerExit = Lookup("OnPointerExit");
}

// ---- image steps ----

void LuaMonoEventImageStep::BindImageStep() {
    // Reads luaComp, so the Bind of a derived component sets that table before it calls this.
    onRenderImage = Lookup("OnRenderImage");
    if (onRenderImage) MakeHolder(images, imagesRef_, luaComp);
}

// Lets the script draw the image, and copies the source across whenever it can't. The script gets
// both images through one reused pair object, whose contents are replaced on the next call.
void LuaMonoEventImageStep::OnRenderImage(const render::RenderImagePtr& source,
                                          const render::RenderImagePtr& destination) {
    // The table is checked as well as the function, because it can have become nil after Bind
    // while the function found earlier is still held.
    if (!onRenderImage || !images || luaComp.IsNil()) {
        KeepImage(source, destination);
        return;
    }
    // The pair goes on holding these two images after the call, until the next one replaces them.
    images->src = source;
    images->dest = destination;
    try {
        Fire(onRenderImage, imagesRef_);
    } catch (const std::exception& e) {
        engine::Log::Exception(e);
        // After a failed script the copy runs last, so it replaces what the script may have drawn
        // before it threw; the error is logged and does not reach the renderer.
        KeepImage(source, destination);
    }
}

void LuaMonoEvent_Render::Bind(LuaMono& luaMono) {
    luaComp = luaMono.luaComp;
    onPostRender = Lookup("OnPostRender");
    // Has to come after luaComp is set, since the image step looks up its callback and makes its
    // holder from that table.
    BindImageStep();
    onPreRender = Lookup("OnPreRender");
    onWillRenderObject = Lookup("OnWillRenderObject");
    onRenderObject = Lookup("OnRenderObject");
}

void LuaMonoEvent_RenderImageOpaque::Bind(LuaMono& luaMono) {
    luaComp = luaMono.luaComp;
    BindImageStep();
}

// ---- Visibility ----

void LuaMonoEvent_Visibility::Bind(LuaMono& luaMono) {
    luaComp = luaMono.luaComp;
    onBecameInvisible = Lookup("OnBecameInvisible");
    onBecameVisible = Lookup("OnBecameVisible");
}

// ---- shape drawing ----

void LuaMonoEvent_ImmediateVectorDrawer::OnEnabled() {
    // The stored listener doubles as the mark of being subscribed, so a second enable adds
    // nothing.
    if (listener_) return;
    // A handle in place of the bare pointer, so a camera event after the component is gone is
    // ignored.
    engine::Handle<LuaMonoEvent_ImmediateVectorDrawer> self(this);
    listener_ = [self](render::Camera& camera) {
        if (auto* d = self.Get()) d->OnPreRenderCamera(camera);
    };
    render::Camera::OnPreRenderAll().AddListener(listener_);
}

// The listener is passed to RemoveListener first and cleared afterwards; the empty member is what
// lets the next OnEnabled subscribe again.
void LuaMonoEvent_ImmediateVectorDrawer::OnDisabled() {
    if (!listener_) return;
    render::Camera::OnPreRenderAll().RemoveListener(listener_);
    listener_ = nullptr;
}

// Runs for every camera about to render and filters them before DrawShapes. Preview and reflection
// cameras are left out whatever their masks say.
void LuaMonoEvent_ImmediateVectorDrawer::OnPreRenderCamera(render::Camera& camera) {
    if (camera.cameraType == render::CameraType::Preview ||
        camera.cameraType == render::CameraType::Reflection)
        return;
    // The owner's layer picks one bit of the camera's mask. Layer 5 gives 1 << 5 = 32, so a camera
    // with mask 32 passes and one with mask 31 is skipped. The remainder keeps the shift below 32:
    // layer 37 would test bit 5 too.
    if (useCullingMasks && (camera.cullingMask & (1 << (Owner().Layer() % 32))) == 0) return;
    DrawShapes(camera);
}

void LuaMonoEvent_VectorShapeDrawer::Bind(LuaMono& luaMono) {
    luaComp = luaMono.luaComp;
    // Each kind of camera has its own flag and callback, and as in the pointer components a flag
    // has to be set before Bind to count.
    if (hasAllCam) onDrawShapes = Lookup("OnDrawShapes");
    if (hasMainCam) onDrawShapesMainCam = Lookup("OnDrawShapesMainCam");
    if (hasUICam) onDrawShapesUICam = Lookup("OnDrawShapesUICam");
}

void LuaMonoEvent_VectorShapeDrawer::DrawShapes(render::Camera& camera) {
    Game* game = Game::Instance();
    if (!game) return;
    if (onDrawShapesMainCam && hasMainCam && &camera == game->mainCam()) return;
    if (onDrawShapesUICam && hasUICam && &camera == game->uiCam()) return;
}

// ---- registrations ----

void LuaMonoEvent::RegisterTypes() {
    using engine::TypeRegistry;
    // Each base is registered ahead of the types that name it as their base; a new component
    // belongs after its own base.
    TypeRegistry::Register<LuaMonoEvent>("CasualGame.lib_Vorlane.LuaMonoEvent");
    TypeRegistry::Register<LuaMonoEvent_Animator, LuaMonoEvent>(
        "CasualGame.lib_Vorlane.LuaMonoEvent_Animator");
    TypeRegistry::Register<LuaMonoEvent_Application, LuaMonoEvent>(
        "CasualGame.lib_Vorlane.LuaMonoEvent_Application");
    TypeRegistry::Register<LuaMonoEvent_DrawGizmo, LuaMonoEvent>(
        "CasualGame.lib_Vorlane.LuaMonoEvent_DrawGizmo");
    TypeRegistry::Register<LuaMonoEvent_Joint, LuaMonoEvent>(
        "CasualGame.lib_Vorlane.LuaMonoEvent_Joint");
    TypeRegistry::Register<LuaMonoEvent_Mouse, LuaMonoEvent>(
        "CasualGame.lib_Vorlane.LuaMonoEvent_Mouse");
    TypeRegistry::Register<LuaMonoEvent_OnCollideStay, LuaMonoEvent>(
        "CasualGame.lib_Vorlane.LuaMonoEvent_OnCollideStay");
    TypeRegistry::Register<LuaMonoEvent_OnCollideStay2D, LuaMonoEvent>(
        "CasualGame.lib_Vorlane.LuaMonoEvent_OnCollideStay2D");
    TypeRegistry::Register<LuaMonoEvent_OnTriggerStay, LuaMonoEvent>(
        "CasualGame.lib_Vorlane.LuaMonoEvent_OnTriggerStay");
    TypeRegistry::Register<LuaMonoEvent_OnTriggerStay2D, LuaMonoEvent>(
        "CasualGame.lib_Vorlane.LuaMonoEvent_OnTriggerStay2D");
    TypeRegistry::Register<LuaMonoEvent_Particle, LuaMonoEvent>(
        "CasualGame.lib_Vorlane.LuaMonoEvent_Particle");
    // The registered fields are the flags that Bind checks before its lookups, so they can be set
    // on the component by name.
    TypeRegistry::Register<LuaMonoEvent_PointerClick, LuaMonoEvent>(
        "CasualGame.lib_Vorlane.LuaMonoEvent_PointerClick")
        .Field("hasOnPointerDown", &LuaMonoEvent_PointerClick::hasOnPointerDown)
        .Field("hasOnPointerUp", &LuaMonoEvent_PointerClick::hasOnPointerUp)
        .Field("hasOnPointerClick", &LuaMonoEvent_PointerClick::hasOnPointerClick);
    TypeRegistry::Register<LuaMonoEvent_PointerDrag, LuaMonoEvent>(
        "CasualGame.lib_Vorlane.LuaMonoEvent_PointerDrag")
        .Field("hasOnBeginDrag", &LuaMonoEvent_PointerDrag::hasOnBeginDrag)
        .Field("hasOnEndDrag", &LuaMonoEvent_PointerDrag::hasOnEndDrag)
        .Field("hasOnDrag", &LuaMonoEvent_PointerDrag::hasOnDrag);
    TypeRegistry::Register<LuaMonoEvent_PointerMove, LuaMonoEvent>(
        "CasualGame.lib_Vorlane.LuaMonoEvent_PointerMove")
        .Field("hasOnPointerEnter", &LuaMonoEvent_PointerMove::hasOnPointerEnter)
        .Field("hasOnPointerExit", &LuaMonoEvent_PointerMove::hasOnPointerExit);
    // Registered as a type of its own because the two image components below name it as their
    // base.
    TypeRegistry::Register<LuaMonoEventImageStep, LuaMonoEvent>(
        "CasualGame.lib_Vorlane.LuaMonoEventImageStep");
    TypeRegistry::Register<LuaMonoEvent_Render, LuaMonoEventImageStep>(
        "CasualGame.lib_Vorlane.LuaMonoEvent_Render");
    TypeRegistry::Register<LuaMonoEvent_RenderImageOpaque, LuaMonoEventImageStep>(
        "CasualGame.lib_Vorlane.LuaMonoEvent_RenderImageOpaque");
    TypeRegistry::Register<LuaMonoEvent_Visibility, LuaMonoEvent>(
        "CasualGame.lib_Vorlane.LuaMonoEvent_Visibility");
    TypeRegistry::Register<LuaMonoEvent_ImmediateVectorDrawer, LuaMonoEvent>(
        "CasualGame.lib_Vorlane.LuaMonoEvent_ImmediateVectorDrawer")
        .Field("useCullingMasks", &LuaMonoEvent_ImmediateVectorDrawer::useCullingMasks);
    TypeRegistry::Register<LuaMonoEvent_VectorShapeDrawer, LuaMonoEvent_ImmediateVectorDrawer>(
        "CasualGame.lib_Vorlane.LuaMonoEvent_VectorShapeDrawer")
        .Field("hasAllCam", &LuaMonoEvent_VectorShapeDrawer::hasAllCam)
        .Field("hasMainCam", &LuaMonoEvent_VectorShapeDrawer::hasMainCam)
        .Field("hasUICam", &LuaMonoEvent_VectorShapeDrawer::hasUICam);
}

// Registers the component types first and then describes the same classes to Lua under the same
// full names.
void LuaMonoEvent::RegisterLua(Lua::BindingRegistry& registry) {
    RegisterTypes();
    registry.Class<LuaMonoEvent>("CasualGame.lib_Vorlane.LuaMonoEvent")
        .Base<engine::Component>()
        .Field("luaComp", &LuaMonoEvent::luaComp)
        .Method("Bind", [](LuaMonoEvent& e, LuaMono* mono) {
            if (mono) e.Bind(*mono);
        });
    // The holders that carry a layer or a break force to scripts; obj is bound as a field of the
    // object that the forwarder refills.
    registry.Class<ObjWrap<int>>("CasualGame.lib_Vorlane.ObjWrap_int")
        .Field("obj", &ObjWrap<int>::obj);
    registry.Class<ObjWrap<float>>("CasualGame.lib_Vorlane.ObjWrap_float")
        .Field("obj", &ObjWrap<float>::obj);
    // Both images are given as getters without setters, so a script can draw into the destination
    // but not swap either image of the pair.
    registry.Class<RenderTexture2>("CasualGame.lib_Vorlane.RenderTexture2")
        .Property("src", [](const RenderTexture2& r) { return r.src.get(); })
        .Property("dest", [](const RenderTexture2& r) { return r.dest.get(); });
    registry.Class<GesturePointerEventData>("CasualGame.lib_Vorlane.GesturePointerEventData")
        .Base<ui::PointerEventData>()
        .Field("pos", &GesturePointerEventData::pos);
// Builds the Lua name from the class name itself, so the two can't drift apart; the base has to be
// the real one for scripts to reach inherited members such as Bind.
#define LUAMONOEVENT_CLASS(Name_, Base_) \
    registry.Class<Name_>("CasualGame.lib_Vorlane." #Name_).Base<Base_>()
    LUAMONOEVENT_CLASS(LuaMonoEvent_Animator, LuaMonoEvent);
    LUAMONOEVENT_CLASS(LuaMonoEvent_Application, LuaMonoEvent);
    LUAMONOEVENT_CLASS(LuaMonoEvent_DrawGizmo, LuaMonoEvent);
    LUAMONOEVENT_CLASS(LuaMonoEvent_Joint, LuaMonoEvent);
    LUAMONOEVENT_CLASS(LuaMonoEvent_Mouse, LuaMonoEvent);
    LUAMONOEVENT_CLASS(LuaMonoEvent_OnCollideStay, LuaMonoEvent);
    LUAMONOEVENT_CLASS(LuaMonoEvent_OnCollideStay2D, LuaMonoEvent);
    LUAMONOEVENT_CLASS(LuaMonoEvent_OnTriggerStay, LuaMonoEvent);
    LUAMONOEVENT_CLASS(LuaMonoEvent_OnTriggerStay2D, LuaMonoEvent);
    LUAMONOEVENT_CLASS(LuaMonoEvent_Particle, LuaMonoEvent);
    LUAMONOEVENT_CLASS(LuaMonoEvent_PointerClick, LuaMonoEvent);
    LUAMONOEVENT_CLASS(LuaMonoEvent_PointerDrag, LuaMonoEvent);
    LUAMONOEVENT_CLASS(LuaMonoEvent_PointerMove, LuaMonoEvent);
    // Bound before the two classes that are based on it.
    LUAMONOEVENT_CLASS(LuaMonoEventImageStep, LuaMonoEvent);
    LUAMONOEVENT_CLASS(LuaMonoEvent_Render, LuaMonoEventImageStep);
    LUAMONOEVENT_CLASS(LuaMonoEvent_RenderImageOpaque, LuaMonoEventImageStep);
    LUAMONOEVENT_CLASS(LuaMonoEvent_Visibility, LuaMonoEvent);
    LUAMONOEVENT_CLASS(LuaMonoEvent_ImmediateVectorDrawer, LuaMonoEvent);
    LUAMONOEVENT_CLASS(LuaMonoEvent_VectorShapeDrawer, LuaMonoEvent_ImmediateVectorDrawer);
#undef LUAMONOEVENT_CLASS
}

}  // namespace CasualGame::lib_Vorlane
