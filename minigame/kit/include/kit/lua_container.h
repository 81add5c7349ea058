// LuaContainer: hands its scene object's life-cycle and per-frame calls to a bound
// ILuaSceneObject; SceneObjectComs: finding and adding components, also at a child path.
#pragma once

#include <memory>
#include <string>

#include "engine/component.h"
#include "engine/handle.h"
#include "kit/lua_scene_object.h"

namespace Drell::MiniGameBase {

class LuaContainer : public engine::Component {
public:
    std::shared_ptr<ILuaSceneObject> luaSceneObject;

    // Binds, replaces or (with null) clears; calls nothing on it.
    void BindLuaSceneObject(std::shared_ptr<ILuaSceneObject> object) {
        luaSceneObject = std::move(object);
    }
    static void RegisterType();

protected:
    void OnEnabled() override;
    void OnDisabled() override;
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void OnDestroyed() override;
};

struct SceneObjectComs {
    // comType is a registered component type name.
    static engine::ComponentHandle RegisterCom(engine::ObjectHandle go, const std::string& comType);
    static engine::ComponentHandle RegisterCom(engine::ObjectHandle go, const std::string& comType,
                                               const std::string& path);
    static engine::ComponentHandle AddCom(engine::ObjectHandle go, const std::string& comType);
    static engine::ComponentHandle AddCom(engine::ObjectHandle go, const std::string& comType,
                                          const std::string& path);
    static engine::Handle<LuaContainer> GetLuaContainer(engine::ObjectHandle go);
    static engine::Handle<LuaContainer> AddOrGetLuaContainer(engine::ObjectHandle go);
};

}  // namespace Drell::MiniGameBase
