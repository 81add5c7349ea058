// The framework's core classes under each copy's namespace: CasualGame::lib_Vorlane::TamskG (the
// Lua-host copy) and CasualGame::Holvi::TamskG (the stand-alone copy).
#pragma once

#include "tamskg/attributes.h"
#include "tamskg/copies.h"
#include "tamskg/deep_clone.h"
#include "tamskg/delegate_mgr.h"
#include "tamskg/fps_mgr.h"
#include "tamskg/framework_types.h"
#include "tamskg/game_entry.h"
#include "tamskg/json_helper.h"
#include "tamskg/localize_mgr.h"
#include "tamskg/object_pool.h"
#include "tamskg/pool.h"
#include "tamskg/pool_mgr.h"
#include "tamskg/refer.h"
#include "tamskg/tamsk_game.h"
#include "tamskg/tamsk_game_path.h"
#include "tamskg/tamsk_interfaces.h"
#include "tamskg/tamsk_level.h"
#include "tamskg/tamsk_mono.h"

// Binds the framework's shared templates to one copy, so that a namespace gets plain names such as
// TamskGame that already carry its policy type. The policy is a template argument, so the two
// expansions give unrelated classes, and static data in such a template exists once per copy.
// Names brought in by using-declarations, such as EventText, take no policy and are the same
// entity in both copies. RegisterManager has to be a forwarding function because C++ has no alias
// for a function template. The macro needs namespace scope and is undefined again at the end, so
// it doesn't leak into including code.
#define TAMSKG_COPY_CORE(Copy)                                                                   \
    using Copy##Policy = ::CasualGame::TamskGShared::Copy;                                       \
    using IEventSuber = ::CasualGame::TamskGShared::IEventSuberT<Copy##Policy>;                  \
    using ITamskAsync = ::CasualGame::TamskGShared::ITamskAsyncT<Copy##Policy>;                  \
    using ITamskSingleton = ::CasualGame::TamskGShared::ITamskSingletonT<Copy##Policy>;          \
    using TamskMono = ::CasualGame::TamskGShared::TamskMonoT<Copy##Policy>;                      \
    using TamskMonoAsync = ::CasualGame::TamskGShared::TamskMonoAsyncT<Copy##Policy>;            \
    using TamskMonoSingletonBase =                                                               \
        ::CasualGame::TamskGShared::TamskMonoSingletonBaseT<Copy##Policy>;                       \
    template <class T>                                                                           \
    using TamskMonoSingleton = ::CasualGame::TamskGShared::TamskMonoSingletonT<Copy##Policy, T>; \
    using TamskGame = ::CasualGame::TamskGShared::TamskGameT<Copy##Policy>;                      \
    using TamskGamePath = ::CasualGame::TamskGShared::TamskGamePathT<Copy##Policy>;              \
    using TamskPlugin = ::CasualGame::TamskGShared::TamskPluginT<Copy##Policy>;                  \
    using DelegateMgr = ::CasualGame::TamskGShared::DelegateMgrT<Copy##Policy>;                  \
    using FpsMgr = ::CasualGame::TamskGShared::FpsMgrT<Copy##Policy>;                            \
    using TamskLocalizeMgr = ::CasualGame::TamskGShared::TamskLocalizeMgrT<Copy##Policy>;        \
    using TamskLocalizer = ::CasualGame::TamskGShared::TamskLocalizerT<Copy##Policy>;            \
    using TamskPoolMgr = ::CasualGame::TamskGShared::TamskPoolMgrT<Copy##Policy>;                \
    template <class T>                                                                           \
    using TamskObjectPool = ::CasualGame::TamskGShared::TamskObjectPoolT<Copy##Policy, T>;       \
    using ::CasualGame::TamskGShared::TamskObjectPoolContainer;                                  \
    using ::CasualGame::TamskGShared::TamskPooledObject;                                         \
    using ::CasualGame::TamskGShared::TamskPlayModeStateChange;                                  \
    using ::CasualGame::TamskGShared::TamskTypeError;                                            \
    using ::CasualGame::TamskGShared::EventText;                                                 \
    using ::CasualGame::TamskGShared::EventTarget;                                               \
    template <class T>                                                                           \
    engine::TypeBuilder<T> RegisterManager(std::string name) {                                   \
        return ::CasualGame::TamskGShared::RegisterManager<Copy##Policy, T>(std::move(name));    \
    }

namespace CasualGame::lib_Vorlane::TamskG {
// Here Copy##Policy becomes LuaHostCopyPolicy, and TamskMonoSingleton<CameraMgr> written in this
// namespace means TamskMonoSingletonT<LuaHostCopyPolicy, CameraMgr>.
TAMSKG_COPY_CORE(LuaHostCopy)
}  // namespace CasualGame::lib_Vorlane::TamskG

namespace CasualGame::Holvi::TamskG {
// TamskGame here is a different type from the one above, so a pointer to one doesn't convert to
// the other. Code that opens both namespaces with using-directives must qualify such names, while
// the shared ones, such as EventTarget, stay unambiguous.
TAMSKG_COPY_CORE(StandAloneCopy)

// Payload records for typed events.
class AllDelegate {
public:
    // Declared outside the macro, so the expansion for the Lua-host namespace doesn't produce it.
    struct GameEntry {
        // Starts at 0, so a record sent without setting it can't be told from one that reports
        // level 0.
        int32_t currentLevel = 0;
    };
};
}  // namespace CasualGame::Holvi::TamskG

#undef TAMSKG_COPY_CORE
