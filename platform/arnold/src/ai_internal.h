#pragma once

// Internal structures shared by the implementation files; not part of the API.

#include "ai.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ai_layer
{

/// Hands a block of element storage back: large blocks to the pool they may be taken from again.
struct StorageReturn
{
    size_t capacity = 0;
    void operator()(unsigned char* block) const;
};

/// Element storage of an array: at least the bytes asked for.
using Storage = std::unique_ptr<unsigned char[], StorageReturn>;

/// Storage of at least `bytes` bytes (contents unspecified); empty when memory is exhausted.
Storage AllocateStorage(size_t bytes);

} // namespace ai_layer

struct AtArray
{
    uint32_t nelements = 0;
    uint8_t nkeys = 0;
    uint8_t type = AI_TYPE_NONE;
    ai_layer::Storage data;
    // The node whose parameter holds the array; nullptr while the caller owns it.
    const AtNode* owner = nullptr;
};

namespace ai_layer
{

/// Bytes per element of a type code; 0 for codes that arrays cannot hold.
size_t ElementSize(uint8_t type);
/// Whether elements of the type code are made of floats (FLOAT, RGB, RGBA, VECTOR, VECTOR2,
/// MATRIX).
bool HasFloatComponents(uint8_t type);
/// The .ass name of a type code ("VECTOR"); "?" for unknown codes.
const char* TypeName(uint8_t type);
/// Logs a formatted message at the given severity.
void Log(int severity, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// The plain part of a parameter value; which member is meaningful follows from the type.
union Pod
{
    uint8_t byte;
    int i;
    unsigned u;
    bool b;
    float f;
    AtVector v;
    AtVector2 v2;
    AtRGB rgb;
    AtMatrix m;
    void* ptr; // POINTER and NODE
};

/// One parameter value. Which member is meaningful follows from the parameter's type.
struct Value
{
    Pod pod;
    AtString str;
    AtArray* array = nullptr; // owned by the node
};

/// What values a parameter or user data takes.
struct Slot
{
    AtString name;
    uint8_t type = AI_TYPE_NONE;    // ARRAY for every array
    uint8_t subtype = AI_TYPE_NONE; // element type of an array
    const std::vector<AtString>* enumValues = nullptr;
    bool takesIntArray = false; // a UINT array parameter that also takes INT
};

} // namespace ai_layer

struct AtParamEntry
{
    ai_layer::Slot slot;
    ai_layer::Value defaultValue; // arrays: none here, each node gets an empty array of its own
    bool defaultIdentityMatrix = false; // the default array is one identity key instead
};

struct AtNodeEntry
{
    AtString name;
    int typeMask = AI_NODE_UNDEFINED;
    std::vector<AtParamEntry> params; // params[0] is "name"
};

struct AtUserParamEntry
{
    ai_layer::Slot slot;
    int category = AI_USERDEF_UNDEFINED;
};

struct AtNode
{
    AtUniverse* universe = nullptr;
    // Creation order within the universe, which decides among nodes of the same name.
    uint64_t serial = 0;
    const AtNode* parent = nullptr;
    const AtNodeEntry* entry = nullptr;
    std::vector<ai_layer::Value> values; // one per entry parameter
    std::vector<bool> isSet;             // set since creation, as .ass writes it
    std::vector<std::unique_ptr<AtUserParamEntry>> userEntries;
    std::vector<ai_layer::Value> userValues;
    std::vector<bool> userSet;
};

struct AtUniverse
{
    std::map<uint64_t, AtNode*> nodes; // by serial: in creation order
    // The nodes whose type has NODE parameters, which must forget a node that is destroyed.
    std::vector<AtNode*> referrers;
    // Named nodes by the interned text of their name, each list in creation order: translators
    // probe names one after the other while they look for a free one.
    std::unordered_map<const char*, std::vector<AtNode*>> byName;
    uint64_t nextSerial = 0;
};

namespace ai_layer
{
inline const Slot& SlotOf(const AtParamEntry& entry)
{
    return entry.slot;
}
inline const Slot& SlotOf(const std::unique_ptr<AtUserParamEntry>& entry)
{
    return entry->slot;
}

/// The index of the parameter or user data named `name` in a node type's or a node's list;
/// the list's size when there is none.
template <typename Entries>
size_t IndexOfName(const Entries& entries, const AtString name)
{
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (SlotOf(entries[i]).name == name)
        {
            return i;
        }
    }
    return entries.size();
}

/// The built-in node types, in a fixed order.
const std::vector<AtNodeEntry>& NodeEntries();
/// Frees a node's arrays and the node.
void FreeNode(AtNode* node);
/// The default universe, or nullptr when AiBegin has not made one.
AtUniverse* DefaultUniverse();
} // namespace ai_layer
