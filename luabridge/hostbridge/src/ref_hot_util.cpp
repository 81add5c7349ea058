// RefHotUtil: host classes and members by name, per the host contract.
#include "luabridge/ref_hot_util.h"

#include <memory>

namespace RefHot {

using hotupdate::HostAssembly;
using hotupdate::HostEnum;
using hotupdate::HostMethod;
using hotupdate::HostType;
using hotupdate::ParamKind;
using hotupdate::ReflectArray;
using hotupdate::ReflectValue;

namespace {

// Reaches host classes, methods, properties and enums by name and converts their results to C++
// types. A public call normally finds the host assembly, then a type in it, then a member, and
// invokes that member with boxed arguments. The settings and the kept assembly pointer live in one
// lazily created state object that Reset discards. The pointer is valid only for the registry
// generation it was found in, so it is checked on each lookup. Missing assemblies and classes
// raise RefHotError, while a missing member raises or is passed over depending on the operation.
struct RefHotState {
    RefHotSettings settings;
    const HostAssembly* m_AssemblyCS = nullptr;
    uint64_t reflection_generation = 0;  // of the registry m_AssemblyCS came from
};

// Held by pointer so that Reset can drop the whole state at once and the next use starts again
// from the defaults.
std::unique_ptr<RefHotState>& StateSlot() {
    static std::unique_ptr<RefHotState> state;
    return state;
}

// Recreates the state after a Reset. A reference obtained from here, including the one Settings()
// returns, must not be kept across a Reset.
RefHotState& State() {
    auto& slot = StateSlot();
    if (!slot) slot = std::make_unique<RefHotState>();
    return *slot;
}

// Turns AssemblyCS's null into an error that names the assembly looked for, so callers can use the
// result without a check.
const HostAssembly& RequireAssembly() {
    const HostAssembly* assembly = RefHotUtil::AssemblyCS();
    if (!assembly)
        throw RefHotError("host assembly " + State().settings.HostAssemblyName + " is not loaded");
    return *assembly;
}

const HostType& RequireType(const char* fullName) {
    const HostType* type = RequireAssembly().FindType(fullName);
    if (!type) throw RefHotError(std::string("host class ") + fullName + " not found");
    return *type;
}

// Marked noreturn so that callers can dereference the member straight after the check that leads
// here.
[[noreturn]] void MissingMember(const HostType& type, const char* member) {
    throw RefHotError("host member " + type.FullName() + "." + member + " not found");
}

// Every host method call in this file goes through here. An instance method with no instance is
// stopped before the invoke, with a message naming the method; for a static method self is ignored
// by the check, and callers pass an empty value.
ReflectValue Call(const HostType& type, const HostMethod& method, const ReflectValue& self,
                  const ReflectArray& args) {
    if (!method.is_static && self.IsNone())
        throw RefHotError("host method " + type.FullName() + "." + method.name +
                          " needs an instance");
    return method.invoke(self, args);
}

// Value of a static property, or none when the type (or the given base) has no such property.
ReflectValue StaticProperty(const HostType* type, const char* name) {
    // A null type is accepted because callers pass type.Base() directly. A missing or non-public
    // property also gives none, and the error then comes from the later step that needs the
    // instance.
    if (!type) return {};
    const auto* p = type->FindProperty(name, true);
    if (!p || !p->is_public) return {};
    return p->get({});
}

ReflectValue InstanceProperty(const HostType& type, const ReflectValue& self, const char* name) {
    // Searches the base types too, unlike StaticProperty, which asks only the type it is given.
    // The property is checked before the instance, so a wrong name is reported as missing even
    // when there is no instance.
    const hotupdate::HostProperty* p = type.FindPropertyInHierarchy(name, false);
    if (!p || !p->is_public) MissingMember(type, name);
    if (self.IsNone())
        throw RefHotError("host property " + type.FullName() + "." + name + " needs an instance");
    return p->get(self);
}

// Floats travel boxed as double and are narrowed here. There is no conversion from integers: a
// boxed int64_t 1 raises an error instead of becoming 1.0.
float AsFloat(const HostType& type, const char* member, const ReflectValue& v) {
    if (!v.Is<double>())
        throw RefHotError("host member " + type.FullName() + "." + member +
                          " gave no 32-bit float");
    return static_cast<float>(v.As<double>());
}

// The integer counterpart of AsFloat: only a boxed int64_t is accepted, so a double or a bool
// raises an error.
int AsInt(const HostType& type, const char* member, const ReflectValue& v) {
    if (!v.Is<int64_t>())
        throw RefHotError("host member " + type.FullName() + "." + member +
                          " gave no 32-bit integer");
    return static_cast<int>(v.As<int64_t>());
}

// Reads the singleton from the type's static Instance property, then calls a method on it without
// arguments. If the singleton is none, Call raises the error, so a missing method is reported
// first.
float InstanceMethodFloat(const char* typeName, const char* method) {
    const HostType& type = RequireType(typeName);
    ReflectValue instance = StaticProperty(&type, "Instance");
    const HostMethod* m = type.FindMethod(method, false);
    if (!m) MissingMember(type, method);
    return AsFloat(type, method, Call(type, *m, instance, {}));
}

// Compares names exactly and returns the first match. With members A = 0 and B = 3, "B" gives 3,
// while "b" or "C" gives -1.
int EnumValue(const HostEnum* e, const std::string& name) {
    for (const auto& [member, value] : e->members)
        if (member == name) return static_cast<int>(value);
    return -1;
}

float SettingValue(const char* setting) {
    const HostType& type = RequireType("Logic.LSetting");
    ReflectValue instance = StaticProperty(type.Base(), "I");
    const HostMethod* m = type.FindMethod("GetSettingValue", false);
    if (!m) MissingMember(type, "GetSettingValue");
    int value = RefHotUtil::GetNotifiSettingTypeEnumValue(setting);
    return AsFloat(type, "GetSettingValue", Call(type, *m, instance, {ReflectValue(value)}));
}

// A missing method is skipped without an error, but a missing Morv.LuaCallNative class still
// raises one.
void StaticNoArgs(const char* method) {
    const HostType& type = RequireType("Morv.LuaCallNative");
    if (const HostMethod* m = type.FindMethod(method, true)) Call(type, *m, {}, {});
}

}  // namespace

RefHotSettings& RefHotUtil::Settings() {
    return State().settings;
}

void RefHotUtil::Reset() {
    StateSlot().reset();
}

const HostAssembly* RefHotUtil::AssemblyCS() {
    RefHotState& state = State();
    uint64_t generation = hotupdate::HostReflection::Generation();
    // Only a found assembly from the current generation is reused. A failed search keeps null, so
    // the next call searches again and picks up an assembly loaded in the meantime.
    if (state.m_AssemblyCS && state.reflection_generation == generation) return state.m_AssemblyCS;
    // Cleared before the search so that a pointer from an older registry is never returned when
    // nothing matches. If the assembly was found in generation 4 and the registry is now at 5, the
    // old pointer is dropped here and the name is looked up afresh.
    state.m_AssemblyCS = nullptr;
    for (const HostAssembly* a : hotupdate::HostReflection::Instance().Assemblies()) {
        // The name is compared only during a search, so a change to HostAssemblyName takes effect
        // after the next generation change or Reset if an assembly is already kept.
        if (a->Name() == state.settings.HostAssemblyName) {
            state.m_AssemblyCS = a;
            state.reflection_generation = generation;
            break;
        }
    }
    return state.m_AssemblyCS;
}

float RefHotUtil::GetMusicSetting() {
    return InstanceMethodFloat("Morv.AudioManager", "GetMusicSetting");
}

float RefHotUtil::GetSoundSetting() {
    return InstanceMethodFloat("Morv.AudioManager", "GetSoundSetting");
}

void RefHotUtil::RegisterEvent(const std::string& msgName, hotupdate::ReflectCallable callback,
                               const ReflectValue& listener) {
    // The class must exist, but a missing RegisterEvent method makes this return quietly before
    // the event name is looked up. The host receives the event number, the callback and the
    // listener, in that order; UnregisterEvent passes the same kind of listener to identify the
    // registration.
    const HostType& type = RequireType("Common.EventMgr");
    const HostMethod* m = type.FindMethod("RegisterEvent", true);
    if (!m) return;
    Call(type, *m, {},
         {ReflectValue(GetEventTypeEnumValue(msgName)), ReflectValue(std::move(callback)),
          listener});
}

void RefHotUtil::UnregisterEvent(const std::string& msgName, const ReflectValue& listener) {
    const HostType& type = RequireType("Common.EventMgr");
    // The parameter kinds pick the overload that takes an event and a listener; they must match
    // the arguments passed below in number and order.
    const HostMethod* m =
        type.FindMethod("UnregisterEvent", true, {ParamKind::Enum, ParamKind::Object});
    if (!m) return;
    Call(type, *m, {}, {ReflectValue(GetEventTypeEnumValue(msgName)), listener});
}

void RefHotUtil::FireEvent(const std::string& msgName) {
    const HostType& type = RequireType("Common.EventMgr");
    const HostMethod* m = type.FindMethod("FireEvent", true, {ParamKind::Enum});
    if (!m) return;
    Call(type, *m, {}, {ReflectValue(GetEventTypeEnumValue(msgName))});
}

void RefHotUtil::RegisterEventRefreshMusicSetting(hotupdate::ReflectCallable callback,
                                                  const ReflectValue& listener) {
    RegisterEvent("RefreshMusicSetting", std::move(callback), listener);
}

void RefHotUtil::UnregisterEventRefreshMusicSetting(const ReflectValue& listener) {
    UnregisterEvent("RefreshMusicSetting", listener);
}

// A missing enum raises an error, whereas a name absent from it gives -1, so callers can tell the
// two apart.
int RefHotUtil::GetEventTypeEnumValue(const std::string& name) {
    const HostEnum* e = RequireAssembly().FindEnum("Common.TEventType");
    if (!e) throw RefHotError("host enum Common.TEventType not found");
    return EnumValue(e, name);
}

float RefHotUtil::GetSettingValueMusicVolume() {
    return SettingValue("MusicVolume");
}

float RefHotUtil::GetSettingValueSFXVolume() {
    return SettingValue("SFXVolume");
}

int RefHotUtil::GetNotifiSettingTypeEnumValue(const std::string& name) {
    const HostType& type = RequireType("Logic.LSetting");
    // The enum is nested in Logic.LSetting, so it is looked up on that type and not on the
    // assembly as TEventType is.
    const HostEnum* e = type.FindNestedEnum("NotifiSettingType");
    if (!e) throw RefHotError("host enum Logic.LSetting.NotifiSettingType not found");
    return EnumValue(e, name);
}

int RefHotUtil::GetMiniGameMgrTargetFightId() {
    const HostType& type = RequireType("Logic.LMiniGameMgr");
    ReflectValue instance = StaticProperty(&type, "I");
    return AsInt(type, "TargetFightId", InstanceProperty(type, instance, "TargetFightId"));
}

int RefHotUtil::GetCurrGameType() {
    const HostType& type = RequireType("Logic.LMiniGameMgr");
    ReflectValue instance = StaticProperty(type.Base(), "I");
    return AsInt(type, "CurGameType", InstanceProperty(type, instance, "CurGameType"));
}

void RefHotUtil::PlayerCloudEffectByMiniGame() {
    StaticNoArgs("PlayerCloudEffectByMiniGame");
}

void RefHotUtil::HiddenCloudEffectByMiniGame() {
    StaticNoArgs("HiddenCloudEffectByMiniGame");
}

bool RefHotUtil::UISystemSetIsAct() {
    const HostType& type = RequireType("Morv.LuaCallNative");
    const HostMethod* m = type.FindMethod("UISystemSetIsAct", true);
    // Missing is an error here, unlike in StaticNoArgs, because the caller needs an answer and
    // false would be indistinguishable from a real one.
    if (!m) MissingMember(type, "UISystemSetIsAct");
    ReflectValue v = Call(type, *m, {}, {});
    if (!v.Is<bool>())
        throw RefHotError("host member Morv.LuaCallNative.UISystemSetIsAct gave no bool");
    return v.As<bool>();
}

void RefHotUtil::StartViviDevGame() {
    const HostType& instanceType = RequireType("Game.Config.GameInstance");
    // The instance comes from a static property of one class while the method belongs to another.
    // Without the method nothing happens; with the method but no instance, Call raises.
    ReflectValue enter = StaticProperty(&instanceType, "TinyGameEnterCom");
    const HostType& enterType = RequireType("TinyGame.TinyGameEnter");
    const HostMethod* m = enterType.FindMethod("StartViviDevGame", false);
    if (!m) return;
    Call(enterType, *m, enter, {});
}

void RefHotUtil::SetMorvTextString(engine::ObjectHandle sceneObject, const std::string& text) {
    const HostType& type = RequireType("Public.UIHelper");
    // The overload takes an object and two strings, and the text to show goes in the second
    // string.
    const HostMethod* m = type.FindMethod(
        "SetQarnText", true, {ParamKind::SceneObject, ParamKind::String, ParamKind::String});
    if (!m) return;
    Call(type, *m, {},
         {ReflectValue(sceneObject), ReflectValue(std::string()), ReflectValue(text)});
}

std::string RefHotUtil::GetLocalizedText(const std::string& key, const std::string& language,
                                         bool isAddPrefix) {
    const HostType& type = RequireType("Morv.Localization.LocalizationMgr");
    const HostMethod* m =
        type.FindMethod("Get", true, {ParamKind::String, ParamKind::String, ParamKind::Bool});
    if (!m) return key;
    ReflectValue v =
        Call(type, *m, {}, {ReflectValue(key), ReflectValue(language), ReflectValue(isAddPrefix)});
    // A result that is not a string, including none, falls back to the key, as a missing lookup
    // method does above, so callers always have something to show. A missing class still raises.
    return v.Is<std::string>() ? v.As<std::string>() : key;
}

}  // namespace RefHot
