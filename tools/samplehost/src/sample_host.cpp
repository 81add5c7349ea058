// Sample host library: registers one component type that scenes can name, which logs
// "host started" when it starts and counts its updates. Uses no engine symbols: everything goes
// through the registration API it is handed.
#include <cstdint>
#include <cstring>

#include "hotupdate/host_api.h"

namespace {

const HostApi* g_api = nullptr;

struct Greeter {
    int64_t updates = 0;
};

void* Create(void*) {
    return new Greeter();
}
void Destroy(void* instance) {
    delete static_cast<Greeter*>(instance);
}

void OnStart(void*, HostObject*) {
    g_api->log(g_api->engine, HOST_LOG_INFO, "host started");
}

void OnUpdate(void* instance, HostObject*, double) {
    ++static_cast<Greeter*>(instance)->updates;
}

void SetField(void* instance, const char* field, const HostValue* value) {
    if (std::strcmp(field, "updates") == 0) static_cast<Greeter*>(instance)->updates = value->i;
}

void GetField(void* instance, const char* field, HostValue* out) {
    *out = HostValue{};
    if (std::strcmp(field, "updates") == 0) {
        out->kind = HOST_FIELD_INT;
        out->i = static_cast<Greeter*>(instance)->updates;
    }
}

const HostFieldDesc kFields[] = {{"updates", HOST_FIELD_INT}};

const HostComponentType kGreeter = {
    "SampleHost.Greeter",
    kFields,
    1,
    nullptr,
    Create,
    Destroy,
    OnStart,
    OnUpdate,
    SetField,
    GetField,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t client_host_entry(const HostApi* api) {
    if (api->version != HOST_API_VERSION || api->struct_size < sizeof(HostApi)) return 1;
    g_api = api;
    return api->register_component(api->engine, &kGreeter);
}
