/*
 * Tests the array functions of the Arnold layer: allocation, typed element access, the content of
 * unwritten storage, conversion and copying. A table holds one row of lambdas per accessor pair,
 * and the parameterized suite runs four checks on each row: valid indexes, an index past the end,
 * an array of another type, and a null array. The plain fixture covers behaviour that does not
 * vary by accessor. Both fixtures hold a log capture, so a test can demand silence or an exact
 * number of errors. No node takes these arrays over, so the tests destroy what they allocate.
 */
#include "ArnoldLayerFixture.h"

#include "BitCompare.h"
#include "ScopedArrayByteLimit.h"
#include <cstring>
#include <string>

namespace
{
using arnold_layer_test::LogCapture;

using aurilex_test::Bits;

// Compares representations, not values: two equal NaN bit patterns match here although NaN never
// equals itself as a float, and 0.0 differs from -0.0.
bool SameBytes(const void* a, const void* b, size_t size)
{
    return std::memcmp(a, b, size) == 0;
}

// Turns an element count into the byte count for the memory comparisons. The fallback of 4 fits
// FLOAT, INT and UINT; a table row with a type of another size needs its own case, or the
// comparison covers the wrong range.
size_t ElementSize(uint8_t type)
{
    switch (type)
    {
    case AI_TYPE_BYTE:
    case AI_TYPE_BOOLEAN:
        return 1;
    case AI_TYPE_RGB:
    case AI_TYPE_VECTOR:
        return 12;
    case AI_TYPE_VECTOR2:
        return 8;
    case AI_TYPE_MATRIX:
        return 64;
    default:
        return 4;
    }
}

// One typed accessor pair: a sample value that set writes and get must give back.
struct AccessorCase
{
    const char* name;
    uint8_t type;
    uint8_t otherType; // an array type that this accessor must refuse
    // Plain function pointers suffice because the table's lambdas capture nothing; the sample
    // value is written into each lambda. The last two arguments are the caller's file and line,
    // passed through so that a test can look for them in the log.
    bool (*set)(AtArray*, uint32_t, const char*, int);
    bool (*getsSample)(const AtArray*, uint32_t, const char*, int);
    // True when the getter answers zero, which is what it must do after refusing a read.
    bool (*getsZero)(const AtArray*, uint32_t, const char*, int);
};

// The sixteen entries all differ, so a transposed or shifted copy cannot compare equal.
const AtMatrix kSampleMatrix = {
    {{1.5f, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 0.25f}}};

// Compares against a value-initialized T byte by byte, so one check serves scalars, vectors and
// matrices. A float of -0.0 would not pass.
template <typename T>
bool IsZero(const T& value)
{
    const T zero{};
    return SameBytes(&value, &zero, sizeof(T));
}

// Several refused types have the same element size as the accepted one (BYTE and BOOLEAN, RGB and
// VECTOR), so the refusal has to come from the type code. INT is paired with FLOAT, not UINT,
// because the integer accessors accept each other's arrays. The UINT sample 4000000000 lies above
// the largest int, 2147483647, and so shows any signed narrowing.
const AccessorCase kAccessors[] = {
    {"Byte", AI_TYPE_BYTE, AI_TYPE_BOOLEAN,
     [](AtArray* a, uint32_t i, const char* f, int l)
     { return AiArraySetByteFunc(a, i, 200, f, l); },
     [](const AtArray* a, uint32_t i, const char* f, int l)
     { return AiArrayGetByteFunc(a, i, f, l) == 200; },
     [](const AtArray* a, uint32_t i, const char* f, int l)
     { return AiArrayGetByteFunc(a, i, f, l) == 0; }},
    {"Int", AI_TYPE_INT, AI_TYPE_FLOAT,
     [](AtArray* a, uint32_t i, const char* f, int l) { return AiArraySetIntFunc(a, i, -7, f, l); },
     [](const AtArray* a, uint32_t i, const char* f, int l)
     { return AiArrayGetIntFunc(a, i, f, l) == -7; },
     [](const AtArray* a, uint32_t i, const char* f, int l)
     { return AiArrayGetIntFunc(a, i, f, l) == 0; }},
    {"UInt", AI_TYPE_UINT, AI_TYPE_BYTE,
     [](AtArray* a, uint32_t i, const char* f, int l)
     { return AiArraySetUIntFunc(a, i, 4000000000u, f, l); },
     [](const AtArray* a, uint32_t i, const char* f, int l)
     { return AiArrayGetUIntFunc(a, i, f, l) == 4000000000u; },
     [](const AtArray* a, uint32_t i, const char* f, int l)
     { return AiArrayGetUIntFunc(a, i, f, l) == 0u; }},
    {"Bool", AI_TYPE_BOOLEAN, AI_TYPE_BYTE,
     [](AtArray* a, uint32_t i, const char* f, int l)
     { return AiArraySetBoolFunc(a, i, true, f, l); },
     [](const AtArray* a, uint32_t i, const char* f, int l)
     { return AiArrayGetBoolFunc(a, i, f, l); },
     [](const AtArray* a, uint32_t i, const char* f, int l)
     { return !AiArrayGetBoolFunc(a, i, f, l); }},
    {"Flt", AI_TYPE_FLOAT, AI_TYPE_VECTOR,
     [](AtArray* a, uint32_t i, const char* f, int l)
     { return AiArraySetFltFunc(a, i, 0.1f, f, l); },
     [](const AtArray* a, uint32_t i, const char* f, int l)
     { return Bits(AiArrayGetFltFunc(a, i, f, l)) == Bits(0.1f); },
     [](const AtArray* a, uint32_t i, const char* f, int l)
     { return IsZero(AiArrayGetFltFunc(a, i, f, l)); }},
    {"RGB", AI_TYPE_RGB, AI_TYPE_VECTOR,
     [](AtArray* a, uint32_t i, const char* f, int l) {
         return AiArraySetRGBFunc(a, i, AtRGB{0.5f, 0.25f, 2}, f, l);
     },
     [](const AtArray* a, uint32_t i, const char* f, int l)
     {
         const AtRGB c = AiArrayGetRGBFunc(a, i, f, l);
         // Exact comparison is sound here because 0.5, 0.25 and 2 have exact float
         // representations.
         return c.r == 0.5f && c.g == 0.25f && c.b == 2.0f;
     },
     [](const AtArray* a, uint32_t i, const char* f, int l)
     { return IsZero(AiArrayGetRGBFunc(a, i, f, l)); }},
    {"Vec", AI_TYPE_VECTOR, AI_TYPE_RGB,
     [](AtArray* a, uint32_t i, const char* f, int l) {
         return AiArraySetVecFunc(a, i, AtVector{1, -2, 3.5f}, f, l);
     },
     [](const AtArray* a, uint32_t i, const char* f, int l)
     {
         const AtVector v = AiArrayGetVecFunc(a, i, f, l);
         return v.x == 1.0f && v.y == -2.0f && v.z == 3.5f;
     },
     [](const AtArray* a, uint32_t i, const char* f, int l)
     { return IsZero(AiArrayGetVecFunc(a, i, f, l)); }},
    {"Vec2", AI_TYPE_VECTOR2, AI_TYPE_VECTOR,
     [](AtArray* a, uint32_t i, const char* f, int l) {
         return AiArraySetVec2Func(a, i, AtVector2{0.25f, 0.75f}, f, l);
     },
     [](const AtArray* a, uint32_t i, const char* f, int l)
     {
         const AtVector2 v = AiArrayGetVec2Func(a, i, f, l);
         return v.x == 0.25f && v.y == 0.75f;
     },
     [](const AtArray* a, uint32_t i, const char* f, int l)
     { return IsZero(AiArrayGetVec2Func(a, i, f, l)); }},
    {"Mtx", AI_TYPE_MATRIX, AI_TYPE_FLOAT,
     [](AtArray* a, uint32_t i, const char* f, int l)
     { return AiArraySetMtxFunc(a, i, kSampleMatrix, f, l); },
     [](const AtArray* a, uint32_t i, const char* f, int l)
     {
         const AtMatrix m = AiArrayGetMtxFunc(a, i, f, l);
         return SameBytes(&m, &kSampleMatrix, sizeof(m));
     },
     [](const AtArray* a, uint32_t i, const char* f, int l)
     { return IsZero(AiArrayGetMtxFunc(a, i, f, l)); }},
};

class ArrayAccessorTest : public ::testing::TestWithParam<AccessorCase>
{
protected:
    // GoogleTest builds a new fixture object per test, so every test counts errors with a capture
    // of its own.
    LogCapture log_;
};

TEST_P(ArrayAccessorTest, WritesAndReadsEveryElementOfEveryKey)
{
    const AccessorCase& c = GetParam();
    // Three elements with two keys make six slots, and the accessors take one flat index, 0 to 5,
    // across both keys.
    AtArray* a = AiArrayAllocate(3, 2, c.type);
    ASSERT_NE(a, nullptr);
    for (uint32_t i = 0; i < 6; ++i)
    {
        EXPECT_TRUE(c.set(a, i, "caller.cpp", 1)) << i;
        EXPECT_TRUE(c.getsSample(a, i, "caller.cpp", 2)) << i;
    }
    EXPECT_TRUE(log_.messages.empty());
    AiArrayDestroy(a);
}

TEST_P(ArrayAccessorTest, IndexPastTheLastKeyIsLoggedWithTheCallerAndChangesNothing)
{
    const AccessorCase& c = GetParam();
    AtArray* a = AiArrayAllocate(3, 2, c.type);
    // Never written, this twin of the same shape shows what `a` must still contain after the
    // refused write. That works because unwritten storage has a fixed pattern.
    AtArray* untouched = AiArrayAllocate(3, 2, c.type);

    // 3 elements x 2 keys end at index 5, so 6 is the first invalid index. The differing line
    // numbers 120 and 121 tell the setter's error from the getter's.
    EXPECT_FALSE(c.set(a, 6, "exporter.cpp", 120));
    EXPECT_TRUE(c.getsZero(a, 6, "exporter.cpp", 121));

    const auto errors = log_.Errors();
    // An assertion, because the lines below index the first two errors.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("exporter.cpp:120"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("index 6"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("exporter.cpp:121"), std::string::npos) << errors[1];
    // Covers the whole storage, for example 6 x 12 = 72 bytes for VECTOR and 6 x 64 = 384 for
    // MATRIX.
    EXPECT_TRUE(SameBytes(AiArrayMap(a), AiArrayMap(untouched), 6 * ElementSize(c.type)));
    AiArrayDestroy(a);
    AiArrayDestroy(untouched);
}

TEST_P(ArrayAccessorTest, AnArrayOfAnotherTypeIsRefusedWithTheCallerAndKeepsItsContent)
{
    const AccessorCase& c = GetParam();
    AtArray* a = AiArrayAllocate(4, 1, c.otherType);
    AtArray* untouched = AiArrayAllocate(4, 1, c.otherType);

    // Index 0 is valid in this array, so the type alone can cause the refusal.
    EXPECT_FALSE(c.set(a, 0, "exporter.cpp", 7));
    EXPECT_TRUE(c.getsZero(a, 0, "exporter.cpp", 8));

    const auto errors = log_.Errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("exporter.cpp:7"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("exporter.cpp:8"), std::string::npos) << errors[1];
    // The size comes from `otherType`, the type the arrays were allocated with, not from the
    // accessor's own type.
    EXPECT_TRUE(SameBytes(AiArrayMap(a), AiArrayMap(untouched), 4 * ElementSize(c.otherType)));
    AiArrayDestroy(a);
    AiArrayDestroy(untouched);
}

TEST_P(ArrayAccessorTest, NullArrayIsLoggedAndAnswersZero)
{
    const AccessorCase& c = GetParam();
    EXPECT_FALSE(c.set(nullptr, 0, "exporter.cpp", 3));
    EXPECT_TRUE(c.getsZero(nullptr, 0, "exporter.cpp", 4));
    // One error from the setter and one from the getter; there is no storage to compare.
    EXPECT_EQ(log_.Errors().size(), 2u);
}

// The row names become test names, so they must be unique and contain only characters that
// GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(Types, ArrayAccessorTest, ::testing::ValuesIn(kAccessors),
                         [](const ::testing::TestParamInfo<AccessorCase>& info)
                         { return std::string(info.param.name); });

