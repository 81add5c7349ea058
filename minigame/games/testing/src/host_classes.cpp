// Stand-in host classes registered in HostReflection, recording each call.
#include "games_testing/host_classes.h"

#include <luabridge/ref_hot_util.h>

#include <hotupdate/host_reflection.h>

#include <memory>

namespace games::testing {

using hotupdate::HostMethod;
using hotupdate::HostProperty;
using hotupdate::ParamKind;
using hotupdate::ReflectArray;
using hotupdate::ReflectValue;

namespace {

// Registers a small set of host classes whose methods record each call and answer from the public
// fields. The constructor clears the reflection registry and RefHotUtil, then fills a new
// assembly; the methods go through Record, which stores the text and then calls onCall. The two
// empty structs only give the static properties an object to return. The method handlers keep a
// pointer to the HostClasses object, so the destructor must clear both registries again.
struct TinyGameEnter {};
struct AudioManager {};

// Turns the enum argument, which arrives as an int64, back into its name: 2 gives
// "MiniGameFinish". A missing argument, another type, a negative number or one past the end such
// as 3 gives "?".
std::string EventName(const ReflectArray& args) {
    if (args.empty() || !args[0].Is<int64_t>()) return "?";
    int64_t v = args[0].As<int64_t>();
    const auto& names = HostClasses::EventNames();
    return v >= 0 && v < static_cast<int64_t>(names.size()) ? names[size_t(v)] : "?";
}

}  // namespace

const std::vector<std::string>& HostClasses::EventNames() {
    // The position is the enum value, used both when registering the enum and when naming a fired
    // event. Reordering the list therefore changes the numbers on both sides.
    static const std::vector<std::string> names = {"RefreshMusicSetting", "MiniGame2StartCDTime",
                                                   "MiniGameFinish"};
    return names;
}

HostClasses::HostClasses() {
    // Both are cleared, because RefHotUtil keeps the assembly it found and would otherwise go on
    // using an earlier one.
    hotupdate::HostReflection::Reset();
    RefHot::RefHotUtil::Reset();
    // The name comes from RefHotUtil's own settings, so its lookup and this registration cannot
    // drift apart.
    auto& assembly = hotupdate::HostReflection::Instance().AddAssembly(
        RefHot::RefHotUtil::Settings().HostAssemblyName);

    hotupdate::HostEnum events{"Common.TEventType", {}};
    for (size_t i = 0; i < EventNames().size(); ++i)
        events.members.emplace_back(EventNames()[i], int64_t(i));
    assembly.AddEnum(events);

    assembly.AddType("Common.EventMgr")
        .AddMethod(HostMethod{"FireEvent",
                              true,
                              {ParamKind::Enum},
                              [this](const ReflectValue&, const ReflectArray& args) {
                                  Record("FireEvent " + EventName(args));
                                  return ReflectValue();
                              }});

    // Created once and shared with the lambda, so every read of the property returns the same
    // object.
    auto enter = std::make_shared<TinyGameEnter>();
    assembly.AddType("Game.Config.GameInstance")
        .AddProperty(HostProperty{"TinyGameEnterCom", true, true, [enter](const ReflectValue&) {
                                      return ReflectValue::FromObject(enter);
                                  }});
    assembly.AddType("TinyGame.TinyGameEnter")
        .AddMethod(HostMethod{
            "StartViviDevGame", false, {}, [this](const ReflectValue&, const ReflectArray&) {
                Record("StartViviDevGame");
                return ReflectValue();
            }});

    auto audio = std::make_shared<AudioManager>();
    assembly.AddType("Morv.AudioManager")
        .AddProperty(
            HostProperty{"Instance", true, true,
                         [audio](const ReflectValue&) { return ReflectValue::FromObject(audio); }})
        .AddMethod(HostMethod{"GetSoundSetting",
                              false,
                              {},
                              [this](const ReflectValue&, const ReflectArray&) {
                                  Record("GetSoundSetting");
                                  // Read at the moment of the call, so a test can change the
                                  // volume after construction.
                                  return ReflectValue(double{soundVolume});
                              }})
        .AddMethod(HostMethod{
            "GetMusicSetting", false, {}, [this](const ReflectValue&, const ReflectArray&) {
                Record("GetMusicSetting");
                return ReflectValue(double{musicVolume});
            }});

    assembly.AddType("Morv.Localization.LocalizationMgr")
        .AddMethod(HostMethod{"Get",
                              true,
                              {ParamKind::String, ParamKind::String, ParamKind::Bool},
                              [this](const ReflectValue&, const ReflectArray& args) {
                                  // A missing or non-string key becomes an empty string and is
                                  // still recorded. The second and third arguments are ignored.
                                  std::string key = args.empty() || !args[0].Is<std::string>()
                                                        ? std::string()
                                                        : args[0].As<std::string>();
                                  Record("GetLocalizedText " + key);
                                  auto it = texts.find(key);
                                  return it == texts.end() ? ReflectValue()
                                                           : ReflectValue(it->second);
                              }});
}

void HostClasses::Record(std::string call) {
    // Stored before onCall runs, so the callback already finds this call at the end of Calls().
    calls_.push_back(call);
    if (onCall) onCall(call);
}

// Must run while the object is still alive, since the registered handlers would otherwise point to
// a destroyed one.
HostClasses::~HostClasses() {
    hotupdate::HostReflection::Reset();
    RefHot::RefHotUtil::Reset();
}

}  // namespace games::testing
