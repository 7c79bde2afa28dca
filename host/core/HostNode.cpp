/*
 * Implements the in-memory scene tree, whose nodes own their children, tags and cache through
 * lists of unique pointers. Children, tags and cache roots enter through one insertion routine,
 * which records the parent, the list and the position that sibling walking later relies on.
 * Setters store a value and then bump a dirty counter, so a caller detects changes by comparing
 * sums over time. A message goes to an installed handler if there is one, otherwise to the virtual
 * answer, which the hair object overrides to serve named data for the current host.
 */
#include "HostNode.h"

#include "Host.h"

#include <algorithm>
#include <cassert>

namespace aurilex_host
{

namespace
{
/// The value of kind T that `values` holds at `id`, or null.
template <typename T, typename Values>
const T* Held(const Values& values, int32_t id)
{
    const auto found = values.find(id);
    return found != values.end() ? std::get_if<T>(&found->second) : nullptr;
}
} // namespace

int32_t Container::GetInt32(int32_t id, int32_t preset) const
{
    const int32_t* value = Held<int32_t>(m_values, id);
    return value != nullptr ? *value : preset;
}

// Kinds are not converted: an id that holds the integer 5 yields `preset` here, not 5.0.
double Container::GetFloat(int32_t id, double preset) const
{
    const double* value = Held<double>(m_values, id);
    return value != nullptr ? *value : preset;
}

// The pointer refers into the container. Adding other ids leaves it valid, but setting this id
// again changes or destroys the text behind it.
const std::u32string* Container::GetString(int32_t id) const
{
    return Held<std::u32string>(m_values, id);
}

int32_t Container::GetType(int32_t id) const
{
    const auto found = m_values.find(id);
    if (found == m_values.end())
        return DA_NIL;
    // The order must match the alternatives of the variant in `m_values`, because its index
    // selects the entry: a double has index 1 and gives DA_REAL.
    constexpr int32_t kinds[] = {DA_LONG, DA_REAL, DA_STRING};
    return kinds[found->second.index()];
}

Node::Node(int32_t type, std::string name, Kind kind)
    : m_kind(kind), m_type(type), m_name(std::move(name))
{
}

Node::~Node() = default;

Node* Node::From(const BaseList2D* node)
{
    // Every node pointer a module holds came from AsList/AsObject/AsTag.
    return reinterpret_cast<Node*>(const_cast<BaseList2D*>(node));
}

Node* Node::From(const BaseObject* object)
{
    return reinterpret_cast<Node*>(const_cast<BaseObject*>(object));
}

Node* Node::From(const BaseTag* tag)
{
    return reinterpret_cast<Node*>(const_cast<BaseTag*>(tag));
}

// The base types form a flat list, so an indirect base matches only if it was added itself.
bool Node::IsInstanceOf(int32_t type) const
{
    return type == m_type ||
           std::find(m_baseTypes.begin(), m_baseTypes.end(), type) != m_baseTypes.end();
}

void Node::SetInt32(int32_t id, int32_t value)
{
    m_data.SetInt32(id, value);
    // The counter rises even when the new value equals the old one.
    Touch(DIRTYFLAGS_DATA);
}

void Node::SetFloat(int32_t id, double value)
{
    m_data.SetFloat(id, value);
    Touch(DIRTYFLAGS_DATA);
}

void Node::SetString(int32_t id, std::u32string value)
{
    m_data.SetString(id, std::move(value));
    Touch(DIRTYFLAGS_DATA);
}

Node& Node::Insert(NodeList& list, Node* up, std::unique_ptr<Node> node)
{
    node->m_up = up;
    node->m_siblings = &list;
    // Read before the push, the size is the new node's own index: in a list of two it becomes 2.
    node->m_index = list.size();
    list.push_back(std::move(node));
    return *list.back();
}

Node& Node::AddChild(std::unique_ptr<Node> child)
{
    return Insert(m_children, this, std::move(child));
}

Node& Node::AddChild(int32_t type, std::string name)
{
    return AddChild(std::make_unique<Node>(type, std::move(name)));
}

Node* Node::Down() const
{
    return m_children.empty() ? nullptr : m_children.front().get();
}

Node* Node::Next() const
{
    // Lists only grow (or go as a whole), so a node keeps its index among its siblings; walking a
    // scene of many siblings stays linear.
    if (m_siblings == nullptr || m_index + 1 >= m_siblings->size())
        return nullptr;
    assert((*m_siblings)[m_index].get() == this);
    return (*m_siblings)[m_index + 1].get();
}

Node& Node::AddTag(int32_t type, std::string name)
{
    // Tags have no place in the object hierarchy: no up, no next among objects.
    auto& tag = Insert(m_tags, nullptr, std::make_unique<Node>(type, std::move(name), Kind::Tag));
    // Without a sibling list, `Next` answers null even when more tags follow.
    tag.m_siblings = nullptr;
    return tag;
}

Node* Node::Tag(int32_t type) const
{
    for (const auto& tag : m_tags)
    {
        if (tag->m_type == type)
            return tag.get();
    }
    return nullptr;
}

Node* Node::SetCache(std::unique_ptr<Node> root)
{
    // This destroys the old root with its whole subtree, so pointers into the former cache dangle
    // from here on.
    m_cache.clear();
    Node* answer = nullptr;
    if (root != nullptr)
        answer = &Insert(m_cache, nullptr, std::move(root));
    // Clearing with a null root counts as a cache change too.
    Touch(DIRTYFLAGS_CACHE);
    return answer;
}

Node* Node::Cache() const
{
    return m_cache.empty() ? nullptr : m_cache.front().get();
}

void Node::SetMg(const Matrix& mg)
{
    m_mg = mg;
    Touch(DIRTYFLAGS_MATRIX);
}

// With two matrix and three data changes, asking for both flags gives 5. Only sums taken with the
// same flags can be compared.
uint32_t Node::Dirty(uint32_t flags) const
{
    uint32_t sum = 0;
    if ((flags & DIRTYFLAGS_MATRIX) != 0)
        sum += m_dirtyMatrix;
    if ((flags & DIRTYFLAGS_DATA) != 0)
        sum += m_dirtyData;
    if ((flags & DIRTYFLAGS_CACHE) != 0)
        sum += m_dirtyCache;
    return sum;
}

void Node::Touch(uint32_t flags)
{
    if ((flags & DIRTYFLAGS_MATRIX) != 0)
        ++m_dirtyMatrix;
    if ((flags & DIRTYFLAGS_DATA) != 0)
        ++m_dirtyData;
    if ((flags & DIRTYFLAGS_CACHE) != 0)
        ++m_dirtyCache;
}

void Node::SetPolygons(PolygonData data)
{
    m_polygons = std::move(data);
    Touch(DIRTYFLAGS_DATA);
}

bool Node::Receive(int32_t id, void* data)
{
    // An installed handler replaces `Message` entirely; its false is final and does not fall back
    // to the override.
    return m_messageHandler ? m_messageHandler(id, data) : Message(id, data);
}

bool Node::Message(int32_t, void*)
{
    return false;
}

std::unique_ptr<Node> MakePolygonObject(PolygonData data, std::string name)
{
    auto object = std::make_unique<Node>(Opolygon, std::move(name));
    object->SetPolygons(std::move(data));
    return object;
}

HairObject::HairObject(const aurilex_standin::HairDesc& desc, aurilex_standin::HairFaults faults,
                       std::string name)
    : Node(kHairObjectType, std::move(name)), m_hair(desc, std::move(faults))
{
}

bool HairObject::Message(int32_t id, void* data)
{
    const Host* host = Host::Current();
    if (id != MSG_NAMEDDATA || !m_answersNamedData || data == nullptr || host == nullptr)
        return false;
    const auto* request = static_cast<const NamedDataRequestRecord*>(data);
    // Keys are compared at run time because they depend on the current host.
    if (request->key == host->NamedDataKey(kInterfaceProviderKey))
    {
        // With the provider withheld, the request still counts as handled and its value stays as
        // the caller left it.
        if (!m_withoutProvider)
            SetGeDataPointer(request->value, m_hair.Provider(), DA_VOID);
        return true;
    }
    if (request->key == host->NamedDataKey(kChangeFlagKey))
    {
        SetGeDataInt32(request->value, m_hair.ContainsNewInterfaceHairData());
        return true;
    }
    return false;
}

} // namespace aurilex_host
