// The stand-in answers the hair interfaces from its description, stays in range whatever it is
// asked, and shows what it was asked and released.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "StandInHair.h"

namespace
{

using aurilex_standin::HairDesc;
using aurilex_standin::HairFaults;
using aurilex_standin::ReleasedInterface;
using aurilex_standin::StandInHair;
using aurilex_standin::StrandDesc;
using aurilex_standin::TextureChannelDesc;
using Talvane::Aurilex::Vector3;
using Talvane::Aurilex::Xform3;
using testing::ElementsAre;

// Fills the output buffer before a query that must fail. No value in SampleHair equals it, so a
// write of sample data shows.
constexpr float Poison = 1234.5f;

// Each value tells where it came from: x is the strand's tag, y the point's index, and the width
// is the tag plus 0.01 per point. Strand(3, 30.0f) has the points (30, 0, 0) to (30, 2, 0) and the
// widths 30, 30.01 and 30.02.
StrandDesc Strand(uint32_t pointCount, float tag)
{
    StrandDesc strand;
    for (uint32_t j = 0; j < pointCount; ++j)
    {
        strand.points.push_back(Vector3(tag, static_cast<float>(j), 0.0f));
        strand.widths.push_back(tag + 0.01f * static_cast<float>(j));
    }
    return strand;
}

// Strands of 2, 0 and 3 points, widths, a frame and a rotation on strand 2 only, and a per-vertex
// and a per-strand texture channel.
HairDesc SampleHair()
{
    HairDesc desc;
    // The empty strand in the middle pulls strand and vertex numbers apart: the hair has 2 + 0 + 3
    // = 5 vertices, and the per-vertex channel below needs as many coordinates.
    desc.strands = {Strand(2, 10.0f), Strand(0, 20.0f), Strand(3, 30.0f)};
    Xform3 frame = Xform3::Identity();
    frame.translation = Vector3(1.0f, 2.0f, 3.0f);
    desc.strands[2].frame = frame;
    desc.strands[2].rotation = 0.5f;
    desc.hasWidths = true;
    desc.hasFrames = true;
    desc.hasRotations = true;
    TextureChannelDesc perVertex;
    perVertex.perVertex = true;
    for (int i = 0; i < 5; ++i)
    {
        perVertex.coordinates.push_back(Vector3(0.1f * static_cast<float>(i), 0.0f, 0.0f));
    }
    TextureChannelDesc perStrand;
    perStrand.coordinates.assign(3, Vector3(0.5f, 0.5f, 0.0f));
    desc.textureChannels = {perVertex, perStrand};
    return desc;
}

TEST(StandInHair, AnswersCountsAndLayoutFromTheDescription)
{
    StandInHair standIn(SampleHair());
    IHairData* hair = standIn.Hair();
    EXPECT_EQ(hair->GetStrandCount(), 3u);
    EXPECT_EQ(hair->GetVertexCount(), 5u);
    int32_t counts[3] = {};
    int32_t firsts[3] = {};
    EXPECT_TRUE(hair->GetStrandPointCounts(0, 3, counts));
    // First vertices are the running sum of the counts before them: 0, then 0 + 2, then 2 + 0. The
    // empty strand therefore shares its first vertex with the strand after it.
    EXPECT_TRUE(hair->GetStrandFirstVertices(0, 3, firsts));
    EXPECT_THAT(counts, ElementsAre(2, 0, 3));
    EXPECT_THAT(firsts, ElementsAre(0, 2, 2));

    Vector3 points[2];
    // Reads points 1 and 2 of strand 2. The start counts within the strand, unlike that of
    // GetWidths, which counts vertices over the whole hair.
    ASSERT_TRUE(hair->GetStrandPoints(2, 1, 2, points, StrandPointSpaceRender));
    EXPECT_EQ(points[0].x, 30.0f);
    EXPECT_EQ(points[1].y, 2.0f);
    float widths[3] = {};
    ASSERT_TRUE(hair->GetWidths(1, 3, widths)); // spans strand 0's last point and strand 2
    EXPECT_EQ(widths[0], 10.0f + 0.01f);
    EXPECT_EQ(widths[1], 30.0f);
    Xform3 frame;
    ASSERT_TRUE(hair->GetStrandFrames(2, 1, &frame));
    EXPECT_EQ(frame.translation.z, 3.0f);
    float rotation = 0.0f;
    StrandValueTarget target{&rotation, 0};
    ASSERT_TRUE(hair->GetStrandValues(StrandValueRotation, 2, 1, &target));
    EXPECT_EQ(rotation, 0.5f);
    EXPECT_EQ(hair->GetTextureChannelCount(), 2);
    EXPECT_EQ(hair->IsTextureChannelPerVertex(0), 1);
    EXPECT_EQ(hair->IsTextureChannelPerVertex(1), 0);
}

// Each query that reaches past the data answers false and leaves its output alone.
struct OutOfRangeCase
{
    const char* name;
    // A plain function pointer, so the lambdas in the table can capture nothing. They receive the
    // poisoned buffer as floats and cast it to the type their query writes.
    bool (*query)(IHairData& hair, float* out);
};

// Strand 0 has 2 points, so points 1 and 2 overrun it. UINT32_MAX + 2 wraps to 1 in 32 bits, so a
// check on that sum alone would accept the range in a strand of 3. Widths 4 and 5 overrun 5
// vertices, and frames 2 and 3 overrun 3 strands.
const OutOfRangeCase OutOfRangeCases[] = {
    {"PointsPastTheStrandsEnd", [](IHairData& h, float* out)
     { return h.GetStrandPoints(0, 1, 2, reinterpret_cast<Vector3*>(out), 1); }},
    {"PointsWithAWrappingRange", [](IHairData& h, float* out)
     { return h.GetStrandPoints(2, UINT32_MAX, 2, reinterpret_cast<Vector3*>(out), 1); }},
    {"PointsOfAStrandPastTheCount", [](IHairData& h, float* out)
     { return h.GetStrandPoints(3, 0, 1, reinterpret_cast<Vector3*>(out), 1); }},
    {"WidthsPastTheLastVertex", [](IHairData& h, float* out) { return h.GetWidths(4, 2, out); }},
    {"FramesOfAStrandWithout", [](IHairData& h, float* out)
     { return h.GetStrandFrames(0, 1, reinterpret_cast<Xform3*>(out)); }},
    {"FramesPastTheCount", [](IHairData& h, float* out)
     { return h.GetStrandFrames(2, 2, reinterpret_cast<Xform3*>(out)); }},
    {"RotationOfAStrandWithout",
     [](IHairData& h, float* out)
     {
         // Strand 0 has no rotation although hasRotations is set, so the hair-wide flag does not
         // promise a value for each strand.
         StrandValueTarget target{out, 0};
         return h.GetStrandValues(StrandValueRotation, 0, 1, &target);
     }},
    {"ValuesOfAnotherKind",
     [](IHairData& h, float* out)
     {
         StrandValueTarget target{out, 0};
         return h.GetStrandValues(StrandValueRotation + 1, 2, 1, &target);
     }},
    {"ValuesAtANegativeOffset",
     [](IHairData& h, float* out)
     {
         // Pointing 4 floats into the buffer keeps a write just before the target inside it, where
         // the poison check sees it.
         StrandValueTarget target{out + 4, -1};
         return h.GetStrandValues(StrandValueRotation, 2, 1, &target);
     }},
    {"CoordinatesPastTheChannel", [](IHairData& h, float* out)
     { return h.GetTextureCoordinates(1, 2, 2, reinterpret_cast<Vector3*>(out), 0); }},
    {"CoordinatesOfAMissingChannel", [](IHairData& h, float* out)
     { return h.GetTextureCoordinates(2, 0, 1, reinterpret_cast<Vector3*>(out), 0); }},
    {"PointCountsPastTheCount", [](IHairData& h, float* out)
     { return h.GetStrandPointCounts(3, 1, reinterpret_cast<int32_t*>(out)); }},
};

void PrintTo(const OutOfRangeCase& testCase, std::ostream* os)
{
    *os << testCase.name;
}

class StandInOutOfRange : public testing::TestWithParam<OutOfRangeCase>
{
};

TEST_P(StandInOutOfRange, AnswersFalseAndWritesNothing)
{
    StandInHair standIn(SampleHair());
    float out[24];
    std::fill(std::begin(out), std::end(out), Poison);
    EXPECT_FALSE(GetParam().query(*standIn.Hair(), out));
    // Looks at the whole buffer, so a query that writes its first entries before it meets the bad
    // one fails too. FramesPastTheCount could do so: strand 2 has a frame, strand 3 does not
    // exist.
    for (float value : out)
    {
        EXPECT_EQ(value, Poison);
    }
}

INSTANTIATE_TEST_SUITE_P(Queries, StandInOutOfRange, testing::ValuesIn(OutOfRangeCases),
                         [](const testing::TestParamInfo<OutOfRangeCase>& info)
                         { return info.param.name; });

// Widths are answered for a vertex range only when every strand it touches carries them; an
// empty strand touches nothing. Strands: 2 points with widths, none, 3 without, 2 with.
TEST(StandInHair, WidthsAnswerOnlyRangesWhoseStrandsAllCarryThem)
{
    HairDesc desc;
    desc.strands = {Strand(2, 10.0f), Strand(0, 20.0f), Strand(3, 30.0f), Strand(2, 40.0f)};
    desc.strands[2].widths.pop_back();
    desc.hasWidths = true;
    StandInHair standIn(desc);
    struct RangeCase
    {
        uint32_t first;
        uint32_t count;
        bool answered;
        float firstWidth; // Poison: nothing written
    };
    const RangeCase cases[] = {
        {0, 2, true, 10.0f},   {1, 1, true, 10.0f + 0.01f}, {5, 2, true, 40.0f},
        {3, 0, true, Poison},  {1, 2, false, Poison},       {4, 2, false, Poison},
        {2, 1, false, Poison}, {0, 7, false, Poison},
    };
    for (const RangeCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "first " << c.first << ", count " << c.count);
        float out[7];
        std::fill(std::begin(out), std::end(out), Poison);
        EXPECT_EQ(standIn.Hair()->GetWidths(c.first, c.count, out), c.answered);
        EXPECT_EQ(out[0], c.firstWidth);
    }
}

