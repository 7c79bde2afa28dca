#pragma once

// Universes, nodes of the built-in node types, their parameters and user data.

#include "ai_array.h"
#include "ai_types.h"

struct AtUniverse;
struct AtNode;
struct AtNodeEntry;
struct AtParamEntry;
struct AtUserParamEntry;
struct AtNodeIterator;

// Node type masks (AiNodeEntryGetType, iterator and .ass write masks).
#define AI_NODE_UNDEFINED 0x0000
#define AI_NODE_OPTIONS 0x0001
#define AI_NODE_CAMERA 0x0002
#define AI_NODE_LIGHT 0x0004
#define AI_NODE_SHAPE 0x0008
#define AI_NODE_SHADER 0x0010
#define AI_NODE_ALL 0xFFFF

// User data categories (AiUserParamGetCategory).
#define AI_USERDEF_UNDEFINED 0
#define AI_USERDEF_CONSTANT 1
#define AI_USERDEF_UNIFORM 2
#define AI_USERDEF_VARYING 3
#define AI_USERDEF_INDEXED 4

/// Makes the default universe (the one that a nullptr universe argument means) if there is none.
AI_API void AiBegin();
/// Destroys the default universe and everything in it.
AI_API void AiEnd();

/// A new, empty universe; free it with AiUniverseDestroy.
AI_API AtUniverse* AiUniverse();
/// Frees the universe, every node in it and every array those nodes own. nullptr is ignored.
AI_API void AiUniverseDestroy(AtUniverse* universe);

/// A new node of the named type in the universe (nullptr: the default universe), named name
/// (empty: unnamed). nullptr, after an error, for an unknown type or no universe.
AI_API AtNode* AiNode(AtUniverse* universe, const AtString nentry_name,
                      const AtString name = AtString(), const AtNode* parent = nullptr);
/// The first node, in creation order, with that name and parent; nullptr if none.
AI_API AtNode* AiNodeLookUpByName(const AtUniverse* universe, const AtString name,
                                  const AtNode* parent = nullptr);
/// Frees the node and the arrays it owns; false for nullptr.
AI_API bool AiNodeDestroy(AtNode* node);

/// The node's "name" parameter; "" when unnamed or for nullptr.
AI_API const char* AiNodeGetName(const AtNode* node);
/// The universe that holds the node; nullptr for nullptr.
AI_API AtUniverse* AiNodeGetUniverse(const AtNode* node);
/// The node's type; nullptr for nullptr.
AI_API const AtNodeEntry* AiNodeGetNodeEntry(const AtNode* node);
/// True when the node is of the named type.
AI_API bool AiNodeIs(const AtNode* node, const AtString type);

/// The built-in node type of that name; nullptr if none.
AI_API const AtNodeEntry* AiNodeEntryLookUp(const AtString name);
/// The type name ("curves"); nullptr for nullptr.
AI_API const char* AiNodeEntryGetName(const AtNodeEntry* entry);
/// The type's AI_NODE_* mask bit; AI_NODE_UNDEFINED for nullptr.
AI_API int AiNodeEntryGetType(const AtNodeEntry* entry);
/// The type's built-in parameter of that name; nullptr if none.
AI_API const AtParamEntry* AiNodeEntryLookUpParameter(const AtNodeEntry* entry,
                                                      const AtString param);
/// How many built-in parameters the type has ("name" among them); 0 for nullptr.
AI_API int AiNodeEntryGetNumParams(const AtNodeEntry* entry);
/// The type's built-in parameter at `index`, 0 to AiNodeEntryGetNumParams - 1, in the type's
/// declaration order ("name" first); nullptr outside that range or for nullptr.
AI_API const AtParamEntry* AiNodeEntryGetParameter(const AtNodeEntry* entry, int index);
/// The parameter's name; empty for nullptr.
AI_API AtString AiParamGetName(const AtParamEntry* param);
/// The parameter's type code; AI_TYPE_NONE for nullptr.
AI_API uint8_t AiParamGetType(const AtParamEntry* param);
/// An ARRAY parameter's element type; AI_TYPE_NONE otherwise.
AI_API uint8_t AiParamGetSubType(const AtParamEntry* param);

/// Iterates over the universe's nodes whose type is in mask, in creation order. The nodes are
/// those present when the iterator was made; destroy it with AiNodeIteratorDestroy.
AI_API AtNodeIterator* AiUniverseGetNodeIterator(const AtUniverse* universe,
                                                 unsigned node_mask = AI_NODE_ALL);
