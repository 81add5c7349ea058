/* Registration API that a hot-update host library receives through its one C entry point.
 * Plain C so that a host library needs no engine symbols: everything it calls is reached
 * through the function pointers below, and everything the engine calls back is a function
 * pointer the host hands over.
 *
 * A host library exports:
 *
 *   int client_host_entry(const HostApi* api);   // returns 0 on success
 *
 * During that call it may register component types (usable by name from scenes and templates)
 * and services (looked up by name by the rest of the client). Registrations take effect only
 * when the entry returns 0 and none of them was refused; otherwise none is kept and the library
 * is refused. register_* work only during the entry call; the other functions, and the HostApi
 * itself, stay valid for the life of the process (a loaded library is never unloaded). The
 * callbacks in a HostComponentType must stay valid as long; its name and field descriptions are
 * copied. Every call arrives on the main thread. */
#ifndef HOTUPDATE_HOST_API_H
#define HOTUPDATE_HOST_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HOST_API_VERSION 1u
#define HOST_ENTRY_SYMBOL "client_host_entry"

typedef enum HostLogLevel {
    HOST_LOG_INFO = 0,
    HOST_LOG_WARNING = 1,
    HOST_LOG_ERROR = 2,
} HostLogLevel;

typedef enum HostFieldKind {
    HOST_FIELD_BOOL = 0,   /* HostValue.i: 0 or 1 */
    HOST_FIELD_INT = 1,    /* HostValue.i */
    HOST_FIELD_FLOAT = 2,  /* HostValue.d */
    HOST_FIELD_STRING = 3, /* HostValue.s / s_len, UTF-8 */
} HostFieldKind;

typedef struct HostValue {
    int32_t kind; /* HostFieldKind */
    int64_t i;
    double d;
    const char* s; /* set_field: valid during the call; get_field: until the next call on it */
    size_t s_len;
} HostValue;

typedef struct HostFieldDesc {
    const char* name;
    int32_t kind; /* HostFieldKind */
} HostFieldDesc;

/* The engine object a host component sits on; valid only during the callback it is passed to. */
typedef struct HostObject HostObject;

typedef struct HostComponentType {
    const char* name; /* registered type name, e.g. "SampleHost.Greeter" */
    const HostFieldDesc* fields;
    size_t field_count;
    void* user_data; /* handed to create */

    /* Required: state of a new component; destroy frees it. */
    void* (*create)(void* user_data);
    void (*destroy)(void* instance);
    /* Optional (may be NULL): life-cycle calls. */
    void (*on_start)(void* instance, HostObject* object);
    void (*on_update)(void* instance, HostObject* object, double delta_seconds);
    /* Required when field_count > 0: values arrive already of the field's kind. */
    void (*set_field)(void* instance, const char* field, const HostValue* value);
    void (*get_field)(void* instance, const char* field, HostValue* out);
} HostComponentType;

typedef struct HostApi {
    uint32_t version;     /* HOST_API_VERSION */
    uint32_t struct_size; /* sizeof(HostApi) of the engine that filled it */
    void* engine;         /* opaque; pass back as the first argument */

    void (*log)(void* engine, int32_t level, const char* message);
    /* 0 on success; non-zero when the type is malformed or its name is taken. */
    int32_t (*register_component)(void* engine, const HostComponentType* type);
    /* 0 on success; non-zero when the name is empty or taken. */
    int32_t (*register_service)(void* engine, const char* name, void* service);
    /* A service registered earlier (by any library), or NULL. */
    void* (*find_service)(void* engine, const char* name);
    /* Name of the engine object a component sits on (valid during the callback). */
    const char* (*object_name)(void* engine, HostObject* object);
} HostApi;

typedef int32_t (*HostEntryFn)(const HostApi* api);

#ifdef __cplusplus
}
#endif

#endif /* HOTUPDATE_HOST_API_H */
