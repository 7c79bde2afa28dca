#include "ai_internal.h"
#include "ai_layer_limits.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace
{
// Unwritten elements must be recognisable in tests and in written scenes, so allocation fills
// them with patterns that no exporter would write on purpose.
constexpr uint32_t kPoisonFloat = 0x7FC0DEADu; // a quiet NaN
constexpr uint32_t kPoisonInt = 0xDEADBEEFu;
constexpr unsigned char kPoisonByte = 0xDE;

// Bytes of elements above which an allocation fails as if memory ran out; 0 for none.
std::atomic<uint64_t> g_arrayByteLimit{0};

// Largest piece copied at once: the source of every copy stays in the first-level cache.
constexpr size_t kFillPiece = 16 * 1024;

// Writes the word at every 4-byte offset that fits, at the speed of a plain fill: the filled head
// already holds the pattern, so the rest is copied from it in growing pieces by the library's
// memcpy instead of being stored one word at a time.
void FillWords(unsigned char* p, size_t bytes, uint32_t word)
{
    const size_t total = bytes & ~size_t{3};
    if (total == 0)
    {
        return;
    }
    std::memcpy(p, &word, 4);
    size_t filled = 4;
    while (filled < total)
    {
        const size_t piece = std::min({filled, total - filled, kFillPiece});
        std::memcpy(p + filled, p, piece);
        filled += piece;
    }
}

void Poison(AtArray& a, size_t bytes)
{
    unsigned char* p = a.data.get();
    const bool floats = ai_layer::HasFloatComponents(a.type);
    if (floats || a.type == AI_TYPE_INT || a.type == AI_TYPE_UINT || a.type == AI_TYPE_ENUM)
    {
        FillWords(p, bytes, floats ? kPoisonFloat : kPoisonInt);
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
    // Widened before multiplying, since 3000000000 elements x 2 keys is 6000000000, which 32 bits
    // would wrap to 1705032704.
    return static_cast<uint64_t>(a.nelements) * a.nkeys;
}

// Decides whether an accessor may touch an array. Equal size is not enough: FLOAT and ENUM
// elements also take 4 bytes, yet the INT accessors refuse them.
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

// Gatekeeper for Set and Get; logs the caller's file and line and answers false when the access
// must not happen. The null test has to come first because the later tests read the array.
bool Check(const AtArray* a, uint32_t i, uint8_t accessType, const char* function, const char* file,
           int line)
{
    if (file == nullptr)
    {
        // A null pointer must not reach the %s in the messages below.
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
    // The index is flat over all keys: 4 elements x 2 keys accept 0 to 7. An array with no
    // elements or no keys refuses every index.
    if (i >= Total(*a))
    {
        ai_layer::Log(AI_SEVERITY_ERROR,
                      "%s:%d: %s: index %u out of range (array of %u elements x %u keys)", file,
                      line, function, i, a->nelements, static_cast<unsigned>(a->nkeys));
        return false;
    }
    return true;
}

// How an element of an accessor's type lies in the array. Booleans are stored as bytes, so that
// a poisoned element reads as true rather than as an invalid bool.
template <typename T>
struct Stored
{
    using type = T;
};
template <>
struct Stored<bool>
{
    using type = uint8_t;
};

// The access every exporter makes per element: an array that the accessor may fill, an index in
// range. Everything else goes through Check, which also logs.
bool Plain(const AtArray* a, uint32_t i, uint8_t type)
{
    return __builtin_expect(a != nullptr && Compatible(a->type, type) && i < Total(*a), 1);
}

template <typename T>
void Store(AtArray* a, uint32_t i, T value)
{
    using Element = typename Stored<T>::type;
    // Placement new: the element is written as one typed store, not byte by byte.
    ::new (static_cast<void*>(a->data.get() + static_cast<size_t>(i) * sizeof(Element)))
        Element(static_cast<Element>(value));
}

template <typename T>
__attribute__((noinline, cold)) bool SetChecked(AtArray* a, uint32_t i, T value, uint8_t type,
                                                const char* function, const char* file, int line)
{
    if (!Check(a, i, type, function, file, line))
    {
        return false;
    }
    Store(a, i, value);
    return true;
}

template <typename T>
bool Set(AtArray* a, uint32_t i, T value, uint8_t type, const char* function, const char* file,
         int line)
{
    if (!Plain(a, i, type))
    {
        return SetChecked(a, i, value, type, function, file, line);
    }
    Store(a, i, value);
    return true;
}

template <typename T>
T Get(const AtArray* a, uint32_t i, uint8_t type, const char* function, const char* file, int line)
{
    typename Stored<T>::type stored{};
    if (Plain(a, i, type) || Check(a, i, type, function, file, line))
    {
        std::memcpy(&stored, a->data.get() + static_cast<size_t>(i) * sizeof(stored),
                    sizeof(stored));
    }
    return static_cast<T>(stored);
}
} // namespace

// Types listed here must consist of whole floats and nothing else: Poison fills them with NaN
// words, and the scene writer divides their size by sizeof(float) to get the component count.
bool ai_layer::HasFloatComponents(uint8_t type)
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
        // Zero marks a type that cannot be an array element, such as ARRAY itself; AiArrayAllocate
        // relies on it to refuse nested arrays.
        return 0;
    }
}

