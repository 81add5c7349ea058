// Tags applied at creation, then the tag component goes.
#include "kit/casual_game_tag.h"

#include <engine/scene_object.h>

namespace Drell::MiniGameBase {

void CasualGameTag::OnCreated() {
    for (const CasualGameTagObject& entry : mObjects)
        if (engine::SceneObject* o = entry.Object.Get()) o->SetTag(entry.Tag);
    engine::Destroy(engine::ComponentHandle(this));
}

}  // namespace Drell::MiniGameBase
