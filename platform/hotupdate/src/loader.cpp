// Loads verified host libraries from memory (memfd + dlopen) and runs their entry point with the
// registration API; also keeps the loaded metadata and the services hosts register.
#include "hotupdate/loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include <engine/log.h>
#include <engine/preferences.h>
#include <engine/scene_object.h>
#include <engine/type_registry.h>

#include "host_component.h"
#include "hotupdate/host_api.h"
#include "load_with_key.h"
#include "reflection_registration.h"

namespace hotupdate {
namespace {

// Registrations collected while an entry point runs; committed only when it returns 0.
struct Pending {
    std::vector<std::unique_ptr<HostComponentTypeRecord>> types;
    std::vector<std::pair<std::string, void*>> services;
    ReflectionRegistrations reflection;
    std::vector<std::string> problems;
};

// What HostApi.engine points at; pending is set only while the entry point runs.
struct ApiContext {
    Pending* pending = nullptr;
};

// One library loaded into the process; never unloaded, since its code backs registered types.
// The API it was given stays valid as long, since the library may keep and use it.
struct Library {
    LoadedAssembly record;
    void* handle = nullptr;
    std::vector<std::unique_ptr<HostComponentTypeRecord>> types;
    ReflectionRegistrations reflection;
    uint64_t reflection_generation = 0;  // of the HostReflection it was last added to
    ApiContext context;
    HostApi api{};
};

struct State {
    std::map<std::string, std::unique_ptr<Library>> libraries;  // by sha256
    std::map<std::string, void*> services;
    std::set<std::string> metadata;
};

State& S() {
    static State* s = new State();  // outlives static destruction: library code may still run
    return *s;
}

std::string Sha256Hex(std::span<const std::uint8_t> data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out += hex[md[i] >> 4];
        out += hex[md[i] & 15];
    }
    return out;
}

// The highest release accepted on this install; 0 before the first (or when the stored value is
// not a number).
std::uint64_t HighestAcceptedRelease() {
    const std::string text = engine::Preferences::GetString(kHighestReleaseKey, "0");
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        engine::Log::Error(std::string("the stored ") + kHighestReleaseKey + " \"" + text +
                           "\" is not a number and is ignored");
        return 0;
    }
    return value;
}

void AcceptRelease(std::uint64_t release, std::uint64_t highest) {
    if (release <= highest) return;
    engine::Preferences::SetString(kHighestReleaseKey, std::to_string(release));
    engine::Preferences::Save();
}

// ---- the registration API handed to the library ----

void ApiLog(void*, int32_t level, const char* message) {
    const std::string_view text = message ? message : "";
    switch (level) {
        case HOST_LOG_WARNING:
            engine::Log::Warning(text);
            break;
        case HOST_LOG_ERROR:
            engine::Log::Error(text);
            break;
        default:
            engine::Log::Info(text);
            break;
    }
}

bool TypeNameTaken(const Pending& p, const std::string& name) {
    if (engine::TypeRegistry::Find(name)) return true;
    for (const auto& t : p.types) {
        if (t->name == name) return true;
    }
    return false;
}

// The pending registrations, or nullptr (logged) when called outside the entry point.
Pending* PendingOf(void* engine_ctx, const char* what) {
    Pending* p = static_cast<ApiContext*>(engine_ctx)->pending;
    if (!p)
        engine::Log::Error(std::string("hot-update library: ") + what +
                           " outside its entry point is refused");
    return p;
}

int32_t ApiRegisterComponent(void* engine_ctx, const HostComponentType* type) {
    Pending* pp = PendingOf(engine_ctx, "register_component");
    if (!pp) return 1;
    auto& p = *pp;
    auto refuse = [&](const std::string& why) {
        p.problems.push_back(why);
        return int32_t{1};
    };
    if (!type || !type->name || !*type->name) return refuse("a component type without a name");
    const std::string name = type->name;
    if (!type->create || !type->destroy) return refuse(name + ": create and destroy are required");
    if (type->field_count > 0 && (!type->fields || !type->set_field || !type->get_field)) {
        return refuse(name + ": fields need set_field and get_field");
    }
    if (TypeNameTaken(p, name)) return refuse("component type " + name + " is already registered");
    auto t = std::make_unique<HostComponentTypeRecord>();
    t->def = *type;
    t->name = name;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < type->field_count; ++i) {
        const HostFieldDesc& f = type->fields[i];
        if (!f.name || !*f.name || f.kind < HOST_FIELD_BOOL || f.kind > HOST_FIELD_STRING ||
            !seen.insert(f.name).second) {
            return refuse(name + ": field " + std::to_string(i) + " is malformed or repeated");
        }
        t->field_names.emplace_back(f.name);
    }
    // Keep our own copies of the names, so the descriptions do not point into the caller's data.
    for (std::size_t i = 0; i < type->field_count; ++i) {
        t->fields.push_back({t->field_names[i].c_str(), type->fields[i].kind});
    }
    t->def.name = t->name.c_str();
    t->def.fields = t->fields.data();
    p.types.push_back(std::move(t));
    return 0;
}

