// Data asset types, field access by name, copying and the JSON form.
#include <map>

#include <engine/errors.h>
#include <engine/log.h>

#include "assets/asset.h"
#include "assets/bundle.h"
#include "assets/object_asset.h"
#include "field_json.h"

namespace assets {
namespace {

// Keeps a process-wide table of data asset types, and builds, edits, copies and finds assets by
// way of it. A type has to be added before an asset of it can be created; the asset then points to
// its table entry, and field access and cloning go through that entry's record and address
// function. Loading from JSON creates the asset, converts its fields into one record value, writes
// that in a single step and then makes the after-load call. Converting a field can look up another
// asset by name, so a shared depth counter bounds nested loads.
struct DataTypes {
    std::map<std::string, DataTypeInfo, std::less<>> by_name;
};

DataTypes& Types() {
    static DataTypes* t = new DataTypes();
    return *t;
}

int& LoadDepth() {
    static int depth = 0;  // main thread only
    return depth;
}

}  // namespace

void DataAssets::Add(const engine::RecordInfo& record,
                     std::function<std::shared_ptr<DataAsset>()> factory,
                     void* (*address)(DataAsset&)) {
    // Adding a name again overwrites its entry in place. Map nodes do not move, so type_ pointers
    // held by existing assets stay valid when more types are added.
    DataTypeInfo& info = Types().by_name[record.name];
    // The record is kept by address, so it must outlive the table entry and the assets made from
    // it.
    info.record = &record;
    info.factory = std::move(factory);
    info.address = address;
}

const DataTypeInfo* DataAssets::Find(std::string_view name) {
    auto& m = Types().by_name;
    auto it = m.find(name);
    return it == m.end() ? nullptr : &it->second;
}

std::shared_ptr<DataAsset> DataAssets::Create(std::string_view type_name, std::string name) {
    const DataTypeInfo* info = Find(type_name);
    if (!info) throw engine::TypeError("unknown data asset type " + std::string(type_name));
    std::shared_ptr<DataAsset> asset = info->factory();
    // TypeName, SetField, GetField and CloneAsset all dereference type_, so it is set before the
    // asset is handed out.
    asset->type_ = info;
    asset->SetName(std::move(name));
    return asset;
}

std::shared_ptr<DataAsset> DataAssets::FromJson(std::span<const std::uint8_t> bytes,
                                                std::string name) {
    using nlohmann::json;
    // The last argument turns parse exceptions off: bad input gives a discarded value, which the
    // next check reports with the asset's name.
    json doc = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    const std::string where = "data asset " + name;
    if (doc.is_discarded() || !doc.is_object())
        throw DescriptionError(where + ": must be a JSON object");
    auto type = doc.find("type");
    if (type == doc.end() || !type->is_string())
        throw DescriptionError(where + ": needs a \"type\" naming a registered data type");
    for (const auto& [key, value] : doc.items())
        if (key != "type" && key != "fields")
            throw DescriptionError(where + ": unknown key \"" + key + "\"");
    std::shared_ptr<DataAsset> asset = Create(type->get<std::string>(), name);
    auto fields = doc.find("fields");
    if (fields != doc.end()) {
        if (!fields->is_object()) throw DescriptionError(where + ": \"fields\" must be an object");
        if (LoadDepth() >= kMaxAssetLoadDepth)
            throw DescriptionError(where + ": asset references nest too deep (a cycle?)");
        ++LoadDepth();
        struct Leave {
            // The destructor also runs when a field below throws. Without it one failed load would
            // leave the count raised and use up the limit for later loads.
            ~Leave() { --LoadDepth(); }
        } leave;
        engine::RecordValue value;
        for (const auto& [field, v] : fields->items()) {
            const engine::RecordFieldInfo* f = asset->type_->record->FindField(field);
            if (!f) throw engine::FieldError(where + ": no field " + field);
            value.fields.emplace_back(field, DataFieldFromJson(f->type, v, where + "." + field));
        }
        // Reached once every field has converted, so an unknown or ill-formed field throws before
        // anything is written to the asset.
        asset->type_->record->Write(asset->type_->address(*asset), value);
    }
    engine::detail::CallAfterLoad(*asset);
    return asset;
}

const std::string& DataAsset::TypeName() const {
    return type_->record->name;
}

void DataAsset::SetField(std::string_view field, const engine::FieldValue& value) {
    engine::RecordValue v;
    v.fields.emplace_back(std::string(field), value);
    type_->record->Write(type_->address(*this), v);
}

engine::FieldValue DataAsset::GetField(std::string_view field) const {
    const engine::RecordFieldInfo* f = type_->record->FindField(field);
    if (!f)
        throw engine::FieldError("data type " + TypeName() + " has no field " + std::string(field));
    // The address function takes a non-const asset; the cast serves it, and the getter here just
    // reads.
    return f->get(type_->address(const_cast<DataAsset&>(*this)));
}

std::shared_ptr<engine::AssetObject> DataAsset::CloneAsset() const {
    std::shared_ptr<DataAsset> copy = type_->factory();
    copy->type_ = type_;
    auto& self = const_cast<DataAsset&>(*this);
    type_->record->Write(type_->address(*copy), type_->record->Read(type_->address(self)));
    return copy;
}

std::shared_ptr<engine::AssetObject> FindLoadedAsset(std::string_view name) {
    auto bundles = Bundle::AllLoaded();
    for (auto it = bundles.rbegin(); it != bundles.rend(); ++it)
        if (auto asset = (*it)->LoadAsset(name)) {
            // A wrapped object is handed out without its ObjectAsset, so type checks on a field
            // see the object itself.
            if (auto* wrapped = dynamic_cast<ObjectAsset*>(asset.get())) return wrapped->Object();
            return asset;
        }
    return nullptr;
}

}  // namespace assets
