// Readers of the engine's object kinds: materials, textures, sprites, meshes, audio clips,
// physic materials, animation clips, animator controllers and placeholders.
#include "assets/engine_kinds.h"

#include <map>

#include "animation/animation_clip.h"
#include "animation/animator.h"
#include "assets/object_asset.h"
#include "audio/audio_clip.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/sprite.h"
#include "render/texture.h"

namespace assets {
namespace {

using nlohmann::json;

// The enum value named s among names (indexes match values); fails on other names.
template <class E, size_t N>
E EnumOf(const ObjectReader& r, const std::string& s, const std::pair<const char*, E> (&names)[N],
         E fallback) {
    // An absent member reads as an empty string through Text, so absence and an explicit "" both
    // give the fallback. Any other string must match a listed name exactly, case included: "point"
    // fails where "Point" is listed.
    if (s.empty()) return fallback;
    for (const auto& [name, value] : names)
        if (s == name) return value;
    r.Fail("unknown value \"" + s + "\"");
}

// Gives back a reference into the document, or to one shared empty object when the key is absent,
// so callers can loop over the result without testing for the key first. A member that is present
// but is no object, null included, fails.
const json& Members(const ObjectReader& r, const json& obj, const char* key) {
    // Static because the function returns a reference to it; a local object would be gone before
    // the caller's loop starts.
    static const json empty = json::object();
    auto it = obj.find(key);
    if (it == obj.end()) return empty;
    if (!it->is_object()) r.Fail(std::string("\"") + key + "\" must be an object");
    // Exactly kMaxMaterialProperties members still pass; one more fails.
    if (it->size() > kMaxMaterialProperties) r.Fail(std::string("\"") + key + "\" is too large");
    return *it;
}

// Numbers insists on exactly four elements, which keeps the four reads below in range. A colour
// therefore has to spell out its alpha: [1, 0, 0] fails, [1, 0, 0, 1] passes.
engine::Vector4 Vec4(const ObjectReader& r, const json& v) {
    auto n = r.Numbers(v, 4);
    return {n[0], n[1], n[2], n[3]};
}

// A bundle texture seen as a Texture2D: one copy of its pixels per texture.
render::Texture2DPtr AsTexture2D(const ObjectReader& r, const json& ref) {
    // A null reference gives a null texture, not an error; callers decide whether they can do
    // without one. An object asset resolves to its inner object, so a "texture2d" entry arrives
    // here as a Texture2D and is returned as it is, without a copy.
    auto asset = r.ResolveRef(ref);
    if (!asset) return nullptr;
    if (auto t = std::dynamic_pointer_cast<render::Texture2D>(asset)) return t;
    auto tex = std::dynamic_pointer_cast<Texture>(asset);
    if (!tex) r.Fail("the asset \"" + asset->Name() + "\" is no texture");
    // Maps a bundle texture to the Texture2D made from it, so two sprites cut from the same
    // texture share one object. The texture is held weakly, so this map does not keep it alive;
    // the copy is held strongly until a later call sweeps it out.
    static std::map<const Texture*, std::pair<std::weak_ptr<Texture>, render::Texture2DPtr>> seen;
    // Must run before the lookup. The key is a bare address, and a new texture may be allocated
    // where a destroyed one was; without the sweep it could be handed the old texture's pixels.
    std::erase_if(seen, [](auto& e) { return e.second.first.expired(); });
    auto& slot = seen[tex.get()];
    // A null second half means operator[] has just inserted the slot, so the copy is made on the
    // first request only.
    if (!slot.second) {
        auto t = std::make_shared<render::Texture2D>();
        t->SetName(tex->Name());
        t->image.width = tex->Width();
        t->image.height = tex->Height();
        t->image.rgba = tex->Pixels();
        t->uploaded = true;
        slot = {tex, t};
    }
    return slot.second;
}

// Starts from the named shader and adds each property group in turn. A missing group changes
// nothing, and the first value that does not fit fails the whole material.
std::shared_ptr<engine::AssetObject> ReadMaterial(const ObjectReader& r) {
    const json& d = r.Doc();
    auto m = std::make_shared<render::Material>(render::Shader::Find(r.Text(d, "shader")));
    // The fallback is the queue the new material already has, so leaving the key out keeps it.
    m->SetRenderQueue(r.Integer(d, "renderQueue", m->RenderQueue()));
    for (const auto& [k, v] : Members(r, d, "floats").items()) {
        if (!v.is_number()) r.Fail("float \"" + k + "\" must be a number");
        // Number looks a value up by key in an object, so the bare value is wrapped as {"v":
        // value} to go through the same conversion. The type test above comes first so that the
        // error names the property and not "v".
        m->SetFloat(k, r.Number(json{{"v", v}}, "v", 0));
    }
    for (const auto& [k, v] : Members(r, d, "ints").items())
        m->SetInt(k, r.Integer(json{{"v", v}}, "v", 0));
    for (const auto& [k, v] : Members(r, d, "colors").items()) {
        auto c = Vec4(r, v);
        m->SetColor(k, engine::Color(c.x, c.y, c.z, c.w));
    }
    for (const auto& [k, v] : Members(r, d, "vectors").items()) m->SetVector(k, Vec4(r, v));
    // The resolved asset is passed on as it is, without going through AsTexture2D, so a bundle
    // texture is not copied here. A null reference passes null.
    for (const auto& [k, v] : Members(r, d, "textures").items()) m->SetTexture(k, r.ResolveRef(v));
    for (const auto& [k, v] : Members(r, d, "floatArrays").items()) {
        if (!v.is_array() || v.size() > kMaxObjectItems) r.Fail("\"" + k + "\" must be an array");
        // Passing the array's own size as the expected count allows any length, leaving Numbers to
        // check the elements alone.
        m->SetFloatArray(k, r.Numbers(v, v.size()));
    }
    for (const auto& [k, v] : Members(r, d, "vectorArrays").items()) {
        if (!v.is_array() || v.size() > kMaxObjectItems) r.Fail("\"" + k + "\" must be an array");
        std::vector<engine::Vector4> out;
        for (const auto& x : v) out.push_back(Vec4(r, x));
        m->SetVectorArray(k, out);
    }
    for (const auto& k : r.Array(d, "keywords", kMaxMaterialProperties)) {
        if (!k.is_string()) r.Fail("keywords are strings");
        m->EnableKeyword(k.get<std::string>());
    }
    for (const auto& [k, v] : Members(r, d, "tags").items()) {
        if (!v.is_string()) r.Fail("tag \"" + k + "\" must be a string");
        m->SetOverrideTag(k, v.get<std::string>());
    }
    return m;
}

// Makes a separate Texture2D even when the source already is one, since the filter and wrap modes
// belong to this asset and setting them on the shared source would change its other users. Without
// a "texture" the image stays at its default.
std::shared_ptr<engine::AssetObject> ReadTexture2D(const ObjectReader& r) {
    const json& d = r.Doc();
    auto source = AsTexture2D(r, d.contains("texture") ? d["texture"] : json());
    auto t = std::make_shared<render::Texture2D>();
    // Copies the image, so this texture holds its own pixels beside those of the source.
    if (source) t->image = source->image;
    t->uploaded = true;
    static const std::pair<const char*, render::FilterMode> filters[] = {
        {"Point", render::FilterMode::Point},
        {"Bilinear", render::FilterMode::Bilinear},
        {"Trilinear", render::FilterMode::Trilinear}};
    static const std::pair<const char*, render::WrapMode> wraps[] = {
        {"Repeat", render::WrapMode::Repeat}, {"Clamp", render::WrapMode::Clamp}};
    // The current value of the new texture serves as the fallback, so an absent mode keeps the
    // engine's default. The same goes for the wrap mode.
    t->filterMode = EnumOf(r, r.Text(d, "filterMode"), filters, t->filterMode);
    t->wrapMode = EnumOf(r, r.Text(d, "wrapMode"), wraps, t->wrapMode);
    return t;
}

// Takes the rectangle from "rect", or else the whole texture, or else the default rectangle when
// there is no texture either, and checks it before creating the sprite.
std::shared_ptr<engine::AssetObject> ReadSprite(const ObjectReader& r) {
    const json& d = r.Doc();
    auto tex = AsTexture2D(r, d.contains("texture") ? d["texture"] : json());
    engine::Rect rect;
    if (d.contains("rect")) {
        auto n = r.Numbers(d["rect"], 4);
        rect = {n[0], n[1], n[2], n[3]};
    } else if (tex) {
        rect = {0, 0, float(tex->Width()), float(tex->Height())};
    }
    if (rect.width < 0 || rect.height < 0) r.Fail("a sprite's rectangle has no negative size");
    // Touching the far edge is allowed. In a texture 64 wide, x 32 with width 32 ends at 64 and
    // passes; x 33 ends at 65 and fails. Without a texture there are no bounds to compare with, so
    // only the sign of the size is checked.
    if (tex && (rect.x < 0 || rect.y < 0 || rect.x + rect.width > float(tex->Width()) ||
                rect.y + rect.height > float(tex->Height())))
        r.Fail("the sprite's rectangle lies outside its texture");
    engine::Vector2 pivot{0.5f, 0.5f};
    if (d.contains("pivot")) {
        auto n = r.Numbers(d["pivot"], 2);
        pivot = {n[0], n[1]};
    }
    float ppu = r.Number(d, "pixelsPerUnit", 100);
    // Written as a negated comparison so that a NaN would fail too, which "ppu <= 0" would let
    // through.
    if (!(ppu > 0)) r.Fail("\"pixelsPerUnit\" must be above 0");
    auto s = render::Sprite::Create(tex, rect, pivot, ppu);
    if (d.contains("border")) s->border = Vec4(r, d["border"]);
    return s;
}

// Reads an array of N-number arrays, such as [[0, 0], [1, 0]] for N = 2. An absent key gives an
// empty vector; an inner array of another length fails in Numbers, so the copy below fills the
// tuple exactly.
template <size_t N>
std::vector<std::array<float, N>> Tuples(const ObjectReader& r, const json& d, const char* key) {
    std::vector<std::array<float, N>> out;
    for (const auto& v : r.Array(d, key, kMaxObjectItems)) {
        auto n = r.Numbers(v, N);
        std::array<float, N> a{};
        std::copy(n.begin(), n.end(), a.begin());
        out.push_back(a);
    }
    return out;
}

// Vertices are read first because the per-vertex counts and the triangle indices are both checked
// against them.
std::shared_ptr<engine::AssetObject> ReadMesh(const ObjectReader& r) {
    const json& d = r.Doc();
    auto m = std::make_shared<render::Mesh>();
    for (auto& v : Tuples<3>(r, d, "vertices")) m->vertices.push_back({v[0], v[1], v[2]});
    for (auto& v : Tuples<3>(r, d, "normals")) m->normals.push_back({v[0], v[1], v[2]});
    for (auto& v : Tuples<2>(r, d, "uv")) m->uv.push_back({v[0], v[1]});
    for (auto& v : Tuples<4>(r, d, "colors")) m->colors.push_back({v[0], v[1], v[2], v[3]});
    auto check = [&](size_t n, const char* what) {
        // Zero entries means the optional attribute was left out. With 4 vertices, 0 or 4 normals
        // pass and 3 fail.
        if (n != 0 && n != m->vertices.size())
            r.Fail(std::string("\"") + what + "\" must have one entry per vertex");
    };
    check(m->normals.size(), "normals");
    check(m->uv.size(), "uv");
    check(m->colors.size(), "colors");
    std::vector<int> tris;
    for (const auto& i : r.Array(d, "triangles", kMaxObjectItems)) {
        if (!i.is_number_integer()) r.Fail("triangle indices are integers");
        // Read as 64 bits and compared before narrowing, so a huge index cannot wrap into a valid
        // one. Once it is below the vertex count, itself capped by kMaxObjectItems, it fits an
        // int.
        auto v = i.get<std::int64_t>();
        if (v < 0 || v >= std::int64_t(m->vertices.size()))
            r.Fail("a triangle index lies outside the vertices");
        tris.push_back(int(v));
    }
    // Three indices make a triangle: [0, 1, 2, 0, 2, 3] is two triangles, while five indices fail.
    if (tris.size() % 3 != 0) r.Fail("the triangle index count is no multiple of 3");
    m->SetTriangles(std::move(tris));
    // Comes after the vertices are filled in, since the bounds are derived from them.
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<engine::AssetObject> ReadAudioClip(const ObjectReader& r) {
    const json& d = r.Doc();
    // An absent "wav" becomes a null reference, for which Ref returns null; the next line turns
    // that into an error, as a clip has no use without its data. An asset of another kind already
    // fails inside Ref.
    auto wav = r.Ref<BytesAsset>(d.contains("wav") ? d["wav"] : json());
    if (!wav) r.Fail("an audio clip needs \"wav\": a bytes asset");
    try {
        return audio::AudioClip::FromWav("", wav->Bytes());
    } catch (const std::exception& e) {
        // Rethrows the decoder's error through Fail, so that it carries the place in the bundle
        // like the other errors here. Fail does not return, which is why no value follows.
        r.Fail(std::string("its WAV file does not read: ") + e.what());
    }
}

std::shared_ptr<engine::AssetObject> ReadPhysicMaterial(const ObjectReader& r) {
    const json& d = r.Doc();
    auto m = std::make_shared<PhysicMaterialAsset>();
    static const std::pair<const char*, engine::PhysicMaterialCombine> combines[] = {
        {"Average", engine::PhysicMaterialCombine::Average},
        {"Minimum", engine::PhysicMaterialCombine::Minimum},
        {"Multiply", engine::PhysicMaterialCombine::Multiply},
        {"Maximum", engine::PhysicMaterialCombine::Maximum}};
    auto& p = m->material;
    // Each fallback is the field's own initial value, so a partial description overrides only what
    // it names.
    p.dynamicFriction = r.Number(d, "dynamicFriction", p.dynamicFriction);
    p.staticFriction = r.Number(d, "staticFriction", p.staticFriction);
    p.bounciness = r.Number(d, "bounciness", p.bounciness);
    p.frictionCombine = EnumOf(r, r.Text(d, "frictionCombine"), combines, p.frictionCombine);
    p.bounceCombine = EnumOf(r, r.Text(d, "bounceCombine"), combines, p.bounceCombine);
    return m;
}

std::shared_ptr<engine::AssetObject> ReadAnimationClip(const ObjectReader& r) {
    using animation::WrapMode;
    const json& d = r.Doc();
    auto c = std::make_shared<animation::AnimationClip>("", r.Number(d, "length", 1),
                                                        r.Number(d, "frameRate", 30));
    static const std::pair<const char*, WrapMode> wraps[] = {
        {"Default", WrapMode::Default},
        {"Once", WrapMode::Once},
        {"Loop", WrapMode::Loop},
        {"PingPong", WrapMode::PingPong},
        {"ClampForever", WrapMode::ClampForever}};
    c->wrapMode = EnumOf(r, r.Text(d, "wrapMode"), wraps, c->wrapMode);
    c->legacy = r.Boolean(d, "legacy", false);
    std::vector<animation::AnimationEvent> events;
    for (const auto& e : r.Array(d, "events", kMaxObjectItems)) {
        if (!e.is_object()) r.Fail("events are objects");
        animation::AnimationEvent ev;
        ev.time = r.Number(e, "time", 0);
        ev.functionName = r.Text(e, "functionName");
        ev.stringParameter = r.Text(e, "stringParameter");
        ev.floatParameter = r.Number(e, "floatParameter", 0);
        ev.intParameter = r.Integer(e, "intParameter", 0);
        // The name is the one required member of an event; the others fall back to zero or an
        // empty string.
        if (ev.functionName.empty()) r.Fail("an event needs a \"functionName\"");
        events.push_back(std::move(ev));
    }
    c->SetEvents(std::move(events));
    return c;
}

// Builds parameters, then layers with their states and transitions, in document order. States are
// named by plain strings in "defaultState", "from" and "to", and this reader does not check that
// those names exist.
std::shared_ptr<engine::AssetObject> ReadAnimatorController(const ObjectReader& r) {
    using namespace animation;
    const json& d = r.Doc();
    auto c = std::make_shared<AnimatorController>();
    static const std::pair<const char*, ParameterType> types[] = {
        {"Float", ParameterType::Float},
        {"Int", ParameterType::Int},
        {"Bool", ParameterType::Bool},
        {"Trigger", ParameterType::Trigger}};
    static const std::pair<const char*, ConditionMode> modes[] = {
        {"If", ConditionMode::If},           {"IfNot", ConditionMode::IfNot},
        {"Greater", ConditionMode::Greater}, {"Less", ConditionMode::Less},
        {"Equals", ConditionMode::Equals},   {"NotEqual", ConditionMode::NotEqual}};
    for (const auto& p : r.Array(d, "parameters", kMaxMaterialProperties)) {
        if (!p.is_object()) r.Fail("parameters are objects");
        AnimatorParameter ap;
        ap.name = r.Text(p, "name");
        ap.type = EnumOf(r, r.Text(p, "type"), types, ParameterType::Float);
        // "default" is read in the type just determined, so a Bool parameter with "default": 1
        // fails. For a Trigger the member is not looked at.
        if (ap.type == ParameterType::Float) ap.defaultFloat = r.Number(p, "default", 0);
        if (ap.type == ParameterType::Int) ap.defaultInt = r.Integer(p, "default", 0);
        if (ap.type == ParameterType::Bool) ap.defaultBool = r.Boolean(p, "default", false);
        c->parameters.push_back(std::move(ap));
    }
    for (const auto& l : r.Array(d, "layers", kMaxLayers)) {
        if (!l.is_object()) r.Fail("layers are objects");
        AnimatorLayer layer;
        layer.name = r.Text(l, "name", layer.name);
        layer.defaultState = r.Text(l, "defaultState");
        layer.defaultWeight = r.Number(l, "defaultWeight", 1);
        layer.ikPass = r.Boolean(l, "ikPass", false);
        for (const auto& s : r.Array(l, "states", kMaxMaterialProperties)) {
            if (!s.is_object()) r.Fail("states are objects");
            AnimatorStateDef st;
            st.name = r.Text(s, "name");
            st.tag = r.Text(s, "tag");
            st.speed = r.Number(s, "speed", 1);
            // A state may have no motion: an absent or null reference leaves it null. A reference
            // to something other than an animation clip fails.
            st.motion = r.Ref<AnimationClip>(s.contains("motion") ? s["motion"] : json());
            layer.states.push_back(std::move(st));
        }
        for (const auto& t : r.Array(l, "transitions", kMaxMaterialProperties)) {
            if (!t.is_object()) r.Fail("transitions are objects");
            AnimatorTransition tr;
            tr.from = r.Text(t, "from");
            tr.to = r.Text(t, "to");
            tr.hasExitTime = r.Boolean(t, "hasExitTime", false);
            tr.exitTime = r.Number(t, "exitTime", 1);
            tr.duration = r.Number(t, "duration", 0);
            for (const auto& k : r.Array(t, "conditions", kMaxMaterialProperties)) {
                if (!k.is_object()) r.Fail("conditions are objects");
                // The braces fill the condition by position: parameter, mode, threshold. A
                // condition without a mode counts as If.
                tr.conditions.push_back({r.Text(k, "parameter"),
                                         EnumOf(r, r.Text(k, "mode"), modes, ConditionMode::If),
                                         r.Number(k, "threshold", 0)});
            }
            layer.transitions.push_back(std::move(tr));
        }
        c->layers.push_back(std::move(layer));
    }
    return c;
}

std::shared_ptr<engine::AssetObject> ReadPlaceholder(const ObjectReader& r) {
    // A missing "type" gives an empty type name, not an error.
    return std::make_shared<PlaceholderAsset>(r.Text(r.Doc(), "type"));
}

}  // namespace

std::shared_ptr<engine::AssetObject> PhysicMaterialAsset::CloneAsset() const {
    auto c = std::make_shared<PhysicMaterialAsset>();
    c->material = material;
    return c;
}

std::shared_ptr<engine::AssetObject> PlaceholderAsset::CloneAsset() const {
    return std::make_shared<PlaceholderAsset>(type_);
}

void RegisterEngineKinds() {
    // "material" stands for the whole set: once it has a reader, none of the kinds below is
    // registered. This also keeps a repeated call from replacing readers registered since, because
    // Register overwrites.
    if (ObjectKinds::Has("material")) return;
    ObjectKinds::Register("material", &ReadMaterial);
    ObjectKinds::Register("texture2d", &ReadTexture2D);
    ObjectKinds::Register("sprite", &ReadSprite);
    ObjectKinds::Register("mesh", &ReadMesh);
    ObjectKinds::Register("audioclip", &ReadAudioClip);
    ObjectKinds::Register("physicmaterial", &ReadPhysicMaterial);
    ObjectKinds::Register("animationclip", &ReadAnimationClip);
    ObjectKinds::Register("animatorcontroller", &ReadAnimatorController);
    ObjectKinds::Register("placeholder", &ReadPlaceholder);
}

}  // namespace assets
