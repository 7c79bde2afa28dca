#pragma once

// Typed arrays with motion keys, as parameters of nodes hold them.

#include "ai_types.h"

struct AtArray;

/// Allocates nelements x nkeys elements of the type code. The elements are not cleared: they
/// hold a poison pattern (floats 0x7FC0DEAD, a NaN; ints 0xDEADBEEF; bytes 0xDE).
/// nullptr (after an error) for a type code without elements or when memory runs out.
AI_API AtArray* AiArrayAllocate(uint32_t nelements, uint8_t nkeys, uint8_t type);
/// Allocates like AiArrayAllocate and copies nelements x nkeys elements from data.
AI_API AtArray* AiArrayConvert(uint32_t nelements, uint8_t nkeys, uint8_t type, const void* data);
/// A new array with the same type, counts and elements; nullptr for nullptr.
AI_API AtArray* AiArrayCopy(const AtArray* array);
/// Frees an array that no node owns; an array attached to a node is refused with an error
/// (the node frees it). nullptr is ignored.
AI_API void AiArrayDestroy(AtArray* array);

/// Elements per key; 0 for nullptr.
AI_API uint32_t AiArrayGetNumElements(const AtArray* array);
/// Key count; 0 for nullptr.
AI_API uint8_t AiArrayGetNumKeys(const AtArray* array);
/// Element type code; AI_TYPE_NONE for nullptr.
AI_API uint8_t AiArrayGetType(const AtArray* array);
/// The element storage, keys one after the other; nullptr for nullptr.
AI_API void* AiArrayMap(AtArray* array);
/// Ends a AiArrayMap access.
AI_API void AiArrayUnmap(AtArray* array);

// Element access by index over all keys (key k, element e is index k x nelements + e).
// Setters answer true; an index past the end, a nullptr array or an element type other than
// the accessor's logs an error naming file and line and answers false, writing nothing.
// Getters then answer a zero value. INT and UINT accessors take either array type (same bits).
AI_API bool AiArraySetByteFunc(AtArray* a, uint32_t i, uint8_t val, const char* file, int line);
AI_API bool AiArraySetIntFunc(AtArray* a, uint32_t i, int val, const char* file, int line);
AI_API bool AiArraySetUIntFunc(AtArray* a, uint32_t i, unsigned val, const char* file, int line);
AI_API bool AiArraySetBoolFunc(AtArray* a, uint32_t i, bool val, const char* file, int line);
AI_API bool AiArraySetFltFunc(AtArray* a, uint32_t i, float val, const char* file, int line);
AI_API bool AiArraySetRGBFunc(AtArray* a, uint32_t i, AtRGB val, const char* file, int line);
AI_API bool AiArraySetVecFunc(AtArray* a, uint32_t i, AtVector val, const char* file, int line);
AI_API bool AiArraySetVec2Func(AtArray* a, uint32_t i, AtVector2 val, const char* file, int line);
AI_API bool AiArraySetMtxFunc(AtArray* a, uint32_t i, AtMatrix val, const char* file, int line);

AI_API uint8_t AiArrayGetByteFunc(const AtArray* a, uint32_t i, const char* file, int line);
AI_API int AiArrayGetIntFunc(const AtArray* a, uint32_t i, const char* file, int line);
AI_API unsigned AiArrayGetUIntFunc(const AtArray* a, uint32_t i, const char* file, int line);
AI_API bool AiArrayGetBoolFunc(const AtArray* a, uint32_t i, const char* file, int line);
AI_API float AiArrayGetFltFunc(const AtArray* a, uint32_t i, const char* file, int line);
AI_API AtRGB AiArrayGetRGBFunc(const AtArray* a, uint32_t i, const char* file, int line);
AI_API AtVector AiArrayGetVecFunc(const AtArray* a, uint32_t i, const char* file, int line);
AI_API AtVector2 AiArrayGetVec2Func(const AtArray* a, uint32_t i, const char* file, int line);
AI_API AtMatrix AiArrayGetMtxFunc(const AtArray* a, uint32_t i, const char* file, int line);

#define AiArraySetByte(a, i, v) AiArraySetByteFunc(a, i, v, __AI_FILE__, __AI_LINE__)
#define AiArraySetInt(a, i, v) AiArraySetIntFunc(a, i, v, __AI_FILE__, __AI_LINE__)
#define AiArraySetUInt(a, i, v) AiArraySetUIntFunc(a, i, v, __AI_FILE__, __AI_LINE__)
#define AiArraySetBool(a, i, v) AiArraySetBoolFunc(a, i, v, __AI_FILE__, __AI_LINE__)
#define AiArraySetFlt(a, i, v) AiArraySetFltFunc(a, i, v, __AI_FILE__, __AI_LINE__)
#define AiArraySetRGB(a, i, v) AiArraySetRGBFunc(a, i, v, __AI_FILE__, __AI_LINE__)
#define AiArraySetVec(a, i, v) AiArraySetVecFunc(a, i, v, __AI_FILE__, __AI_LINE__)
#define AiArraySetVec2(a, i, v) AiArraySetVec2Func(a, i, v, __AI_FILE__, __AI_LINE__)
#define AiArraySetMtx(a, i, v) AiArraySetMtxFunc(a, i, v, __AI_FILE__, __AI_LINE__)

#define AiArrayGetByte(a, i) AiArrayGetByteFunc(a, i, __AI_FILE__, __AI_LINE__)
#define AiArrayGetInt(a, i) AiArrayGetIntFunc(a, i, __AI_FILE__, __AI_LINE__)
#define AiArrayGetUInt(a, i) AiArrayGetUIntFunc(a, i, __AI_FILE__, __AI_LINE__)
#define AiArrayGetBool(a, i) AiArrayGetBoolFunc(a, i, __AI_FILE__, __AI_LINE__)
#define AiArrayGetFlt(a, i) AiArrayGetFltFunc(a, i, __AI_FILE__, __AI_LINE__)
#define AiArrayGetRGB(a, i) AiArrayGetRGBFunc(a, i, __AI_FILE__, __AI_LINE__)
#define AiArrayGetVec(a, i) AiArrayGetVecFunc(a, i, __AI_FILE__, __AI_LINE__)
#define AiArrayGetVec2(a, i) AiArrayGetVec2Func(a, i, __AI_FILE__, __AI_LINE__)
#define AiArrayGetMtx(a, i) AiArrayGetMtxFunc(a, i, __AI_FILE__, __AI_LINE__)