class ArrayTest : public ::testing::Test
{
protected:
    LogCapture log_;
};

TEST_F(ArrayTest, AllocationReportsCountsAndType)
{
    AtArray* a = AiArrayAllocate(12, 3, AI_TYPE_VECTOR);
    EXPECT_EQ(AiArrayGetNumElements(a), 12u);
    EXPECT_EQ(AiArrayGetNumKeys(a), 3u);
    EXPECT_EQ(AiArrayGetType(a), AI_TYPE_VECTOR);
    AiArrayDestroy(a);

    // The queries take a null array as well and answer zero counts and AI_TYPE_NONE.
    EXPECT_EQ(AiArrayGetNumElements(nullptr), 0u);
    EXPECT_EQ(AiArrayGetNumKeys(nullptr), 0u);
    EXPECT_EQ(AiArrayGetType(nullptr), AI_TYPE_NONE);
}

TEST_F(ArrayTest, UnwrittenElementsHoldThePoisonPattern)
{
    AtArray* floats = AiArrayAllocate(2, 1, AI_TYPE_FLOAT);
    AtArray* vectors = AiArrayAllocate(2, 1, AI_TYPE_VECTOR);
    AtArray* ints = AiArrayAllocate(2, 1, AI_TYPE_INT);
    AtArray* uints = AiArrayAllocate(2, 1, AI_TYPE_UINT);
    AtArray* bytes = AiArrayAllocate(2, 1, AI_TYPE_BYTE);

    // The pattern is a NaN when read as a float, so an ordinary float comparison would fail even
    // on the right bits.
    EXPECT_EQ(Bits(AiArrayGetFlt(floats, 1)), 0x7FC0DEADu);
    const AtVector v = AiArrayGetVec(vectors, 1);
    EXPECT_EQ(Bits(v.x), 0x7FC0DEADu);
    EXPECT_EQ(Bits(v.y), 0x7FC0DEADu);
    EXPECT_EQ(Bits(v.z), 0x7FC0DEADu);
    // Read through the UINT accessor, which accepts INT arrays, because 0xDEADBEEF does not fit in
    // a signed int.
    EXPECT_EQ(AiArrayGetUInt(ints, 0), 0xDEADBEEFu);
    EXPECT_EQ(AiArrayGetUInt(uints, 1), 0xDEADBEEFu);
    EXPECT_EQ(AiArrayGetByte(bytes, 0), 0xDE);

    for (AtArray* a : {floats, vectors, ints, uints, bytes})
    {
        AiArrayDestroy(a);
    }
}

