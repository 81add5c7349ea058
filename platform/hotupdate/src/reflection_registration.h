// Reflection that a host library describes through HostApi version 2: checked and copied while
// its entry point runs, then added to HostReflection once the library is accepted.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "hotupdate/host_api.h"
#include "hotupdate/host_reflection.h"

namespace hotupdate {

// One class or top-level enum of a library, in the client's own form.
struct ReflectedClass {
    std::string assembly, full_name, base_name;
    std::vector<HostMethod> methods;
    std::vector<HostProperty> properties;
    std::vector<HostEnum> enums;
};
struct ReflectedEnum {
    std::string assembly;
    HostEnum e;
};

struct ReflectionRegistrations {
    std::vector<ReflectedClass> classes;
    std::vector<ReflectedEnum> enums;

    // Each returns the problem that refuses the description, or nothing once it is kept.
    std::optional<std::string> AddClass(const HostClassDesc* cls);
    std::optional<std::string> AddEnum(const char* assembly, const HostEnumDesc* e);
};

// Adds the classes and enums to the process's HostReflection, assemblies in first-use order.
void CommitReflection(const ReflectionRegistrations& r);

}  // namespace hotupdate
