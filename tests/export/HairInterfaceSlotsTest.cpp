// The module calls the hair plug-in's objects through their virtual tables, so each operation
// must sit at its published slot.
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurilexHairInterfaces.h"

namespace
{

// One parameter of PublishedSlot. SlotOf fills slot from the headers this test is built with,
// while expected is typed in by hand, so a virtual function inserted or removed ahead of an
// operation shows up as a mismatch.
struct SlotCase
{
    std::string operation;
    size_t slot;     // where the compiler put it
    size_t expected; // where the plug-in has it
};

// Itanium C++ ABI: a pointer to a virtual member function holds 1 + the byte offset of its entry
// in the virtual table in its first word.
template <typename MemberFunction>
size_t SlotOf(MemberFunction function)
{
    // The pointer is two words, the entry and an adjustment to this. With any other size the
    // decoding below would not apply, so the build stops here.
    static_assert(sizeof(function) == 2 * sizeof(void*), "Itanium member function pointer");
    uintptr_t word = 0;
    std::memcpy(&word, &function, sizeof(word));
    // A non-virtual function's pointer holds its code address, whose low bit is clear. SIZE_MAX
    // equals no published slot, so an operation that stopped being virtual fails its row.
    if ((word & 1u) == 0)
    {
        return SIZE_MAX; // not virtual
    }
    // With 8-byte pointers, slot 3 is stored as 1 + 24 = 25, and (25 - 1) / 8 gives 3 again.
    return (word - 1) / sizeof(void*);
}

// Slots count from 0, and operations without a row still take theirs up, hence gaps such as the
// one from 3 to 9.
std::vector<SlotCase> PublishedSlots()
{
    return {
        {"GetInterface", SlotOf(&IInterfaceProvider::GetInterface), 1},
        {"GetStrandCount", SlotOf(&IHairData::GetStrandCount), 1},
        {"GetVertexCount", SlotOf(&IHairData::GetVertexCount), 3},
        {"GetStrandPointCounts", SlotOf(&IHairData::GetStrandPointCounts), 9},
        {"GetStrandFirstVertices", SlotOf(&IHairData::GetStrandFirstVertices), 10},
        {"GetStrandPoints", SlotOf(&IHairData::GetStrandPoints), 11},
        {"HasStrandFrames", SlotOf(&IHairData::HasStrandFrames), 34},
        {"GetStrandFrames", SlotOf(&IHairData::GetStrandFrames), 36},
        {"HasStrandRotations", SlotOf(&IHairData::HasStrandRotations), 39},
        {"HasWidths", SlotOf(&IHairData::HasWidths), 43},
        {"GetWidths", SlotOf(&IHairData::GetWidths), 45},
        {"GetTextureChannelCount", SlotOf(&IHairData::GetTextureChannelCount), 49},
        {"IsTextureChannelPerVertex", SlotOf(&IHairData::IsTextureChannelPerVertex), 51},
        {"GetTextureCoordinates", SlotOf(&IHairData::GetTextureCoordinates), 52},
        {"GetStrandValues", SlotOf(&IHairData::GetStrandValues), 75},
        {"PrepareStrandData", SlotOf(&IHairData::PrepareStrandData), 76},
    };
}

void PrintTo(const SlotCase& slotCase, std::ostream* os)
{
    *os << slotCase.operation;
}

class PublishedSlot : public testing::TestWithParam<SlotCase>
{
};

TEST_P(PublishedSlot, OperationSitsAtThePluginsSlot)
{
    EXPECT_EQ(GetParam().slot, GetParam().expected);
}

// The operation becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(HairInterfaces, PublishedSlot, testing::ValuesIn(PublishedSlots()),
                         [](const testing::TestParamInfo<SlotCase>& info)
                         { return info.param.operation; });