/// True when no node is left (or for nullptr).
AI_API bool AiNodeIteratorFinished(const AtNodeIterator* iter);
/// The next node; nullptr when finished.
AI_API AtNode* AiNodeIteratorGetNext(AtNodeIterator* iter);
/// Frees the iterator; nullptr is ignored.
AI_API void AiNodeIteratorDestroy(AtNodeIterator* iter);

/// Declares user data on the node: declaration is a category ("constant", "uniform",
/// "varying" or "indexed"), an optional "ARRAY", then a type (BYTE, INT, UINT, BOOL, FLOAT,
/// RGB, VECTOR, VECTOR2, STRING, MATRIX). Every category but "constant" holds an array of the
/// type, as does "constant ARRAY". False, and nothing declared, when the name is taken by a
/// built-in parameter or earlier user data, or the declaration cannot be parsed (logged).
AI_API bool AiNodeDeclare(AtNode* node, const AtString param, const char* declaration);
/// The user data of that name; nullptr if none.
AI_API const AtUserParamEntry* AiNodeLookUpUserParameter(const AtNode* node, const AtString param);
/// User data name; empty for nullptr.
AI_API AtString AiUserParamGetName(const AtUserParamEntry* entry);
/// AI_TYPE_ARRAY for array user data, else its type; AI_TYPE_NONE for nullptr.
AI_API uint8_t AiUserParamGetType(const AtUserParamEntry* entry);
/// Element type of array user data; AI_TYPE_NONE otherwise.
AI_API uint8_t AiUserParamGetArrayType(const AtUserParamEntry* entry);
/// AI_USERDEF_* category; AI_USERDEF_UNDEFINED for nullptr.
AI_API int AiUserParamGetCategory(const AtUserParamEntry* entry);

// Parameter setters, for built-in parameters and declared user data alike. A nullptr node, an
// unknown parameter, a value of another type than the parameter's or a text that is not one of
// an enum's values logs an error naming node and parameter, and changes nothing. An enum takes
// its value text (AiNodeSetStr) or index (AiNodeSetInt). Setting "name" renames the node.
AI_API void AiNodeSetStr(AtNode* node, const AtString param, const AtString value);
AI_API void AiNodeSetInt(AtNode* node, const AtString param, int value);
AI_API void AiNodeSetUInt(AtNode* node, const AtString param, unsigned value);
AI_API void AiNodeSetBool(AtNode* node, const AtString param, bool value);
AI_API void AiNodeSetByte(AtNode* node, const AtString param, uint8_t value);
AI_API void AiNodeSetFlt(AtNode* node, const AtString param, float value);
AI_API void AiNodeSetVec(AtNode* node, const AtString param, float x, float y, float z);
AI_API void AiNodeSetVec2(AtNode* node, const AtString param, float x, float y);
AI_API void AiNodeSetRGB(AtNode* node, const AtString param, float r, float g, float b);
AI_API void AiNodeSetMatrix(AtNode* node, const AtString param, AtMatrix value);
/// Sets a NODE parameter (nullptr clears it) or a POINTER parameter.
AI_API void AiNodeSetPtr(AtNode* node, const AtString param, void* value);
/// Attaches the array; the node owns it from then on and frees the array it held before.
/// The array must be of the parameter's element type ("num_points" also takes INT, turned
/// into UINT with the same bits). Handing back the array already attached there keeps it.
/// An array owned by another node or parameter, or nullptr, is refused with an error.
AI_API void AiNodeSetArray(AtNode* node, const AtString param, AtArray* array);

// Parameter getters. An enum answers its value text (AiNodeGetStr) or index (AiNodeGetInt).
// A nullptr node, an unknown parameter or another type logs a warning and answers the empty
// string, zero or nullptr. Built-in array parameters always hold an array (empty by default,
// one identity key for "matrix"); array user data answers nullptr until set.
AI_API AtString AiNodeGetStr(const AtNode* node, const AtString param);
AI_API int AiNodeGetInt(const AtNode* node, const AtString param);
AI_API unsigned AiNodeGetUInt(const AtNode* node, const AtString param);
AI_API bool AiNodeGetBool(const AtNode* node, const AtString param);
AI_API uint8_t AiNodeGetByte(const AtNode* node, const AtString param);
AI_API float AiNodeGetFlt(const AtNode* node, const AtString param);
AI_API AtVector AiNodeGetVec(const AtNode* node, const AtString param);
AI_API AtVector2 AiNodeGetVec2(const AtNode* node, const AtString param);
AI_API AtRGB AiNodeGetRGB(const AtNode* node, const AtString param);
AI_API AtMatrix AiNodeGetMatrix(const AtNode* node, const AtString param);
AI_API void* AiNodeGetPtr(const AtNode* node, const AtString param);
AI_API AtArray* AiNodeGetArray(const AtNode* node, const AtString param);
