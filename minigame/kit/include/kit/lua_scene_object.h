// ILuaSceneObject: a scene object's behaviour written in Lua, driven by LuaContainer.
#pragma once

namespace Drell::MiniGameBase {

class ILuaSceneObject {
public:
    virtual ~ILuaSceneObject() = default;
    virtual void OnEnable() = 0;
    virtual void OnDisable() = 0;
    virtual void Update() = 0;
    virtual void FixedUpdate() = 0;
    virtual void LateUpdate() = 0;
    virtual void OnDestroy() = 0;
};

}  // namespace Drell::MiniGameBase
