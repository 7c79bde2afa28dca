#include "Host.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

namespace aurilex_host
{

namespace
{
// Set by the constructor and cleared by the destructor, with no lock around it. Creating or
// destroying a Host therefore must not overlap with calls through the table on other threads.
Host* g_currentHost = nullptr;

// The encodings of classic strings (the SDK's STRINGENCODING).
constexpr int32_t kEncodingXbit = 0;
constexpr int32_t kEncodingUtf8 = 1;

// Views the SDK's value record as the host's own storage layout. There is no null check here, so
// callers test the pointer first.
GeDataStorage* StorageOf(GeData* record)
{
    return reinterpret_cast<GeDataStorage*>(record);
}

// The pointer must address a Container, as the one from NodeGetDataInstance does; nothing checks
// this at run time.
const Container* ContainerOf(const BaseContainer* bc)
{
    return reinterpret_cast<const Container*>(bc);
}

// Lets the hierarchy getters pass on "no such node" as null without each testing for it.
BaseObject* AsObjectOrNull(Node* node)
{
    return node != nullptr ? node->AsObject() : nullptr;
}

// The module's record keeps whatever it held as long as only the host writes it; a pointer or
// an integer replaces the earlier content wholesale.
void Store(GeData* record, int32_t kind, int64_t integer, void* pointer)
{
    // A null record is ignored, so both public setters accept one.
    if (record == nullptr)
        return;
    GeDataStorage* storage = StorageOf(record);
    storage->type = kind;
    // Cleared before the kind is looked at, so nothing of a former value stays behind when a
    // record changes from integer to pointer or back.
    storage->value.i = 0;
    if (kind == DA_LONG)
        storage->value.i = integer;
    else
        storage->value.p = pointer;
}
} // namespace

// `kind` must name a pointer kind. With DA_LONG, Store takes its integer branch and the record
// ends up holding 0 instead of the pointer.
void SetGeDataPointer(GeData* record, void* pointer, int32_t kind)
{
    Store(record, kind, 0, pointer);
}

void SetGeDataInt32(GeData* record, int32_t value)
{
    Store(record, DA_LONG, value, nullptr);
}

// Answers a reference into the record itself, not a copy, so later writes to the record show
// through it. The record must not be null.
const GeDataStorage& GeDataContent(const GeData* record)
{
    return *reinterpret_cast<const GeDataStorage*>(record);
}

/// The table's entries. Each finds the current host itself; without one it answers a zero value,
/// so that a module that outlives its host fails quietly rather than reaching freed memory
/// through the host object.
struct TableFunctions
{
    static int32_t NodeGetType(const BaseList2D* node)
    {
        return node != nullptr ? Node::From(node)->Type() : 0;
    }

    static bool NodeIsInstanceOf(const BaseList2D* node, int32_t type)
    {
        return node != nullptr && Node::From(node)->IsInstanceOf(type);
    }

    static BaseContainer* NodeGetDataInstance(BaseList2D* node)
    {
        return node != nullptr ? Node::From(node)->AsContainer() : nullptr;
    }

    // Delivers the message to the node first and logs it afterwards, because the log entry
    // includes whether the node handled it. If a node sends another message while receiving one,
    // the inner message is therefore logged before the outer one.
    static int32_t NodeMessage(BaseList2D* list, int32_t id, void* data)
    {
        if (list == nullptr)
            return 0;
        Node* node = Node::From(list);
        // Called without the lock: a node that prints, creates strings or sends messages while
        // answering comes back into functions that take the same mutex and would deadlock.
        const bool handled = node->Receive(id, data);
        if (Host* host = Host::Current())
        {
            // Only a named-data message is known to carry a NamedDataRequestRecord. For other ids
            // `data` may have another layout or be null, so the key is logged as 0 without
            // touching it.
            const int32_t key = id == MSG_NAMEDDATA && data != nullptr
                                    ? static_cast<const NamedDataRequestRecord*>(data)->key
                                    : 0;
            std::lock_guard<std::mutex> lock(host->m_mutex);
            host->m_nodeMessages.push_back({node, id, key, handled});
        }
        return handled ? 1 : 0;
    }