// The fill works in pieces; arrays of one word, of a few pieces and of an odd length beyond them
// are poisoned to the last word.
TEST_F(ArrayTest, PoisonReachesEveryWordOfArraysOfAnySize)
{
    struct PoisonCase
    {
        uint32_t elements;
        uint8_t keys;
        uint8_t type;
        uint32_t word;
    };
    // The cases come to 1 word, 4097 x 3 x 3 = 36873 words and 70001 words.
    const PoisonCase cases[] = {{1, 1, AI_TYPE_FLOAT, 0x7FC0DEADu},
                                {4097, 3, AI_TYPE_VECTOR, 0x7FC0DEADu},
                                {70001, 1, AI_TYPE_INT, 0xDEADBEEFu}};
    for (const PoisonCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.elements << " x " << int{c.keys});
        AtArray* a = AiArrayAllocate(c.elements, c.keys, c.type);
        ASSERT_NE(a, nullptr);
        // Widening to size_t first keeps the whole product out of 32-bit arithmetic.
        const size_t words = size_t{c.elements} * c.keys * ElementSize(c.type) / 4;
        const auto* data = static_cast<const unsigned char*>(AiArrayMap(a));
        size_t poisoned = 0;
        for (size_t w = 0; w < words; ++w)
        {
            uint32_t word = 0;
            // Copying the four bytes out avoids reading the raw storage through a pointer of an
            // unrelated type.
            std::memcpy(&word, data + 4 * w, 4);
            poisoned += word == c.word ? 1 : 0;
        }
        // Counting the matches gives one failure message per case instead of one per wrong word.
        EXPECT_EQ(poisoned, words);
        AiArrayDestroy(a);
    }
}

