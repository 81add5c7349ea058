// Event forwarders: engine components that pass one family of engine events to the Lua instance
// of the object's LuaMono. Inert until Bind looks the Lua functions up in LuaMono.luaComp; each
// event then calls its function with (instance) or (instance, value); a function the Lua class
// lacks is not called. Shape-drawing forwarders get per-camera draw turns. Main thread only.
#pragma once

#include <memory>
#include <optional>

#include "engine/callback.h"
#include "engine/component.h"
#include "engine/receivers.h"
#include "input/finger_events.h"
#include "luabridge/lua_ref.h"
#include "render/camera.h"
#include "tamskg/lua_mono.h"
#include "tamskg/refer.h"
#include "ui/event_system.h"

namespace Lua {
class BindingRegistry;
}

namespace CasualGame::lib_Vorlane {

// The image-step holder handed to "OnRenderImage", refilled on every call.
class RenderTexture2 {
public:
    render::RenderImagePtr src;
    render::RenderImagePtr dest;
};

// The pointer record of the gesture path, with the gesture's delta in pos.
struct GesturePointerEventData : ui::PointerEventData {
    engine::Vector2 pos;
};

class LuaMonoEvent : public engine::Component {
public:
    Lua::LuaTable luaComp;

    virtual void Bind(LuaMono& luaMono) = 0;
    // Editor step: tells the object's LuaMono that forwarders must be bound.
    virtual void OnValidate();

