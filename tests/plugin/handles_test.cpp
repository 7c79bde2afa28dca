/*
 * Checks how the interfaces a provider hands out become shared pointers: what is released, how
 * often, and who holds the release record when an allocation fails. A fake provider answers with a
 * fixed interface and record, and a counting record notes each release, so the tests can compare
 * counts and addresses. The global allocation functions are replaced so that a test can arm a
 * single failure; the flag is shared by the whole program, and the fixtures clear it after each
 * test. The QueryTest cases run once for each of the two queries, while ShareTest works on a
 * single handle directly.
 */
#include "CaseName.h"
#include "InterfaceHandles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <ostream>
#include <string>

// The whole test program allocates through these, so that a test can make exactly one
// allocation fail, the way an exhausted heap would.
namespace
{
// The first allocation that sees the flag uses it up, whoever makes it. Arm it directly before the
// call under test, with nothing in between that could allocate.
bool g_failNextAllocation = false;

void* Allocate(std::size_t size)
{
    if (g_failNextAllocation)
    {
        // Cleared before the throw, so that allocations made while the exception is handled
        // succeed again.
        g_failNextAllocation = false;
        throw std::bad_alloc();
    }
    // operator new must return a non-null pointer even for size 0, but malloc(0) may return null,
    // which would be taken for an exhausted heap here. One byte is requested instead.
    if (void* block = std::malloc(size == 0 ? 1 : size))
    {
        return block;
    }
    throw std::bad_alloc();
}
} // namespace