    // The answer is a new host string that the caller releases with StringFree. It is null without
    // a node or a host, or when NewString has been told to fail.
    static HostString* NodeGetName(const BaseList2D* node)
    {
        Host* host = Host::Current();
        if (node == nullptr || host == nullptr)
            return nullptr;
        // Names are read as UTF-8 first. One that is not valid UTF-8 is decoded byte-wise as a
        // classic string instead, so a badly encoded name still gives a string rather than null.
        auto chars = DecodeUtf8(Node::From(node)->Name());
        return host->NewString(chars ? std::move(*chars) : DecodeXbit(Node::From(node)->Name()));
    }

    static BaseObject* ObjectGetUp(const BaseObject* op)
    {
        return AsObjectOrNull(op != nullptr ? Node::From(op)->Up() : nullptr);
    }

    static BaseObject* ObjectGetDown(const BaseObject* op)
    {
        return AsObjectOrNull(op != nullptr ? Node::From(op)->Down() : nullptr);
    }

    static BaseObject* ObjectGetNext(const BaseObject* op)
    {
        return AsObjectOrNull(op != nullptr ? Node::From(op)->Next() : nullptr);
    }

    static BaseObject* ObjectGetCache(const BaseObject* op)
    {
        return AsObjectOrNull(op != nullptr ? Node::From(op)->Cache() : nullptr);
    }

    static Matrix ObjectGetMg(const BaseObject* op)
    {
        return op != nullptr ? Node::From(op)->Mg() : Matrix{};
    }

    static bool ObjectGetDeformMode(const BaseObject* op)
    {
        return op != nullptr && Node::From(op)->DeformMode();
    }

    static int32_t ObjectGetRenderMode(const BaseObject* op)
    {
        return op != nullptr ? Node::From(op)->RenderMode() : MODE_UNDEF;
    }

    // Null covers three cases alike: no object, no tag of this type, and a node found that does
    // not present itself as a tag.
    static BaseTag* ObjectGetTag(const BaseObject* op, int32_t type)
    {
        Node* tag = op != nullptr ? Node::From(op)->Tag(type) : nullptr;
        return tag != nullptr ? tag->AsTag() : nullptr;
    }

    static uint32_t ObjectGetDirty(const BaseObject* op, uint32_t flags)
    {
        return op != nullptr ? Node::From(op)->Dirty(flags) : 0;
    }

    static int32_t PolygonGetPointCount(const BaseObject* op)
    {
        return op != nullptr ? static_cast<int32_t>(Node::From(op)->Polygons().points.size()) : 0;
    }

    // The pointer leads straight into the node's own point list; nothing is copied. It stays valid
    // only until that list is resized or the node goes. An empty list gives null, in step with a
    // point count of 0.
    static const Vector* PolygonGetPoints(const BaseObject* op)
    {
        if (op == nullptr || Node::From(op)->Polygons().points.empty())
            return nullptr;
        return Node::From(op)->Polygons().points.data();
    }

    static int32_t PolygonGetPolygonCount(const BaseObject* op)
    {
        // The list is flat, four point indices to a polygon: 8 entries are 2 polygons. The
        // division rounds down, so 10 entries also count as 2 and the last two are not part of any
        // polygon.
        return op != nullptr ? static_cast<int32_t>(Node::From(op)->Polygons().polygons.size() / 4)
                             : 0;
    }

    // As with the points, this is a view into the node's list. A caller reads four entries for
    // each polygon counted by PolygonGetPolygonCount.
    static const int32_t* PolygonGetPolygons(const BaseObject* op)
    {
        if (op == nullptr || Node::From(op)->Polygons().polygons.empty())
            return nullptr;
        return Node::From(op)->Polygons().polygons.data();
    }