    static void RegisterTypes();
    static void RegisterLua(Lua::BindingRegistry& registry);

protected:
    // The instance's function of that name (the bridge's path lookup), or none.
    Lua::LuaFunction Lookup(const char* name) const;
    template <class... A>
    void Fire(const Lua::LuaFunction& f, const A&... args) const {
        if (f && !luaComp.IsNil()) f.Call(luaComp, args...);
    }
    // The holder userdata, made once and passed again on every call.
    template <class T>
    static void MakeHolder(std::shared_ptr<T>& holder, Lua::LuaRef& pushed,
                           const Lua::LuaTable& comp);
};

class LuaMonoEvent_Animator : public LuaMonoEvent, public engine::AnimatorReceiver {
public:
    Lua::LuaFunction onAnimatorMove, onAnimatorIK;
    void Bind(LuaMono& luaMono) override;
    void OnAnimatorMove() override;
    void OnAnimatorIK(int layer) override;
    std::shared_ptr<ObjWrap<int>> layerHolder;

private:
    Lua::LuaRef layerHolderRef_;
};

class LuaMonoEvent_Application : public LuaMonoEvent {
public:
    Lua::LuaFunction onApplicationFocus, onApplicationQuit, onApplicationPause;
    void Bind(LuaMono& luaMono) override;
    void OnApplicationFocus(bool focused) override;
    void OnApplicationQuit() override;
    void OnApplicationPause(bool paused) override;
};

// Editor only: bound, never called.
class LuaMonoEvent_DrawGizmo : public LuaMonoEvent {
public:
    Lua::LuaFunction onDrawGizmos, onDrawGizmosSelected;
    void Bind(LuaMono& luaMono) override;
};

class LuaMonoEvent_Joint : public LuaMonoEvent,
                           public engine::JointBreakReceiver,
                           public engine::JointBreakReceiver2D {
public:
    Lua::LuaFunction onJointBreak, onJointBreak2D;
    std::shared_ptr<ObjWrap<float>> forceHolder;
    void Bind(LuaMono& luaMono) override;
    void OnJointBreak(float breakForce) override;
    void OnJointBreak2D(engine::Joint2D& joint) override;

private:
    Lua::LuaRef forceHolderRef_;
};

class LuaMonoEvent_Mouse : public LuaMonoEvent, public engine::MouseReceiver {
public:
    Lua::LuaFunction onMouseDown, onMouseDrag, onMouseEnter, onMouseExit, onMouseOver, onMouseUp,
        onMouseUpAsButton;
    void Bind(LuaMono& luaMono) override;
    void OnMouseDown() override { Fire(onMouseDown); }
    void OnMouseDrag() override { Fire(onMouseDrag); }
    void OnMouseEnter() override { Fire(onMouseEnter); }
    void OnMouseExit() override { Fire(onMouseExit); }
    void OnMouseOver() override { Fire(onMouseOver); }
    void OnMouseUp() override { Fire(onMouseUp); }
    void OnMouseUpAsButton() override { Fire(onMouseUpAsButton); }
    bool IsSelectSelf() const { return _isSelectSelf; }

protected:
    // Touch 0 of this frame.
    void Update() override;

private:
    bool _isSelectSelf = false;
};

class LuaMonoEvent_OnCollideStay : public LuaMonoEvent, public engine::CollisionReceiver {
public:
    Lua::LuaFunction onCollisionStay;
    void Bind(LuaMono& luaMono) override;
    void OnCollisionStay(const engine::Collision& collision) override;
};

class LuaMonoEvent_OnCollideStay2D : public LuaMonoEvent, public engine::CollisionReceiver2D {
public:
    Lua::LuaFunction onCollisionStay2D;
    void Bind(LuaMono& luaMono) override;
    void OnCollisionStay2D(const engine::Collision2D& collision) override;
};

class LuaMonoEvent_OnTriggerStay : public LuaMonoEvent, public engine::TriggerReceiver {
public:
    Lua::LuaFunction onTriggerStay;
    void Bind(LuaMono& luaMono) override;
    void OnTriggerStay(engine::Collider& other) override;
};

class LuaMonoEvent_OnTriggerStay2D : public LuaMonoEvent, public engine::TriggerReceiver2D {
public:
    Lua::LuaFunction onTriggerStay2D;
    void Bind(LuaMono& luaMono) override;
    void OnTriggerStay2D(engine::Collider2D& other) override;
};

class LuaMonoEvent_Particle : public LuaMonoEvent, public engine::ParticleReceiver {
public:
    Lua::LuaFunction onParticleCollision, onParticleTrigger;
    void Bind(LuaMono& luaMono) override;
    void OnParticleCollision(engine::SceneObject& other) override;
    void OnParticleTrigger() override { Fire(onParticleTrigger); }
};

class LuaMonoEvent_PointerClick : public LuaMonoEvent,
                                  public ui::IPointerDownHandler,
                                  public ui::IPointerUpHandler,
                                  public ui::IPointerClickHandler {
public:
    // The mini-game type whose touches anywhere on the screen also reach the functions.
    static constexpr int kGestureGameType = 8;

    bool hasOnPointerDown = false, hasOnPointerUp = false, hasOnPointerClick = false;
    Lua::LuaFunction onPointerDown, onPointerUp, onPointerClick;
    void Bind(LuaMono& luaMono) override;
    void OnPointerDown(ui::PointerEventData& data) override { Fire(onPointerDown, data); }
    void OnPointerUp(ui::PointerEventData& data) override { Fire(onPointerUp, data); }
    void OnPointerClick(ui::PointerEventData& data) override { Fire(onPointerClick, data); }
    bool IsSubscribed() const { return subscribed_; }

protected:
    void OnEnabled() override;
    void OnDisabled() override;
    void OnDestroyed() override;

private:
    void Subscribe();
    void Unsubscribe();
    void OnFinger(const input::Finger& finger, bool down);
    std::optional<GesturePointerEventData> record_;
    bool subscribed_ = false;
    engine::Callback<void(const input::Finger&)> down_, up_, cancel_;
};

class LuaMonoEvent_PointerDrag : public LuaMonoEvent,
                                 public ui::IBeginDragHandler,
                                 public ui::IEndDragHandler,
                                 public ui::IDragHandler {
public:
    bool hasOnBeginDrag = false, hasOnEndDrag = false, hasOnDrag = false;
    Lua::LuaFunction onBeginDrag, onEndDrag, onDrag;
    void Bind(LuaMono& luaMono) override;
    void OnBeginDrag(ui::PointerEventData& data) override { Fire(onBeginDrag, data); }
    void OnEndDrag(ui::PointerEventData& data) override { Fire(onEndDrag, data); }
    void OnDrag(ui::PointerEventData& data) override { Fire(onDrag, data); }
};

class LuaMonoEvent_PointerMove : public LuaMonoEvent,
                                 public ui::IPointerEnterHandler,
                                 public ui::IPointerExitHandler {
public:
    bool hasOnPointerEnter = false, hasOnPointerExit = false;
    Lua::LuaFunction onPointerEnter, onPointerExit;
    void Bind(LuaMono& luaMono) override;
    void OnPointerEnter(ui::PointerEventData& data) override { Fire(onPointerEnter, data); }
    void OnPointerExit(ui::PointerEventData& data) override { Fire(onPointerExit, data); }
};

// Image steps: with "OnRenderImage" unbound, or raising, the source is copied to the
// destination so the camera's image is kept.
class LuaMonoEventImageStep : public LuaMonoEvent, public render::IRenderImageReceiver {
public:
    Lua::LuaFunction onRenderImage;
    std::shared_ptr<RenderTexture2> images;
    void OnRenderImage(const render::RenderImagePtr& source,
                       const render::RenderImagePtr& destination) override;

protected:
    void BindImageStep();

private:
    Lua::LuaRef imagesRef_;
};

class LuaMonoEvent_Render : public LuaMonoEventImageStep, public engine::CameraReceiver {
public:
    Lua::LuaFunction onPostRender, onPreRender, onWillRenderObject, onRenderObject;
    void Bind(LuaMono& luaMono) override;
    void OnPreRender() override { Fire(onPreRender); }
    void OnPostRender() override { Fire(onPostRender); }
};

class LuaMonoEvent_RenderImageOpaque : public LuaMonoEventImageStep {
public:
    void Bind(LuaMono& luaMono) override;
    bool ImageEffectOpaque() const override { return true; }
};

class LuaMonoEvent_Visibility : public LuaMonoEvent, public engine::VisibilityReceiver {
public:
    Lua::LuaFunction onBecameInvisible, onBecameVisible;
    void Bind(LuaMono& luaMono) override;
    void OnBecameInvisible() override { Fire(onBecameInvisible); }
    void OnBecameVisible() override { Fire(onBecameVisible); }
};

// Per-camera draw turns from the engine's camera-about-to-render event while enabled; preview
// and reflection cameras are skipped, and with useCullingMasks cameras that do not render the
// object's layer.
class LuaMonoEvent_ImmediateVectorDrawer : public LuaMonoEvent {
public:
    bool useCullingMasks = false;
    virtual void DrawShapes(render::Camera& camera) = 0;

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    void OnPreRenderCamera(render::Camera& camera);
    engine::Callback<void(render::Camera&)> listener_;
};

class LuaMonoEvent_VectorShapeDrawer : public LuaMonoEvent_ImmediateVectorDrawer {
public:
    bool hasAllCam = false, hasMainCam = false, hasUICam = false;
    Lua::LuaFunction onDrawShapes, onDrawShapesMainCam, onDrawShapesUICam;
    void Bind(LuaMono& luaMono) override;
    // Tells the framework's main and UI cameras apart; draws nothing.
    void DrawShapes(render::Camera& camera) override;
};

}  // namespace CasualGame::lib_Vorlane
