// GameLuaBehaviour: forwards a scene object's engine calls to Lua, either to global functions
// "Drell_Perfect_Base_" + message (static-type mode, the component first) or to methods of a table
// a script bound with BindLuaTable (table mode). Carries editor-set injection records, turned
// into name-keyed dictionaries at creation. Per-frame functions are cached once found. Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "animation/animator.h"
#include "assets/asset.h"
#include "audio/audio_clip.h"
#include "engine/animation_curve.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "luabridge/class_info.h"
#include "luabridge/contact_forwarder.h"
#include "luabridge/lua_ref.h"
#include "render/material.h"
#include "render/sprite.h"
#include "render/texture.h"
#include "ui/controls.h"
#include "ui/dropdown.h"
#include "ui/graphic.h"
#include "ui/input_field.h"

// Declared ahead because the injection records below hold handles to the class, while the class in
// turn has lists of those records.
class GameLuaBehaviour;

// Injection records: a name and a value (array records: an array of values). Kind tells apart
// records of two kinds with one value type.
template <class V, class Kind = void>
struct InjectionRecord {
    // Becomes the key under which scripts look the value up, so it should be unique within its
    // list.
    std::string name;
    // The braces give numbers a value of 0 and pointers null. Without them an Injectionlong or
    // Injectiondouble created in code would hold an indeterminate value.
    V value{};
};
// A separate template and not InjectionRecord over a vector, so single and array records stay
// distinct types. A record with no values holds an empty vector.
template <class V, class Kind = void>
struct InjectionArrayRecord {
    std::string name;
    std::vector<V> value;
};

