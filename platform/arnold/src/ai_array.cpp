#include "ai_internal.h"

#include <cstring>
#include <new>

namespace
{
// Unwritten elements must be recognisable in tests and in written scenes, so allocation fills
// them with patterns that no exporter would write on purpose.
constexpr uint32_t kPoisonFloat = 0x7FC0DEADu; // a quiet NaN
constexpr uint32_t kPoisonInt = 0xDEADBEEFu;
constexpr unsigned char kPoisonByte = 0xDE;

bool HasFloatComponents(uint8_t type)
{
    switch (type)
    {
    case AI_TYPE_FLOAT:
    case AI_TYPE_RGB:
    case AI_TYPE_RGBA:
    case AI_TYPE_VECTOR:
    case AI_TYPE_VECTOR2:
    case AI_TYPE_MATRIX:
        return true;
    default:
        return false;
    }
}

void Poison(AtArray& a, size_t bytes)
{
    unsigned char* p = a.data.get();
    if (HasFloatComponents(a.type) || a.type == AI_TYPE_INT || a.type == AI_TYPE_UINT ||
        a.type == AI_TYPE_ENUM)
    {
        const uint32_t word = HasFloatComponents(a.type) ? kPoisonFloat : kPoisonInt;
        for (size_t o = 0; o + 4 <= bytes; o += 4)
        {
            std::memcpy(p + o, &word, 4);
        }
    }
    else if (a.type == AI_TYPE_BYTE || a.type == AI_TYPE_BOOLEAN)
    {
        std::memset(p, kPoisonByte, bytes);
    }
    else
    {
        // Strings, pointers and nodes: a poisoned pointer would only crash its reader.
        std::memset(p, 0, bytes);
    }
}

uint64_t Total(const AtArray& a)
{
    return static_cast<uint64_t>(a.nelements) * a.nkeys;
}

bool Compatible(uint8_t arrayType, uint8_t accessType)
{
    if (arrayType == accessType)
    {
        return true;
    }
    // Renderer code fills UINT arrays with the INT accessors and the reverse; same bits.
    const bool arrayInteger = arrayType == AI_TYPE_INT || arrayType == AI_TYPE_UINT;
    const bool accessInteger = accessType == AI_TYPE_INT || accessType == AI_TYPE_UINT;
    return arrayInteger && accessInteger;
}

bool Check(const AtArray* a, uint32_t i, uint8_t accessType, const char* function, const char* file,
           int line)
{
    if (file == nullptr)
    {
        file = "?";
    }
    if (a == nullptr)
    {
        ai_layer::Log(AI_SEVERITY_ERROR, "%s:%d: %s: null array", file, line, function);
        return false;
    }
    if (!Compatible(a->type, accessType))
    {
        ai_layer::Log(AI_SEVERITY_ERROR, "%s:%d: %s: array of type %s accessed as %s", file, line,
                      function, ai_layer::TypeName(a->type), ai_layer::TypeName(accessType));
        return false;
    }
    if (i >= Total(*a))
    {
        ai_layer::Log(AI_SEVERITY_ERROR,
                      "%s:%d: %s: index %u out of range (array of %u elements x %u keys)", file,
                      line, function, i, a->nelements, static_cast<unsigned>(a->nkeys));
        return false;
    }
    return true;
}

template <typename T>
bool Set(AtArray* a, uint32_t i, const T& value, uint8_t type, const char* function,
         const char* file, int line)
{
    if (!Check(a, i, type, function, file, line))
    {
        return false;
    }
    std::memcpy(a->data.get() + static_cast<size_t>(i) * sizeof(T), &value, sizeof(T));
    return true;
}

template <typename T>
T Get(const AtArray* a, uint32_t i, uint8_t type, const char* function, const char* file, int line)
{
    T value{};
    if (Check(a, i, type, function, file, line))
    {
        std::memcpy(&value, a->data.get() + static_cast<size_t>(i) * sizeof(T), sizeof(T));
    }
    return value;
}
} // namespace

size_t ai_layer::ElementSize(uint8_t type)
{
    switch (type)
    {
    case AI_TYPE_BYTE:
    case AI_TYPE_BOOLEAN:
        return 1;
    case AI_TYPE_INT:
    case AI_TYPE_UINT:
    case AI_TYPE_FLOAT:
    case AI_TYPE_ENUM:
        return 4;
    case AI_TYPE_RGB:
        return sizeof(AtRGB);
    case AI_TYPE_RGBA:
        return sizeof(AtRGBA);
    case AI_TYPE_VECTOR:
        return sizeof(AtVector);
    case AI_TYPE_VECTOR2:
        return sizeof(AtVector2);
    case AI_TYPE_MATRIX:
        return sizeof(AtMatrix);
    case AI_TYPE_STRING:
    case AI_TYPE_POINTER:
    case AI_TYPE_NODE:
        return sizeof(void*);
    default:
        return 0;
    }
}

