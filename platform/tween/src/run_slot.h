// One entry of the running list. A plain tweener (started, no callbacks or curve, writing only
// its value) keeps its step state here while it runs, so a frame reads this array alone for it.
#pragma once

#include "engine/handle.h"
#include "tween/tween.h"

namespace tween::detail {

struct RunSlot {
    // Step state of a batched tween (kind != None); the tween holds the rest. Copied from the
    // tween when batched, handed back by Tween::Unbatch before anything else touches it.
    double elapsed = 0;
    double inv_duration = 0;
    double end = 0;  // seconds from the start (delay excluded) at which the last loop ends
    float duration = 0;
    float delay = 0;
    float time_scale = 1;
    int completed_loops = 0;
    PlainKind kind = PlainKind::None;
    Ease ease = Ease::Linear;
    LoopType loop_type = LoopType::Restart;
    bool unscaled = false;
    bool linked = false;
    engine::Handle<engine::EngineObject> link;
    float start[4] = {};
    float change[4] = {};
    const void* setter = nullptr;
    Tween* tween = nullptr;  // owned by TweenState::owners at the same index
};

}  // namespace tween::detail
