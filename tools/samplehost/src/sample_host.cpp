// Sample host library: registers one component type that scenes can name, which logs
// "host started" when it starts and counts its updates, and describes a few classes of its "Game"
// code assembly for lookup by name (audio volumes, settings, localised texts, events). Uses no
// engine symbols: everything goes through the registration API it is handed.
#include <cstdint>
#include <cstring>
#include <string>

#include "hotupdate/host_api.h"

namespace {

// Hands the host static tables of callbacks and answers the calls that later come in through them.
// client_host_entry keeps the API pointer, then registers the component type, the classes and the
// event enum. Component callbacks work on a Greeter that Create allocates and Destroy frees;
// reflection callbacks write their result to an out value and return 0, or return 1 to refuse. The
// last fired event and the last localised text are held in globals, shared by all callers.
const HostApi* g_api = nullptr;

struct Greeter {
    int64_t updates = 0;
};

void* Create(void*) {
    // The caller holds this as an opaque pointer and must give it back to Destroy, which knows the
    // type to delete.
    return new Greeter();
}
void Destroy(void* instance) {
    delete static_cast<Greeter*>(instance);
}

void OnStart(void*, HostObject*) {
    g_api->log(g_api->engine, HOST_LOG_INFO, "host started");
}

void OnUpdate(void* instance, HostObject*, double) {
    ++static_cast<Greeter*>(instance)->updates;
}

void SetField(void* instance, const char* field, const HostValue* value) {
    // Other names are ignored. The value is read as an integer, the kind that kFields declares for
    // this field.
    if (std::strcmp(field, "updates") == 0) static_cast<Greeter*>(instance)->updates = value->i;
}

void GetField(void* instance, const char* field, HostValue* out) {
    *out = HostValue{};
    // For an unknown name the caller gets the zeroed value set above, not leftover memory.
    if (std::strcmp(field, "updates") == 0) {
        out->kind = HOST_FIELD_INT;
        out->i = static_cast<Greeter*>(instance)->updates;
    }
}

const HostFieldDesc kFields[] = {{"updates", HOST_FIELD_INT}};

// The 1 is the number of entries in kFields and has to grow with it.
const HostComponentType kGreeter = {
    "SampleHost.Greeter",
    kFields,
    1,
    nullptr,
    Create,
    Destroy,
    OnStart,
    OnUpdate,
    SetField,
    GetField,
};

// ---- reflected classes of the "Game" assembly ----

constexpr const char* kAssembly = "Game";

// The one instance that "Instance" and "I" hand out; its address is its identity.
struct Singleton {
    int tag = 0;
} g_audio, g_setting;
int64_t g_last_fired = -2;  // no event yet
std::string g_text;         // returned text, valid until the next call

int32_t Float(HostReflectValue* out, double v) {
    *out = HostReflectValue{};
    out->kind = HOST_VALUE_FLOAT;
    out->d = v;
    return 0;
}

int32_t Object(void* object, HostReflectValue* out) {
    *out = HostReflectValue{};
    out->kind = HOST_VALUE_OBJECT;
    out->p = object;
    return 0;
}

// The object comes from the property's table row, so one getter serves both singletons.
int32_t GetInstance(void* object, const HostReflectValue*, HostReflectValue* out) {
    return Object(object, out);
}

int32_t Volume(void* level, const HostReflectValue* self, const HostReflectValue*, size_t,
               HostReflectValue* out) {
    // The method counts only on the instance that "Instance" handed out. Checking the kind first
    // keeps a number from being read as a pointer.
    if (self->kind != HOST_VALUE_OBJECT || self->p != &g_audio) return 1;
    return Float(out, *static_cast<const double*>(level));
}

int32_t SettingValue(void*, const HostReflectValue* self, const HostReflectValue* args, size_t,
                     HostReflectValue* out) {
    if (self->p != &g_setting) return 1;
    // The enum value doubles as the setting: MusicVolume is 4 and gives 0.4, SFXVolume is 6 and
    // gives 0.6.
    return Float(out, static_cast<double>(args[0].i) / 10.0);
}

int32_t LocalizedGet(void*, const HostReflectValue*, const HostReflectValue* args, size_t,
                     HostReflectValue* out) {
    // Key "title" with the flag set gives "sample:title", without it "title". The second string
    // argument is not used. Assigning first drops the text of the previous call.
    g_text.assign(args[2].i ? "sample:" : "");
    g_text.append(args[0].s, args[0].s_len);
    *out = HostReflectValue{};
    out->kind = HOST_VALUE_STRING;
    out->s = g_text.data();
    out->s_len = g_text.size();
    return 0;
}

int32_t FireEvent(void*, const HostReflectValue*, const HostReflectValue* args, size_t,
                  HostReflectValue* out) {
    // Any number is stored, even one that names no event.
    g_last_fired = args[0].i;
    *out = HostReflectValue{};
    return 0;
}

int32_t LastFired(void*, const HostReflectValue*, HostReflectValue* out) {
    *out = HostReflectValue{};
    out->kind = HOST_VALUE_INT;
    out->i = g_last_fired;
    return 0;
}

// Not const, because their addresses travel through the method table as void pointers; Volume
// reads the one its row points to.
double kMusic = 0.25, kSound = 0.75;
const HostPropertyDesc kAudioProps[] = {{"Instance", 1, 1, GetInstance, &g_audio}};
const HostMethodDesc kAudioMethods[] = {
    {"GetMusicSetting", 0, nullptr, 0, Volume, &kMusic},
    {"GetSoundSetting", 0, nullptr, 0, Volume, &kSound},
};
const HostPropertyDesc kSettingBaseProps[] = {{"I", 1, 1, GetInstance, &g_setting}};
const int32_t kEnumParam[] = {HOST_PARAM_ENUM};
const HostMethodDesc kSettingMethods[] = {
    {"GetSettingValue", 0, kEnumParam, 1, SettingValue, nullptr}};
// Not in value order, so code that reads the members must not take the first row for the lowest
// value.
const HostEnumMember kSettingTypes[] = {{"SFXVolume", 6}, {"MusicVolume", 4}};
const HostEnumDesc kSettingEnums[] = {{"NotifiSettingType", kSettingTypes, 2}};
const int32_t kGetParams[] = {HOST_PARAM_STRING, HOST_PARAM_STRING, HOST_PARAM_BOOL};
const HostMethodDesc kLocalizationMethods[] = {{"Get", 1, kGetParams, 3, LocalizedGet, nullptr}};
const HostMethodDesc kEventMethods[] = {{"FireEvent", 1, kEnumParam, 1, FireEvent, nullptr}};
const HostPropertyDesc kEventProps[] = {{"LastFired", 1, 1, LastFired, nullptr}};
const HostEnumMember kEventTypes[] = {{"RefreshMusicSetting", 3}, {"MiniGame2StartCDTime", 7}};
const HostEnumDesc kEventEnum = {"Common.TEventType", kEventTypes, 2};

// The number after a table pointer is its row count and must change with the table. LSetting names
// LSettingBase as its base, which is where "I" is declared, and the base is listed first so that
// it is registered first.
const HostClassDesc kClasses[] = {
    {kAssembly, "Morv.AudioManager", nullptr, kAudioProps, 1, kAudioMethods, 2, nullptr, 0},
    {kAssembly, "Logic.LSettingBase", nullptr, kSettingBaseProps, 1, nullptr, 0, nullptr, 0},
    {kAssembly, "Logic.LSetting", "Logic.LSettingBase", nullptr, 0, kSettingMethods, 1,
     kSettingEnums, 1},
    {kAssembly, "Morv.Localization.LocalizationMgr", nullptr, nullptr, 0, kLocalizationMethods, 1,
     nullptr, 0},
    {kAssembly, "Common.EventMgr", nullptr, kEventProps, 1, kEventMethods, 1, nullptr, 0},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t client_host_entry(const HostApi* api) {
    // Checked before any other member is used: a smaller struct could lack the functions called
    // below. A newer version is accepted.
    if (api->version < HOST_API_VERSION || api->struct_size < sizeof(HostApi)) return 1;
    // Only the pointer is kept, so the API struct must outlive the callbacks. It is set before
    // registering because OnStart logs through it.
    g_api = api;
    if (api->register_component(api->engine, &kGreeter) != 0) return 1;
    for (const HostClassDesc& c : kClasses) {
        // The first failure ends the entry; what was registered before it is not taken back here.
        if (api->register_class(api->engine, &c) != 0) return 1;
    }
    return api->register_enum(api->engine, kAssembly, &kEventEnum);
}
