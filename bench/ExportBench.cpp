// What exporting a hair costs: set-up plus step 0 through the exporter, against a memcpy of as
// many bytes as the export writes and against the same output values computed with the same
// vector library straight into plain buffers (no Arnold calls, no calls on the hair).
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <ai.h>

#include "ArnoldExport.h"
#include "StandInHair.h"

namespace
{

using aurilex_standin::HairDesc;
using aurilex_standin::StandInHair;
using aurilex_standin::StrandDesc;
using Talvane::Aurilex::ArnoldExport;
using Talvane::Aurilex::Vector3;
using Talvane::Aurilex::Xform3;

// Every strand of the sweep has this many points, so sizes and offsets below are plain products.
// The baseline reads strand[1] and strand[j - 1], so it must stay at 2 or more.
constexpr uint32_t PointsPerStrand = 16;
constexpr float Scale = 1.0f;
constexpr int32_t CatmullRom = 1;
constexpr int32_t Ribbon = 0;
constexpr int32_t Oriented = 2;

// One hair of the sweep, built once: the stand-in for the exporter and the same strands as flat
// lists for the baseline.
struct BenchHair
{
    // Null until HairOf has filled the whole entry, which makes it the mark of a finished hair.
    std::unique_ptr<StandInHair> standIn;
    // Strand after strand without gaps: strand i starts at index i * PointsPerStrand, in widths as
    // well.
    std::vector<Vector3> points;
    std::vector<float> widths;
};

// Returns the cached hair for this strand count, building it on first use. The export and baseline
// benchmarks share the entry, and the reference stays good because std::map does not move its
// elements when others are added.
const BenchHair& HairOf(uint32_t strandCount)
{
    static std::map<uint32_t, BenchHair> hairs;
    BenchHair& hair = hairs[strandCount];
    if (hair.standIn)
    {
        return hair;
    }
    HairDesc desc;
    desc.hasWidths = true;
    desc.strands.resize(strandCount);
    hair.points.reserve(size_t{strandCount} * PointsPerStrand);
    for (uint32_t s = 0; s < strandCount; ++s)
    {
        StrandDesc& strand = desc.strands[s];
        // The remainder keeps coordinates small and repeats the shapes every 1000 strands. Strand
        // 1002 has base 2, so its point j = 2 is (2.4, 2, 0.2) with width 0.012. Since y grows by
        // 1 per point, no two neighbours coincide and each direction can be normalised.
        const auto base = static_cast<float>(s % 1000);
        for (uint32_t j = 0; j < PointsPerStrand; ++j)
        {
            const auto t = static_cast<float>(j);
            strand.points.push_back(Vector3(base + 0.1f * t * t, t, 0.05f * t * base));
            strand.widths.push_back(0.01f + 0.001f * t);
        }
        hair.points.insert(hair.points.end(), strand.points.begin(), strand.points.end());
        hair.widths.insert(hair.widths.end(), strand.widths.begin(), strand.widths.end());
    }
    hair.standIn = std::make_unique<StandInHair>(desc);
    hair.standIn->SetRecording(false);
    return hair;
}

// The first and last point of a strand are each written twice, because a Catmull-Rom curve does
// not reach its outermost control points. 16 hair points thus become 18 written ones.
uint64_t PointsWritten(uint32_t strandCount)
{
    return uint64_t{strandCount} * (PointsPerStrand + 2);
}

// num_points and curve_id, points, radii and, oriented, as many orientations as points.
uint64_t BytesWritten(uint32_t strandCount, bool oriented)
{
    // Radii follow the hair points without the repeated ends. A ribbon strand comes to 8 + 12 * 18
    // + 4 * 16 = 288 bytes; the oriented one adds 12 * 18 = 216 and reaches 504.
    const uint64_t hairPoints = uint64_t{strandCount} * PointsPerStrand;
    return 8 * uint64_t{strandCount} + 12 * PointsWritten(strandCount) + 4 * hairPoints +
           (oriented ? 12 * PointsWritten(strandCount) : 0);
}

// Takes Arnold's messages and drops them, so that no log output mixes with the benchmark's report.
void SwallowMessage(int, int, const char*, AtParamValueMap*, void*) {}

// Items are hair points, not written points: 10000 strands count as 160000 items per iteration in
// all three benchmarks, which keeps their rates comparable. The casts come first so that the
// products are 64-bit.
void ReportPoints(benchmark::State& state, uint32_t strandCount, bool oriented)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * strandCount *
                            PointsPerStrand);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(BytesWritten(strandCount, oriented)));
}

// Hair, universe, node and exporter are made before the loop and are not timed. The same node and
// exporter serve all iterations, so each one repeats the set-up on a node that has been through it
// before.
void BM_Export(benchmark::State& state, int32_t mode)
{
    const auto strandCount = static_cast<uint32_t>(state.range(0));
    const BenchHair& hair = HairOf(strandCount);
    const unsigned callback = AiMsgRegisterCallback(&SwallowMessage, AI_LOG_ALL, nullptr);
    AtUniverse* universe = AiUniverse();
    AtNode* node = AiNode(universe, AtString("curves"), AtString("hair"));
    ArnoldExport exporter;
    exporter.SetHairInterface(hair.standIn->Hair());
    exporter.SetDistributionMeshInterface(hair.standIn->DistributionMesh());
    int32_t basis = CatmullRom;
    float minPixelWidth = 0.0f;
    for (auto _ : state)
    {
        exporter.SetupCurvesNode(node, &basis, &minPixelWidth, &mode);
        exporter.AttachCurvesNode(node);
        exporter.ExportCurvesStep(0, Scale);
        // Together with ClobberMemory this makes the compiler treat the array as read, so the work
        // cannot be dropped as unused.
        benchmark::DoNotOptimize(exporter.PointsArray());
        benchmark::ClobberMemory();
    }
    ReportPoints(state, strandCount, mode == Oriented);
    AiUniverseDestroy(universe);
    AiMsgDeregisterCallback(callback);
}

