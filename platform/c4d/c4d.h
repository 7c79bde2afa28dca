#pragma once
/// @file
/// The part of the host SDK that is compiled into a module. Every call reaches the host through
/// the function table that `c4d_main` keeps at the first initialisation (c4d_host_table.h).
///
/// Two flavours, chosen per build by the target that compiles this layer:
///   C4D_SDK_R21: host strings are `maxon::String`, built by UTF-8 decoding, hashed with
///                `GetHashCode`; the default logger exists.
///   C4D_SDK_R19: classic host strings `String`, set from 8-bit text in an encoding and copied
///                back as newly allocated 8-bit text.

#include "c4d_host_table.h"

#include <cstddef>
#include <cstdint>

#if defined(C4D_SDK_R21) == defined(C4D_SDK_R19)
#error "Exactly one of C4D_SDK_R21 and C4D_SDK_R19 must be defined"
#endif

using Int32 = int32_t;
using UInt32 = uint32_t;
using Int64 = int64_t;
using UInt64 = uint64_t;
using Int = int64_t;
using UInt = uint64_t;
using Bool = bool;
using Float = double;
using Float32 = float;
using Float64 = double;
using Char = char;
using UChar = unsigned char;
using HashInt = uint64_t;

/// The lowest host API this build runs in.
#if defined(C4D_SDK_R21)
constexpr Int32 C4D_MINIMUM_HOST_API = 21000;
#else
constexpr Int32 C4D_MINIMUM_HOST_API = 19053;
#endif

/// 8-bit encodings of classic strings.
enum class STRINGENCODING : Int32
{
    XBIT = 0,
    UTF8 = 1,
};

// ---------------------------------------------------------------------------------------------
// Host strings

#if defined(C4D_SDK_R21)
namespace maxon
{

/// A host string. A default-constructed String is unset (holds no host string).
class String
{
public:
    String() = default;
    /// Decodes the whole text as UTF-8. When the host cannot build the string it stays unset.
    explicit String(const Char* utf8);
    String(const String& other);
    String& operator=(const String& other);
    ~String();

    /// Whether the host built the string.
    Bool IsPopulated() const { return m_handle != nullptr; }
    /// The host's hash of the string; an unset string hashes as the host's default string value,
    /// and as 0 when the host has none.
    HashInt GetHashCode() const;
    /// A newly allocated NUL-terminated 8-bit copy (free with DeleteMem), or null when the string
    /// has no characters or no memory could be had.
    Char* GetCStringCopy(STRINGENCODING encoding = STRINGENCODING::XBIT) const;

    const HostString* Handle() const { return m_handle; }

private:
    // Node names and container texts arrive from the host as ready-made host strings, which the
    // String takes over.
    friend class ::BaseList2D;
    friend class ::BaseContainer;

    HostString* m_handle = nullptr;
};

/// Who a log line is meant for.
enum class TARGETAUDIENCE : Int32
{
    NONE = 0,
    DEBUGGER = 2,
    DEVELOPERS = 4,
    USERS = 8,
    ALL = 14,
};

/// What a logger adds to a line.
enum class WRITEMETA : Int32
{
    NONE = 0,
    DEFAULT = 1,
};

/// Where a line comes from.
struct SourceLocation
{
    const Char* file;
    Int32 line;
};

#define MAXON_SOURCE_LOCATION (::maxon::SourceLocation{__FILE__, __LINE__})

/// A framework logger, addressed by its id.
class LoggerRef
{
public:
    explicit LoggerRef(const Char* id) : m_id(id) {}
    /// Writes one line; the host's answer is not reported.
    void Write(TARGETAUDIENCE audience, const String& text, const SourceLocation& location,
               WRITEMETA meta = WRITEMETA::DEFAULT) const;
    const Char* GetId() const { return m_id; }

private:
    const Char* m_id;
};

namespace Loggers
{
/// The host's default logger, "net.maxon.core.logger.default".
LoggerRef Default();
} // namespace Loggers

/// The module record that the host framework reads after loading a module.
struct ModuleInfo
{
    /// Reverse-domain module identifier.
    const Char* moduleId;
    /// Frameworks the module needs.
    const Char* const* dependencies;
    Int32 dependencyCount;
    /// Filled by the host.
    void* hostData;
};

/// Fills `g_maxon` during static initialisation; used by the generated module registration.
struct ModuleRegistration
{
    ModuleRegistration(const Char* moduleId, const Char* const* dependencies,
                       Int32 dependencyCount);
};

} // namespace maxon

/// In this flavour the classic API's String is the framework's.
using String = maxon::String;

/// Exported beside `c4d_main`: the module record and the spin-lock yield callback; the host
/// fills both.
extern "C" maxon::ModuleInfo g_maxon;
extern "C" void (*g_CpuYieldDelegate)();