// The table ends with PrepareStrandData: nothing may follow it, or a derived object's own
// virtual functions would still start right after slot 76.
TEST(HairInterfaceLayout, VirtualTablesEndAtTheLastPublishedSlot)
{
    // The first new virtual function of a derived type takes the entry right after its base's, so
    // the slot of After equals the number of entries in the base. No probe is ever created.
    struct HairProbe : IHairData
    {
        virtual void After() {}
    };
    struct ProviderProbe : IInterfaceProvider
    {
        virtual void After() {}
    };
    struct MeshProbe : IDistributionMesh
    {
        virtual void After() {}
    };
    EXPECT_EQ(SlotOf(&HairProbe::After), 77u);
    EXPECT_EQ(SlotOf(&ProviderProbe::After), 2u);
    EXPECT_EQ(SlotOf(&MeshProbe::After), 1u);
}

// The plug-in writes these records, so their layout is its.
TEST(HairInterfaceLayout, RecordsHoldTheirFieldsInThePluginsOrder)
{
    EXPECT_EQ(offsetof(InterfaceHandle, interface), 0u);
    EXPECT_EQ(offsetof(InterfaceHandle, deleter), sizeof(void*));
    // Catches a field added after the two pointers, which the offsets alone would miss.
    EXPECT_EQ(sizeof(InterfaceHandle), 2 * sizeof(void*));
    EXPECT_EQ(offsetof(InterfaceDeleter, release), 0u);
    EXPECT_EQ(offsetof(StrandValueTarget, values), 0u);
    EXPECT_EQ(offsetof(StrandValueTarget, offset), sizeof(void*));
}

struct ReleaseLog
{
    // Must stay the first member: Release gets a pointer to this record and casts it to the whole
    // log, which works only at offset 0.
    InterfaceDeleter record{&ReleaseLog::Release};
    int calls = 0;
    void* lastInterface = nullptr;
    InterfaceDeleter* lastDeleter = nullptr;

    static void Release(void* iface, InterfaceDeleter* self)
    {
        auto* log = reinterpret_cast<ReleaseLog*>(self);
        ++log->calls;
        log->lastInterface = iface;
        log->lastDeleter = self;
    }
};

int g_interface = 0;

TEST(InterfaceHandle, DestroyingAHandleReleasesOnceWithInterfaceAndRecord)
{
    ReleaseLog log;
    {
        InterfaceHandle handle(&g_interface, &log.record);
    }
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.lastInterface, &g_interface);
    EXPECT_EQ(log.lastDeleter, &log.record);
}

TEST(InterfaceHandle, MoveTakesTheDeleterAndKeepsTheInterfaceInTheSource)
{
    ReleaseLog log;
    InterfaceHandle source(&g_interface, &log.record);
    {
        InterfaceHandle target(std::move(source));
        EXPECT_EQ(source.interface, &g_interface);
        // The null deleter is what frees the source from releasing, as its interface pointer stays
        // set. Destroying the source, by call or at the end of the test, therefore adds no
        // release.
        EXPECT_EQ(source.deleter, nullptr);
        EXPECT_EQ(target.interface, &g_interface);
        EXPECT_EQ(target.deleter, &log.record);
        EXPECT_EQ(log.calls, 0);
    }
    EXPECT_EQ(log.calls, 1);
    DestroyInterfaceHandle(source);
    EXPECT_EQ(log.calls, 1);
}

TEST(InterfaceHandle, MoveAssignmentReleasesWhatTheTargetHeld)
{
    ReleaseLog held;
    ReleaseLog incoming;
    int other = 0;
    InterfaceHandle target(&other, &held.record);
    // The temporary dies at the end of this statement. Its deleter has moved to the target by
    // then, so only the record the target held before is called.
    target = InterfaceHandle(&g_interface, &incoming.record);
    EXPECT_EQ(held.calls, 1);
    EXPECT_EQ(held.lastInterface, &other);
    EXPECT_EQ(incoming.calls, 0);
    DestroyInterfaceHandle(target);
    EXPECT_EQ(incoming.calls, 1);
    DestroyInterfaceHandle(target); // already released: nothing more
    EXPECT_EQ(incoming.calls, 1);
}

TEST(InterfaceHandle, NullInterfaceWithARecordReleasesNothing)
{
    ReleaseLog log;
    {
        // A deleter alone does not bring about a release; the interface must be set too.
        InterfaceHandle handle(nullptr, &log.record);
    }
    EXPECT_EQ(log.calls, 0);
}

} // namespace
