// Engine component that stands for one component type of a host library: it forwards its
// life-cycle calls and field access to the library's callbacks.
#pragma once

#include <string>

#include <engine/component.h>

#include "hotupdate/host_api.h"

namespace hotupdate {

// A host type as the engine keeps it: the library's description, copied, plus the API the
// library was given (handed back to it through object callbacks).
struct HostComponentTypeRecord {
    HostComponentType def{};
    std::string name;
    std::vector<HostFieldDesc> fields;
    std::vector<std::string> field_names;
};

class HostComponent : public engine::Component {
public:
    explicit HostComponent(const HostComponentTypeRecord& type);
    ~HostComponent() override;

    const HostComponentTypeRecord& HostTypeInfo() const { return *type_; }
    void SetHostField(const std::string& field, const HostValue& value);
    HostValue GetHostField(const std::string& field) const;

protected:
    void Start() override;
    void Update() override;

private:
    const HostComponentTypeRecord* type_;
    void* instance_ = nullptr;
};

// Registers the engine-side base type of every host component (once).
void RegisterHostComponentBase();
// Registers one host type with the engine's type registry, fields included.
void RegisterHostType(const HostComponentTypeRecord& type);

// Base type name of host components in the engine's type registry.
inline constexpr const char* kHostComponentBase = "HotUpdate.HostComponent";

}  // namespace hotupdate
