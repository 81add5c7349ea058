// SDKMgrExample: a component that exercises the manager's buses when the engine starts it.
#pragma once

#include <engine/component.h>

namespace Hesk {

class SDKMgrExample : public engine::Component {
public:
    // Registers the type as "Hesk.SDKMgrExample".
    static void RegisterType();

protected:
    // Registers a RefreshMail listener and fires that type once without arguments, registers
    // four notification listeners, removes the third and pushes Level1 without an object. All
    // listeners do nothing.
    void Start() override;
};

}  // namespace Hesk