// Large storage is kept and handed out again when arrays go: an array allocated in place of one
// that was written and destroyed must not show the old values, whether it gets the same block,
// a slightly smaller or a larger request.
TEST_F(ArrayTest, StorageOfADestroyedArrayComesBackPoisoned)
{
    const uint32_t elements = 1u << 19; // 6 MiB of vectors: well past the small-block size
    // The follow-up requests are the same 524288 elements, an eighth fewer (458752), and one more
    // (524289).
    for (uint32_t next : {elements, elements - elements / 8, elements + 1})
    {
        SCOPED_TRACE(testing::Message() << next << " elements after " << elements);
        AtArray* written = AiArrayAllocate(elements, 1, AI_TYPE_VECTOR);
        ASSERT_NE(written, nullptr);
        for (uint32_t i = 0; i < elements; ++i)
        {
            // The extra parentheses keep the commas inside the braces from splitting the macro's
            // arguments.
            AiArraySetVec(written, i, (AtVector{1.0f, 2.0f, 3.0f}));
        }
        // Must come before the next allocation, otherwise the written block could not be handed
        // out again.
        AiArrayDestroy(written);

        AtArray* fresh = AiArrayAllocate(next, 1, AI_TYPE_VECTOR);
        ASSERT_NE(fresh, nullptr);
        const auto* data = static_cast<const unsigned char*>(AiArrayMap(fresh));
        size_t poisoned = 0;
        for (size_t w = 0; w < size_t{next} * 3; ++w)
        {
            uint32_t word = 0;
            std::memcpy(&word, data + 4 * w, 4);
            poisoned += word == 0x7FC0DEADu ? 1 : 0;
        }
        EXPECT_EQ(poisoned, size_t{next} * 3);
        AiArrayDestroy(fresh);
    }
}