    // `preset` is the answer for a null container and is also handed to the lookup as its
    // fallback, so a caller cannot tell a missing value from one equal to the preset.
    // ContainerGetType serves for that question.
    static int32_t ContainerGetInt32(const BaseContainer* bc, int32_t id, int32_t preset)
    {
        return bc != nullptr ? ContainerOf(bc)->GetInt32(id, preset) : preset;
    }

    static double ContainerGetFloat(const BaseContainer* bc, int32_t id, double preset)
    {
        return bc != nullptr ? ContainerOf(bc)->GetFloat(id, preset) : preset;
    }

    // A missing text answers null, not an empty string. A text that is found is copied into a new
    // host string, which the caller releases with StringFree.
    static HostString* ContainerGetString(const BaseContainer* bc, int32_t id)
    {
        Host* host = Host::Current();
        const std::u32string* text = bc != nullptr ? ContainerOf(bc)->GetString(id) : nullptr;
        if (host == nullptr || text == nullptr)
            return nullptr;
        return host->NewString(*text);
    }

    static int32_t ContainerGetType(const BaseContainer* bc, int32_t id)
    {
        return bc != nullptr ? ContainerOf(bc)->GetType(id) : DA_NIL;
    }

    // Overwrites the record without reading it, so it may be called on memory that was never
    // initialised. The count is kept apart from the frees so that the two can be compared after a
    // run.
    static void GeDataInit(GeData* data)
    {
        if (data == nullptr)
            return;
        *StorageOf(data) = GeDataStorage{};
        if (Host* host = Host::Current())
        {
            std::lock_guard<std::mutex> lock(host->m_mutex);
            ++host->m_geDataInits;
        }
    }

    static void GeDataFree(GeData* data)
    {
        if (data == nullptr)
            return;
        // Nothing the host stores is owned by the record, so releasing is forgetting.
        *StorageOf(data) = GeDataStorage{};
        if (Host* host = Host::Current())
        {
            std::lock_guard<std::mutex> lock(host->m_mutex);
            ++host->m_geDataFrees;
        }
    }

    // Hands out the pointer only when the record holds exactly the kind asked for. Integer and
    // float kinds are refused even when they match: a record holding the DA_LONG value 5, asked
    // for as DA_LONG, gives null instead of an address made from 5.
    static void* GeDataGetPointer(const GeData* data, int32_t type)
    {
        if (data == nullptr)
            return nullptr;
        const GeDataStorage& storage = GeDataContent(data);
        return storage.type == type && type != DA_LONG && type != DA_REAL ? storage.value.p
                                                                          : nullptr;
    }

    static int32_t GeDataGetInt32(const GeData* data)
    {
        if (data == nullptr)
            return 0;
        const GeDataStorage& storage = GeDataContent(data);
        // The stored value is 64 bits wide, but SetGeDataInt32 puts in a 32-bit one, so narrowing
        // it gives back the same number. Other kinds read as 0; nothing is converted.
        return storage.type == DA_LONG ? static_cast<int32_t>(storage.value.i) : 0;
    }

    // The one way in for console, logger and critical lines, which is what keeps them in a single
    // list in the order said. Without a current host the line is dropped.
    static void Capture(Output output)
    {
        if (Host* host = Host::Current())
        {
            std::lock_guard<std::mutex> lock(host->m_mutex);
            host->m_outputs.push_back(std::move(output));
        }
    }

    static void ConsolePrint(const HostString* text)
    {
        Output output{OutputSource::Console, TextOf(text), {}, 0, 0, {}, 0};
        Capture(std::move(output));
    }

    // The broadcast is recorded before it is answered, so messages sent by the handler follow it
    // in the list. Only the address in `data` is recorded; once the sender has returned, it may no
    // longer point to anything.
    static bool PluginMessage(int32_t id, void* data)
    {
        Host* host = Host::Current();
        if (host == nullptr)
            return false;
        PluginMessageHandler handler;
        {
            std::lock_guard<std::mutex> lock(host->m_mutex);
            host->m_pluginMessages.push_back({id, data});
            // Copied under the lock so that the call below works on its own handler, even if
            // SetPluginMessageHandler replaces the stored one meanwhile.
            handler = host->m_pluginMessageHandler;
        }
        // Outside the lock: a handler may well print or send messages itself.
        return handler ? handler(id, data) : host->DefaultPluginMessage(id, data);
    }