using Injection_object = InjectionRecord<engine::Handle<engine::EngineObject>>;
using InjectionArray = InjectionArrayRecord<engine::Handle<engine::EngineObject>>;
using InjectionSceneObject = InjectionRecord<engine::ObjectHandle>;
using InjectionSceneObjectArray = InjectionArrayRecord<engine::ObjectHandle>;
using InjectionGameLuaBehaviour = InjectionRecord<engine::Handle<GameLuaBehaviour>>;
using InjectionGameLuaBehaviourArray = InjectionArrayRecord<engine::Handle<GameLuaBehaviour>>;
using Injectionlong = InjectionRecord<int64_t>;
using InjectionlongArray = InjectionArrayRecord<int64_t>;
using Injectionstring = InjectionRecord<std::string>;
using InjectionstringArray = InjectionArrayRecord<std::string>;
using Injectiondouble = InjectionRecord<double>;
using InjectiondoubleArray = InjectionArrayRecord<double>;
// Assets are shared; a transform node is reached through its scene object.
// A texture is any texture asset (a bundle's texture or a 2D pixel texture).
using InjectionTexture2D = InjectionRecord<std::shared_ptr<render::Texture2D>>;
using InjectionTexture2DArray = InjectionArrayRecord<std::shared_ptr<render::Texture2D>>;
using InjectionTexture = InjectionRecord<std::shared_ptr<engine::AssetObject>>;
using InjectionTextureArray = InjectionArrayRecord<std::shared_ptr<engine::AssetObject>>;
using InjectionMaterial = InjectionRecord<std::shared_ptr<render::Material>>;
using InjectionMaterialArray = InjectionArrayRecord<std::shared_ptr<render::Material>>;
using Injectionimage = InjectionRecord<engine::Handle<ui::Image>>;
using InjectionimageArray = InjectionArrayRecord<engine::Handle<ui::Image>>;
using InjectionTextAsset = InjectionRecord<std::shared_ptr<assets::TextAsset>>;
using InjectionTextAssetArray = InjectionArrayRecord<std::shared_ptr<assets::TextAsset>>;
// A tag that is named but needs no definition, as no object of it is made. Without it
// InjectionTransform and InjectionSceneObject would be the same type, both a record of an
// ObjectHandle, and code that selects by record type could not tell them apart.
struct TransformKind;
using InjectionTransform = InjectionRecord<engine::ObjectHandle, TransformKind>;
using InjectionTransformArray = InjectionArrayRecord<engine::ObjectHandle, TransformKind>;
using InjectionAudioClip = InjectionRecord<std::shared_ptr<audio::AudioClip>>;
using InjectionAudioClipArray = InjectionArrayRecord<std::shared_ptr<audio::AudioClip>>;
using Injectionsprite = InjectionRecord<std::shared_ptr<render::Sprite>>;
using InjectionspriteArray = InjectionArrayRecord<std::shared_ptr<render::Sprite>>;
using InjectionText = InjectionRecord<engine::Handle<ui::Text>>;
using InjectionTextArray = InjectionArrayRecord<engine::Handle<ui::Text>>;
using InjectionSlider = InjectionRecord<engine::Handle<ui::Slider>>;
using InjectionSliderArray = InjectionArrayRecord<engine::Handle<ui::Slider>>;
using InjectionRawImage = InjectionRecord<engine::Handle<ui::RawImage>>;
using InjectionRawImageArray = InjectionArrayRecord<engine::Handle<ui::RawImage>>;
using InjectionButton = InjectionRecord<engine::Handle<ui::Button>>;
using InjectionButtonArray = InjectionArrayRecord<engine::Handle<ui::Button>>;
using InjectionToggle = InjectionRecord<engine::Handle<ui::Toggle>>;
using InjectionToggleArray = InjectionArrayRecord<engine::Handle<ui::Toggle>>;
using InjectionAnimator = InjectionRecord<engine::Handle<animation::Animator>>;
using InjectionAnimatorArray = InjectionArrayRecord<engine::Handle<animation::Animator>>;
using InjectionDropdown = InjectionRecord<engine::Handle<ui::Dropdown>>;
using InjectionDropdownArray = InjectionArrayRecord<engine::Handle<ui::Dropdown>>;
using InjectionInputField = InjectionRecord<engine::Handle<ui::InputField>>;
using InjectionInputFieldArray = InjectionArrayRecord<engine::Handle<ui::InputField>>;
// Tween-animation records hold their name only and get no dictionaries.
struct InjectionTweenAnimation {
    // A struct of its own because InjectionRecord would require a value type, and there is none to
    // store here.
    std::string name;
};
// Despite its name it holds no array. It keeps the single and array lists of this kind apart by
// type, as the other kinds do.
struct InjectionTweenAnimationArray {
    std::string name;
};
using InjectionAnimationCurve = InjectionRecord<engine::AnimationCurve>;
using InjectionAnimationCurveArray = InjectionArrayRecord<engine::AnimationCurve>;

// Takes engine events in through two bases and passes them on to Lua. Component supplies the
// creation, enable, per-frame and destruction hooks; ContactForwarder supplies the trigger and
// collision ones, casts itself to this class and calls the private Contact overloads. isStaticType
// chooses between global functions and the bound table. The injection lists are the editable input
// and the dictionaries are derived from them, so a list changed after creation does not by itself
// change its dictionary.
class GameLuaBehaviour : public engine::Component, public Lua::ContactForwarder<GameLuaBehaviour> {
public:
    // Editor-set fields.
    bool isStaticType = true;
    // Names a Lua table, not a single function: CallLuaFunction looks the requested function up in
    // it in static-type mode.
    std::string AwakeStartLuaSrcName;
    bool isLuaHaveLifeCycle = false;
    bool isUpdate = false;
    bool isFixedUpdate = false;
    bool isLateUpdate = false;