TEST_F(ArrayTest, IntAndUIntAccessorsShareTheBitsOnEitherArrayType)
{
    AtArray* uints = AiArrayAllocate(2, 1, AI_TYPE_UINT);
    AtArray* ints = AiArrayAllocate(2, 1, AI_TYPE_INT);

    EXPECT_TRUE(AiArraySetInt(uints, 0, -1));
    EXPECT_TRUE(AiArraySetInt(uints, 1, 5));
    EXPECT_EQ(AiArrayGetUInt(uints, 0), 0xFFFFFFFFu);
    EXPECT_EQ(AiArrayGetUInt(uints, 1), 5u);

    // The top bit alone is set, the value where signed and unsigned readings differ most visibly.
    EXPECT_TRUE(AiArraySetUInt(ints, 0, 0x80000000u));
    EXPECT_EQ(AiArrayGetInt(ints, 0), static_cast<int>(0x80000000u));
    EXPECT_EQ(AiArrayGetInt(uints, 0), -1);

    // Access through the other integer type leaves the array's own type code as it was.
    EXPECT_EQ(AiArrayGetType(uints), AI_TYPE_UINT);
    EXPECT_EQ(AiArrayGetType(ints), AI_TYPE_INT);
    EXPECT_TRUE(log_.messages.empty());
    AiArrayDestroy(uints);
    AiArrayDestroy(ints);
}