    // `length` is an exact byte count, with no special value for terminated text: -1 is refused
    // with null. A null `text` is accepted only with length 0 and gives an empty string. Bytes
    // that are not valid UTF-8 give null, with no classic fallback as NodeGetName has.
    static HostString* StringFromUtf8(const char* text, int64_t length)
    {
        Host* host = Host::Current();
        if (host == nullptr || length < 0 || (text == nullptr && length > 0))
            return nullptr;
        auto chars =
            DecodeUtf8(std::string_view(text != nullptr ? text : "", static_cast<size_t>(length)));
        if (!chars)
            return nullptr;
        return host->NewString(std::move(*chars));
    }

    // A `count` of -1 means that the text ends at its zero byte; 0 or more is an exact number of
    // bytes, so 0 gives an empty string. Smaller values, a null text and unknown encodings answer
    // null.
    static HostString* StringFromCString(const char* text, int64_t count, int32_t encoding)
    {
        Host* host = Host::Current();
        if (host == nullptr || text == nullptr || count < -1)
            return nullptr;
        const std::string_view bytes(text,
                                     count == -1 ? std::strlen(text) : static_cast<size_t>(count));
        if (encoding == kEncodingXbit)
            return host->NewString(DecodeXbit(bytes));
        if (encoding == kEncodingUtf8)
        {
            auto chars = DecodeUtf8(bytes);
            return chars ? host->NewString(std::move(*chars)) : nullptr;
        }
        return nullptr;
    }

    // The copy is independent of the original and is counted as a live string of its own, so both
    // need a StringFree. Copying the default string also gives an ordinary, freeable one.
    static HostString* StringCopy(const HostString* text)
    {
        Host* host = Host::Current();
        if (host == nullptr || text == nullptr)
            return nullptr;
        return host->NewString(text->chars);
    }

    static void StringFree(HostString* text)
    {
        Host* host = Host::Current();
        // The default string is a member of the Host, not a heap object made by NewString.
        // Deleting it would corrupt memory and counting it would make the live count too low, so a
        // module may pass it here without effect.
        if (text == nullptr || host == nullptr || text == &host->m_defaultString)
            return;
        delete text;
        std::lock_guard<std::mutex> lock(host->m_mutex);
        --host->m_liveStrings;
    }

    // Answers the address of the Host's shared string. It does not go through NewString, so it
    // neither raises the live count nor uses up an injected failure.
    static const HostString* StringDefault()
    {
        Host* host = Host::Current();
        if (host == nullptr)
            return nullptr;
        std::lock_guard<std::mutex> lock(host->m_mutex);
        return host->m_defaultStringAvailable ? &host->m_defaultString : nullptr;
    }

    static uint64_t StringHash(const HostString* text)
    {
        return text != nullptr ? HashChars(text->chars) : 0;
    }

    // Answers a zero-terminated block that the caller must release with MemFree, not StringFree.
    // An empty string answers null just as a failure does, so callers have to treat null as "no
    // text".
    static char* StringGetCStringCopy(const HostString* text, int32_t encoding)
    {
        Host* host = Host::Current();
        if (host == nullptr || text == nullptr || text->chars.empty())
            return nullptr;
        std::string bytes;
        if (encoding == kEncodingXbit)
        {
            // One byte per character: the character's low 8 bits.
            for (char32_t c : text->chars)
                bytes.push_back(static_cast<char>(static_cast<unsigned char>(c & 0xFF)));
        }
        else if (encoding == kEncodingUtf8)
        {
            bytes = EncodeUtf8(text->chars);
        }
        else
        {
            return nullptr;
        }
        std::lock_guard<std::mutex> lock(host->m_mutex);
        // Tested before the allocation, so an injected failure leaves the live count as it was.
        if (host->m_cstringCopiesFail)
            return nullptr;
        // One byte more for the terminating zero, which c_str() supplies to the copy below. The
        // block must come from malloc because MemFree hands it to std::free.
        auto* block = static_cast<char*>(std::malloc(bytes.size() + 1));
        if (block == nullptr)
            return nullptr;
        std::memcpy(block, bytes.c_str(), bytes.size() + 1);
        ++host->m_liveAllocations;
        return block;
    }

