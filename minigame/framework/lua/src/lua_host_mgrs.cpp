// The Lua-host copy's managers: cameras, configuration tables, pooled effects and sounds, UI
// canvases and the haptics stand-in.
#include "tamskg/lua_host_mgrs.h"

#include <vector>

#include "engine/errors.h"
#include "engine/log.h"
#include "engine/scene_object.h"
#include "engine/transform.h"
#include "text_numbers.h"

namespace CasualGame::lib_Vorlane {
namespace {

using Game = TamskG::TamskGame;

// Every "\r\n", "\r" and "\n" removed, then split at every comma.
std::vector<std::string> Cells(std::string_view line) {
    // Line endings go first so that a "\r" left by "\r\n" text does not stick to the last cell,
    // where it would spoil a column name or a type name.
    std::string clean;
    clean.reserve(line.size());
    for (char c : line)
        if (c != '\r' && c != '\n') clean += c;
    std::vector<std::string> out;
    size_t start = 0;
    // The loop pushes a cell before it tests for the end, so there is at least one cell, even for
    // an empty line. "id,,hp" gives "id", "" and "hp", and a trailing comma adds an empty last
    // cell. Quotes have no special meaning, so a comma inside them splits too.
    while (true) {
        size_t comma = clean.find(',', start);
        out.push_back(clean.substr(start, comma == std::string::npos ? comma : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

using PoolItem = TamskGShared::EngineRef;

// The T a pooled item is, or its scene object's T.
template <class T>
T* TypedOf(const PoolItem& item) {
    // A pool can hold components or whole scene objects, depending on its template. The item
    // itself is tried first, then its owner's components, then the scene object's. An empty item
    // fails all three casts and gives null.
    engine::EngineObject* o = item.Get();
    if (auto* t = dynamic_cast<T*>(o)) return t;
    if (auto* c = dynamic_cast<engine::Component*>(o)) return c->Owner().GetComponent<T>().Get();
    if (auto* so = dynamic_cast<engine::SceneObject*>(o)) return so->GetComponent<T>().Get();
    return nullptr;
}

// The row in the message counts the type row as 0, the same numbering that callers of SetLuaValue
// use.
[[noreturn]] void BadCell(const std::string& cell, const std::string& type,
                          const std::string& column, int32_t index) {
    throw ConfigError("cannot read '" + cell + "' as " + type + " (column " + column + ", row " +
                      std::to_string(index) + ")");
}

}  // namespace

// ---- CameraMgr ----

void CameraMgr::Awake() {
    // Without a root the cameras and positions keep the values they had.
    Game* game = Game::Instance();
    if (!game) return;
    mainCam = game->mainCam();
    uiCam = game->uiCam();
    // Both positions start at the main camera's place. With no main camera they are left as they
    // were.
    if (mainCam) initPos = targetPos = mainCam->Owner().GetTransform().Position();
}

// ---- ConfigMgr ----

engine::DataTable ConfigMgr::ConvertCSVtoDataTable(const std::string& text) {
    // The views point into the caller's text, which outlives them. Cells copies what it keeps, so
    // the table does not depend on that text.
    std::vector<std::string_view> lines;
    std::string_view rest(text);
    while (true) {
        // Text that ends in a line feed yields one more, empty, line at the end.
        size_t lf = rest.find('\n');
        lines.push_back(rest.substr(0, lf));
        if (lf == std::string_view::npos) break;
        rest.remove_prefix(lf + 1);
    }
    // The first line is skipped and the second names the columns, so text without any line feed is
    // rejected.
    if (lines.size() < 2) throw ConfigError("a configuration table needs a header line");
    engine::DataTable table;
    const std::vector<std::string> header = Cells(lines[1]);
    for (const auto& name : header) table.AddColumn(name);
    // The third line becomes row 0, which SetLuaValue reads as the column types. For
    // "title\nid,hp\nint,float\n1,2.5\n" the columns are id and hp, row 0 is int and float, row 1
    // is 1 and 2.5, and the empty last line is dropped.
    for (size_t i = 2; i < lines.size(); ++i) {
        std::vector<std::string> cells = Cells(lines[i]);
        // A line with a different number of cells is dropped without a message, and the rows after
        // it move up by one. In a one-column table an empty line has the one cell required and is
        // kept.
        if (cells.size() == header.size()) table.AddRow(std::move(cells));
    }
    return table;
}

void ConfigMgr::SetLuaValue(const engine::DataTable& dataTable, int32_t index,
                            const Lua::LuaTable& lua) {
    // Row 0 holds the types, not data. This is logged and ignored, whereas an index outside the
    // table throws.
    if (index == 0) {
        engine::Log::Info("index cannot be 0");
        return;
    }
    // Once this passes, the index is at least 1 and below the row count, so row 0 is there to be
    // read as well.
    if (index < 0 || static_cast<size_t>(index) >= dataTable.RowCount())
        throw ConfigError("row " + std::to_string(index) + " is past the end of the table (" +
                          std::to_string(dataTable.RowCount()) + " rows with the type row)");
    const engine::DataRow& types = dataTable.Row(0);
    const engine::DataRow& row = dataTable.Row(static_cast<size_t>(index));
    // Each column is converted by the type in row 0 and stored under the column's name. With type
    // "float", name "hp" and cell "2.5", the Lua table gets hp = 2.5.
    for (size_t c = 0; c < dataTable.ColumnCount(); ++c) {
        const std::string& type = types[c];
        const std::string& name = dataTable.ColumnName(c);
        const std::string& cell = row[c];
        if (type == "int") {
            int32_t v = 0;
            // The cell is parsed even when the Lua table is nil, so bad data is reported either
            // way. A throw here leaves the columns before this one already set in the table.
            if (!detail::ParseNumber(cell, v)) BadCell(cell, type, name, index);
            if (!lua.IsNil()) lua.Set(name, v);
        } else if (type == "float") {
            float v = 0;
            if (!detail::ParseNumber(cell, v)) BadCell(cell, type, name, index);
            if (!lua.IsNil()) lua.Set(name, v);
        } else if (type == "bool") {
            bool v = false;
            if (!detail::ParseBool(cell, v)) BadCell(cell, type, name, index);
            if (!lua.IsNil()) lua.Set(name, v);
        } else if (type == "string" || type == "string[]" || type == "int[]" || type == "float[]" ||
                   type == "bool[]") {
            // Array types are handed over as the raw cell text, and splitting them is left to the
            // script. A comma cannot separate the elements, since Cells has already split there.
            if (!lua.IsNil()) lua.Set(name, cell);
        } else {
            // An unknown type costs this one column: it is logged and the loop goes on.
            engine::Log::Error("not supported type : " + type);
        }
    }
}

// ---- TamskVfxMgr ----

render::ParticleSystem* TamskVfxMgr::PlayVfxForAWhile(const std::string& vfxName, float duration,
                                                      engine::Vector3 pos,
                                                      std::optional<engine::Quaternion> qua,
                                                      std::optional<engine::Vector3> scaler) {
    // A missing rotation falls back to identity. The item may be a particle system or an object
    // carrying one, so TypedOf looks for the effect.
    PoolItem item =
        Game::PoolObject(vfxName, pos, qua.value_or(engine::Quaternion::Identity()), OwnerHandle());
    render::ParticleSystem* effect = TypedOf<render::ParticleSystem>(item);
    if (effect) effect->Play();
    // A missing particle system is tolerated until a scale is asked for, because the scale is
    // applied through the effect's owner.
    if (scaler) {
        if (!effect)
            throw engine::MissingObjectError("no pooled effect from " + vfxName + " to scale");
        effect->Owner().GetTransform().SetLocalScale(*scaler);
    }
    // The item goes back as it was handed out (the template's kind), so its pool knows it.
    StartRoutine(ReturnLater(item, duration));
    // This can be null when the item has no particle system. The item is scheduled to go back all
    // the same.
    return effect;
}

// The item is taken by value so that the coroutine holds its own copy across the wait. It is
// tested afterwards because the object may be gone by then.
engine::Task<void> TamskVfxMgr::ReturnLater(TamskGShared::EngineRef item, float duration) {
    co_await engine::WaitSeconds(duration);
    if (item) Game::ReturnObject(item, true);
}

// ---- TamskSfxMgr ----

namespace UI {

// With no prefab there is nothing to pool and the manager is ready at once. Otherwise it becomes
// ready in a callback, and sounds asked for before that return null.
void TamskSfxMgr::Start() {
    if (!prefab) {
        isInited = true;
        return;
    }
    // The callback may run after this manager has been destroyed, so it captures a handle and not
    // the raw pointer.
    engine::Handle<TamskSfxMgr> self(this);
    Game::RegisterOnAsyncInited([self] {
        TamskSfxMgr* m = self.Get();
        if (!m) return;
        // The pool is warmed before isInited is set, because Take relies on the flag to know that
        // the pool can be used.
        Game::WarmPool(kPoolName, TamskGShared::EngineRef(m->prefab), kPoolSize);
        m->isInited = true;
    });
}

// The shared first half of both play methods. An empty name or a manager that is not ready gives
// null silently, an unknown name gives null and an error in the log, and a pooled item without an
// audio source throws.
audio::AudioSource* TamskSfxMgr::Take(const std::string& soundName) {
    if (soundName.empty() || !isInited) return nullptr;
    auto it = dict.find(soundName);
    if (it == dict.end()) {
        engine::Log::Error("Sound not found: " + soundName);
        return nullptr;
    }
    PoolItem item = Game::PoolObject(kPoolName, OwnerHandle());
    audio::AudioSource* source = TypedOf<audio::AudioSource>(item);
    if (!source)
        throw engine::MissingObjectError(std::string("no pooled audio source in ") + kPoolName +
                                         " for " + soundName);
    // The item is remembered as the pool gave it out, since it may be a different object from the
    // source that callers hold. BackSfx uses this entry to return the right one.
    handedOut_[source->InstanceId()] = item;
    source->SetClip(it->second);
    return source;
}

audio::AudioSource* TamskSfxMgr::PlaySfx(const std::string& soundName) {
    audio::AudioSource* source = Take(soundName);
    if (!source) return nullptr;
    // The sound loops until the caller passes the source to BackSfx. No timed return is scheduled
    // here.
    source->SetLoop(true);
    source->Play();
    source->Owner().SetName("as:" + soundName);
    return source;
}

audio::AudioSource* TamskSfxMgr::PlaySfxForAWhile(const std::string& soundName, float duration,
                                                  float v) {
    audio::AudioSource* source = Take(soundName);
    if (!source) return nullptr;
    // Looping is switched off explicitly because a reused source may still be set to loop from an
    // earlier PlaySfx.
    source->SetLoop(false);
    source->Play();
    source->Owner().SetName("as:" + soundName);
    // The last argument v is used as the pitch. The duration decides when the source goes back,
    // whatever the length of the clip.
    source->SetPitch(v);
    StartRoutine(ReturnLater(engine::Handle<audio::AudioSource>(source), duration));
    return source;
}

// The handle gives null if the source was destroyed during the wait, and BackSfx ignores null.
engine::Task<void> TamskSfxMgr::ReturnLater(engine::Handle<audio::AudioSource> source,
                                            float duration) {
    co_await engine::WaitSeconds(duration);
    BackSfx(source.Get());
}

// A source this manager handed out goes back as the pool's item; any other by its object.
void TamskSfxMgr::BackSfx(audio::AudioSource* audio) {
    if (!audio) return;
    PoolItem item(&audio->Owner());
    if (auto it = handedOut_.find(audio->InstanceId()); it != handedOut_.end()) {
        // The item is copied before the entry is erased, as erasing invalidates the iterator.
        item = it->second;
        handedOut_.erase(it);
    }
    Game::ReturnObject(item, true);
}

}  // namespace UI

// ---- UIMgr ----

void UIMgr::Start() {
    // The cameras are read from the root, so the canvases are set up once the root reports that it
    // is initialised. The handle covers a manager destroyed in the meantime.
    engine::Handle<UIMgr> self(this);
    Game::RegisterOnAsyncInited([self] {
        UIMgr* m = self.Get();
        if (!m) return;
        Game::GetMgr<CameraMgr>();
        Game* game = Game::Instance();
        if (!game) return;
        // Canvases that were not assigned are skipped.
        for (auto* canvas :
             {&m->worldCanvas, &m->worldCanvasOverlay, &m->screenCanvas, &m->overlayCanvas})
            if (*canvas) (*canvas)->worldCamera = game->mainCam();
    });
}

// Finishes after one frame and does nothing else. OnGameLoaded behaves the same way.
engine::Task<void> UIMgr::OnGameRun() {
    co_await engine::NextFrame();
}

engine::Task<void> UIMgr::OnGameLoaded() {
    co_await engine::NextFrame();
}

// ---- VibrationMgr ----

void VibrationMgr::PlayEmphasis(float /*strengh*/, float /*frequency*/) {
    // The frame-rate manager is looked up on the first call that finds a root and then kept.
    // Strength and frequency are ignored, as no vibration is produced here.
    if (isOn && Game::Instance() && !_fpsMgr) _fpsMgr = Game::GetMgr<TamskG::FpsMgr>();
}

void VibrationMgr::PlayConstant(float /*strengh*/, float /*frequency*/, float /*duration*/) {
    if (isOn && Game::Instance() && !_fpsMgr) _fpsMgr = Game::GetMgr<TamskG::FpsMgr>();
}

void VibrationMgr::PlayPreset(HapticType /*presetType*/) {
    // Unlike the two methods above, this one looks the manager up again on each call, even when
    // one is already held.
    if (isOn && Game::Instance()) _fpsMgr = Game::GetMgr<TamskG::FpsMgr>();
}

}  // namespace CasualGame::lib_Vorlane