TEST(StandInHair, FailingPointCountLeavesThatEntryInBothForms)
{
    HairFaults faults;
    faults.pointCountFails = {1};
    StandInHair standIn(SampleHair(), faults);
    int32_t counts[3] = {-7, -7, -7};
    EXPECT_FALSE(standIn.Hair()->GetStrandPointCounts(0, 3, counts));
    // False does not mean untouched here: the bulk call still fills the entries of strands 0 and 2
    // and skips only the failing one. The -7 marks an unwritten entry, as no count in the sample
    // is negative.
    EXPECT_THAT(counts, ElementsAre(2, -7, 3));
    int32_t single = -7;
    EXPECT_FALSE(standIn.Hair()->GetStrandPointCounts(1, 1, &single));
    EXPECT_EQ(single, -7);
}

TEST(StandInHair, PerStrandAndBulkCountsCanDiffer)
{
    HairFaults faults;
    // Both maps are keyed by strand. This one answers a request for a single strand, the next a
    // request for several, so strand 0 gives 9 alone and still 2 in the bulk call.
    faults.singlePointCounts = {{0, 9}};
    faults.bulkPointCounts = {{2, INT32_MAX}};
    faults.vertexCountOverride = 1;
    StandInHair standIn(SampleHair(), faults);
    int32_t single = 0;
    int32_t counts[3] = {};
    EXPECT_TRUE(standIn.Hair()->GetStrandPointCounts(0, 1, &single));
    EXPECT_TRUE(standIn.Hair()->GetStrandPointCounts(0, 3, counts));
    EXPECT_EQ(single, 9);
    EXPECT_THAT(counts, ElementsAre(2, 0, INT32_MAX));
    EXPECT_EQ(standIn.Hair()->GetVertexCount(), 1u);
}