const char* ai_layer::TypeName(uint8_t type)
{
    switch (type)
    {
    case AI_TYPE_BYTE:
        return "BYTE";
    case AI_TYPE_INT:
        return "INT";
    case AI_TYPE_UINT:
        return "UINT";
    case AI_TYPE_BOOLEAN:
        return "BOOL";
    case AI_TYPE_FLOAT:
        return "FLOAT";
    case AI_TYPE_RGB:
        return "RGB";
    case AI_TYPE_RGBA:
        return "RGBA";
    case AI_TYPE_VECTOR:
        return "VECTOR";
    case AI_TYPE_VECTOR2:
        return "VECTOR2";
    case AI_TYPE_STRING:
        return "STRING";
    case AI_TYPE_POINTER:
        return "POINTER";
    case AI_TYPE_NODE:
        return "NODE";
    case AI_TYPE_ARRAY:
        return "ARRAY";
    case AI_TYPE_MATRIX:
        return "MATRIX";
    case AI_TYPE_ENUM:
        return "ENUM";
    default:
        return "?";
    }
}

AI_API AtArray* AiArrayAllocate(uint32_t nelements, uint8_t nkeys, uint8_t type)
{
    const size_t elementSize = ai_layer::ElementSize(type);
    if (elementSize == 0)
    {
        ai_layer::Log(AI_SEVERITY_ERROR, "AiArrayAllocate: no array of type code 0x%02X",
                      static_cast<unsigned>(type));
        return nullptr;
    }
    const uint64_t total = static_cast<uint64_t>(nelements) * nkeys;
    const size_t bytes = static_cast<size_t>(total) * elementSize;
    auto* a = new (std::nothrow) AtArray();
    if (a == nullptr)
    {
        ai_layer::Log(AI_SEVERITY_ERROR, "AiArrayAllocate: out of memory");
        return nullptr;
    }
    a->nelements = nelements;
    a->nkeys = nkeys;
    a->type = type;
    // One byte at least, so that an empty array still maps to a valid pointer.
    a->data.reset(new (std::nothrow) unsigned char[bytes > 0 ? bytes : 1]);
    if (!a->data)
    {
        ai_layer::Log(AI_SEVERITY_ERROR,
                      "AiArrayAllocate: out of memory for %u elements x %u keys of %s", nelements,
                      static_cast<unsigned>(nkeys), ai_layer::TypeName(type));
        delete a;
        return nullptr;
    }
    Poison(*a, bytes);
    return a;
}

AI_API AtArray* AiArrayConvert(uint32_t nelements, uint8_t nkeys, uint8_t type, const void* data)
{
    AtArray* a = AiArrayAllocate(nelements, nkeys, type);
    if (a != nullptr && data != nullptr)
    {
        std::memcpy(a->data.get(), data,
                    static_cast<size_t>(Total(*a)) * ai_layer::ElementSize(type));
    }
    return a;
}

AI_API AtArray* AiArrayCopy(const AtArray* array)
{
    if (array == nullptr)
    {
        return nullptr;
    }
    return AiArrayConvert(array->nelements, array->nkeys, array->type, array->data.get());
}

AI_API void AiArrayDestroy(AtArray* array)
{
    if (array == nullptr)
    {
        return;
    }
    if (array->owner != nullptr)
    {
        ai_layer::Log(AI_SEVERITY_ERROR,
                      "AiArrayDestroy: the array belongs to node '%s' and is freed with it",
                      AiNodeGetName(array->owner));
        return;
    }
    delete array;
}

AI_API uint32_t AiArrayGetNumElements(const AtArray* array)
{
    return array != nullptr ? array->nelements : 0;
}

AI_API uint8_t AiArrayGetNumKeys(const AtArray* array)
{
    return array != nullptr ? array->nkeys : 0;
}

AI_API uint8_t AiArrayGetType(const AtArray* array)
{
    return array != nullptr ? array->type : static_cast<uint8_t>(AI_TYPE_NONE);
}

AI_API void* AiArrayMap(AtArray* array)
{
    return array != nullptr ? array->data.get() : nullptr;
}