// Copies one contiguous block of the export's size, 2880000 bytes for 10000 ribbon strands.
// Filling both vectors beforehand touches their memory, so first-use page faults stay out of the
// timing.
void BM_Memcpy(benchmark::State& state, int32_t mode)
{
    const auto strandCount = static_cast<uint32_t>(state.range(0));
    const auto bytes = static_cast<size_t>(BytesWritten(strandCount, mode == Oriented));
    std::vector<uint8_t> source(bytes, 1);
    std::vector<uint8_t> target(bytes, 0);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    ReportPoints(state, strandCount, mode == Oriented);
}

// The export's arithmetic, point for point, from flat lists into flat buffers.
void BM_Baseline(benchmark::State& state, int32_t mode)
{
    const auto strandCount = static_cast<uint32_t>(state.range(0));
    const bool oriented = mode == Oriented;
    const BenchHair& hair = HairOf(strandCount);
    // The buffers are sized once, outside the loop, so the baseline times no allocation.
    std::vector<int32_t> numPoints(strandCount);
    std::vector<uint32_t> curveIds(strandCount);
    std::vector<AtVector> points(PointsWritten(strandCount));
    std::vector<float> radii(size_t{strandCount} * PointsPerStrand);
    std::vector<AtVector> orientations(oriented ? PointsWritten(strandCount) : 0);
    const auto convert = [](const Vector3& p) {
        return AtVector{p.x * Scale, p.y * Scale, p.z * Scale};
    };
    const auto axisX = [](const Xform3& frame) {
        return AtVector{frame.axisX.x, frame.axisX.y, frame.axisX.z};
    };
    for (auto _ : state)
    {
        // r counts written points and q counts radii. They drift apart by two per strand: after
        // the first strand r is 18 and q is 16.
        size_t r = 0;
        size_t q = 0;
        for (uint32_t i = 0; i < strandCount; ++i)
        {
            numPoints[i] = static_cast<int32_t>(PointsPerStrand + 2);
            curveIds[i] = i;
            const Vector3* strand = hair.points.data() + size_t{i} * PointsPerStrand;
            const float* widths = hair.widths.data() + size_t{i} * PointsPerStrand;
            const Xform3 frame = Xform3::Identity();
            // Each strand starts again from the up vector (0, 1, 0), so its frames do not depend
            // on the strand before.
            const Vector3 up = frame.axisY;
            Xform3 orientation = Xform3::Identity();
            // The leading copy of the first point; strand 1 has it at 18, its own points at 19 to
            // 34 and the trailing copy at 35.
            points[r] = convert(strand[0]);
            if (oriented)
            {
                Vector3 direction = Talvane::Aurilex::VectorDifference(strand[1], strand[0]);
                direction.Normalize();
                orientation = Talvane::Aurilex::FrameFromDirection(strand[0], direction, up);
                orientations[r] = axisX(orientation);
            }
            ++r;
            for (uint32_t j = 0; j < PointsPerStrand; ++j)
            {
                points[r + j] = convert(strand[j]);
                radii[q++] = widths[j] * Scale;
                if (oriented)
                {
                    // The last point has no successor and takes the direction of the segment that
                    // ends in it: j = 15 uses points 15 and 14.
                    Vector3 direction =
                        j + 1 < PointsPerStrand
                            ? Talvane::Aurilex::VectorDifference(strand[j + 1], strand[j])
                            : Talvane::Aurilex::VectorDifference(strand[j], strand[j - 1]);
                    direction.Normalize();
                    // The Y axis of the previous frame serves as up vector, which carries the
                    // orientation along the strand. The points must therefore be visited in order.
                    orientation = Talvane::Aurilex::FrameFromDirection(strand[j], direction,
                                                                       orientation.axisY);
                    orientations[r + j] = axisX(orientation);
                }
            }
            r += PointsPerStrand;
            points[r] = convert(strand[PointsPerStrand - 1]);
            if (oriented)
            {
                // The trailing copy repeats the last point, so it takes over that point's
                // orientation without a new frame.
                orientations[r] = orientations[r - 1];
            }
            ++r;
        }
        benchmark::DoNotOptimize(points.data());
        benchmark::DoNotOptimize(orientations.data());
        benchmark::ClobberMemory();
    }
    ReportPoints(state, strandCount, oriented);
}

void Sweep(benchmark::internal::Benchmark* benchmark)
{
    // At a million strands an oriented export writes 504 MB, and BM_Memcpy holds two blocks of
    // that size.
    benchmark->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

// Grouped by mode, so that export, baseline and memcpy of one mode are registered side by side.
BENCHMARK_CAPTURE(BM_Export, ribbon, Ribbon)->Apply(Sweep);
BENCHMARK_CAPTURE(BM_Baseline, ribbon, Ribbon)->Apply(Sweep);
BENCHMARK_CAPTURE(BM_Memcpy, ribbon, Ribbon)->Apply(Sweep);
BENCHMARK_CAPTURE(BM_Export, oriented, Oriented)->Apply(Sweep);
BENCHMARK_CAPTURE(BM_Baseline, oriented, Oriented)->Apply(Sweep);
BENCHMARK_CAPTURE(BM_Memcpy, oriented, Oriented)->Apply(Sweep);

} // namespace

BENCHMARK_MAIN();
