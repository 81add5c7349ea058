// RefHot::AudioMgr: the host music-setting event as a callback.
#include "luabridge/audio_mgr.h"

#include <memory>

#include "luabridge/ref_hot_util.h"

namespace RefHot {
namespace {
std::unique_ptr<AudioMgr>& Slot() {
    static std::unique_ptr<AudioMgr> m_instance;
    return m_instance;
}
}  // namespace

AudioMgr& AudioMgr::Instance() {
    auto& slot = Slot();
    if (!slot) {
        auto created = std::make_unique<AudioMgr>();
        AudioMgr* self = created.get();
        // The listener shares nothing: the singleton lives to the end of the process.
        hotupdate::ReflectValue listener(std::shared_ptr<void>(self, [](void*) {}));
        RefHotUtil::RegisterEventRefreshMusicSetting(
            [self](const hotupdate::ReflectArray& objs) { self->OnValidate(objs); }, listener);
        slot = std::move(created);
    }
    return *slot;
}

void AudioMgr::Reset() {
    Slot().reset();
}

void AudioMgr::OnValidate(const hotupdate::ReflectArray& objs) {
    if (objs.empty() || !OnValidateAction) return;
    const auto& first = objs.front();
    bool value = first.Is<bool>()      ? first.As<bool>()
                 : first.Is<int64_t>() ? first.As<int64_t>() != 0
                                       : !first.IsNone();
    OnValidateAction(value);
}

}  // namespace RefHot