AI_API void AiArrayUnmap(AtArray*) {}

AI_API bool AiArraySetByteFunc(AtArray* a, uint32_t i, uint8_t val, const char* file, int line)
{
    return Set(a, i, val, AI_TYPE_BYTE, "AiArraySetByte", file, line);
}

AI_API bool AiArraySetIntFunc(AtArray* a, uint32_t i, int val, const char* file, int line)
{
    return Set(a, i, val, AI_TYPE_INT, "AiArraySetInt", file, line);
}

AI_API bool AiArraySetUIntFunc(AtArray* a, uint32_t i, unsigned val, const char* file, int line)
{
    return Set(a, i, val, AI_TYPE_UINT, "AiArraySetUInt", file, line);
}

AI_API bool AiArraySetBoolFunc(AtArray* a, uint32_t i, bool val, const char* file, int line)
{
    const uint8_t byte = val ? 1 : 0;
    return Set(a, i, byte, AI_TYPE_BOOLEAN, "AiArraySetBool", file, line);
}

AI_API bool AiArraySetFltFunc(AtArray* a, uint32_t i, float val, const char* file, int line)
{
    return Set(a, i, val, AI_TYPE_FLOAT, "AiArraySetFlt", file, line);
}

AI_API bool AiArraySetRGBFunc(AtArray* a, uint32_t i, AtRGB val, const char* file, int line)
{
    return Set(a, i, val, AI_TYPE_RGB, "AiArraySetRGB", file, line);
}

AI_API bool AiArraySetVecFunc(AtArray* a, uint32_t i, AtVector val, const char* file, int line)
{
    return Set(a, i, val, AI_TYPE_VECTOR, "AiArraySetVec", file, line);
}

AI_API bool AiArraySetVec2Func(AtArray* a, uint32_t i, AtVector2 val, const char* file, int line)
{
    return Set(a, i, val, AI_TYPE_VECTOR2, "AiArraySetVec2", file, line);
}

AI_API bool AiArraySetMtxFunc(AtArray* a, uint32_t i, AtMatrix val, const char* file, int line)
{
    return Set(a, i, val, AI_TYPE_MATRIX, "AiArraySetMtx", file, line);
}

AI_API uint8_t AiArrayGetByteFunc(const AtArray* a, uint32_t i, const char* file, int line)
{
    return Get<uint8_t>(a, i, AI_TYPE_BYTE, "AiArrayGetByte", file, line);
}

AI_API int AiArrayGetIntFunc(const AtArray* a, uint32_t i, const char* file, int line)
{
    return Get<int>(a, i, AI_TYPE_INT, "AiArrayGetInt", file, line);
}

AI_API unsigned AiArrayGetUIntFunc(const AtArray* a, uint32_t i, const char* file, int line)
{
    return Get<unsigned>(a, i, AI_TYPE_UINT, "AiArrayGetUInt", file, line);
}

AI_API bool AiArrayGetBoolFunc(const AtArray* a, uint32_t i, const char* file, int line)
{
    // Stored as a byte: a poisoned element reads as true rather than as an invalid bool.
    return Get<uint8_t>(a, i, AI_TYPE_BOOLEAN, "AiArrayGetBool", file, line) != 0;
}

AI_API float AiArrayGetFltFunc(const AtArray* a, uint32_t i, const char* file, int line)
{
    return Get<float>(a, i, AI_TYPE_FLOAT, "AiArrayGetFlt", file, line);
}

AI_API AtRGB AiArrayGetRGBFunc(const AtArray* a, uint32_t i, const char* file, int line)
{
    return Get<AtRGB>(a, i, AI_TYPE_RGB, "AiArrayGetRGB", file, line);
}

AI_API AtVector AiArrayGetVecFunc(const AtArray* a, uint32_t i, const char* file, int line)
{
    return Get<AtVector>(a, i, AI_TYPE_VECTOR, "AiArrayGetVec", file, line);
}

AI_API AtVector2 AiArrayGetVec2Func(const AtArray* a, uint32_t i, const char* file, int line)
{
    return Get<AtVector2>(a, i, AI_TYPE_VECTOR2, "AiArrayGetVec2", file, line);
}

AI_API AtMatrix AiArrayGetMtxFunc(const AtArray* a, uint32_t i, const char* file, int line)
{
    return Get<AtMatrix>(a, i, AI_TYPE_MATRIX, "AiArrayGetMtx", file, line);
}