int32_t ApiRegisterService(void* engine_ctx, const char* name, void* service) {
    Pending* pp = PendingOf(engine_ctx, "register_service");
    if (!pp) return 1;
    auto& p = *pp;
    if (!name || !*name) {
        p.problems.push_back("a service without a name");
        return 1;
    }
    bool taken = S().services.count(name) > 0;
    for (const auto& s : p.services) taken = taken || s.first == name;
    if (taken) {
        p.problems.push_back(std::string("service ") + name + " is already registered");
        return 1;
    }
    p.services.emplace_back(name, service);
    return 0;
}

void* ApiFindService(void* engine_ctx, const char* name) {
    if (!name) return nullptr;
    if (const Pending* p = static_cast<ApiContext*>(engine_ctx)->pending) {
        for (const auto& s : p->services) {
            if (s.first == name) return s.second;
        }
    }
    return Services::Find(name);
}

int32_t ApiRegisterClass(void* engine_ctx, const HostClassDesc* cls) {
    Pending* p = PendingOf(engine_ctx, "register_class");
    if (!p) return 1;
    if (auto problem = p->reflection.AddClass(cls)) {
        p->problems.push_back(*problem);
        return 1;
    }
    return 0;
}

int32_t ApiRegisterEnum(void* engine_ctx, const char* assembly, const HostEnumDesc* e) {
    Pending* p = PendingOf(engine_ctx, "register_enum");
    if (!p) return 1;
    if (auto problem = p->reflection.AddEnum(assembly, e)) {
        p->problems.push_back(*problem);
        return 1;
    }
    return 0;
}

// Used by host callbacks long after the entry returned, so it needs no pending state.
const char* ApiObjectName(void*, HostObject* object) {
    if (!object) return "";
    return reinterpret_cast<engine::SceneObject*>(object)->Name().c_str();
}

// ---- loading from memory ----

// Opens the library through a sealed memory file. The file stays open for the life of the
// process, also after a failed load: the dynamic loader knows a library by its path, so a reused
// /proc/self/fd number would hand back the library loaded earlier under it.
void* OpenFromMemory(std::span<const std::uint8_t> library) {
    const int fd = ::memfd_create("hot-update-library", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) throw LoadError(std::string("memfd_create failed: ") + std::strerror(errno));
    auto fail = [fd](const std::string& what) {
        const std::string why = what + ": " + std::strerror(errno);
        ::close(fd);  // nothing was mapped from it yet
        throw LoadError(why);
    };
    std::size_t done = 0;
    while (done < library.size()) {
        const ssize_t n = ::write(fd, library.data() + done, library.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("writing the library failed");
        done += static_cast<std::size_t>(n);
    }
    // Sealed, the verified bytes are exactly what the dynamic loader maps.
    if (::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        fail("sealing the library failed");
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* err = ::dlerror();
        throw LoadError(std::string("the library does not load: ") + (err ? err : "unknown error"));
    }
    for (const auto& [digest, lib] : S().libraries) {
        if (lib->handle == handle) {
            ::dlclose(handle);
            throw LoadError("the dynamic loader returned a library loaded before");
        }
    }
    return handle;
}

void CommitTypes(Library& lib) {
    RegisterHostComponentBase();
    for (const auto& t : lib.types) {
        if (!engine::TypeRegistry::Find(t->name)) RegisterHostType(*t);
    }
    if (lib.reflection_generation != HostReflection::Generation()) {
        CommitReflection(lib.reflection);
        lib.reflection_generation = HostReflection::Generation();
    }
}

}  // namespace

const char* LoadCodeName(LoadCode code) {
    switch (code) {
        case LoadCode::Ok:
            return "Ok";
        case LoadCode::BadFormat:
            return "BadFormat";
        case LoadCode::UnsupportedMode:
            return "UnsupportedMode";
        case LoadCode::AssemblyNotFound:
            return "AssemblyNotFound";
        case LoadCode::AlreadyLoaded:
            return "AlreadyLoaded";
    }
    return "Unknown";
}

