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
 * copied. Every call arrives on the main thread.
 *
 * Version 2 appends host reflection: a library describes the classes of its code assembly (full
 * names, base, properties, methods with their parameter kinds, nested enums) and its top-level
 * enums, and the client finds and calls them by name (hotupdate::HostReflection). An engine of
 * version 2 still enters version 1 libraries; a library checks struct_size before using a
 * version 2 field. */
#ifndef HOTUPDATE_HOST_API_H
#define HOTUPDATE_HOST_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HOST_API_VERSION 2u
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

/* ---- version 2: reflection ---- */

typedef enum HostValueKind {
    HOST_VALUE_NONE = 0,
    HOST_VALUE_BOOL = 1,         /* i: 0 or 1 */
    HOST_VALUE_INT = 2,          /* i; also enum values */
    HOST_VALUE_FLOAT = 3,        /* d */
    HOST_VALUE_STRING = 4,       /* s / s_len, UTF-8 */
    HOST_VALUE_OBJECT = 5,       /* p: an object, compared by identity */
    HOST_VALUE_SCENE_OBJECT = 6, /* p: a HostObject*, or NULL for none */
} HostValueKind;

/* Pointers in a value passed to the host are valid during the call; in a value the host returns,
 * until the host is called again. The client copies texts at once. */
typedef struct HostReflectValue {
    int32_t kind; /* HostValueKind */
    int64_t i;
    double d;
    const char* s;
    size_t s_len;
    void* p;
} HostReflectValue;

/* Parameter kinds, for calls chosen by parameter list. Enum arguments travel as HOST_VALUE_INT. */
typedef enum HostParamKind {
    HOST_PARAM_BOOL = 0,
    HOST_PARAM_INT = 1,
    HOST_PARAM_FLOAT = 2,
    HOST_PARAM_STRING = 3,
    HOST_PARAM_OBJECT = 4,
    HOST_PARAM_SCENE_OBJECT = 5,
    HOST_PARAM_ENUM = 6,
} HostParamKind;

/* Calls return 0 and set *out (HOST_VALUE_NONE for no value), or non-zero for an error, with a
 * message in out->s when the host has one. self is a HOST_VALUE_NONE value for static members. */
typedef int32_t (*HostInvokeFn)(void* user_data, const HostReflectValue* self,
                                const HostReflectValue* args, size_t arg_count,
                                HostReflectValue* out);
typedef int32_t (*HostGetFn)(void* user_data, const HostReflectValue* self, HostReflectValue* out);

typedef struct HostMethodDesc {
    const char* name;
    int32_t is_static;
    const int32_t* params; /* HostParamKind */
    size_t param_count;
    HostInvokeFn invoke;
    void* user_data;
} HostMethodDesc;

typedef struct HostPropertyDesc {
    const char* name;
    int32_t is_static;
    int32_t is_public;
    HostGetFn get;
    void* user_data;
} HostPropertyDesc;

typedef struct HostEnumMember {
    const char* name;
    int64_t value;
} HostEnumMember;

typedef struct HostEnumDesc {
    const char* name; /* simple name when nested, full name at top level */
    const HostEnumMember* members;
    size_t member_count; /* any order; the client keeps them in value order */
} HostEnumDesc;

typedef struct HostClassDesc {
    const char* assembly;  /* simple name of the code assembly, e.g. "Game" */
    const char* full_name; /* e.g. "Morv.AudioManager" */
    const char* base_name; /* full name of the base class, or NULL */
    const HostPropertyDesc* properties;
    size_t property_count;
    const HostMethodDesc* methods;
    size_t method_count;
    const HostEnumDesc* enums; /* nested */
    size_t enum_count;
} HostClassDesc;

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

    /* Version 2. Names, descriptions and member lists are copied; the callbacks and their
     * user_data must stay valid for the life of the process. 0 on success; non-zero when the
     * description is malformed or the class (or enum) is already registered in that assembly. */
    int32_t (*register_class)(void* engine, const HostClassDesc* cls);
    int32_t (*register_enum)(void* engine, const char* assembly, const HostEnumDesc* e);
} HostApi;

typedef int32_t (*HostEntryFn)(const HostApi* api);

#ifdef __cplusplus
}
#endif

#endif /* HOTUPDATE_HOST_API_H */