    // The block is released even when no Host is left; only the counting needs one. Null is
    // ignored and not counted, which suits the null answers of StringGetCStringCopy.
    static void MemFree(void* block)
    {
        if (block == nullptr)
            return;
        std::free(block);
        if (Host* host = Host::Current())
        {
            std::lock_guard<std::mutex> lock(host->m_mutex);
            --host->m_liveAllocations;
        }
    }

    static void LoggerWrite(const char* loggerId, int32_t audience, const HostString* text,
                            const char* file, int32_t line, int32_t meta)
    {
        Output output{OutputSource::Logger,
                      TextOf(text),
                      loggerId != nullptr ? loggerId : "",
                      audience,
                      meta,
                      file != nullptr ? file : "",
                      line};
        Capture(std::move(output));
    }

    // Takes a plain C string where the logger and console entries take a host string, so reporting
    // a critical fault needs no string creation and works while those are made to fail.
    static void CriticalOutput(const char* text, const char* file, int32_t line)
    {
        Output output{OutputSource::Critical,
                      text != nullptr ? text : "",
                      {},
                      0,
                      0,
                      file != nullptr ? file : "",
                      line};
        Capture(std::move(output));
    }

    // Each call makes a separate token, which is given back through ResourceFree, while the Host
    // remembers just the latest path. A null path is kept as an empty one.
    static void* ResourceInit(const char* pluginPath)
    {
        Host* host = Host::Current();
        if (host == nullptr)
            return nullptr;
        std::lock_guard<std::mutex> lock(host->m_mutex);
        ++host->m_resourceInits;
        host->m_resourcePath = pluginPath != nullptr ? pluginPath : "";
        // A token the module hands back; ResourceFree checks nothing but that it gets one.
        return new std::string(host->m_resourcePath);
    }

