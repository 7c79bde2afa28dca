#pragma once
/// @file
/// The function table through which a module reaches its host. The host hands it to `c4d_main`
/// at the first initialisation; everything the module's SDK layer does with the host goes
/// through it. Shared by the module side (the SDK layer) and the host side (the host program).

#include <cstdint>

class BaseList2D;
class BaseObject;
class BaseTag;
class BaseContainer;
class GeData;

/// A text owned by the host. Modules see it only through the table.
struct HostString;

/// Three doubles, as the host delivers positions and axes.
struct Vector
{
    double x, y, z;
};

/// A host transform: translation `off` and the three axes `v1`, `v2`, `v3`.
struct Matrix
{
    Vector off, v1, v2, v3;
};

/// The host's function table. The first 32-bit word is the host API version.
struct C4D_HostTable
{
    int32_t api;
    int32_t reserved;

    // Nodes. Every node pointer handed to a module comes from the host and goes back to it.
    int32_t (*NodeGetType)(const BaseList2D* node);
    bool (*NodeIsInstanceOf)(const BaseList2D* node, int32_t type);
    BaseContainer* (*NodeGetDataInstance)(BaseList2D* node);
    /// Non-zero when the node handled the message.
    int32_t (*NodeMessage)(BaseList2D* node, int32_t id, void* data);
    /// A new host string with the node's name; released with StringFree.
    HostString* (*NodeGetName)(const BaseList2D* node);

    // Objects.
    BaseObject* (*ObjectGetUp)(const BaseObject* op);
    BaseObject* (*ObjectGetDown)(const BaseObject* op);
    BaseObject* (*ObjectGetNext)(const BaseObject* op);
    /// The generator cache (the object's generated geometry), or null.
    BaseObject* (*ObjectGetCache)(const BaseObject* op);
    /// The global matrix of the object.
    Matrix (*ObjectGetMg)(const BaseObject* op);
    /// False when the object is switched off.
    bool (*ObjectGetDeformMode)(const BaseObject* op);
    /// MODE_ON, MODE_OFF or MODE_UNDEF for rendering.
    int32_t (*ObjectGetRenderMode)(const BaseObject* op);
    BaseTag* (*ObjectGetTag)(const BaseObject* op, int32_t type);
    /// A counter that grows whenever the parts named by `flags` change.
    uint32_t (*ObjectGetDirty)(const BaseObject* op, uint32_t flags);
    /// Polygon objects: point and polygon access for geometry translators.
    int32_t (*PolygonGetPointCount)(const BaseObject* op);
    const Vector* (*PolygonGetPoints)(const BaseObject* op);
    int32_t (*PolygonGetPolygonCount)(const BaseObject* op);
    /// Four point indices per polygon (c == d for a triangle).
    const int32_t* (*PolygonGetPolygons)(const BaseObject* op);

    // Containers.
    int32_t (*ContainerGetInt32)(const BaseContainer* bc, int32_t id, int32_t preset);
    double (*ContainerGetFloat)(const BaseContainer* bc, int32_t id, double preset);
    /// A new host string with the text stored under `id`, released with StringFree; null when
    /// the container holds no text there.
    HostString* (*ContainerGetString)(const BaseContainer* bc, int32_t id);
    /// The kind of value stored under `id` (DA_LONG, DA_REAL, DA_STRING); DA_NIL for none.
    int32_t (*ContainerGetType)(const BaseContainer* bc, int32_t id);

    // Value records (GeData).
    void (*GeDataInit)(GeData* data);
    void (*GeDataFree)(GeData* data);
    void* (*GeDataGetPointer)(const GeData* data, int32_t type);
    int32_t (*GeDataGetInt32)(const GeData* data);

    // Console and plug-in messages.
    /// One console line; a null text is an empty line.
    void (*ConsolePrint)(const HostString* text);
    /// Sends a plug-in message to every plug-in of the host (C4DtoA among them).
    bool (*PluginMessage)(int32_t id, void* data);

    // Strings.
    /// UTF-8 decoding of `length` bytes; null when the text cannot be decoded or stored.
    HostString* (*StringFromUtf8)(const char* text, int64_t length);
    /// Classic strings: `count` bytes (-1: up to the NUL) in the given encoding; null on failure.
    HostString* (*StringFromCString)(const char* text, int64_t count, int32_t encoding);
    HostString* (*StringCopy)(const HostString* text);
    void (*StringFree)(HostString* text);
    /// The host's default string value, or null when it has none.
    const HostString* (*StringDefault)();
    uint64_t (*StringHash)(const HostString* text);
    /// A newly allocated NUL-terminated copy in the encoding, freed with MemFree; null when the
    /// string has no characters or no memory could be had.
    char* (*StringGetCStringCopy)(const HostString* text, int32_t encoding);
    void (*MemFree)(void* block);

    // Diagnostics and logging.
    /// The default logger and similar framework loggers, by id; a null text is an empty line.
    void (*LoggerWrite)(const char* loggerId, int32_t audience, const HostString* text,
                        const char* file, int32_t line, int32_t meta);
    /// The SDK's diagnostic output.
    void (*CriticalOutput)(const char* text, const char* file, int32_t line);

    // Module resources, held from the first initialisation to the last end.
    void* (*ResourceInit)(const char* pluginPath);
    void (*ResourceFree)(void* resource);
};

/// Actions of `c4d_main`.
enum C4DPL_ACTION : int32_t
{
    C4DPL_INIT_SYS = 1,
    C4DPL_START = 2,
    C4DPL_END = 3,
    C4DPL_INIT_VERSION = 4,
    C4DPL_MESSAGE = 6,
};

/// `c4d_main`'s refusal of a host it cannot run in.
constexpr int32_t C4DPL_ERROR_VERSION = -3;

/// The value kinds a GeData record or a container entry can hold.
enum : int32_t
{
    DA_NIL = 0,
    DA_LONG = 1,
    DA_REAL = 2,
    DA_VOID = 14,
    DA_STRING = 130,
};

/// Node message that asks a node for named data (request: `NamedDataRequest`-shaped record).
constexpr int32_t MSG_NAMEDDATA = 23;

/// Render modes of an object.
enum : int32_t
{
    MODE_ON = 0,
    MODE_OFF = 1,
    MODE_UNDEF = 2,
};

/// Dirty flags for ObjectGetDirty.
enum : uint32_t
{
    DIRTYFLAGS_MATRIX = 1u << 1,
    DIRTYFLAGS_DATA = 1u << 2,
    DIRTYFLAGS_CACHE = 1u << 3,
};

/// Host node types the layers know.
enum : int32_t
{
    Opolygon = 5100,
    Onull = 5140,
};

/// The module entry that the host calls. A refused first initialisation (-3) keeps nothing: no
/// table, no path, no resource data, and the count stays 0, so the next action 1 is a first one
/// again. An end without a matching initialisation does nothing and answers 1. The start action
/// answers 1 when the plug-in's start hook answers true, -1 otherwise.
extern "C" int32_t c4d_main(int32_t action, void* p1, void* p2, void* p3);
using C4DMainFunction = int32_t (*)(int32_t action, void* p1, void* p2, void* p3);

/// Layout of a GeData record: written only by the host, read by modules through the table.
struct GeDataStorage
{
    int32_t type;
    int32_t reserved;
    union
    {
        int64_t i;
        double f;
        void* p;
    } value;
};
static_assert(sizeof(GeDataStorage) == 16, "GeData records are 16 bytes in every build");
