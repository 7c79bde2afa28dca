/*
 * Keeps universes and their nodes and gives typed access to node parameters and user data. AiNode
 * creates a node from its type's entry and registers it in the universe by serial, by name and,
 * where the type has NODE parameters, among the referrers; AiNodeDestroy undoes this before
 * freeing the node. Setters and getters find the slot and value by name and check the type, and
 * setters then flag the parameter as set. A node owns the arrays it holds, and the owner field of
 * an array records that.
 */
#include "ai_internal.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

namespace
{
using ai_layer::Pod;
using ai_layer::Slot;
using ai_layer::Value;

// Stands in wherever a caller passes a null universe. AiBegin fills it, and AiEnd or destroying
// that universe clears it.
AtUniverse* g_defaultUniverse = nullptr;

const AtString kName("name");

// The result is still null when the caller passed null and there is no default universe, so
// callers check it.
AtUniverse* Resolve(const AtUniverse* universe)
{
    return universe != nullptr ? const_cast<AtUniverse*>(universe) : g_defaultUniverse;
}

const char* NameOf(const AtNode* node)
{
    // Index 0 is the name in every node type, because EntryBuilder adds it first.
    return node->values[0].str.c_str();
}

/// A parameter or user data of a node, found by name.
struct Ref
{
    const Slot* slot = nullptr;
    // Points into the node's own vectors. AiNodeDeclare may move userValues when it grows, so a
    // Ref is used at once and not kept across calls.
    Value* value = nullptr;
    bool user = false;
    // Counts in values and isSet, or in userValues and userSet when user is true.
    size_t index = 0;
};

// Searches the built-in parameters first and then the user data. AiNodeDeclare refuses a name
// found here, so a name cannot stand in both lists. When nothing matches, ref is left untouched.
bool Find(const AtNode* node, const AtString param, Ref& ref)
{
    const auto& params = node->entry->params;
    const size_t i = ai_layer::IndexOfName(params, param);
    if (i < params.size())
    {
        ref = Ref{&params[i].slot, const_cast<Value*>(&node->values[i]), false, i};
        return true;
    }
    const size_t u = ai_layer::IndexOfName(node->userEntries, param);
    if (u < node->userEntries.size())
    {
        ref = Ref{&node->userEntries[u]->slot, const_cast<Value*>(&node->userValues[u]), true, u};
        return true;
    }
    return false;
}

// Called once a value has been accepted, so a rejected set leaves the flag as it was.
void MarkSet(AtNode* node, const Ref& ref)
{
    if (ref.user)
    {
        node->userSet[ref.index] = true;
    }
    else
    {
        node->isSet[ref.index] = true;
    }
}

// The match is otherwise exact. In particular a NODE slot does not accept POINTER, which is why
// AiNodeSetPtr and AiNodeGetPtr test the slot type themselves.
bool Accepts(const Slot& slot, uint8_t type)
{
    if (slot.type == type)
    {
        return true;
    }
    // An enum takes its text or its index.
    return slot.type == AI_TYPE_ENUM && (type == AI_TYPE_STRING || type == AI_TYPE_INT);
}

const char* SlotTypeName(const Slot& slot)
{
    return ai_layer::TypeName(slot.type);
}

// Finds the parameter for an access of the given type, logging at the given severity why it
// cannot be made.
bool Lookup(const AtNode* node, const AtString param, uint8_t type, const char* function,
            int severity, Ref& ref)
{
    // The checks run from node to name to type, because each later message uses what the earlier
    // checks have established. Setters pass error severity and getters pass warning.
    if (node == nullptr)
    {
        ai_layer::Log(severity, "%s: null node (parameter '%s')", function, param.c_str());
        return false;
    }
    if (!Find(node, param, ref))
    {
        ai_layer::Log(severity, "%s: node '%s' (%s) has no parameter '%s'", function, NameOf(node),
                      node->entry->name.c_str(), param.c_str());
        return false;
    }
    if (!Accepts(*ref.slot, type))
    {
        ai_layer::Log(severity, "%s: parameter '%s' of node '%s' is %s, not %s", function,
                      param.c_str(), NameOf(node), SlotTypeName(*ref.slot),
                      ai_layer::TypeName(type));
        return false;
    }
    return true;
}

// Sets a parameter whose value is one plain member.
template <typename T>
void SetPlain(AtNode* node, const AtString param, uint8_t type, const char* function,
              T Pod::*member, T value)
{
    // When the lookup fails, both the old value and its set flag stay.
    Ref ref;
    if (Lookup(node, param, type, function, AI_SEVERITY_ERROR, ref))
    {
        ref.value->pod.*member = value;
        MarkSet(node, ref);
    }
}

// Reads a parameter whose value is one plain member; zero when it cannot be read.
template <typename T>
T GetPlain(const AtNode* node, const AtString param, uint8_t type, const char* function,
           T Pod::*member)
{
    Ref ref;
    if (!Lookup(node, param, type, function, AI_SEVERITY_WARNING, ref))
    {
        return T{};
    }
    return ref.value->pod.*member;
}

std::string Lower(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
    {
        // The cast to unsigned char is needed because tolower is undefined for negative char
        // values other than EOF.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Splits at whitespace. A run of blanks adds no empty token, so " constant  ARRAY float" gives
// three words.
std::vector<std::string> Tokens(const char* text)
{
    std::vector<std::string> tokens;
    std::string current;
    for (const char* p = text; *p != '\0'; ++p)
    {
        if (std::isspace(static_cast<unsigned char>(*p)))
        {
            if (!current.empty())
            {
                tokens.push_back(current);
                current.clear();
            }
        }
        else
        {
            current += *p;
        }
    }
    // The last word usually has no whitespace after it to push it, so it is added here.
    if (!current.empty())
    {
        tokens.push_back(current);
    }
    return tokens;
}

// Ignores case. An unknown word gives AI_USERDEF_UNDEFINED, which AiNodeDeclare reports as a bad
// declaration.
int CategoryOf(const std::string& word)
{
    const std::string w = Lower(word);
    if (w == "constant")
    {
        return AI_USERDEF_CONSTANT;
    }
    if (w == "uniform")
    {
        return AI_USERDEF_UNIFORM;
    }
    if (w == "varying")
    {
        return AI_USERDEF_VARYING;
    }
    if (w == "indexed")
    {
        return AI_USERDEF_INDEXED;
    }
    return AI_USERDEF_UNDEFINED;
}

// Ignores case, and only the types in this table can be declared; a word such as "node" or "rgba"
// gives AI_TYPE_NONE.
uint8_t UserTypeOf(const std::string& word)
{
    static const struct
    {
        const char* name;
        uint8_t type;
    } kTypes[] = {{"byte", AI_TYPE_BYTE},     {"int", AI_TYPE_INT},
                  {"uint", AI_TYPE_UINT},     {"bool", AI_TYPE_BOOLEAN},
                  {"float", AI_TYPE_FLOAT},   {"rgb", AI_TYPE_RGB},
                  {"vector", AI_TYPE_VECTOR}, {"vector2", AI_TYPE_VECTOR2},
                  {"string", AI_TYPE_STRING}, {"matrix", AI_TYPE_MATRIX}};
    const std::string w = Lower(word);
    for (const auto& t : kTypes)
    {
        if (w == t.name)
        {
            return t.type;
        }
    }
    return AI_TYPE_NONE;
}

// Keeps the universe's name index in step with the node's name.
void IndexName(AtNode* node)
{
    // A node with an empty name is left out of the index, so a lookup by name cannot return it.
    const AtString name = node->values[0].str;
    if (name.empty())
    {
        return;
    }
    // The map is keyed by the address of the text, not by its characters. That works because equal
    // names share one interned string.
    std::vector<AtNode*>& named = node->universe->byName[name.c_str()];
    // Inserting by serial keeps the oldest node first even after a rename. If serials 2 and 7
    // already bear the name, renaming node 5 to it gives 2, 5, 7.
    const auto at =
        std::upper_bound(named.begin(), named.end(), node,
                         [](const AtNode* a, const AtNode* b) { return a->serial < b->serial; });
    named.insert(at, node);
}

// Reads the name from the node itself, so it must run before the name is overwritten or the node
// is freed.
void UnindexName(AtNode* node)
{
    const AtString name = node->values[0].str;
    if (name.empty())
    {
        return;
    }
    auto& byName = node->universe->byName;
    const auto found = byName.find(name.c_str());
    if (found == byName.end())
    {
        return;
    }
    std::vector<AtNode*>& named = found->second;
    named.erase(std::remove(named.begin(), named.end(), node), named.end());
    // An emptied list is dropped, or names no longer in use would pile up in the map.
    if (named.empty())
    {
        byName.erase(found);
    }
}

// Start value for declared user data, which has no default in a type entry. Its array pointer
// stays null until AiNodeSetArray, unlike a built-in array parameter.
Value ZeroValue()
{
    Value v;
    std::memset(&v.pod, 0, sizeof(v.pod));
    return v;
}
} // namespace

AtUniverse* ai_layer::DefaultUniverse()
{
    return g_defaultUniverse;
}

// Releases memory only and leaves the universe's indexes alone, so callers must unregister the
// node first or be tearing down the whole universe. Targets of POINTER and NODE values are not
// freed.
void ai_layer::FreeNode(AtNode* node)
{
    for (Value& v : node->values)
    {
        delete v.array;
    }
    for (Value& v : node->userValues)
    {
        delete v.array;
    }
    delete node;
}

AI_API void AiBegin()
{
    // Calls are not counted: a second AiBegin keeps the existing universe, and a single AiEnd
    // destroys it.
    if (g_defaultUniverse == nullptr)
    {
        g_defaultUniverse = AiUniverse();
    }
}

AI_API void AiEnd()
{
    // Without a default universe this passes null, which AiUniverseDestroy ignores.
    AiUniverseDestroy(g_defaultUniverse);
    g_defaultUniverse = nullptr;
}

AI_API AtUniverse* AiUniverse()
{
    return new AtUniverse();
}

AI_API void AiUniverseDestroy(AtUniverse* universe)
{
    if (universe == nullptr)
    {
        return;
    }
    // Frees the nodes directly, because AiNodeDestroy would erase from the map during this walk.
    // References between the nodes need no clearing, since they all go together.
    for (const auto& [serial, node] : universe->nodes)
    {
        ai_layer::FreeNode(node);
    }
    // Destroying the default universe directly must also forget it, or Resolve would return freed
    // memory and AiBegin would not create a new one.
    if (universe == g_defaultUniverse)
    {
        g_defaultUniverse = nullptr;
    }
    delete universe;
}

AI_API AtNode* AiNode(AtUniverse* universe, const AtString nentry_name, const AtString name,
                      const AtNode* parent)
{
    AtUniverse* u = Resolve(universe);
    if (u == nullptr)
    {
        ai_layer::Log(AI_SEVERITY_ERROR, "AiNode: no universe for node '%s' of type '%s'",
                      name.c_str(), nentry_name.c_str());
        return nullptr;
    }
    const AtNodeEntry* entry = AiNodeEntryLookUp(nentry_name);
    if (entry == nullptr)
    {
        ai_layer::Log(AI_SEVERITY_ERROR, "AiNode: unknown node type '%s' for node '%s'",
                      nentry_name.c_str(), name.c_str());
        return nullptr;
    }
    // A duplicate name under the same parent only causes a warning. The node is still created, and
    // lookups go on returning the older one.
    if (!name.empty() && AiNodeLookUpByName(u, name, parent) != nullptr)
    {
        ai_layer::Log(AI_SEVERITY_WARNING, "AiNode: node name '%s' is already in use",
                      name.c_str());
    }
    auto* node = new AtNode();
    node->universe = u;
    node->parent = parent;
    node->entry = entry;
    node->values.reserve(entry->params.size());
    // Values are added in the order of the entry's parameters, so values[i] belongs to params[i];
    // Find depends on this.
    for (const AtParamEntry& p : entry->params)
    {
        Value v = p.defaultValue;
        // The default holds no array, so each node allocates its own: one element for an identity
        // matrix, none otherwise.
        if (p.slot.type == AI_TYPE_ARRAY)
        {
            // Built-in array parameters always hold an array, as in the renderer.
            v.array = AiArrayAllocate(p.defaultIdentityMatrix ? 1 : 0, 1, p.slot.subtype);
            if (v.array != nullptr)
            {
                if (p.defaultIdentityMatrix)
                {
                    AiArraySetMtx(v.array, 0, AiM4Identity());
                }
                // The owner mark makes AiNodeSetArray refuse this array if it is later offered to
                // another parameter.
                v.array->owner = node;
            }
        }
        node->values.push_back(v);
    }
    // The name is written directly and all flags start as false, so a name given at creation does
    // not count as set.
    node->values[0].str = name;
    node->isSet.assign(entry->params.size(), false);
    // Serials only grow and are not handed out again after a node is destroyed, which keeps the
    // map in creation order.
    node->serial = u->nextSerial++;
    u->nodes.emplace(node->serial, node);
    // Needs the universe, name and serial assigned above, since it files the node by name and
    // sorts it by serial.
    IndexName(node);
    // Membership depends on the type, not on whether a reference is set, so later setters need not
    // update the list.
    if (std::any_of(entry->params.begin(), entry->params.end(),
                    [](const AtParamEntry& p) { return p.slot.type == AI_TYPE_NODE; }))
    {
        u->referrers.push_back(node);
    }
    return node;
}

AI_API AtNode* AiNodeLookUpByName(const AtUniverse* universe, const AtString name,
                                  const AtNode* parent)
{
    const AtUniverse* u = Resolve(universe);
    if (u == nullptr || name.empty())
    {
        return nullptr;
    }
    const auto found = u->byName.find(name.c_str());
    if (found == u->byName.end())
    {
        return nullptr;
    }
    // The list is in creation order, so the oldest match wins. The parent must be equal: a null
    // parent finds only nodes that have none, not nodes under any parent.
    for (AtNode* node : found->second)
    {
        if (node->parent == parent)
        {
            return node;
        }
    }
    return nullptr;
}

AI_API bool AiNodeDestroy(AtNode* node)
{
    if (node == nullptr)
    {
        return false;
    }
    AtUniverse* u = node->universe;
    // The serial and the name are read from the node, so all unregistering comes before FreeNode.
    u->nodes.erase(node->serial);
    UnindexName(node);
    u->referrers.erase(std::remove(u->referrers.begin(), u->referrers.end(), node),
                       u->referrers.end());
    // Node parameters of the others must not keep pointing at freed memory.
    for (AtNode* other : u->referrers)
    {
        const auto& params = other->entry->params;
        for (size_t i = 0; i < params.size(); ++i)
        {
            // Only built-in NODE parameters are searched. User data cannot be declared with that
            // type, and POINTER values are left alone as opaque to the node.
            if (params[i].slot.type == AI_TYPE_NODE && other->values[i].pod.ptr == node)
            {
                other->values[i].pod.ptr = nullptr;
            }
        }
    }
    ai_layer::FreeNode(node);
    return true;
}

AI_API const char* AiNodeGetName(const AtNode* node)
{
    // A null node gives an empty string rather than null, so the result can be printed directly.
    return node != nullptr ? NameOf(node) : "";
}

AI_API AtUniverse* AiNodeGetUniverse(const AtNode* node)
{
    return node != nullptr ? node->universe : nullptr;
}

AI_API const AtNodeEntry* AiNodeGetNodeEntry(const AtNode* node)
{
    return node != nullptr ? node->entry : nullptr;
}

// Compares the exact type name, not the category: a polymesh node matches "polymesh" but not the
// name of a broader group.
AI_API bool AiNodeIs(const AtNode* node, const AtString type)
{
    return node != nullptr && node->entry->name == type;
}

// Holds a snapshot of the matching nodes in creation order. Nodes created later are not visited,
// and a node still to come must stay alive until it has been returned; the one just returned may
// be destroyed.
struct AtNodeIterator
{
    std::vector<AtNode*> nodes;
    size_t next = 0;
};

AI_API AtNodeIterator* AiUniverseGetNodeIterator(const AtUniverse* universe, unsigned node_mask)
{
    auto* iter = new AtNodeIterator();
    // With no universe the iterator is empty but still allocated, so the caller destroys it in
    // every case.
    if (const AtUniverse* u = Resolve(universe))
    {
        for (const auto& [serial, node] : u->nodes)
        {
            // One shared bit is enough, so a mask may combine several categories, such as shapes
            // and cameras.
            if ((static_cast<unsigned>(node->entry->typeMask) & node_mask) != 0)
            {
                iter->nodes.push_back(node);
            }
        }
    }
    return iter;
}

AI_API bool AiNodeIteratorFinished(const AtNodeIterator* iter)
{
    // A null iterator counts as finished, which also makes AiNodeIteratorGetNext return null for
    // it.
    return iter == nullptr || iter->next >= iter->nodes.size();
}

AI_API AtNode* AiNodeIteratorGetNext(AtNodeIterator* iter)
{
    if (AiNodeIteratorFinished(iter))
    {
        return nullptr;
    }
    return iter->nodes[iter->next++];
}

AI_API void AiNodeIteratorDestroy(AtNodeIterator* iter)
{
    delete iter;
}

AI_API bool AiNodeDeclare(AtNode* node, const AtString param, const char* declaration)
{
    if (node == nullptr || param.empty() || declaration == nullptr)
    {
        ai_layer::Log(AI_SEVERITY_ERROR, "AiNodeDeclare: null node, name or declaration");
        return false;
    }
    Ref existing;
    // A name already taken by a built-in parameter or earlier user data gives false without a
    // message, and the existing declaration stays.
    if (Find(node, param, existing))
    {
        return false;
    }
    const std::vector<std::string> tokens = Tokens(declaration);
    // A blank declaration has no first or last word, so both reads are guarded and the case ends
    // in the error below.
    const int category = tokens.empty() ? AI_USERDEF_UNDEFINED : CategoryOf(tokens[0]);
    // Two forms pass: "uniform VECTOR" with two words and "constant ARRAY FLOAT" with three.
    // "constant FLOAT extra" has three words but no ARRAY in the middle and is refused.
    const bool hasArray = tokens.size() == 3 && Lower(tokens[1]) == "array";
    const uint8_t type = tokens.empty() ? AI_TYPE_NONE : UserTypeOf(tokens.back());
    const bool shapeOk = tokens.size() == 2 || hasArray;
    if (category == AI_USERDEF_UNDEFINED || type == AI_TYPE_NONE || !shapeOk)
    {
        ai_layer::Log(AI_SEVERITY_ERROR,
                      "AiNodeDeclare: cannot declare '%s' on node '%s': '%s' is not "
                      "\"constant|uniform|varying|indexed [ARRAY] TYPE\"",
                      param.c_str(), NameOf(node), declaration);
        return false;
    }
    // The entry lives on the heap so that its address survives growth of the vector;
    // AiNodeLookUpUserParameter hands that address out.
    auto entry = std::make_unique<AtUserParamEntry>();
    entry->category = category;
    entry->slot.name = param;
    // Only "constant" holds a single value; every other category holds one per element.
    if (category == AI_USERDEF_CONSTANT && !hasArray)
    {
        entry->slot.type = type;
    }
    else
    {
        // "uniform FLOAT" and "constant ARRAY FLOAT" both end up here as an array of FLOAT, and
        // only the category tells them apart.
        entry->slot.type = AI_TYPE_ARRAY;
        entry->slot.subtype = type;
    }
    // The three vectors share one index and must grow together.
    node->userEntries.push_back(std::move(entry));
    node->userValues.push_back(ZeroValue());
    node->userSet.push_back(false);
    return true;
}

AI_API const AtUserParamEntry* AiNodeLookUpUserParameter(const AtNode* node, const AtString param)
{
    if (node == nullptr)
    {
        return nullptr;
    }
    // Searches user data only, so a built-in parameter name gives null here.
    const size_t index = ai_layer::IndexOfName(node->userEntries, param);
    return index < node->userEntries.size() ? node->userEntries[index].get() : nullptr;
}

AI_API AtString AiUserParamGetName(const AtUserParamEntry* entry)
{
    return entry != nullptr ? entry->slot.name : AtString();
}

AI_API uint8_t AiUserParamGetType(const AtUserParamEntry* entry)
{
    return entry != nullptr ? entry->slot.type : static_cast<uint8_t>(AI_TYPE_NONE);
}

AI_API uint8_t AiUserParamGetArrayType(const AtUserParamEntry* entry)
{
    return entry != nullptr ? entry->slot.subtype : static_cast<uint8_t>(AI_TYPE_NONE);
}

AI_API int AiUserParamGetCategory(const AtUserParamEntry* entry)
{
    return entry != nullptr ? entry->category : AI_USERDEF_UNDEFINED;
}

AI_API void AiNodeSetStr(AtNode* node, const AtString param, const AtString value)
{
    Ref ref;
    if (!Lookup(node, param, AI_TYPE_STRING, "AiNodeSetStr", AI_SEVERITY_ERROR, ref))
    {
        return;
    }
    if (ref.slot->type == AI_TYPE_ENUM)
    {
        // Enum slots come from EntryBuilder::Enum, which sets enumValues, so the pointer is valid
        // whenever the slot type is ENUM.
        const auto& values = *ref.slot->enumValues;
        const auto it = std::find(values.begin(), values.end(), value);
        if (it == values.end())
        {
            std::string allowed;
            for (const AtString& v : values)
            {
                allowed += allowed.empty() ? "" : ", ";
                allowed += v.c_str();
            }
            ai_layer::Log(AI_SEVERITY_ERROR,
                          "AiNodeSetStr: '%s' is not a value of enum parameter '%s' of node "
                          "'%s' (%s)",
                          value.c_str(), param.c_str(), NameOf(node), allowed.c_str());
            return;
        }
        // An enum is stored as its position in the list: "linear" for subdiv_type becomes 2, which
        // AiNodeGetInt returns as it is.
        ref.value->pod.i = static_cast<int>(it - values.begin());
    }
    else if (!ref.user && ref.index == 0)
    {
        // Setting the name the node already has must not warn, since the lookup would find the
        // node itself. With a real clash the rename still goes ahead.
        if (!value.empty() && value != ref.value->str &&
            AiNodeLookUpByName(node->universe, value, node->parent) != nullptr)
        {
            ai_layer::Log(AI_SEVERITY_WARNING, "AiNodeSetStr: node name '%s' is already in use",
                          value.c_str());
        }
        // The node has to leave the index under its old name before the text changes, because
        // UnindexName finds the list through the current name.
        UnindexName(node);
        ref.value->str = value;
        IndexName(node);
    }
    else
    {
        ref.value->str = value;
    }
    MarkSet(node, ref);
}

AI_API void AiNodeSetInt(AtNode* node, const AtString param, int value)
{
    Ref ref;
    if (!Lookup(node, param, AI_TYPE_INT, "AiNodeSetInt", AI_SEVERITY_ERROR, ref))
    {
        return;
    }
    // Only enums have a range: subdiv_type has three values and takes 0 to 2. A plain INT
    // parameter takes any int.
    if (ref.slot->type == AI_TYPE_ENUM &&
        (value < 0 || static_cast<size_t>(value) >= ref.slot->enumValues->size()))
    {
        ai_layer::Log(AI_SEVERITY_ERROR,
                      "AiNodeSetInt: %d is not an index of enum parameter '%s' of node '%s' "
                      "(0 to %zu)",
                      value, param.c_str(), NameOf(node), ref.slot->enumValues->size() - 1);
        return;
    }
    // Enums and integers share Pod::i, so one write serves both.
    ref.value->pod.i = value;
    MarkSet(node, ref);
}

AI_API void AiNodeSetUInt(AtNode* node, const AtString param, unsigned value)
{
    SetPlain(node, param, AI_TYPE_UINT, "AiNodeSetUInt", &Pod::u, value);
}

AI_API void AiNodeSetBool(AtNode* node, const AtString param, bool value)
{
    SetPlain(node, param, AI_TYPE_BOOLEAN, "AiNodeSetBool", &Pod::b, value);
}

AI_API void AiNodeSetByte(AtNode* node, const AtString param, uint8_t value)
{
    SetPlain(node, param, AI_TYPE_BYTE, "AiNodeSetByte", &Pod::byte, value);
}

AI_API void AiNodeSetFlt(AtNode* node, const AtString param, float value)
{
    SetPlain(node, param, AI_TYPE_FLOAT, "AiNodeSetFlt", &Pod::f, value);
}

AI_API void AiNodeSetVec(AtNode* node, const AtString param, float x, float y, float z)
{
    SetPlain(node, param, AI_TYPE_VECTOR, "AiNodeSetVec", &Pod::v, AtVector{x, y, z});
}

AI_API void AiNodeSetVec2(AtNode* node, const AtString param, float x, float y)
{
    SetPlain(node, param, AI_TYPE_VECTOR2, "AiNodeSetVec2", &Pod::v2, AtVector2{x, y});
}

AI_API void AiNodeSetRGB(AtNode* node, const AtString param, float r, float g, float b)
{
    SetPlain(node, param, AI_TYPE_RGB, "AiNodeSetRGB", &Pod::rgb, AtRGB{r, g, b});
}

AI_API void AiNodeSetMatrix(AtNode* node, const AtString param, AtMatrix value)
{
    SetPlain(node, param, AI_TYPE_MATRIX, "AiNodeSetMatrix", &Pod::m, value);
}

AI_API void AiNodeSetPtr(AtNode* node, const AtString param, void* value)
{
    Ref ref;
    // Lookup would reject a NODE slot for POINTER access, so Find does the search. Lookup is then
    // called only to log why a null node or unknown name failed.
    if (node == nullptr || !Find(node, param, ref))
    {
        Lookup(node, param, AI_TYPE_POINTER, "AiNodeSetPtr", AI_SEVERITY_ERROR, ref);
        return;
    }
    // For a slot of neither type Lookup is certain to fail, and it logs the mismatch.
    if (ref.slot->type != AI_TYPE_POINTER && ref.slot->type != AI_TYPE_NODE)
    {
        Lookup(node, param, AI_TYPE_POINTER, "AiNodeSetPtr", AI_SEVERITY_ERROR, ref);
        return;
    }
    // Stores the bare pointer and takes no ownership. For a NODE parameter, AiNodeDestroy resets
    // it when the target goes away.
    ref.value->pod.ptr = value;
    MarkSet(node, ref);
}

// On success the node takes over the array and frees it later. After an error ownership is
// unchanged, so an array without an owner is still the caller's to free.
AI_API void AiNodeSetArray(AtNode* node, const AtString param, AtArray* array)
{
    Ref ref;
    if (!Lookup(node, param, AI_TYPE_ARRAY, "AiNodeSetArray", AI_SEVERITY_ERROR, ref))
    {
        return;
    }
    if (array == nullptr)
    {
        ai_layer::Log(AI_SEVERITY_ERROR,
                      "AiNodeSetArray: null array for parameter '%s' of node '%s'", param.c_str(),
                      NameOf(node));
        return;
    }
    // Must come before the owner test, because an array already held here has this node as its
    // owner and would be refused.
    if (array == ref.value->array)
    {
        // Handing back the array already held must not free it.
        MarkSet(node, ref);
        return;
    }
    // This also refuses an array held by another parameter of the same node, as FreeNode would
    // otherwise delete it twice.
    if (array->owner != nullptr)
    {
        ai_layer::Log(AI_SEVERITY_ERROR,
                      "AiNodeSetArray: the array for parameter '%s' of node '%s' already "
                      "belongs to node '%s'",
                      param.c_str(), NameOf(node), NameOf(array->owner));
        return;
    }
    const uint8_t want = ref.slot->subtype;
    const bool intForUInt = ref.slot->takesIntArray && array->type == AI_TYPE_INT;
    if (array->type != want && !intForUInt)
    {
        ai_layer::Log(AI_SEVERITY_ERROR,
                      "AiNodeSetArray: parameter '%s' of node '%s' takes an array of %s, not %s",
                      param.c_str(), NameOf(node), ai_layer::TypeName(want),
                      ai_layer::TypeName(array->type));
        return;
    }
    // The type changes only after all checks have passed, so a refused array goes back to the
    // caller unaltered.
    if (intForUInt)
    {
        // The renderer converts such an array to its parameter's type; the bits stay.
        array->type = AI_TYPE_UINT;
    }
    // Pointers to the old array obtained earlier from AiNodeGetArray are invalid from here on.
    delete ref.value->array;
    ref.value->array = array;
    array->owner = node;
    MarkSet(node, ref);
}

AI_API AtString AiNodeGetStr(const AtNode* node, const AtString param)
{
    Ref ref;
    if (!Lookup(node, param, AI_TYPE_STRING, "AiNodeGetStr", AI_SEVERITY_WARNING, ref))
    {
        return AtString();
    }
    if (ref.slot->type == AI_TYPE_ENUM)
    {
        // The index needs no check here, since both enum setters accept only positions within the
        // list.
        return (*ref.slot->enumValues)[static_cast<size_t>(ref.value->pod.i)];
    }
    return ref.value->str;
}

AI_API int AiNodeGetInt(const AtNode* node, const AtString param)
{
    // Works on an enum parameter too and then returns the index of its value.
    return GetPlain(node, param, AI_TYPE_INT, "AiNodeGetInt", &Pod::i);
}

AI_API unsigned AiNodeGetUInt(const AtNode* node, const AtString param)
{
    return GetPlain(node, param, AI_TYPE_UINT, "AiNodeGetUInt", &Pod::u);
}

AI_API bool AiNodeGetBool(const AtNode* node, const AtString param)
{
    return GetPlain(node, param, AI_TYPE_BOOLEAN, "AiNodeGetBool", &Pod::b);
}

AI_API uint8_t AiNodeGetByte(const AtNode* node, const AtString param)
{
    return GetPlain(node, param, AI_TYPE_BYTE, "AiNodeGetByte", &Pod::byte);
}

AI_API float AiNodeGetFlt(const AtNode* node, const AtString param)
{
    return GetPlain(node, param, AI_TYPE_FLOAT, "AiNodeGetFlt", &Pod::f);
}

AI_API AtVector AiNodeGetVec(const AtNode* node, const AtString param)
{
    return GetPlain(node, param, AI_TYPE_VECTOR, "AiNodeGetVec", &Pod::v);
}

AI_API AtVector2 AiNodeGetVec2(const AtNode* node, const AtString param)
{
    return GetPlain(node, param, AI_TYPE_VECTOR2, "AiNodeGetVec2", &Pod::v2);
}

AI_API AtRGB AiNodeGetRGB(const AtNode* node, const AtString param)
{
    return GetPlain(node, param, AI_TYPE_RGB, "AiNodeGetRGB", &Pod::rgb);
}

AI_API AtMatrix AiNodeGetMatrix(const AtNode* node, const AtString param)
{
    return GetPlain(node, param, AI_TYPE_MATRIX, "AiNodeGetMatrix", &Pod::m);
}

AI_API void* AiNodeGetPtr(const AtNode* node, const AtString param)
{
    Ref ref;
    if (node != nullptr && Find(node, param, ref) &&
        (ref.slot->type == AI_TYPE_POINTER || ref.slot->type == AI_TYPE_NODE))
    {
        return ref.value->pod.ptr;
    }
    // Reached only when the value cannot be read; the call serves for its warning, and its result
    // is not needed.
    Lookup(node, param, AI_TYPE_POINTER, "AiNodeGetPtr", AI_SEVERITY_WARNING, ref);
    return nullptr;
}

AI_API AtArray* AiNodeGetArray(const AtNode* node, const AtString param)
{
    Ref ref;
    if (!Lookup(node, param, AI_TYPE_ARRAY, "AiNodeGetArray", AI_SEVERITY_WARNING, ref))
    {
        return nullptr;
    }
    // The node keeps ownership, so the caller must not free the result. It is null for declared
    // array data that has not been set yet, and changing elements through it does not flag the
    // parameter as set.
    return ref.value->array;
}