std::vector<std::uint8_t> MakeMetadata(const std::string& assembly,
                                       std::span<const std::uint8_t> payload) {
    if (assembly.empty() || assembly.size() > 255) {
        throw HotUpdateError("metadata assembly name must have 1 to 255 bytes");
    }
    std::vector<std::uint8_t> out(std::begin(kMetadataMagic), std::end(kMetadataMagic));
    out.push_back(static_cast<std::uint8_t>(assembly.size()));
    out.push_back(0);
    out.insert(out.end(), assembly.begin(), assembly.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

LoadCode Loader::LoadMetadata(std::span<const std::uint8_t> bytes, int mode) {
    if (mode != static_cast<int>(MetadataMode::Consistent) &&
        mode != static_cast<int>(MetadataMode::SuperSet)) {
        return LoadCode::UnsupportedMode;
    }
    constexpr std::size_t kFixed = sizeof(kMetadataMagic) + 2;
    if (bytes.size() < kFixed ||
        std::memcmp(bytes.data(), kMetadataMagic, sizeof(kMetadataMagic)) != 0) {
        return LoadCode::BadFormat;
    }
    const std::size_t name_len = bytes[8] | (std::size_t{bytes[9]} << 8);
    if (name_len == 0 || name_len > 255 || bytes.size() - kFixed < name_len) {
        return LoadCode::BadFormat;
    }
    std::string name(reinterpret_cast<const char*>(bytes.data() + kFixed), name_len);
    if (!S().metadata.insert(std::move(name)).second) return LoadCode::AlreadyLoaded;
    return LoadCode::Ok;
}

bool Loader::IsMetadataLoaded(const std::string& assembly) {
    return S().metadata.count(assembly) > 0;
}

const LoadedAssembly& Loader::LoadAssembly(std::span<const std::uint8_t> bytes) {
    return detail::LoadAssemblyWithKey(bytes, TrustedKey());
}

void* Services::Find(const std::string& name) {
    auto it = S().services.find(name);
    return it == S().services.end() ? nullptr : it->second;
}

namespace detail {

const LoadedAssembly& LoadAssemblyWithKey(std::span<const std::uint8_t> bytes,
                                          const PublicKey& key) {
    // Both checks come before anything of the library is touched.
    const std::uint64_t release = VerifySigned(bytes, key);
    const std::uint64_t highest = HighestAcceptedRelease();
    if (release < highest) {
        throw ReleaseError("hot-update library refused: its release " + std::to_string(release) +
                           " is older than release " + std::to_string(highest) +
                           " accepted before");
    }
    const std::span<const std::uint8_t> library = SplitSigned(bytes).library;
    const std::string digest = Sha256Hex(library);
    if (auto it = S().libraries.find(digest); it != S().libraries.end()) {
        CommitTypes(*it->second);              // again, in case the engine was reset since
        it->second->record.release = release;  // the bytes may come with a newer release
        AcceptRelease(release, highest);
        return it->second->record;
    }

    void* handle = OpenFromMemory(library);
    auto entry = reinterpret_cast<HostEntryFn>(::dlsym(handle, HOST_ENTRY_SYMBOL));
    if (!entry) {
        ::dlclose(handle);
        throw LoadError(std::string("the library has no entry point ") + HOST_ENTRY_SYMBOL);
    }
    auto lib = std::make_unique<Library>();
    lib->handle = handle;
    Pending pending;
    lib->context.pending = &pending;
    HostApi& api = lib->api;
    api.version = HOST_API_VERSION;
    api.struct_size = sizeof(HostApi);
    api.engine = &lib->context;
    api.log = ApiLog;
    api.register_component = ApiRegisterComponent;
    api.register_service = ApiRegisterService;
    api.find_service = ApiFindService;
    api.object_name = ApiObjectName;
    api.register_class = ApiRegisterClass;
    api.register_enum = ApiRegisterEnum;
    const int32_t rc = entry(&api);
    lib->context.pending = nullptr;
    if (rc != 0 || !pending.problems.empty()) {
        // Components made from the library's types would call into it, so nothing is kept.
        ::dlclose(handle);
        std::string why = "the library's entry point failed with " + std::to_string(rc);
        for (const auto& p : pending.problems) why += "; " + p;
        throw LoadError(why);
    }

    lib->record.sha256 = digest;
    lib->record.release = release;
    AcceptRelease(release, highest);
    lib->types = std::move(pending.types);
    lib->reflection = std::move(pending.reflection);
    for (const auto& c : lib->reflection.classes) lib->record.classes.push_back(c.full_name);
    for (const auto& t : lib->types) lib->record.component_types.push_back(t->name);
    for (auto& [name, service] : pending.services) {
        S().services.emplace(name, service);
        lib->record.services.push_back(name);
    }
    CommitTypes(*lib);
    engine::Log::Info("hot-update library loaded: " + digest);
    auto& stored = S().libraries[digest];
    stored = std::move(lib);
    return stored->record;
}

}  // namespace detail
}  // namespace hotupdate