TEST_F(ArrayTest, MacrosPassTheCallersFileAndLine)
{
    AtArray* a = AiArrayAllocate(1, 1, AI_TYPE_FLOAT);
    // The failing call must stay on the very next line, since its expected line number is derived
    // from here. Index 1 of a one-element array is used just to provoke an error.
    const int line = __LINE__ + 1;
    AiArraySetFlt(a, 1, 1.0f);
    const auto errors = log_.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(std::string(__FILE__) + ":" + std::to_string(line)), std::string::npos)
        << errors[0];
    AiArrayDestroy(a);
}

TEST_F(ArrayTest, EmptyArrayRefusesEveryIndex)
{
    AtArray* a = AiArrayAllocate(0, 1, AI_TYPE_UINT);
    EXPECT_EQ(AiArrayGetNumElements(a), 0u);
    // With no elements even index 0 is past the end, and the refusal is logged like any other.
    EXPECT_FALSE(AiArraySetUInt(a, 0, 1u));
    EXPECT_EQ(log_.Errors().size(), 1u);
    AiArrayDestroy(a);
}

TEST_F(ArrayTest, TypeCodeWithoutElementsIsRefused)
{
    // Neither code names a type that elements can have, so each call logs one error and returns
    // null, leaving nothing to destroy.
    EXPECT_EQ(AiArrayAllocate(4, 1, AI_TYPE_ARRAY), nullptr);
    EXPECT_EQ(AiArrayAllocate(4, 1, AI_TYPE_NONE), nullptr);
    EXPECT_EQ(log_.Errors().size(), 2u);
}

TEST_F(ArrayTest, ByteLimitFailsLargerAllocationsAsExhaustedMemoryDoes)
{
    {
        // Two vectors take exactly 24 bytes and fit, so the limit is inclusive. One element with
        // three keys takes 36 and fails, which shows that keys count too. An empty array still
        // succeeds.
        aurilex_test::ScopedArrayByteLimit limit(24);
        AtArray* fits = AiArrayAllocate(2, 1, AI_TYPE_VECTOR);
        EXPECT_NE(fits, nullptr);
        AiArrayDestroy(fits);
        EXPECT_EQ(AiArrayAllocate(1, 3, AI_TYPE_VECTOR), nullptr);
        AtArray* empty = AiArrayAllocate(0, 1, AI_TYPE_VECTOR);
        EXPECT_NE(empty, nullptr);
        AiArrayDestroy(empty);
    }
    EXPECT_EQ(log_.Errors(),
              std::vector<std::string>{
                  "AiArrayAllocate: out of memory for 1 elements x 3 keys of VECTOR"});
    // The limit ended with the block above, so the same 36-byte request now succeeds.
    AtArray* unlimited = AiArrayAllocate(1, 3, AI_TYPE_VECTOR);
    EXPECT_NE(unlimited, nullptr);
    AiArrayDestroy(unlimited);
}

TEST_F(ArrayTest, ConvertAndCopyTakeEveryElement)
{
    const float values[] = {1, 2, 3, 4, 5, 6};
    AtArray* a = AiArrayConvert(3, 2, AI_TYPE_FLOAT, values);
    AtArray* b = AiArrayCopy(a);
    // The source goes before the copy is read, so the copy must have storage of its own.
    AiArrayDestroy(a);
    ASSERT_EQ(AiArrayGetNumElements(b), 3u);
    ASSERT_EQ(AiArrayGetNumKeys(b), 2u);
    for (uint32_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(AiArrayGetFlt(b, i), values[i]);
    }
    AiArrayDestroy(b);
    EXPECT_EQ(AiArrayCopy(nullptr), nullptr);
}

} // namespace