    // Injections (the kinds whose values exist in the engine layer).
    std::vector<Injection_object> objObj;
    std::vector<InjectionArray> objObjAry;
    // Keys are unique and iterate in name order, not in the order of the list. Two records both
    // named "hp" stay two entries in the list but can have just one entry here.
    std::map<std::string, engine::Handle<engine::EngineObject>> objObjDic;
    std::map<std::string, std::vector<engine::Handle<engine::EngineObject>>> objObjDicAry;
    std::vector<Injectionlong> longObj;
    std::vector<InjectionlongArray> longObjAry;
    // The long, string and double dictionaries store whole records, whereas the other kinds store
    // the bare value. A lookup here gives a record whose value member has to be read; in objObjDic
    // it gives the handle itself.
    std::map<std::string, Injectionlong> longObjDic;
    // Holds whole array records too, so the elements are one step further in, at value, unlike in
    // objObjDicAry, where the vector is the mapped type.
    std::map<std::string, InjectionlongArray> longObjDicAry;
    std::vector<Injectionstring> stringObj;
    std::vector<InjectionstringArray> stringObjAry;
    std::map<std::string, Injectionstring> stringObjDic;
    std::map<std::string, InjectionstringArray> stringObjDicAry;
    std::vector<Injectiondouble> doubleObj;
    std::vector<InjectiondoubleArray> doubleObjAry;
    std::map<std::string, Injectiondouble> doubleObjDic;
    std::map<std::string, InjectiondoubleArray> doubleObjDicAry;
    std::vector<InjectionGameLuaBehaviour> GameLuaBehaviourObj;
    std::vector<InjectionGameLuaBehaviourArray> GameLuaBehaviourObjAry;
    std::map<std::string, engine::Handle<GameLuaBehaviour>> GameLuaBehaviourObjDic;
    std::map<std::string, std::vector<engine::Handle<GameLuaBehaviour>>> GameLuaBehaviourObjDicAry;
    std::vector<InjectionSceneObject> SceneObjectObj;
    std::vector<InjectionSceneObjectArray> SceneObjectObjAry;
    // Handles do not keep their object alive, so an entry can outlive what it refers to and has to
    // be tested before use.
    std::map<std::string, engine::ObjectHandle> SceneObjectObjDic;
    std::map<std::string, std::vector<engine::ObjectHandle>> SceneObjectObjDicAry;
    std::vector<InjectionTexture2D> Texture2DObj;
    std::vector<InjectionTexture2DArray> Texture2DObjAry;
    // Asset dictionaries share ownership with the lists. Clearing just one of the two does not
    // release a texture, as the other still holds a shared pointer to it.
    std::map<std::string, std::shared_ptr<render::Texture2D>> Texture2DObjDic;
    std::map<std::string, std::vector<std::shared_ptr<render::Texture2D>>> Texture2DObjDicAry;
    std::vector<InjectionTexture> TextureObj;
    std::vector<InjectionTextureArray> TextureObjAry;
    // Typed as the common asset base so that different texture classes fit. A reader that needs a
    // particular one has to cast and be ready for the cast to fail.
    std::map<std::string, std::shared_ptr<engine::AssetObject>> TextureObjDic;
    std::map<std::string, std::vector<std::shared_ptr<engine::AssetObject>>> TextureObjDicAry;
    std::vector<InjectionMaterial> MaterialObj;
    std::vector<InjectionMaterialArray> MaterialObjAry;
    std::map<std::string, std::shared_ptr<render::Material>> MaterialObjDic;
    std::map<std::string, std::vector<std::shared_ptr<render::Material>>> MaterialObjDicAry;
    std::vector<Injectionimage> imageObj;
    std::vector<InjectionimageArray> imageObjAry;
    std::map<std::string, engine::Handle<ui::Image>> imageObjDic;
    std::map<std::string, std::vector<engine::Handle<ui::Image>>> imageObjDicAry;
    std::vector<InjectionTextAsset> TextAssetObj;
    std::vector<InjectionTextAssetArray> TextAssetObjAry;
    std::map<std::string, std::shared_ptr<assets::TextAsset>> TextAssetObjDic;
    std::map<std::string, std::vector<std::shared_ptr<assets::TextAsset>>> TextAssetObjDicAry;
    std::vector<InjectionTransform> TransformObj;
    std::vector<InjectionTransformArray> TransformObjAry;
    // The TransformKind tag is gone at this point: this map has the same C++ type as
    // SceneObjectObjDic, so the compiler will not notice if the two are swapped.
    std::map<std::string, engine::ObjectHandle> TransformObjDic;
    std::map<std::string, std::vector<engine::ObjectHandle>> TransformObjDicAry;
    std::vector<InjectionAudioClip> AudioClipObj;
    std::vector<InjectionAudioClipArray> AudioClipObjAry;
    std::map<std::string, std::shared_ptr<audio::AudioClip>> AudioClipObjDic;
    std::map<std::string, std::vector<std::shared_ptr<audio::AudioClip>>> AudioClipObjDicAry;
    std::vector<Injectionsprite> spriteObj;
    std::vector<InjectionspriteArray> spriteObjAry;
    std::map<std::string, std::shared_ptr<render::Sprite>> spriteObjDic;
    std::map<std::string, std::vector<std::shared_ptr<render::Sprite>>> spriteObjDicAry;
    std::vector<InjectionText> TextObj;
    std::vector<InjectionTextArray> TextObjAry;
    std::map<std::string, engine::Handle<ui::Text>> TextObjDic;
    std::map<std::string, std::vector<engine::Handle<ui::Text>>> TextObjDicAry;
    std::vector<InjectionSlider> SliderObj;
    std::vector<InjectionSliderArray> SliderObjAry;
    std::map<std::string, engine::Handle<ui::Slider>> SliderObjDic;
    std::map<std::string, std::vector<engine::Handle<ui::Slider>>> SliderObjDicAry;
    std::vector<InjectionRawImage> RawImageObj;
    std::vector<InjectionRawImageArray> RawImageObjAry;
    std::map<std::string, engine::Handle<ui::RawImage>> RawImageObjDic;
    std::map<std::string, std::vector<engine::Handle<ui::RawImage>>> RawImageObjDicAry;
    std::vector<InjectionButton> ButtonObj;
    std::vector<InjectionButtonArray> ButtonObjAry;
    std::map<std::string, engine::Handle<ui::Button>> ButtonObjDic;
    std::map<std::string, std::vector<engine::Handle<ui::Button>>> ButtonObjDicAry;
    std::vector<InjectionToggle> ToggleObj;
    std::vector<InjectionToggleArray> ToggleObjAry;
    std::map<std::string, engine::Handle<ui::Toggle>> ToggleObjDic;
    std::map<std::string, std::vector<engine::Handle<ui::Toggle>>> ToggleObjDicAry;
    std::vector<InjectionAnimator> animatorObj;
    std::vector<InjectionAnimatorArray> animatorObjAry;
    std::map<std::string, engine::Handle<animation::Animator>> animatorObjDic;
    // The Part names these two array dictionaries ...ObjAryDicAry.
    std::map<std::string, std::vector<engine::Handle<animation::Animator>>> animatorObjAryDicAry;
    std::vector<InjectionDropdown> DropdownObj;
    std::vector<InjectionDropdownArray> DropdownObjAry;
    std::map<std::string, engine::Handle<ui::Dropdown>> DropdownObjDic;
    std::map<std::string, std::vector<engine::Handle<ui::Dropdown>>> DropdownObjAryDicAry;
    std::vector<InjectionInputField> InputFieldObj;
    std::vector<InjectionInputFieldArray> InputFieldObjAry;
    std::map<std::string, engine::Handle<ui::InputField>> InputFieldObjDic;
    std::map<std::string, std::vector<engine::Handle<ui::InputField>>> InputFieldObjDicAry;
    std::vector<InjectionTweenAnimation> TweenAnimationObj;
    // Kept beside the single records to match the other kinds. With a name and no value there is
    // nothing a dictionary could map to.
    std::vector<InjectionTweenAnimationArray> TweenAnimationObjAry;
    std::vector<InjectionAnimationCurve> AnimationCurveObj;
    std::vector<InjectionAnimationCurveArray> AnimationCurveObjAry;
    // Curves are held by value, not through a handle or shared pointer, so the list and the
    // dictionary contain separate AnimationCurve objects.
    std::map<std::string, engine::AnimationCurve> AnimationCurveObjDic;
    std::map<std::string, std::vector<engine::AnimationCurve>> AnimationCurveObjDicAry;