// These words serve in log messages and are also written into .ass text as array and declaration
// types, so changing one changes the file format.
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
    const uint64_t limit = g_arrayByteLimit.load(std::memory_order_relaxed);
    const bool overLimit = limit != 0 && bytes > limit;
    // One byte at least, so that an empty array still maps to a valid pointer.
    if (!overLimit)
    {
        a->data = ai_layer::AllocateStorage(bytes > 0 ? bytes : 1);
    }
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

AI_API void AiLayerSetArrayByteLimit(uint64_t bytes)
{
    g_arrayByteLimit.store(bytes, std::memory_order_relaxed);
}

// Builds an array from packed caller data, which must hold nelements x nkeys elements in the
// array's own layout, with one byte per boolean. With null data the fill pattern stays in place.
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

// Copies the elements byte for byte, so string, pointer and node elements in the copy refer to the
// same targets as the original.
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
    // Deleting an owned array would leave its node with a dangling pointer, which the node would
    // later free again.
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
    // Null answers AI_TYPE_NONE rather than 0, because 0 is the code of AI_TYPE_BYTE.
    return array != nullptr ? array->type : static_cast<uint8_t>(AI_TYPE_NONE);
}

// Hands out the storage itself, not a copy. Writes through the pointer take effect at once and
// skip the type and range checks, and the pointer dies with the array.
AI_API void* AiArrayMap(AtArray* array)
{
    return array != nullptr ? array->data.get() : nullptr;
}

// Mapping takes no lock and makes no copy, so there is nothing to give back.
AI_API void AiArrayUnmap(AtArray*) {}

// Every typed accessor pair differs only in its element type and type code.
#define AI_LAYER_ARRAY_ACCESSORS(Name, T, typeCode)                                                \
    AI_API bool AiArraySet##Name##Func(AtArray* a, uint32_t i, T val, const char* file, int line)  \
    {                                                                                              \
        return Set<T>(a, i, val, typeCode, "AiArraySet" #Name, file, line);                        \
    }                                                                                              \
    AI_API T AiArrayGet##Name##Func(const AtArray* a, uint32_t i, const char* file, int line)      \
    {                                                                                              \
        return Get<T>(a, i, typeCode, "AiArrayGet" #Name, file, line);                             \
    }

// The first argument shapes the function names and the log text: Flt makes AiArraySetFltFunc,
// which logs as AiArraySetFlt. In each line the stored form of the C++ type must have the size
// that ElementSize gives for the type code, or Set and Get would step through the buffer wrongly.
AI_LAYER_ARRAY_ACCESSORS(Byte, uint8_t, AI_TYPE_BYTE)
AI_LAYER_ARRAY_ACCESSORS(Int, int, AI_TYPE_INT)
AI_LAYER_ARRAY_ACCESSORS(UInt, unsigned, AI_TYPE_UINT)
AI_LAYER_ARRAY_ACCESSORS(Bool, bool, AI_TYPE_BOOLEAN)
AI_LAYER_ARRAY_ACCESSORS(Flt, float, AI_TYPE_FLOAT)
AI_LAYER_ARRAY_ACCESSORS(RGB, AtRGB, AI_TYPE_RGB)
AI_LAYER_ARRAY_ACCESSORS(Vec, AtVector, AI_TYPE_VECTOR)
AI_LAYER_ARRAY_ACCESSORS(Vec2, AtVector2, AI_TYPE_VECTOR2)
AI_LAYER_ARRAY_ACCESSORS(Mtx, AtMatrix, AI_TYPE_MATRIX)

#undef AI_LAYER_ARRAY_ACCESSORS
