/*
 * Carries out the SDK's strings, nodes, containers, value records and console calls by forwarding
 * them to the host through one installed function table. InstallHostTable sets that table, and
 * each forwarding call looks its entry up again, so a call made with no table or an empty entry
 * gives a fallback or does nothing. Strings own one host string each and give it back through the
 * table, while node and container methods pass their own `this` to the host as an opaque pointer.
 * The plug-in path is the only memory allocated here rather than by the host.
 */
#include "c4d_internal.h"

#include <cstring>
#include <new>

using c4d_internal::CallHost;
using c4d_internal::HostFunction;

namespace
{
// Borrowed from the host and never freed here.
const C4D_HostTable* g_hostTable = nullptr;
// An owned array copy, or null when no path is kept.
Char* g_pluginPath = nullptr;

constexpr const Char* kDefaultLoggerId = "net.maxon.core.logger.default";

// The result is a new host string that the caller must free. It can be null even for a non-null
// `text`, when the host has no copy entry or its copy fails.
HostString* CopyHostString(const HostString* text)
{
    if (text == nullptr)
        return nullptr;
    return CallHost(&C4D_HostTable::StringCopy, nullptr, text);
}

void FreeHostString(HostString* text)
{
    if (text == nullptr)
        return;
    if (auto release = HostFunction(&C4D_HostTable::StringFree))
        release(text);
}

// The returned block comes from the host's allocator, so it must go back through DeleteMemBlock
// and not through `delete`.
Char* CStringCopy(const HostString* text, STRINGENCODING encoding)
{
    if (text == nullptr)
        return nullptr;
    return CallHost(&C4D_HostTable::StringGetCStringCopy, nullptr, text,
                    static_cast<int32_t>(encoding));
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Table and plug-in path

const C4D_HostTable* GetHostTable()
{
    return g_hostTable;
}

void InstallHostTable(const C4D_HostTable* table)
{
    g_hostTable = table;
}

const Char* GetPluginPath()
{
    return g_pluginPath;
}

namespace c4d_internal
{
// The old copy is freed before `path` is read, so `path` must not be the pointer that
// GetPluginPath returned.
bool KeepPluginPath(const Char* path)
{
    ReleasePluginPath();
    // The extra byte holds the NUL: "abc" takes 4 bytes, and the copy below includes it.
    const size_t size = std::strlen(path) + 1;
    // The non-throwing form turns a failed allocation into false, which makes the module entry
    // refuse the initialisation.
    g_pluginPath = new (std::nothrow) Char[size];
    if (g_pluginPath == nullptr)
        return false;
    std::memcpy(g_pluginPath, path, size);
    return true;
}

void ReleasePluginPath()
{
    delete[] g_pluginPath;
    // Nulling makes a second release harmless and lets GetPluginPath answer null again.
    g_pluginPath = nullptr;
}
} // namespace c4d_internal

// ---------------------------------------------------------------------------------------------
// Strings

#if defined(C4D_SDK_R21)
namespace maxon
{

String::String(const Char* utf8)
{
    if (utf8 == nullptr)
        return;
    if (auto decode = HostFunction(&C4D_HostTable::StringFromUtf8))
        m_handle = decode(utf8, static_cast<int64_t>(std::strlen(utf8)));
}

HashInt String::GetHashCode() const
{
    // Looked up first because both the string's own hash and the default value's need it.
    auto hash = HostFunction(&C4D_HostTable::StringHash);
    if (hash == nullptr)
        return 0;
    if (m_handle != nullptr)
        return hash(m_handle);
    // An unset string stands for the host's default string value.
    auto defaultValue = HostFunction(&C4D_HostTable::StringDefault);
    const HostString* fallback = defaultValue != nullptr ? defaultValue() : nullptr;
    return fallback != nullptr ? hash(fallback) : 0;
}

void LoggerRef::Write(TARGETAUDIENCE audience, const String& text, const SourceLocation& location,
                      WRITEMETA meta) const
{
    if (auto write = HostFunction(&C4D_HostTable::LoggerWrite))
        write(m_id, static_cast<int32_t>(audience), text.Handle(), location.file, location.line,
              static_cast<int32_t>(meta));
}

LoggerRef Loggers::Default()
{
    return LoggerRef(kDefaultLoggerId);
}

} // namespace maxon

#else

// Null text empties the string without asking the host.
void String::SetCString(const Char* text, Int count, STRINGENCODING encoding)
{
    HostString* replacement = nullptr;
    if (text != nullptr)
    {
        if (auto build = HostFunction(&C4D_HostTable::StringFromCString))
            replacement = build(text, count, static_cast<int32_t>(encoding));
    }
    // A text that the host cannot take leaves the string empty, as the classic API does.
    FreeHostString(m_handle);
    m_handle = replacement;
}

#endif

// Both flavours' strings hold one host string of their own, copied and released alike. (In R21
// `String` names the framework's.)

String::String(const String& other) : m_handle(CopyHostString(other.m_handle)) {}

String& String::operator=(const String& other)
{
    if (this != &other)
    {
        // Copying comes before freeing, and a failed copy leaves this string unset instead of
        // keeping its old text.
        HostString* copy = CopyHostString(other.m_handle);
        FreeHostString(m_handle);
        m_handle = copy;
    }
    return *this;
}

String::~String()
{
    FreeHostString(m_handle);
}

Char* String::GetCStringCopy(STRINGENCODING encoding) const
{
    return CStringCopy(m_handle, encoding);
}

void DeleteMemBlock(void* block)
{
    if (block == nullptr)
        return;
    if (auto release = HostFunction(&C4D_HostTable::MemFree))
        release(block);
}

// ---------------------------------------------------------------------------------------------
// Nodes and containers

Int32 BaseContainer::GetInt32(Int32 id, Int32 preset) const
{
    // `preset` is passed twice: first as the answer when the host cannot be reached, then as the
    // host's own answer for a missing id.
    return CallHost(&C4D_HostTable::ContainerGetInt32, preset, this, id, preset);
}

Float BaseContainer::GetFloat(Int32 id, Float preset) const
{
    return CallHost(&C4D_HostTable::ContainerGetFloat, preset, this, id, preset);
}

String BaseContainer::GetString(Int32 id, const String& preset) const
{
    HostString* text = CallHost(&C4D_HostTable::ContainerGetString, nullptr, this, id);
    // Null means either no text under `id` or no reachable host; both give the preset.
    if (text == nullptr)
        return preset;
    String result;
    // Takes over the new host string without copying it; the String's destructor frees it.
    result.m_handle = text;
    return result;
}

Int32 BaseContainer::GetType(Int32 id) const
{
    return CallHost(&C4D_HostTable::ContainerGetType, DA_NIL, this, id);
}

Int32 BaseList2D::GetType() const
{
    return CallHost(&C4D_HostTable::NodeGetType, 0, this);
}

Bool BaseList2D::IsInstanceOf(Int32 type) const
{
    return CallHost(&C4D_HostTable::NodeIsInstanceOf, false, this, type);
}

BaseContainer* BaseList2D::GetDataInstance()
{
    return CallHost(&C4D_HostTable::NodeGetDataInstance, nullptr, this);
}

const BaseContainer* BaseList2D::GetDataInstance() const
{
    // The host hands out one container per node; constness is the caller's promise.
    return const_cast<BaseList2D*>(this)->GetDataInstance();
}

Bool BaseList2D::Message(Int32 type, void* data)
{
    // Any non-zero answer counts as handled, so 2 and -1 both give true.
    return CallHost(&C4D_HostTable::NodeMessage, 0, this, type, data) != 0;
}

String BaseList2D::GetName() const
{
    String name;
    if (auto get = HostFunction(&C4D_HostTable::NodeGetName))
        name.m_handle = get(this);
    return name;
}

BaseObject* BaseObject::GetUp() const
{
    return CallHost(&C4D_HostTable::ObjectGetUp, nullptr, this);
}

BaseObject* BaseObject::GetDown() const
{
    return CallHost(&C4D_HostTable::ObjectGetDown, nullptr, this);
}

BaseObject* BaseObject::GetNext() const
{
    return CallHost(&C4D_HostTable::ObjectGetNext, nullptr, this);
}

BaseObject* BaseObject::GetCache() const
{
    return CallHost(&C4D_HostTable::ObjectGetCache, nullptr, this);
}

Matrix BaseObject::GetMg() const
{
    // The fallback is all zeros, not the identity: its axes have no length, so it would collapse
    // every point onto the origin.
    return CallHost(&C4D_HostTable::ObjectGetMg, Matrix{}, this);
}

Bool BaseObject::GetDeformMode() const
{
    // Without a host an object reads as switched off.
    return CallHost(&C4D_HostTable::ObjectGetDeformMode, false, this);
}

Int32 BaseObject::GetRenderMode() const
{
    // The fallback 0 equals MODE_ON.
    return CallHost(&C4D_HostTable::ObjectGetRenderMode, 0, this);
}

BaseTag* BaseObject::GetTag(Int32 type) const
{
    return CallHost(&C4D_HostTable::ObjectGetTag, nullptr, this, type);
}

UInt32 BaseObject::GetDirty(UInt32 flags) const
{
    return CallHost(&C4D_HostTable::ObjectGetDirty, 0, this, flags);
}

Int32 PolygonObject::GetPointCount() const
{
    // The fallback 0 goes with the null array from GetPointR, so a loop over the count never
    // touches it.
    return CallHost(&C4D_HostTable::PolygonGetPointCount, 0, this);
}

const Vector* PolygonObject::GetPointR() const
{
    return CallHost(&C4D_HostTable::PolygonGetPoints, nullptr, this);
}

Int32 PolygonObject::GetPolygonCount() const
{
    return CallHost(&C4D_HostTable::PolygonGetPolygonCount, 0, this);
}

const Int32* PolygonObject::GetPolygonR() const
{
    // Polygon i occupies entries 4i to 4i + 3, so polygon 2 is at 8 to 11.
    return CallHost(&C4D_HostTable::PolygonGetPolygons, nullptr, this);
}

// ---------------------------------------------------------------------------------------------
// Value records

GeData::GeData() : m_storage{}
{
    // Without a host the record stays as zeroed here: it holds nothing.
    if (auto init = HostFunction(&C4D_HostTable::GeDataInit))
        init(this);
}

GeData::~GeData()
{
    if (auto release = HostFunction(&C4D_HostTable::GeDataFree))
        release(this);
}

void* GeData::GetPointer(Int32 type) const
{
    return CallHost(&C4D_HostTable::GeDataGetPointer, nullptr, this, type);
}

Int32 GeData::GetInt32() const
{
    return CallHost(&C4D_HostTable::GeDataGetInt32, 0, this);
}

// ---------------------------------------------------------------------------------------------
// Console, plug-in messages, diagnostics

void GePrint(const String& text)
{
    // An unset string passes a null handle, which the host prints as an empty line.
    if (auto print = HostFunction(&C4D_HostTable::ConsolePrint))
        print(text.Handle());
}

Bool GePluginMessage(Int32 id, void* data)
{
    // False can also mean that no host was reached.
    return CallHost(&C4D_HostTable::PluginMessage, false, id, data);
}

void CriticalStop()
{
    // The file and line expand here, so every stop reports this place and not its caller.
    if (auto output = HostFunction(&C4D_HostTable::CriticalOutput))
        output("Stop", __FILE__, __LINE__);
}