#else

/// A classic host string. A default-constructed String is empty.
class String
{
public:
    String() = default;
    String(const String& other);
    String& operator=(const String& other);
    ~String();

    /// Sets the string from `count` bytes of `text` (-1: up to the NUL) in `encoding`.
    void SetCString(const Char* text, Int count = -1,
                    STRINGENCODING encoding = STRINGENCODING::XBIT);
    /// A newly allocated NUL-terminated 8-bit copy (free with DeleteMem), or null when the string
    /// has no characters or no memory could be had.
    Char* GetCStringCopy(STRINGENCODING encoding = STRINGENCODING::XBIT) const;

    const HostString* Handle() const { return m_handle; }

private:
    // Node names and container texts arrive from the host as ready-made host strings, which the
    // String takes over.
    friend class BaseList2D;
    friend class BaseContainer;

    HostString* m_handle = nullptr;
};

#endif

/// Frees memory that the host allocated for the module (e.g. GetCStringCopy), and nulls `block`.
template <typename T>
void DeleteMem(T*& block);
void DeleteMemBlock(void* block);
template <typename T>
void DeleteMem(T*& block)
{
    DeleteMemBlock(block);
    block = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Scene nodes. Host objects: a module never creates them, it only receives pointers.

class BaseContainer
{
public:
    /// The 32-bit integer with `id`, or `preset` when the container has none.
    Int32 GetInt32(Int32 id, Int32 preset = 0) const;
    /// The float with `id`, or `preset` when the container has none.
    Float GetFloat(Int32 id, Float preset = 0.0) const;
    /// The text with `id`, or a copy of `preset` when the container holds no text there.
    String GetString(Int32 id, const String& preset = String()) const;
    /// What the container holds with `id`: DA_LONG, DA_REAL or DA_STRING; DA_NIL for nothing.
    Int32 GetType(Int32 id) const;

    BaseContainer() = delete;
};

class BaseList2D
{
public:
    /// The node's own type id.
    Int32 GetType() const;
    /// Whether the node is of type `type` or derived from it.
    Bool IsInstanceOf(Int32 type) const;
    /// The node's own data container.
    BaseContainer* GetDataInstance();
    const BaseContainer* GetDataInstance() const;
    /// Sends a node message; true when the node handled it.
    Bool Message(Int32 type, void* data = nullptr);
    String GetName() const;

    BaseList2D() = delete;
};

class BaseTag : public BaseList2D
{
};

class BaseObject : public BaseList2D
{
public:
    BaseObject* GetUp() const;
    BaseObject* GetDown() const;
    BaseObject* GetNext() const;
    /// The generator cache, or null.
    BaseObject* GetCache() const;
    Matrix GetMg() const;
    /// False when the object is switched off.
    Bool GetDeformMode() const;
    Int32 GetRenderMode() const;
    BaseTag* GetTag(Int32 type) const;
    UInt32 GetDirty(UInt32 flags) const;
};

class PolygonObject : public BaseObject
{
public:
    Int32 GetPointCount() const;
    const Vector* GetPointR() const;
    Int32 GetPolygonCount() const;
    /// Four point indices per polygon.
    const Int32* GetPolygonR() const;
};

/// A host value record. Created empty and released through the host; only the host writes it.
class GeData
{
public:
    GeData();
    ~GeData();
    GeData(const GeData&) = delete;
    GeData& operator=(const GeData&) = delete;

    /// The pointer stored with value kind `type`, or null when the record holds none.
    void* GetPointer(Int32 type = DA_VOID) const;
    Int32 GetInt32() const;

private:
    GeDataStorage m_storage;
};
static_assert(sizeof(GeData) == sizeof(GeDataStorage), "GeData is the host's record");

// ---------------------------------------------------------------------------------------------
// Console, plug-in messages, diagnostics

/// One line on the host console; an unset or empty string prints an empty line.
void GePrint(const String& text);
/// Sends a plug-in message to every plug-in of the host; the host's answer.
Bool GePluginMessage(Int32 id, void* data);
/// The SDK's critical diagnostic "Stop", with the SDK's own source location.
void CriticalStop();

/// The host table kept by the first initialisation, or null before it.
const C4D_HostTable* GetHostTable();
/// The plug-in path kept by the first initialisation, or null.
const Char* GetPluginPath();

/// For programs that host the SDK layer themselves (the host program and tests): installs the
/// table without going through `c4d_main`.
void InstallHostTable(const C4D_HostTable* table);

// ---------------------------------------------------------------------------------------------
// The plug-in's hooks, called by `c4d_main`; the plug-in defines them.

Bool PluginStart();
void PluginEnd();
Bool PluginMessage(Int32 id, void* data);
