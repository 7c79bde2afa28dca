#pragma once
/// @file
/// Scene nodes of the in-memory host: objects and tags, and the hair object of the hair plug-in.
/// A module receives them as `BaseList2D*` / `BaseObject*` / `BaseTag*` and only hands them back
/// through the table.

#include "c4d_host_table.h"

#include "StandInHair.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace aurilex_host
{

/// The hair plug-in's hair object type.
constexpr int32_t kHairObjectType = 1050340;
/// The named-data keys that the hair object answers.
constexpr const char* kInterfaceProviderKey = "IInterfaceProvider";
constexpr const char* kChangeFlagKey = "ContainsNewInterfaceHairData";

/// The request record of node message 23, as the module fills it.
struct NamedDataRequestRecord
{
    int32_t key;
    int32_t padding;
    GeData* value;
};
static_assert(sizeof(NamedDataRequestRecord) == 16, "the request is 16 bytes");

/// A node's data container: one value by id, a 32-bit integer, a double or a text. Setting an id
/// replaces what it held, whatever its kind.
class Container
{
public:
    /// The integer `id`, or `preset` when there is none.
    int32_t GetInt32(int32_t id, int32_t preset = 0) const;
    /// The float `id`, or `preset` when there is none.
    double GetFloat(int32_t id, double preset = 0.0) const;
    /// The text `id`, or null when there is none.
    const std::u32string* GetString(int32_t id) const;
    /// DA_LONG, DA_REAL or DA_STRING for what `id` holds; DA_NIL for nothing.
    int32_t GetType(int32_t id) const;
    void SetInt32(int32_t id, int32_t value) { m_values[id] = value; }
    void SetFloat(int32_t id, double value) { m_values[id] = value; }
    void SetString(int32_t id, std::u32string value) { m_values[id] = std::move(value); }

private:
    std::map<int32_t, std::variant<int32_t, double, std::u32string>> m_values;
};

/// Points and polygons of a polygon object; four indices per polygon (c == d for a triangle).
struct PolygonData
{
    std::vector<Vector> points;
    std::vector<int32_t> polygons;
};

/// Answers a node message; true when handled.
using MessageHandler = std::function<bool(int32_t id, void* data)>;

/// An object or a tag. Objects own their children, tags and generator cache; changes made
/// through the setters bump the matching dirty counter.
class Node
{
public:
    enum class Kind
    {
        Object,
        Tag,
    };

    explicit Node(int32_t type, std::string name = {}, Kind kind = Kind::Object);
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    /// The node behind a pointer that the host handed out; null for null.
    static Node* From(const BaseList2D* node);
    static Node* From(const BaseObject* object);
    static Node* From(const BaseTag* tag);

    BaseList2D* AsList() { return reinterpret_cast<BaseList2D*>(this); }
    BaseObject* AsObject() { return reinterpret_cast<BaseObject*>(this); }
    BaseTag* AsTag() { return reinterpret_cast<BaseTag*>(this); }
    BaseContainer* AsContainer() { return reinterpret_cast<BaseContainer*>(&m_data); }

    Kind GetKind() const { return m_kind; }
    int32_t Type() const { return m_type; }
    /// Adds a base type for `IsInstanceOf`.
    void AddBaseType(int32_t type) { m_baseTypes.push_back(type); }
    /// True for the node's own type and its base types.
    bool IsInstanceOf(int32_t type) const;
    const std::string& Name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }

    const Container& Data() const { return m_data; }
    void SetInt32(int32_t id, int32_t value);
    void SetFloat(int32_t id, double value);
    void SetString(int32_t id, std::u32string value);

    /// Appends a child object and answers it.
    Node& AddChild(std::unique_ptr<Node> child);
    Node& AddChild(int32_t type, std::string name = {});
    Node* Up() const { return m_up; }
    Node* Down() const;
    Node* Next() const;

    /// Appends a tag of `type` and answers it.
    Node& AddTag(int32_t type, std::string name = {});
    /// The first tag of `type`, or null.
    Node* Tag(int32_t type) const;

    /// Replaces the generator cache with `root` (null: none) and answers the new root.
    Node* SetCache(std::unique_ptr<Node> root);
    Node* Cache() const;

    const Matrix& Mg() const { return m_mg; }
    void SetMg(const Matrix& mg);
    bool DeformMode() const { return m_deformMode; }
    void SetDeformMode(bool enabled) { m_deformMode = enabled; }
    int32_t RenderMode() const { return m_renderMode; }
    void SetRenderMode(int32_t mode) { m_renderMode = mode; }

    /// The sum of the counters named by `flags`; grows whenever one of them is bumped.
    uint32_t Dirty(uint32_t flags) const;
    /// Bumps the counters named by `flags`, as a change the host made would.
    void Touch(uint32_t flags);

    const PolygonData& Polygons() const { return m_polygons; }
    /// Replaces the geometry; counts as a data change.
    void SetPolygons(PolygonData data);

    /// Set, the handler answers the node's messages in place of `Message`.
    void SetMessageHandler(MessageHandler handler) { m_messageHandler = std::move(handler); }
    /// The node's answer to a message from a module.
    bool Receive(int32_t id, void* data);

protected:
    /// The node's own answer; plain nodes handle nothing.
    virtual bool Message(int32_t id, void* data);

private:
    using NodeList = std::vector<std::unique_ptr<Node>>;
    /// Appends `node` to `list` (children, tags, cache or the host's top level) below `up`.
    static Node& Insert(NodeList& list, Node* up, std::unique_ptr<Node> node);

    Kind m_kind;
    int32_t m_type;
    std::vector<int32_t> m_baseTypes;
    std::string m_name;
    Container m_data;
    Node* m_up = nullptr;
    NodeList* m_siblings = nullptr;
    size_t m_index = 0;
    NodeList m_children;
    NodeList m_tags;
    NodeList m_cache;
    Matrix m_mg{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    bool m_deformMode = true;
    int32_t m_renderMode = MODE_UNDEF;
    uint32_t m_dirtyMatrix = 0;
    uint32_t m_dirtyData = 0;
    uint32_t m_dirtyCache = 0;
    PolygonData m_polygons;
    MessageHandler m_messageHandler;

    friend class Host;
};

/// A polygon object (type Opolygon).
std::unique_ptr<Node> MakePolygonObject(PolygonData data, std::string name = {});

/// The hair plug-in's hair object: type 1050340, carrying a stand-in hair. It answers node
/// message 23 for "IInterfaceProvider" (DA_VOID, the stand-in's provider) and
/// "ContainsNewInterfaceHairData" (DA_LONG, the stand-in's change flag), keyed as the current
/// host's api says (see Host::NamedDataKey).
class HairObject : public Node
{
public:
    explicit HairObject(const aurilex_standin::HairDesc& desc = {},
                        aurilex_standin::HairFaults faults = {}, std::string name = {});

    aurilex_standin::StandInHair& Hair() { return m_hair; }

    /// Off, message 23 is not answered at all.
    void SetAnswersNamedData(bool on) { m_answersNamedData = on; }
    /// On, "IInterfaceProvider" is answered (true) but no pointer is stored.
    void SetAnswersWithoutProvider(bool on) { m_withoutProvider = on; }

protected:
    bool Message(int32_t id, void* data) override;

private:
    aurilex_standin::StandInHair m_hair;
    bool m_answersNamedData = true;
    bool m_withoutProvider = false;
};

} // namespace aurilex_host
