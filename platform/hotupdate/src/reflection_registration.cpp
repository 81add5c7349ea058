// Host library reflection: C descriptions checked and turned into HostReflection members whose
// calls cross into the library with HostReflectValue arguments.
#include "reflection_registration.h"

#include <set>

#include <engine/scene_object.h>

namespace hotupdate {
namespace {

bool Named(const char* s) {
    return s && *s;
}

// The default stands for HOST_PARAM_ENUM: AddClass refuses kinds outside the declared range before
// CopyMethod gets here.
ParamKind ToParamKind(int32_t kind) {
    switch (kind) {
        case HOST_PARAM_BOOL:
            return ParamKind::Bool;
        case HOST_PARAM_INT:
            return ParamKind::Int;
        case HOST_PARAM_FLOAT:
            return ParamKind::Float;
        case HOST_PARAM_STRING:
            return ParamKind::String;
        case HOST_PARAM_OBJECT:
            return ParamKind::Object;
        case HOST_PARAM_SCENE_OBJECT:
            return ParamKind::SceneObject;
        default:
            return ParamKind::Enum;
    }
}

// What the host receives for one value; texts point into the value, valid during the call.
HostReflectValue ToHost(const ReflectValue& v, const std::string& member) {
    HostReflectValue out{};
    out.kind = HOST_VALUE_NONE;
    if (v.Is<bool>()) {
        out.kind = HOST_VALUE_BOOL;
        out.i = v.As<bool>() ? 1 : 0;
    } else if (v.Is<int64_t>()) {
        out.kind = HOST_VALUE_INT;
        out.i = v.As<int64_t>();
    } else if (v.Is<double>()) {
        out.kind = HOST_VALUE_FLOAT;
        out.d = v.As<double>();
    } else if (v.Is<std::string>()) {
        out.kind = HOST_VALUE_STRING;
        out.s = v.As<std::string>().c_str();
        out.s_len = v.As<std::string>().size();
    } else if (v.Is<ReflectValue::Object>()) {
        out.kind = HOST_VALUE_OBJECT;
        // Only the raw pointer crosses, without a share in ownership; the caller's value keeps the
        // object alive during the call.
        out.p = v.As<ReflectValue::Object>().ptr.get();
    } else if (v.Is<engine::ObjectHandle>()) {
        out.kind = HOST_VALUE_SCENE_OBJECT;
        out.p = v.As<engine::ObjectHandle>().Get();
    } else if (!v.IsNone()) {
        throw HostReflectionError(member + ": callables and arrays do not pass to a host library");
    }
    return out;
}

// Turns a library's answer into an engine value. Texts are copied, so the library's buffer need
// not outlast this conversion. An unknown kind leaves the switch and ends in the exception.
ReflectValue FromHost(const HostReflectValue& v, const std::string& member) {
    switch (v.kind) {
        case HOST_VALUE_NONE:
            return {};
        case HOST_VALUE_BOOL:
            return ReflectValue(v.i != 0);
        case HOST_VALUE_INT:
            return ReflectValue(v.i);
        case HOST_VALUE_FLOAT:
            return ReflectValue(v.d);
        case HOST_VALUE_STRING:
            // A null text is accepted only with length 0, where it means an empty string; with a
            // length above 0 it is malformed.
            if (!v.s && v.s_len > 0) break;
            return ReflectValue(v.s ? std::string(v.s, v.s_len) : std::string());
        case HOST_VALUE_OBJECT:
            // A null object becomes an empty value. Any other pointer is wrapped without
            // ownership, so it is good only as long as the library keeps the object.
            if (!v.p) return {};
            return ReflectValue(std::shared_ptr<void>(v.p, [](void*) {}));  // the host owns it
        case HOST_VALUE_SCENE_OBJECT:
            return ReflectValue(engine::ObjectHandle(static_cast<engine::SceneObject*>(v.p)));
        default:
            break;
    }
    throw HostReflectionError(member + " returned a malformed value");
}

// Adds the library's own text when it left one in the result: "host method Game.Door.Open failed:
// locked". Without a text the message ends at "failed". It never returns, so callers go on to
// FromHost only after success.
[[noreturn]] void HostFailed(const std::string& member, const HostReflectValue& out) {
    std::string why = member + " failed";
    if (out.kind == HOST_VALUE_STRING && out.s) why += ": " + std::string(out.s, out.s_len);
    throw HostReflectionError(why);
}

// Copies the name and the parameter kinds, so the description may go away after registration. The
// function and user pointers are kept as they are and must stay valid while the method can be
// called.
HostMethod CopyMethod(const HostMethodDesc& d, const std::string& owner) {
    HostMethod m;
    m.name = d.name;
    m.is_static = d.is_static != 0;
    for (size_t i = 0; i < d.param_count; ++i) m.params.push_back(ToParamKind(d.params[i]));
    const std::string member = "host method " + owner + "." + m.name;
    const size_t count = m.params.size();
    m.invoke = [fn = d.invoke, user = d.user_data, member, count](const ReflectValue& self,
                                                                  const ReflectArray& args) {
        // The host reads exactly its declared parameters, so a call must bring that many.
        if (args.size() != count)
            throw HostReflectionError(member + " takes " + std::to_string(count) +
                                      " arguments, given " + std::to_string(args.size()));
        // These values hold pointers into the texts of args, which outlive the call to the
        // library.
        std::vector<HostReflectValue> in;
        in.reserve(args.size());
        for (const auto& a : args) in.push_back(ToHost(a, member));
        const HostReflectValue host_self = ToHost(self, member);
        // Zeroed, so a library that fails without writing a result leaves a null text for
        // HostFailed to skip.
        HostReflectValue out{};
        if (fn(user, &host_self, in.data(), in.size(), &out) != 0) HostFailed(member, out);
        return FromHost(out, member);
    };
    return m;
}

HostProperty CopyProperty(const HostPropertyDesc& d, const std::string& owner) {
    HostProperty p;
    p.name = d.name;
    p.is_static = d.is_static != 0;
    p.is_public = d.is_public != 0;
    const std::string member = "host property " + owner + "." + p.name;
    p.get = [fn = d.get, user = d.user_data, member](const ReflectValue& self) {
        // For a static property GetStaticProperty passes an empty value, which reaches the library
        // as HOST_VALUE_NONE.
        const HostReflectValue host_self = ToHost(self, member);
        HostReflectValue out{};
        if (fn(user, &host_self, &out) != 0) HostFailed(member, out);
        return FromHost(out, member);
    };
    return p;
}

// Returns the problem as text, or nullopt on success. On failure out may be partly filled, so both
// callers drop it.
std::optional<std::string> CopyEnum(const HostEnumDesc* d, HostEnum& out) {
    if (!d || !Named(d->name)) return "an enum without a name";
    if (d->member_count > 0 && !d->members)
        return std::string("enum ") + d->name + " lacks members";
    out.name = d->name;
    std::set<std::string> seen;
    for (size_t i = 0; i < d->member_count; ++i) {
        const HostEnumMember& m = d->members[i];
        // The name is tested before the insert because a std::string must not be built from null.
        // Only names have to differ; two members may share a value.
        if (!Named(m.name) || !seen.insert(m.name).second)
            return "enum " + out.name + ": member " + std::to_string(i) +
                   " is malformed or repeated";
        out.members.emplace_back(m.name, m.value);
    }
    SortByValue(out);
    return std::nullopt;
}

// Looks at the classes collected in this registration run and at those already in the registry.
// The assembly is part of the identity, so the same full name in two assemblies is no clash.
bool ClassTaken(const std::vector<ReflectedClass>& pending, const std::string& assembly,
                const std::string& name) {
    for (const auto& c : pending)
        if (c.assembly == assembly && c.full_name == name) return true;
    const HostAssembly* a = HostReflection::Instance().FindAssembly(assembly);
    return a && a->FindType(name);
}

}  // namespace

// The class is built in a local and added only after the last check, so a refused class leaves
// nothing behind. ApiRegisterClass records the returned text as a problem, which fails the whole
// load even if the library ignores the return code.
std::optional<std::string> ReflectionRegistrations::AddClass(const HostClassDesc* cls) {
    if (!cls || !Named(cls->full_name)) return "a host class without a name";
    const std::string name = cls->full_name;
    if (!Named(cls->assembly)) return "host class " + name + " names no assembly";
    // A null list is fine as long as its count is 0.
    if ((cls->property_count > 0 && !cls->properties) || (cls->method_count > 0 && !cls->methods) ||
        (cls->enum_count > 0 && !cls->enums))
        return "host class " + name + ": a member list is missing";
    if (ClassTaken(classes, cls->assembly, name))
        return "host class " + name + " is already registered";
    ReflectedClass c;
    c.assembly = cls->assembly;
    c.full_name = name;
    c.base_name = cls->base_name ? cls->base_name : "";
    // Keyed by name and staticness: a static Count and an instance Count may coexist, while a
    // second static Count is refused.
    std::set<std::pair<std::string, bool>> properties;
    for (size_t i = 0; i < cls->property_count; ++i) {
        const HostPropertyDesc& p = cls->properties[i];
        if (!Named(p.name) || !p.get || !properties.insert({p.name, p.is_static != 0}).second)
            return name + ": property " + std::to_string(i) + " is malformed or repeated";
        c.properties.push_back(CopyProperty(p, name));
    }
    for (size_t i = 0; i < cls->method_count; ++i) {
        const HostMethodDesc& m = cls->methods[i];
        // The checks run left to right and the loop stops at the first bad kind, so params is read
        // only once it is known to be present. Repeated names are allowed here, since methods can
        // be overloaded.
        bool ok = Named(m.name) && m.invoke && (m.param_count == 0 || m.params);
        for (size_t k = 0; ok && k < m.param_count; ++k)
            ok = m.params[k] >= HOST_PARAM_BOOL && m.params[k] <= HOST_PARAM_ENUM;
        if (!ok) return name + ": method " + std::to_string(i) + " is malformed";
        c.methods.push_back(CopyMethod(m, name));
    }
    for (size_t i = 0; i < cls->enum_count; ++i) {
        HostEnum e;
        // The class name goes in front of the enum's problem, as in "Game.Door: enum State lacks
        // members".
        if (auto problem = CopyEnum(&cls->enums[i], e)) return name + ": " + *problem;
        c.enums.push_back(std::move(e));
    }
    classes.push_back(std::move(c));
    return std::nullopt;
}

std::optional<std::string> ReflectionRegistrations::AddEnum(const char* assembly,
                                                            const HostEnumDesc* d) {
    if (!Named(assembly)) return "a host enum names no assembly";
    ReflectedEnum e{assembly, {}};
    // Has to come before the search for duplicates, which compares the name that CopyEnum fills
    // in.
    if (auto problem = CopyEnum(d, e.e)) return problem;
    bool taken = false;
    for (const auto& other : enums)
        taken = taken || (other.assembly == e.assembly && other.e.name == e.e.name);
    const HostAssembly* a = HostReflection::Instance().FindAssembly(e.assembly);
    if (taken || (a && a->FindEnum(e.e.name)))
        return "host enum " + e.e.name + " is already registered";
    enums.push_back(std::move(e));
    return std::nullopt;
}

// Copies the members instead of moving them, so the same registrations can be committed again
// after a Reset. Committing twice to one registry would append each property, method and nested
// enum a second time, because AddType returns the existing type; the generation check in
// CommitTypes prevents that.
void CommitReflection(const ReflectionRegistrations& r) {
    auto& reflection = HostReflection::Instance();
    for (const auto& c : r.classes) {
        // Assembly and type are created on first mention. The base is stored as a name only, so
        // classes may come in any order.
        HostType& type = reflection.AddAssembly(c.assembly).AddType(c.full_name, c.base_name);
        for (const auto& p : c.properties) type.AddProperty(p);
        for (const auto& m : c.methods) type.AddMethod(m);
        for (const auto& e : c.enums) type.AddNestedEnum(e);
    }
    for (const auto& e : r.enums) reflection.AddAssembly(e.assembly).AddEnum(e.e);
}

}  // namespace hotupdate