TEST(StandInHair, RecordsCallsInOrderUnlessSwitchedOff)
{
    StandInHair standIn(SampleHair());
    IHairData* hair = standIn.Hair();
    Vector3 point;
    hair->GetStrandCount();
    hair->GetStrandPoints(2, 1, 1, &point, StrandPointSpaceRender);
    // The mesh is logged as the word mesh or null, not as an address, so the expected texts stay
    // the same from run to run.
    hair->PrepareStrandData(StrandDataRender, 1, 0, standIn.DistributionMesh());
    hair->PrepareStrandData(StrandDataRender, 1, 0, nullptr);
    standIn.Provider()->GetInterface("outputHair", HairInterfaceVersion);
    EXPECT_THAT(standIn.CallTexts(),
                ElementsAre("GetStrandCount()", "GetStrandPoints(2, 1, 1, 1)",
                            "PrepareStrandData(7, 1, 0, mesh)", "PrepareStrandData(7, 1, 0, null)",
                            "GetInterface(\"outputHair\", 0x100103)"));
    // Cleared first, so that an empty list proves the next call was not logged.
    standIn.ClearCalls();
    standIn.SetRecording(false);
    hair->GetStrandCount();
    EXPECT_TRUE(standIn.Calls().empty());
}

TEST(StandInHair, ProviderHandsOutEachInterfaceUnderItsNameAndVersion)
{
    StandInHair standIn(SampleHair());
    IInterfaceProvider* provider = standIn.Provider();
    InterfaceHandle hair = provider->GetInterface("outputHair", 0x100103);
    InterfaceHandle mesh = provider->GetInterface("distributionMesh", 0x100200);
    // The handle carries an untyped pointer, so it must hold the very address of the interface for
    // a cast back to be valid.
    EXPECT_EQ(hair.interface, static_cast<void*>(standIn.Hair()));
    EXPECT_EQ(mesh.interface, static_cast<void*>(standIn.DistributionMesh()));
    EXPECT_EQ(hair.deleter, standIn.HairDeleter());
    EXPECT_EQ(mesh.deleter, standIn.DistributionMeshDeleter());
    // Name and version must match as a pair: the hair's name with the mesh's version finds
    // nothing. A null name gets a null interface as well.
    EXPECT_EQ(provider->GetInterface("outputHair", 0x100200).interface, nullptr);
    EXPECT_EQ(provider->GetInterface("otherHair", 0x100103).interface, nullptr);
    EXPECT_EQ(provider->GetInterface(nullptr, 0x100103).interface, nullptr);
}