// The new and delete forms have to be replaced together: these blocks come from malloc and may go
// back only through free.
void* operator new(std::size_t size)
{
    return Allocate(size);
}
void* operator new[](std::size_t size)
{
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // An exception leaving a noexcept function would end the program, so the failure becomes null
    // here. An armed failure works through this form as well.
    try
    {
        return Allocate(size);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void operator delete(void* block) noexcept
{
    std::free(block);
}
void operator delete[](void* block) noexcept
{
    std::free(block);
}
// The size is not needed, as free knows the block. The sized forms are replaced too because the
// compiler may choose them for an ordinary delete expression.
void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}
// Runs when a constructor throws after a nothrow new has already obtained the memory.
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

namespace
{

/// A provider's deleter record with fields of its own after the release function, counting
/// what it was called with.
struct CountingDeleter
{
    // Must stay the first member of a standard-layout struct; a field above it would make the cast
    // in Release point to the wrong place.
    InterfaceDeleter record{&CountingDeleter::Release};
    int calls = 0;
    void* releasedInterface = nullptr;
    InterfaceDeleter* releasedRecord = nullptr;

    static void Release(void* iface, InterfaceDeleter* self)
    {
        // The record is the first member, so its address is the whole deleter's.
        auto* deleter = reinterpret_cast<CountingDeleter*>(self);
        ++deleter->calls;
        deleter->releasedInterface = iface;
        deleter->releasedRecord = self;
    }
};

/// Answers every request with the handle it was set up with, and records the last request
/// without allocating.
class FakeProvider final : public IInterfaceProvider
{
public:
    FakeProvider(void* iface, InterfaceDeleter* deleter) : m_iface(iface), m_deleter(deleter) {}

    InterfaceHandle GetInterface(const char* name, int32_t version) override
    {
        // Keeps the pointer instead of copying the text: a copy could allocate and use up the
        // armed failure, and the test wants to see the very same pointer arrive.
        lastName = name;
        lastVersion = version;
        ++requests;
        return InterfaceHandle(m_iface, m_deleter);
    }

    const char* lastName = nullptr;
    int32_t lastVersion = 0;
    int requests = 0;

private:
    void* m_iface;
    InterfaceDeleter* m_deleter;
};

/// Stands for an interface object; nothing is called on it.
struct FakeInterface
{
    int unused = 0;
};

/// The two queries, told apart only by their version and result type.
struct QueryCase
{
    const char* name;
    int32_t version;
    std::shared_ptr<void> (*query)(IInterfaceProvider* provider, const char* name);
    friend void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }
};

// Returning converts the typed pointer to shared_ptr<void> with the same control block, so the use
// count and the deleter that the tests inspect are those the query set up.
std::shared_ptr<void> QueryHair(IInterfaceProvider* provider, const char* name)
{
    return QueryHairInterface(provider, name);
}

std::shared_ptr<void> QueryMesh(IInterfaceProvider* provider, const char* name)
{
    return QueryDistributionMeshInterface(provider, name);
}

class QueryTest : public testing::TestWithParam<QueryCase>
{
protected:
    // Disarms a failure that no allocation used up, so that it cannot strike in an unrelated test.
    void TearDown() override { g_failNextAllocation = false; }

    // As members, these two outlive the shared pointers local to a test body, so a late release
    // still finds its record.
    FakeInterface iface;
    CountingDeleter deleter;
};

TEST_P(QueryTest, AsksForTheNameUnchangedInTheQuerysVersion)
{
    FakeProvider provider(&iface, &deleter.record);
    const char* name = "anyName";

    GetParam().query(&provider, name);

    EXPECT_EQ(provider.requests, 1);
    // Compares the addresses, not the characters.
    EXPECT_EQ(provider.lastName, name);
    EXPECT_EQ(provider.lastVersion, GetParam().version);
}

TEST_P(QueryTest, ReleasesOnceWithInterfaceAndRecordWhenTheLastOwnerGoes)
{
    FakeProvider provider(&iface, &deleter.record);
    std::shared_ptr<void> first = GetParam().query(&provider, "name");
    ASSERT_EQ(first.get(), &iface);
    EXPECT_EQ(first.use_count(), 1);
    EXPECT_EQ(deleter.calls, 0);

    // The copy shares the control block: the use count goes from 1 to 2, back to 1 and then to 0,
    // and the release runs at 0.
    std::shared_ptr<void> second = first;
    first.reset();
    EXPECT_EQ(deleter.calls, 0);
    second.reset();

    EXPECT_EQ(deleter.calls, 1);
    EXPECT_EQ(deleter.releasedInterface, &iface);
    EXPECT_EQ(deleter.releasedRecord, &deleter.record);
}

TEST_P(QueryTest, NullInterfaceWithARecordGivesNothingAndCallsNothing)
{
    FakeProvider provider(nullptr, &deleter.record);

    EXPECT_EQ(GetParam().query(&provider, "name"), nullptr);
    EXPECT_EQ(deleter.calls, 0);
}

TEST_P(QueryTest, InterfaceWithoutRecordIsHeldWithTheEmptyDeleter)
{
    FakeProvider provider(&iface, nullptr);

    std::shared_ptr<void> held = GetParam().query(&provider, "name");

    EXPECT_EQ(held.get(), &iface);
    // std::get_deleter matches the exact deleter type, so a non-null result proves which deleter
    // is in charge.
    EXPECT_NE(std::get_deleter<InterfaceEmptyDeleter>(held), nullptr);
    held.reset();
    EXPECT_EQ(deleter.calls, 0);
}

TEST_P(QueryTest, FailedBookkeepingReleasesTheInterfaceOnceAndPassesTheFailureOn)
{
    FakeProvider provider(&iface, &deleter.record);
    // The provider's answer allocates nothing, so the one failing allocation is the owner's.
    g_failNextAllocation = true;

    // A shared_ptr that cannot allocate its control block calls its deleter before it throws. That
    // is the one release expected here; a handle still holding the record would add a second.
    EXPECT_THROW(GetParam().query(&provider, "name"), std::bad_alloc);

    EXPECT_EQ(deleter.calls, 1);
    EXPECT_EQ(deleter.releasedInterface, &iface);
    EXPECT_EQ(deleter.releasedRecord, &deleter.record);
}

const QueryCase kQueryCases[] = {
    {"Hair", 0x100103, &QueryHair},
    {"DistributionMesh", 0x100200, &QueryMesh},
};

INSTANTIATE_TEST_SUITE_P(Queries, QueryTest, testing::ValuesIn(kQueryCases),
                         aurilex_test::CaseName());

TEST(QueryTypedTest, TypedPointersHaveTheHandlesAddress)
{
    FakeInterface iface;
    FakeProvider provider(&iface, nullptr);
    // Nothing is called through the typed pointers, as the object behind them is just a
    // FakeInterface. With a null record the temporaries release nothing when they go.
    EXPECT_EQ(static_cast<void*>(QueryHairInterface(&provider, "outputHair").get()), &iface);
    EXPECT_EQ(
        static_cast<void*>(QueryDistributionMeshInterface(&provider, "distributionMesh").get()),
        &iface);
}

// -- ShareInterfaceHandle ----------------------------------------------------------------------

class ShareTest : public testing::Test
{
protected:
    void TearDown() override { g_failNextAllocation = false; }

    FakeInterface iface;
    CountingDeleter deleter;
};

TEST_F(ShareTest, RecordMovesFromTheHandleIntoTheOwner)
{
    std::shared_ptr<void> owner;
    {
        InterfaceHandle handle(&iface, &deleter.record);
        owner = ShareInterfaceHandle(handle);
        EXPECT_EQ(handle.interface, &iface);
        // Only the record is taken out of the handle; the interface stays readable there. The null
        // record is what keeps the handle's destructor from releasing.
        EXPECT_EQ(handle.deleter, nullptr);
        ASSERT_NE(std::get_deleter<InterfaceReleaseDeleter>(owner), nullptr);
        EXPECT_EQ(std::get_deleter<InterfaceReleaseDeleter>(owner)->deleter, &deleter.record);
    }
    // Destroying the handle released nothing; the owner does, once.
    EXPECT_EQ(deleter.calls, 0);
    owner.reset();
    EXPECT_EQ(deleter.calls, 1);
}

TEST_F(ShareTest, NullInterfaceLeavesTheHandleUnchanged)
{
    InterfaceHandle handle(nullptr, &deleter.record);

    // Without an interface there is nothing to own, so the record is not taken out of the handle
    // either.
    EXPECT_EQ(ShareInterfaceHandle(handle), nullptr);

    EXPECT_EQ(handle.interface, nullptr);
    EXPECT_EQ(handle.deleter, &deleter.record);
}

TEST_F(ShareTest, FailedBookkeepingLeavesNothingForTheHandleToReleaseAgain)
{
    {
        InterfaceHandle handle(&iface, &deleter.record);
        g_failNextAllocation = true;
        EXPECT_THROW(ShareInterfaceHandle(handle), std::bad_alloc);
        // This release comes from the failed set-up of the owner, while the handle still exists.
        // The same count after the scope shows that the handle's destructor added none.
        EXPECT_EQ(deleter.calls, 1);
        EXPECT_EQ(handle.deleter, nullptr);
    }
    EXPECT_EQ(deleter.calls, 1);
}

} // namespace