    static void ResourceFree(void* resource)
    {
        if (resource == nullptr)
            return;
        // The cast must match the type that ResourceInit allocates; change the token's type in
        // both places together.
        delete static_cast<std::string*>(resource);
        if (Host* host = Host::Current())
        {
            std::lock_guard<std::mutex> lock(host->m_mutex);
            ++host->m_resourceFrees;
        }
    }
};

Host::Host(int32_t api)
{
    // The check exists only in builds with assertions enabled. Two Hosts cannot share the work,
    // since the table's functions have no argument that says which one they belong to.
    assert(g_currentHost == nullptr && "one Host at a time");
    g_currentHost = this;

    // The table starts out zeroed, so an entry added to C4D_HostTable stays null until it is also
    // assigned in the list below, and a module calling it would jump to address zero.
    m_table.api = api;
    m_table.NodeGetType = &TableFunctions::NodeGetType;
    m_table.NodeIsInstanceOf = &TableFunctions::NodeIsInstanceOf;
    m_table.NodeGetDataInstance = &TableFunctions::NodeGetDataInstance;
    m_table.NodeMessage = &TableFunctions::NodeMessage;
    m_table.NodeGetName = &TableFunctions::NodeGetName;
    m_table.ObjectGetUp = &TableFunctions::ObjectGetUp;
    m_table.ObjectGetDown = &TableFunctions::ObjectGetDown;
    m_table.ObjectGetNext = &TableFunctions::ObjectGetNext;
    m_table.ObjectGetCache = &TableFunctions::ObjectGetCache;
    m_table.ObjectGetMg = &TableFunctions::ObjectGetMg;
    m_table.ObjectGetDeformMode = &TableFunctions::ObjectGetDeformMode;
    m_table.ObjectGetRenderMode = &TableFunctions::ObjectGetRenderMode;
    m_table.ObjectGetTag = &TableFunctions::ObjectGetTag;
    m_table.ObjectGetDirty = &TableFunctions::ObjectGetDirty;
    m_table.PolygonGetPointCount = &TableFunctions::PolygonGetPointCount;
    m_table.PolygonGetPoints = &TableFunctions::PolygonGetPoints;
    m_table.PolygonGetPolygonCount = &TableFunctions::PolygonGetPolygonCount;
    m_table.PolygonGetPolygons = &TableFunctions::PolygonGetPolygons;
    m_table.ContainerGetInt32 = &TableFunctions::ContainerGetInt32;
    m_table.ContainerGetFloat = &TableFunctions::ContainerGetFloat;
    m_table.ContainerGetString = &TableFunctions::ContainerGetString;
    m_table.ContainerGetType = &TableFunctions::ContainerGetType;
    m_table.GeDataInit = &TableFunctions::GeDataInit;
    m_table.GeDataFree = &TableFunctions::GeDataFree;
    m_table.GeDataGetPointer = &TableFunctions::GeDataGetPointer;
    m_table.GeDataGetInt32 = &TableFunctions::GeDataGetInt32;
    m_table.ConsolePrint = &TableFunctions::ConsolePrint;
    m_table.PluginMessage = &TableFunctions::PluginMessage;
    m_table.StringFromUtf8 = &TableFunctions::StringFromUtf8;
    m_table.StringFromCString = &TableFunctions::StringFromCString;
    m_table.StringCopy = &TableFunctions::StringCopy;
    m_table.StringFree = &TableFunctions::StringFree;
    m_table.StringDefault = &TableFunctions::StringDefault;
    m_table.StringHash = &TableFunctions::StringHash;
    m_table.StringGetCStringCopy = &TableFunctions::StringGetCStringCopy;
    m_table.MemFree = &TableFunctions::MemFree;
    m_table.LoggerWrite = &TableFunctions::LoggerWrite;
    m_table.CriticalOutput = &TableFunctions::CriticalOutput;
    m_table.ResourceInit = &TableFunctions::ResourceInit;
    m_table.ResourceFree = &TableFunctions::ResourceFree;
}

// The body runs before the members are destroyed, so the current host is already gone while the
// scene's nodes are torn down. Table calls made from then on no longer reach this object's mutex
// or lists.
Host::~Host()
{
    // Clears the pointer only if it still refers to this object, so that another Host that has
    // become current is left in place.
    if (g_currentHost == this)
        g_currentHost = nullptr;
}

Host* Host::Current()
{
    return g_currentHost;
}

Node& Host::AddObject(std::unique_ptr<Node> object)
{
    return Node::Insert(m_objects, nullptr, std::move(object));
}

Node& Host::AddObject(int32_t type, std::string name)
{
    return AddObject(std::make_unique<Node>(type, std::move(name)));
}

HairObject& Host::AddHairObject(const aurilex_standin::HairDesc& desc,
                                aurilex_standin::HairFaults faults, std::string name)
{
    auto hair = std::make_unique<HairObject>(desc, std::move(faults), std::move(name));
    // Taken before the move: ownership passes to the scene's list, but the object itself stays at
    // the same heap address, so the reference remains good for as long as the scene keeps it.
    HairObject& answer = *hair;
    AddObject(std::move(hair));
    return answer;
}

Node* Host::FirstObject() const
{
    return m_objects.empty() ? nullptr : m_objects.front().get();
}

int32_t Host::NamedDataKey(const char* text) const
{
    const std::string_view bytes(text != nullptr ? text : "");
    // The key has to follow the reported API: 19053 takes the classic hash over the raw bytes,
    // 21000 and above the hash over decoded characters. SetApi changes this choice along with the
    // table.
    if (Api() < kApiR21)
        return ClassicKeyHash(bytes);
    const auto chars = DecodeUtf8(bytes);
    // Keeps the low 32 bits of the 64-bit hash, going through unsigned first and then reading the
    // same bits as signed. Low bits of 0xFFFFFFFF, for example, give the key -1.
    return chars ? static_cast<int32_t>(static_cast<uint32_t>(HashChars(*chars))) : 0;
}

// String creation for the table goes through here, which is why injected failures and the live
// count cover decoding, copying and names alike. It takes the mutex itself, so it must not be
// called with the lock held. Each string it returns is owed one StringFree.
HostString* Host::NewString(std::u32string chars)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A failed creation uses up one of the injected failures and leaves the live count alone.
    // After FailNextStringCreations(2) the next two calls answer null and the third succeeds.
    if (m_failingStringCreations > 0)
    {
        --m_failingStringCreations;
        return nullptr;
    }
    ++m_liveStrings;
    return new HostString{std::move(chars)};
}