    bool isInit = false;

    // Binds a Lua table (anything else, or nil, unbinds); delivers the enable call once, at the
    // first bind, when the object's own active flag is set.
    void BindLuaTable(const Lua::LuaRef& obj);
    // Returns a LuaTable object by value, not a reference to the member, so a caller that keeps
    // the result should ask again after a new bind.
    Lua::LuaTable GetBindLuaTable() const { return curLuaTable; }
    // Static-type mode: AwakeStartLuaSrcName's table's function, with the component only;
    // table mode: the bound table's method.
    void CallLuaFunction(const std::string& funtionName);

    // Public as scripts may run them: creation, first frame, destruction.
    void Awake();
    // Is itself the engine's hook, unlike Awake and OnDestroy, which the engine reaches through
    // OnCreated and OnDestroyed below.
    void Start() override;
    void OnDestroy();

    // Static, like RegisterLua, because registration has to be possible before any instance
    // exists.
    static void RegisterType();
    static void RegisterLua(Lua::BindingRegistry& registry);

protected:
    // Engine creation and a direct script call run the same body, so changes to Awake have to
    // allow for its running more than once on one component.
    void OnCreated() override { Awake(); }
    // In table mode the object can be enabled before a script has bound its table. BindLuaTable
    // makes up for that by delivering the enable call at the first bind.
    void OnEnabled() override;
    void OnDisabled() override;
    // As with Awake, a script may already have called OnDestroy when the engine gets here, so the
    // cleanup has to tolerate a second run.
    void OnDestroyed() override { OnDestroy(); }
    // Each of the three per-frame hooks has its own pair of cached functions below, so a function
    // found for one is not run for another.
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;

private:
    // The forwarder calls Contact from a base class, which has no access to private members of a
    // derived class. Without this line its methods would not compile.
    friend class Lua::ContactForwarder<GameLuaBehaviour>;
    // Takes 3D and 2D triggers alike, since the forwarder first turns either collider into a
    // Component pointer. Both names arrive ready made, such as "OnTriggerEnter" for the table and
    // "Drell_Perfect_Base_OnTriggerEnter" for the global, so nothing has to be joined per contact.
    void Contact(const char* message, const char* global, engine::Component* other);
    // Collision and Collision2D are passed as separate classes, so each needs its own overload;
    // the static type of the argument picks it.
    void Contact(const char* message, const char* global, const engine::Collision& other);
    void Contact(const char* message, const char* global, const engine::Collision2D& other);
    // Lets one body serve a component pointer and both collision records. Other is deduced from
    // the argument, so the body has to compile for each type it is used with.
    template <class Other>
    void ContactImpl(const char* message, const char* global, const Other& other);
    void BuildDictionaries();
    // Takes the same pair of names as Contact but no further argument, for calls that concern the
    // component alone.
    void LifeCycle(const char* message, const char* global);
    // The caches come in by non-const reference so that a function found in one frame is stored in
    // the caller's members and is there for the next. Callers must pass the pair that belongs to
    // the message, or one hook would run another's function.
    void PerFrame(const char* message, const char* global, Lua::LuaFunction& cache,
                  Lua::LuaFunction& tableCache);
    bool EnvAlive();

    Lua::LuaTable luaTable;
    // The table GetBindLuaTable hands out, and thus the one scripts see as bound.
    Lua::LuaTable curLuaTable;
    // A member and not a static, because the enable call is owed once per behaviour, not once per
    // program.
    bool isCarryEnableFunDone = false;
    bool warnedDisposed = false;
    // Once filled, a slot keeps its function, so replacing the Lua function of that name later is
    // not noticed while the slot is in use.
    Lua::LuaFunction fun_update, fun_fixedupdate, fun_lateupdate;
    // A second set of slots, so that functions read from a table and global ones do not share
    // storage. A function from a table belongs to that table: kept across a bind to another one,
    // it would go on running the old table's code.
    Lua::LuaFunction fun_update_1, fun_fixedupdate_1, fun_lateupdate_1;
};
