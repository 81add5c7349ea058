// Host component forwarding and its registration with the engine's type registry.
#include "host_component.h"

#include <engine/log.h>
#include <engine/scene_object.h>
#include <engine/time.h>
#include <engine/type_registry.h>

#include <cstring>

namespace hotupdate {
namespace {

// The opaque handle is simply the scene object's address. ApiObjectName in loader.cpp casts it
// back the same way, so the two casts must stay a matching pair.
HostObject* AsHostObject(engine::SceneObject& object) {
    return reinterpret_cast<HostObject*>(&object);
}

engine::FieldKind EngineKind(int32_t kind) {
    switch (kind) {
        case HOST_FIELD_BOOL:
            return engine::FieldKind::Bool;
        case HOST_FIELD_INT:
            return engine::FieldKind::Int;
        case HOST_FIELD_FLOAT:
            return engine::FieldKind::Double;
        default:
            return engine::FieldKind::String;
    }
}

engine::FieldValue ToEngine(const HostValue& v) {
    switch (v.kind) {
        case HOST_FIELD_BOOL:
            return engine::FieldValue(v.i != 0);
        case HOST_FIELD_INT:
            return engine::FieldValue(static_cast<int64_t>(v.i));
        case HOST_FIELD_FLOAT:
            return engine::FieldValue(v.d);
        default:
            // A null text gives an empty string whatever length came with it. Otherwise the length
            // decides, so zero bytes inside the text survive.
            return engine::FieldValue(std::string(v.s ? v.s : "", v.s ? v.s_len : 0));
    }
}

}  // namespace

// Keeps a pointer to the record, not a copy, so the record must outlive the component. The
// destructor still needs its destroy callback.
HostComponent::HostComponent(const HostComponentTypeRecord& type) : type_(&type) {
    instance_ = type_->def.create(type_->def.user_data);
}

HostComponent::~HostComponent() {
    if (instance_) type_->def.destroy(instance_);
}

void HostComponent::Start() {
    // Registration insists on create and destroy only, so the life-cycle callbacks may be null and
    // are tested before each call.
    if (type_->def.on_start) type_->def.on_start(instance_, AsHostObject(Owner()));
}

void HostComponent::Update() {
    if (type_->def.on_update) {
        type_->def.on_update(instance_, AsHostObject(Owner()), engine::Time::DeltaTime());
    }
}

void HostComponent::SetHostField(const std::string& field, const HostValue& value) {
    type_->def.set_field(instance_, field.c_str(), &value);
}

HostValue HostComponent::GetHostField(const std::string& field) const {
    HostValue out{};
    type_->def.get_field(instance_, field.c_str(), &out);
    return out;
}

void RegisterHostComponentBase() {
    // Not default-constructible, so the registry treats it as abstract: only named host types
    // create instances.
    engine::TypeRegistry::Register<HostComponent>(kHostComponentBase);
}

// The factory captures the record's address, so the record must neither move nor be freed while
// the type is registered. The loader keeps it behind a unique_ptr in a Library that stays for the
// life of the process. The base type has to be registered first, as CommitTypes does.
void RegisterHostType(const HostComponentTypeRecord& type) {
    const HostComponentTypeRecord* t = &type;
    engine::TypeInfo& info = engine::TypeRegistry::RegisterNamed(
        type.name, kHostComponentBase,
        [t] { return std::unique_ptr<engine::Component>(new HostComponent(*t)); });
    engine::TypeBuilder<HostComponent> builder(info);
    for (const HostFieldDesc& f : type.fields) {
        // Both accessors own a copy of the name, so they do not depend on the descriptor they were
        // built from.
        const std::string name = f.name;
        const int32_t kind = f.kind;
        builder.Field(
            name, engine::FieldType(EngineKind(kind)),
            [name](const engine::Component& c) {
                const HostValue v = static_cast<const HostComponent&>(c).GetHostField(name);
                return ToEngine(v);
            },
            [name, kind](engine::Component& c, const engine::FieldValue& v) {
                HostValue hv{};
                hv.kind = kind;
                // Declared outside the switch because hv.s points into it: the text has to live
                // until SetHostField returns. An Int field set to 7 needs no such storage and
                // crosses as kind HOST_FIELD_INT with i = 7.
                std::string text;
                switch (kind) {
                    case HOST_FIELD_BOOL:
                        hv.i = v.As<bool>() ? 1 : 0;
                        break;
                    case HOST_FIELD_INT:
                        hv.i = v.As<int64_t>();
                        break;
                    case HOST_FIELD_FLOAT:
                        hv.d = v.As<double>();
                        break;
                    default:
                        text = v.As<std::string>();
                        hv.s = text.c_str();
                        hv.s_len = text.size();
                        break;
                }
                static_cast<HostComponent&>(c).SetHostField(name, hv);
            });
    }
}

}  // namespace hotupdate
