// Object assets: the kind registry, the reader helpers and reference resolution.
#include "assets/object_asset.h"

#include <cmath>
#include <map>

#include "field_json.h"

namespace assets {
namespace {

// Builds object assets from JSON through readers registered by kind. A reader must be registered
// before a document of its kind is loaded; loading picks it by the "kind" key, hands it the
// document in an ObjectReader and wraps the object it returns. The helpers of ObjectReader check
// types and lengths and raise errors that start with the asset's name. A reader may resolve
// references to other assets, which can start further reads, so a depth counter limits the
// nesting.
std::map<std::string, ObjectKinds::Reader, std::less<>>& Readers() {
    static auto* r = new std::map<std::string, ObjectKinds::Reader, std::less<>>();
    return *r;
}

int& ReadDepth() {
    static int depth = 0;  // main thread only
    return depth;
}

}  // namespace

void ObjectAsset::Release() {
    // Gives up this asset's hold on the object before the base class releases its part. Cloning
    // after this point gives an asset without an object.
    object_.reset();
    Asset::Release();
}

// The contained object is instantiated anew, so the clone does not share it with this asset.
std::shared_ptr<engine::AssetObject> ObjectAsset::CloneAsset() const {
    return std::make_shared<ObjectAsset>(Name(), kind_,
                                         object_ ? engine::InstantiateAsset(*object_) : nullptr);
}

void ObjectReader::Fail(const std::string& what) const {
    throw DescriptionError(where_ + ": " + what);
}

// Like the other keyed helpers, it uses the fallback just for a missing key. A key that is present
// with the wrong type, null included, is an error.
float ObjectReader::Number(const nlohmann::json& obj, const char* key, float fallback) const {
    auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    if (!it->is_number()) Fail(std::string("\"") + key + "\" must be a number");
    double d = it->get<double>();
    if (!std::isfinite(d)) Fail(std::string("\"") + key + "\" must be finite");
    return float(d);
}

int ObjectReader::Integer(const nlohmann::json& obj, const char* key, int fallback) const {
    auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    if (!it->is_number_integer()) Fail(std::string("\"") + key + "\" must be an integer");
    auto v = it->get<std::int64_t>();
    if (v < INT32_MIN || v > INT32_MAX) Fail(std::string("\"") + key + "\" is out of range");
    return int(v);
}

bool ObjectReader::Boolean(const nlohmann::json& obj, const char* key, bool fallback) const {
    auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    if (!it->is_boolean()) Fail(std::string("\"") + key + "\" must be true or false");
    return it->get<bool>();
}

std::string ObjectReader::Text(const nlohmann::json& obj, const char* key,
                               std::string fallback) const {
    auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    if (!it->is_string()) Fail(std::string("\"") + key + "\" must be a string");
    return it->get<std::string>();
}

const nlohmann::json& ObjectReader::Array(const nlohmann::json& obj, const char* key,
                                          std::size_t max_items) const {
    static const nlohmann::json empty = nlohmann::json::array();
    auto it = obj.find(key);
    if (it == obj.end()) return empty;
    if (!it->is_array()) Fail(std::string("\"") + key + "\" must be an array");
    // The limit is inclusive: with max_items 64, an array of 64 passes and one of 65 fails.
    if (it->size() > max_items)
        Fail(std::string("\"") + key + "\" has more than " + std::to_string(max_items) + " items");
    return *it;
}

std::vector<float> ObjectReader::Numbers(const nlohmann::json& v, std::size_t n) const {
    if (!v.is_array() || v.size() != n) Fail("expected " + std::to_string(n) + " numbers");
    std::vector<float> out;
    for (const auto& x : v) {
        if (!x.is_number() || !std::isfinite(x.get<double>())) Fail("expected finite numbers");
        out.push_back(x.get<float>());
    }
    return out;
}

// A null pointer comes back just for a JSON null; a name that is not found throws, so a reader can
// take null to mean that no asset was wanted.
std::shared_ptr<engine::AssetObject> ObjectReader::ResolveRef(const nlohmann::json& v) const {
    if (v.is_null()) return nullptr;
    // The key must be known to exist before v["asset"] is used, since indexing a const JSON object
    // with a missing key is undefined.
    if (!v.is_object() || v.size() != 1 || !v.contains("asset") || !v["asset"].is_string())
        Fail("expected an asset reference {\"asset\": name} or null");
    const std::string name = v["asset"].get<std::string>();
    auto asset = FindLoadedAsset(name);
    if (!asset) Fail("no loaded bundle holds the asset \"" + name + "\"");
    return asset;
}

void ObjectKinds::Register(std::string kind, Reader reader) {
    // Registering a kind a second time replaces its reader; assets already built are not touched.
    Readers()[std::move(kind)] = std::move(reader);
}

bool ObjectKinds::Has(std::string_view kind) {
    return Readers().count(kind) != 0;
}

std::shared_ptr<ObjectAsset> ObjectKinds::FromJson(std::span<const std::uint8_t> bytes,
                                                   std::string name) {
    const std::string where = "object asset " + name;
    nlohmann::json doc = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        throw DescriptionError(where + ": must be a JSON object");
    auto kind = doc.find("kind");
    if (kind == doc.end() || !kind->is_string())
        throw DescriptionError(where + ": needs a \"kind\" naming a registered object kind");
    auto it = Readers().find(kind->get<std::string>());
    if (it == Readers().end())
        throw DescriptionError(where + ": unknown object kind \"" + kind->get<std::string>() +
                               "\"");
    // This counter is separate from the one for data assets, though both use the same limit. A
    // chain that mixes the two kinds is counted in each on its own.
    if (ReadDepth() >= kMaxAssetLoadDepth)
        throw DescriptionError(where + ": asset references nest too deep (a cycle?)");
    ++ReadDepth();
    struct Leave {
        // Lowers the count on return and on a throw from the reader alike, so a failed read does
        // not eat into the limit for later ones.
        ~Leave() { --ReadDepth(); }
    } leave;
    std::shared_ptr<engine::AssetObject> object = it->second(ObjectReader(doc, where));
    if (!object) throw DescriptionError(where + ": the reader made nothing");
    // The object gets the same name as its wrapper, because name lookup hands out the object
    // alone.
    object->SetName(name);
    return std::make_shared<ObjectAsset>(name, kind->get<std::string>(), std::move(object));
}

}  // namespace assets
