#include "c4d_internal.h"

#include <cstring>
#include <new>

using c4d_internal::HostFunction;

namespace
{
const C4D_HostTable* g_hostTable = nullptr;
Char* g_pluginPath = nullptr;

constexpr const Char* kDefaultLoggerId = "net.maxon.core.logger.default";

HostString* CopyHostString(const HostString* text)
{
    if (text == nullptr)
        return nullptr;
    auto copy = HostFunction(&C4D_HostTable::StringCopy);
    return copy != nullptr ? copy(text) : nullptr;
}

void FreeHostString(HostString* text)
{
    if (text == nullptr)
        return;
    if (auto release = HostFunction(&C4D_HostTable::StringFree))
        release(text);
}

Char* CStringCopy(const HostString* text, STRINGENCODING encoding)
{
    if (text == nullptr)
        return nullptr;
    auto copy = HostFunction(&C4D_HostTable::StringGetCStringCopy);
    return copy != nullptr ? copy(text, static_cast<int32_t>(encoding)) : nullptr;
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
bool KeepPluginPath(const Char* path)
{
    ReleasePluginPath();
    const size_t size = std::strlen(path) + 1;
    g_pluginPath = new (std::nothrow) Char[size];
    if (g_pluginPath == nullptr)
        return false;
    std::memcpy(g_pluginPath, path, size);
    return true;
}

void ReleasePluginPath()
{
    delete[] g_pluginPath;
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

String::String(const String& other) : m_handle(CopyHostString(other.m_handle)) {}

String& String::operator=(const String& other)
{
    if (this != &other)
    {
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

HashInt String::GetHashCode() const
{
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

Char* String::GetCStringCopy(STRINGENCODING encoding) const
{
    return CStringCopy(m_handle, encoding);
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

String::String(const String& other) : m_handle(CopyHostString(other.m_handle)) {}

String& String::operator=(const String& other)
{
    if (this != &other)
    {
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

Char* String::GetCStringCopy(STRINGENCODING encoding) const
{
    return CStringCopy(m_handle, encoding);
}

#endif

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
    auto get = HostFunction(&C4D_HostTable::ContainerGetInt32);
    return get != nullptr ? get(this, id, preset) : preset;
}

Float BaseContainer::GetFloat(Int32 id, Float preset) const
{
    auto get = HostFunction(&C4D_HostTable::ContainerGetFloat);
    return get != nullptr ? get(this, id, preset) : preset;
}

Int32 BaseList2D::GetType() const
{
    auto get = HostFunction(&C4D_HostTable::NodeGetType);
    return get != nullptr ? get(this) : 0;
}

Bool BaseList2D::IsInstanceOf(Int32 type) const
{
    auto test = HostFunction(&C4D_HostTable::NodeIsInstanceOf);
    return test != nullptr && test(this, type);
}

BaseContainer* BaseList2D::GetDataInstance()
{
    auto get = HostFunction(&C4D_HostTable::NodeGetDataInstance);
    return get != nullptr ? get(this) : nullptr;
}

const BaseContainer* BaseList2D::GetDataInstance() const
{
    // The host hands out one container per node; constness is the caller's promise.
    return const_cast<BaseList2D*>(this)->GetDataInstance();
}

Bool BaseList2D::Message(Int32 type, void* data)
{
    auto send = HostFunction(&C4D_HostTable::NodeMessage);
    return send != nullptr && send(this, type, data) != 0;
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
    auto get = HostFunction(&C4D_HostTable::ObjectGetUp);
    return get != nullptr ? get(this) : nullptr;
}

BaseObject* BaseObject::GetDown() const
{
    auto get = HostFunction(&C4D_HostTable::ObjectGetDown);
    return get != nullptr ? get(this) : nullptr;
}

BaseObject* BaseObject::GetNext() const
{
    auto get = HostFunction(&C4D_HostTable::ObjectGetNext);
    return get != nullptr ? get(this) : nullptr;
}

BaseObject* BaseObject::GetCache() const
{
    auto get = HostFunction(&C4D_HostTable::ObjectGetCache);
    return get != nullptr ? get(this) : nullptr;
}

Matrix BaseObject::GetMg() const
{
    auto get = HostFunction(&C4D_HostTable::ObjectGetMg);
    return get != nullptr ? get(this) : Matrix{};
}

Bool BaseObject::GetDeformMode() const
{
    auto get = HostFunction(&C4D_HostTable::ObjectGetDeformMode);
    return get != nullptr && get(this);
}

Int32 BaseObject::GetRenderMode() const
{
    auto get = HostFunction(&C4D_HostTable::ObjectGetRenderMode);
    return get != nullptr ? get(this) : 0;
}

BaseTag* BaseObject::GetTag(Int32 type) const
{
    auto get = HostFunction(&C4D_HostTable::ObjectGetTag);
    return get != nullptr ? get(this, type) : nullptr;
}

UInt32 BaseObject::GetDirty(UInt32 flags) const
{
    auto get = HostFunction(&C4D_HostTable::ObjectGetDirty);
    return get != nullptr ? get(this, flags) : 0;
}

Int32 PolygonObject::GetPointCount() const
{
    auto get = HostFunction(&C4D_HostTable::PolygonGetPointCount);
    return get != nullptr ? get(this) : 0;
}

const Vector* PolygonObject::GetPointR() const
{
    auto get = HostFunction(&C4D_HostTable::PolygonGetPoints);
    return get != nullptr ? get(this) : nullptr;
}

Int32 PolygonObject::GetPolygonCount() const
{
    auto get = HostFunction(&C4D_HostTable::PolygonGetPolygonCount);
    return get != nullptr ? get(this) : 0;
}

const Int32* PolygonObject::GetPolygonR() const
{
    auto get = HostFunction(&C4D_HostTable::PolygonGetPolygons);
    return get != nullptr ? get(this) : nullptr;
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
    auto get = HostFunction(&C4D_HostTable::GeDataGetPointer);
    return get != nullptr ? get(this, type) : nullptr;
}

Int32 GeData::GetInt32() const
{
    auto get = HostFunction(&C4D_HostTable::GeDataGetInt32);
    return get != nullptr ? get(this) : 0;
}

// ---------------------------------------------------------------------------------------------
// Console, plug-in messages, diagnostics

void GePrint(const String& text)
{
    if (auto print = HostFunction(&C4D_HostTable::ConsolePrint))
        print(text.Handle());
}

Bool GePluginMessage(Int32 id, void* data)
{
    auto send = HostFunction(&C4D_HostTable::PluginMessage);
    return send != nullptr && send(id, data);
}

void CriticalStop()
{
    if (auto output = HostFunction(&C4D_HostTable::CriticalOutput))
        output("Stop", __FILE__, __LINE__);
}