void Host::SetDefaultStringAvailable(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_defaultStringAvailable = on;
}

// Replaces the number still outstanding rather than adding to it, so 0 ends the failures early.
// Requests turned down before NewString, such as invalid UTF-8, do not use one up.
void Host::FailNextStringCreations(int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failingStringCreations = count;
}

void Host::SetCStringCopiesFail(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cstringCopiesFail = on;
}

int64_t Host::LiveStrings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_liveStrings;
}

int64_t Host::LiveAllocations() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_liveAllocations;
}

int64_t Host::GeDataInits() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_geDataInits;
}

int64_t Host::GeDataFrees() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_geDataFrees;
}

// Answers a copy made under the lock, so the caller can walk through it while other threads go on
// adding lines. The other list getters do the same.
std::vector<Output> Host::Outputs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_outputs;
}

std::vector<std::string> Host::ConsoleLines() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> lines;
    for (const Output& output : m_outputs)
    {
        if (output.source == OutputSource::Console)
            lines.push_back(output.text);
    }
    return lines;
}

namespace
{
// Takes no lock of its own; the callers hold the mutex while it reads the list. The order of the
// lines is kept.
std::vector<Output> Select(const std::vector<Output>& outputs, OutputSource source)
{
    std::vector<Output> selected;
    for (const Output& output : outputs)
    {
        if (output.source == source)
            selected.push_back(output);
    }
    return selected;
}
} // namespace

std::vector<Output> Host::LoggerLines() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return Select(m_outputs, OutputSource::Logger);
}

std::vector<Output> Host::CriticalOutputs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return Select(m_outputs, OutputSource::Critical);
}

void Host::ClearOutputs()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_outputs.clear();
}

std::vector<PluginMessageRecord> Host::PluginMessages() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pluginMessages;
}

// An empty function is a valid argument: PluginMessage tests the handler before calling it and
// falls back to DefaultPluginMessage. A set handler replaces the default entirely, so it must
// answer the version query itself if the module is to get a version.
void Host::SetPluginMessageHandler(PluginMessageHandler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pluginMessageHandler = std::move(handler);
}

void Host::SetIntegrationApiVersion(int32_t version)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_integrationApiVersion = version;
}

// `data` must point to an int32_t for the version query, since the version is written through it:
// with the default setting the sender finds 14 there and gets true. Other ids and a null pointer
// answer false and write nothing.
bool Host::DefaultPluginMessage(int32_t id, void* data) const
{
    if (id != kApiVersionQuery || data == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    *static_cast<int32_t*>(data) = m_integrationApiVersion;
    return true;
}

// The copied records still hold plain pointers to the nodes, so they can be followed only while
// those nodes exist.
std::vector<NodeMessageRecord> Host::NodeMessages() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nodeMessages;
}

void Host::ClearNodeMessages()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nodeMessages.clear();
}

int Host::ResourceInits() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_resourceInits;
}

int Host::ResourceFrees() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_resourceFrees;
}

std::string Host::ResourcePath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_resourcePath;
}

} // namespace aurilex_host
