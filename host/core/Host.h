#pragma once
/// @file
/// The in-memory host: the host side of the SDK's function table. One Host at a time is the
/// current host; the table's functions are plain function pointers and reach it through one
/// process-wide pointer. A module cannot tell it from the real host.
///
/// Unload every module that kept the table before the Host goes: the table dies with it.

#include "HostNode.h"
#include "HostStrings.h"
#include "c4d_host_table.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace aurilex_host
{

/// Host API versions of the two host generations.
constexpr int32_t kApiR21 = 21000;
constexpr int32_t kApiR19 = 19053;

/// The plug-in message with which the integration is asked for its module API version.
constexpr int32_t kApiVersionQuery = 1034766;

/// Where a captured line came from.
enum class OutputSource
{
    Console,
    Logger,
    Critical,
};

/// One line a module (or in-process code) said, in the order said.
struct Output
{
    OutputSource source;
    /// UTF-8 of the host string (Console, Logger) or the text (Critical).
    std::string text;
    /// Logger only.
    std::string loggerId;
    int32_t audience = 0;
    int32_t meta = 0;
    /// Logger and Critical.
    std::string file;
    int32_t line = 0;
};

/// A plug-in message broadcast through the table.
struct PluginMessageRecord
{
    int32_t id;
    void* data;
};

/// A node message received through the table; `key` is the request's key for message 23.
struct NodeMessageRecord
{
    const Node* node;
    int32_t id;
    int32_t key;
    bool handled;
};

/// Answers a broadcast plug-in message; the answer goes back to the sender.
using PluginMessageHandler = std::function<bool(int32_t id, void* data)>;

/// Stores `pointer` in a value record as kind `kind`.
void SetGeDataPointer(GeData* record, void* pointer, int32_t kind = DA_VOID);
/// Stores a 32-bit integer (DA_LONG) in a value record.
void SetGeDataInt32(GeData* record, int32_t value);
/// The record's raw content.
const GeDataStorage& GeDataContent(const GeData* record);

class Host
{
public:
    /// A host reporting `api` in its table; it becomes the current host (one at a time).
    explicit Host(int32_t api = kApiR21);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    /// The current host, or null.
    static Host* Current();

    /// The table to hand to `c4d_main` (action 1, p1) or to install in-process.
    C4D_HostTable* Table() { return &m_table; }
    int32_t Api() const { return m_table.api; }
    void SetApi(int32_t api) { m_table.api = api; }

    // -- Scene -----------------------------------------------------------------------------

    /// Appends a top-level object and answers it.
    Node& AddObject(std::unique_ptr<Node> object);
    Node& AddObject(int32_t type, std::string name = {});
    HairObject& AddHairObject(const aurilex_standin::HairDesc& desc = {},
                              aurilex_standin::HairFaults faults = {}, std::string name = {});
    /// The first top-level object, or null.
    Node* FirstObject() const;
    const std::vector<std::unique_ptr<Node>>& Objects() const { return m_objects; }

    // -- Strings ---------------------------------------------------------------------------

    /// The key that a module of this host's api sends in message 23 for `text`: below 21000 the
    /// classic key over the bytes, otherwise the low 32 bits of the host's hash of the UTF-8
    /// decoded text (0 when the text is not UTF-8).
    int32_t NamedDataKey(const char* text) const;
    /// A new host string, as the module would get one; null when a failure is injected.
    HostString* NewString(std::u32string chars);
    /// Off, StringDefault answers null.
    void SetDefaultStringAvailable(bool on);
    const HostString* DefaultString() const { return &m_defaultString; }
    /// The next `count` string creations (decoding, classic, copy, node name) answer null.
    void FailNextStringCreations(int count);
    /// On, every StringGetCStringCopy answers null.
    void SetCStringCopiesFail(bool on);
    /// Host strings made and not yet freed.
    int64_t LiveStrings() const;
    /// Blocks handed out by StringGetCStringCopy and not yet freed with MemFree.
    int64_t LiveAllocations() const;

    // -- Value records ---------------------------------------------------------------------

    int64_t GeDataInits() const;
    int64_t GeDataFrees() const;

    // -- What the module said --------------------------------------------------------------

    /// Everything captured, in order.
    std::vector<Output> Outputs() const;
    std::vector<std::string> ConsoleLines() const;
    std::vector<Output> LoggerLines() const;
    std::vector<Output> CriticalOutputs() const;
    void ClearOutputs();

    /// Every broadcast plug-in message, in order.
    std::vector<PluginMessageRecord> PluginMessages() const;
    /// Replaces the answer to broadcast plug-in messages; an empty handler restores the default:
    /// the integration's version query (1034766) is answered by writing the version set with
    /// SetIntegrationApiVersion (default 14) into the int32 pointed to; others answer false.
    void SetPluginMessageHandler(PluginMessageHandler handler);
    void SetIntegrationApiVersion(int32_t version);

    /// Every node message received through the table, in order.
    std::vector<NodeMessageRecord> NodeMessages() const;
    void ClearNodeMessages();

    // -- Module resources ------------------------------------------------------------------

    int ResourceInits() const;
    int ResourceFrees() const;
    /// The plug-in path of the last ResourceInit.
    std::string ResourcePath() const;

private:
    friend struct TableFunctions;

    bool DefaultPluginMessage(int32_t id, void* data) const;

    C4D_HostTable m_table{};
    std::vector<std::unique_ptr<Node>> m_objects;
    HostString m_defaultString;

    mutable std::mutex m_mutex;
    bool m_defaultStringAvailable = true;
    int m_failingStringCreations = 0;
    bool m_cstringCopiesFail = false;
    int64_t m_liveStrings = 0;
    int64_t m_liveAllocations = 0;
    int64_t m_geDataInits = 0;
    int64_t m_geDataFrees = 0;
    std::vector<Output> m_outputs;
    std::vector<PluginMessageRecord> m_pluginMessages;
    PluginMessageHandler m_pluginMessageHandler;
    int32_t m_integrationApiVersion = 14;
    std::vector<NodeMessageRecord> m_nodeMessages;
    int m_resourceInits = 0;
    int m_resourceFrees = 0;
    std::string m_resourcePath;
};

} // namespace aurilex_host