TEST(StandInHair, ReleasesAreRecordedInOrderAcrossBothInterfaces)
{
    StandInHair standIn(SampleHair());
    {
        InterfaceHandle hair = standIn.Provider()->GetInterface("outputHair", 0x100103);
        InterfaceHandle mesh = standIn.Provider()->GetInterface("distributionMesh", 0x100200);
        // The destructor of mesh still runs at the end of the scope; the total of 2 shows that it
        // does not release a second time.
        DestroyInterfaceHandle(mesh);
    } // hair released here, mesh already was
    // Stops the test on a wrong count, as the lines below index both entries.
    ASSERT_EQ(standIn.Releases().size(), 2u);
    EXPECT_EQ(standIn.Releases()[0].which, ReleasedInterface::DistributionMesh);
    EXPECT_EQ(standIn.Releases()[0].interface, standIn.DistributionMesh());
    EXPECT_EQ(standIn.Releases()[0].deleter, standIn.DistributionMeshDeleter());
    EXPECT_EQ(standIn.Releases()[1].which, ReleasedInterface::Hair);
    EXPECT_EQ(standIn.Releases()[1].interface, standIn.Hair());
    EXPECT_EQ(standIn.Releases()[1].deleter, standIn.HairDeleter());
}

TEST(StandInHair, FaultsRemoveInterfacesAndDeleters)
{
    StandInHair standIn(SampleHair());
    // Faults can be changed after construction and count from the next GetInterface call.
    standIn.Faults().noDeleter = true;
    InterfaceHandle withoutDeleter = standIn.Provider()->GetInterface("outputHair", 0x100103);
    EXPECT_NE(withoutDeleter.interface, nullptr);
    EXPECT_EQ(withoutDeleter.deleter, nullptr);
    standIn.Faults().noHairInterface = true;
    standIn.Faults().noDistributionMesh = true;
    EXPECT_EQ(standIn.Provider()->GetInterface("outputHair", 0x100103).interface, nullptr);
    EXPECT_EQ(standIn.Provider()->GetInterface("distributionMesh", 0x100200).interface, nullptr);

    HairDesc noMesh = SampleHair();
    noMesh.hasDistributionMesh = false;
    StandInHair meshless(noMesh);
    EXPECT_EQ(meshless.Provider()->GetInterface("distributionMesh", 0x100200).interface, nullptr);
}

TEST(StandInHair, HoldsTheChangeFlagItIsGiven)
{
    StandInHair standIn;
    EXPECT_EQ(standIn.ContainsNewInterfaceHairData(), 0);
    standIn.SetContainsNewInterfaceHairData(1);
    EXPECT_EQ(standIn.ContainsNewInterfaceHairData(), 1);
    EXPECT_EQ(standIn.Hair()->GetStrandCount(), 0u);
    // An empty range is valid even in a hair without strands, so the call succeeds and needs no
    // output buffer.
    EXPECT_TRUE(standIn.Hair()->GetStrandPointCounts(0, 0, nullptr));
}

} // namespace
