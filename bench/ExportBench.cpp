// What exporting a hair costs: set-up plus step 0 through the translator's exporter, against a
// memcpy of as many bytes as the export writes, against the same output values computed with the
// same vector library straight into plain buffers (no Arnold calls, no calls on the hair), and
// against the hair's answers alone to the calls that the export makes.
//
// Two hairs: a plain one (widths only) and a full one, as users' hair comes: widths, a frame and
// a rotation per strand and one per-point texture channel.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <ai.h>

#include "AurilexHairTranslator.h"
#include "StandInHair.h"

namespace
{

using aurilex_standin::HairDesc;
using aurilex_standin::StandInHair;
using aurilex_standin::StrandDesc;
using aurilex_standin::TextureChannelDesc;
using Talvane::Aurilex::ArnoldExport;
using Talvane::Aurilex::C4DArnoldExport;
using Talvane::Aurilex::Vector3;
using Talvane::Aurilex::Xform3;

constexpr uint32_t PointsPerStrand = 16;
constexpr float Scale = 1.0f;
constexpr int32_t CatmullRom = 1;
constexpr int32_t Ribbon = 0;
constexpr int32_t Oriented = 2;
constexpr float QuarterTurn = 1.5707964f;

enum class Kind
{
    Plain,
    Full,
};

// One hair of the sweep, built once: the stand-in for the exporter and the same strands as flat
// lists for the baseline.
struct BenchHair
{
    std::unique_ptr<StandInHair> standIn;
    std::vector<Vector3> points;
    std::vector<float> widths;
    // Full hair only: one frame and rotation per strand, one texture coordinate per point.
    std::vector<Xform3> frames;
    std::vector<float> rotations;
    std::vector<Vector3> coordinates;
};

// A frame turned about the Z axis by an angle that changes from strand to strand, so that the
// up vectors differ.
Xform3 StrandFrame(uint32_t s)
{
    const float angle = 0.001f * static_cast<float>(s % 6000);
    Xform3 frame = Xform3::Identity();
    frame.axisX = Vector3(std::cos(angle), std::sin(angle), 0.0f);
    frame.axisY = Vector3(-std::sin(angle), std::cos(angle), 0.0f);
    frame.translation = Vector3(static_cast<float>(s % 1000), 0.0f, 0.0f);
    return frame;
}

HairDesc DescribeHair(uint32_t strandCount, Kind kind)
{
    HairDesc desc;
    desc.hasWidths = true;
    desc.hasFrames = kind == Kind::Full;
    desc.hasRotations = kind == Kind::Full;
    desc.strands.resize(strandCount);
    TextureChannelDesc channel;
    channel.perVertex = true;
    for (uint32_t s = 0; s < strandCount; ++s)
    {
        StrandDesc& strand = desc.strands[s];
        const auto base = static_cast<float>(s % 1000);
        for (uint32_t j = 0; j < PointsPerStrand; ++j)
        {
            const auto t = static_cast<float>(j);
            strand.points.push_back(Vector3(base + 0.1f * t * t, t, 0.05f * t * base));
            strand.widths.push_back(0.01f + 0.001f * t);
            if (kind == Kind::Full)
            {
                channel.coordinates.push_back(Vector3(t / PointsPerStrand, base / 1000.0f, 0.0f));
            }
        }
        if (kind == Kind::Full)
        {
            strand.frame = StrandFrame(s);
            strand.rotation = 0.0005f * static_cast<float>(s % 4000);
        }
    }
    if (kind == Kind::Full)
    {
        desc.textureChannels.push_back(channel);
    }
    return desc;
}

BenchHair Build(uint32_t strandCount, Kind kind)
{
    HairDesc desc = DescribeHair(strandCount, kind);
    BenchHair hair;
    hair.points.reserve(size_t{strandCount} * PointsPerStrand);
    hair.widths.reserve(size_t{strandCount} * PointsPerStrand);
    for (const StrandDesc& strand : desc.strands)
    {
        hair.points.insert(hair.points.end(), strand.points.begin(), strand.points.end());
        hair.widths.insert(hair.widths.end(), strand.widths.begin(), strand.widths.end());
        if (kind == Kind::Full)
        {
            hair.frames.push_back(*strand.frame);
            hair.rotations.push_back(*strand.rotation);
        }
    }
    if (kind == Kind::Full)
    {
        hair.coordinates = desc.textureChannels[0].coordinates;
    }
    hair.standIn = std::make_unique<StandInHair>(desc);
    hair.standIn->SetRecording(false);
    return hair;
}

const BenchHair& HairOf(uint32_t strandCount, Kind kind)
{
    static std::map<std::pair<uint32_t, Kind>, BenchHair> hairs;
    BenchHair& hair = hairs[{strandCount, kind}];
    if (!hair.standIn)
    {
        hair = Build(strandCount, kind);
    }
    return hair;
}

// The first and last point of a strand are each written twice, because a Catmull-Rom curve does
// not reach its outermost control points. 16 hair points thus become 18 written ones.
uint64_t PointsWritten(uint32_t strandCount)
{
    return uint64_t{strandCount} * (PointsPerStrand + 2);
}

// num_points and curve_id, points, radii, oriented as many orientations as points, and for the
// full hair one coordinate pair per hair point.
uint64_t BytesWritten(uint32_t strandCount, bool oriented, Kind kind)
{
    const uint64_t hairPoints = uint64_t{strandCount} * PointsPerStrand;
    return 8 * uint64_t{strandCount} + 12 * PointsWritten(strandCount) + 4 * hairPoints +
           (oriented ? 12 * PointsWritten(strandCount) : 0) +
           (kind == Kind::Full ? 8 * hairPoints : 0);
}

// Takes Arnold's messages and drops them, so that no log output mixes with the benchmark's report.
void SwallowMessage(int, int, const char*, AtParamValueMap*, void*) {}

void ReportPoints(benchmark::State& state, uint32_t strandCount, bool oriented, Kind kind)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * strandCount *
                            PointsPerStrand);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(BytesWritten(strandCount, oriented, kind)));
}

// A universe with one curves node and the translator's exporter bound to a hair. The exporter is
// reached through its base: set-up and step are compiled in another library, so every point's
// ConvertPoint there stays a virtual call.
class ExportRun
{
public:
    explicit ExportRun(StandInHair& hair)
        : callback_(AiMsgRegisterCallback(&SwallowMessage, AI_LOG_ALL, nullptr)),
          universe_(AiUniverse()), node_(AiNode(universe_, AtString("curves"), AtString("hair")))
    {
        exporter_.SetHairInterface(hair.Hair());
        exporter_.SetDistributionMeshInterface(hair.DistributionMesh());
    }
    ExportRun(const ExportRun&) = delete;
    ExportRun& operator=(const ExportRun&) = delete;
    ~ExportRun()
    {
        AiUniverseDestroy(universe_);
        AiMsgDeregisterCallback(callback_);
    }

    void Export(int32_t mode)
    {
        ArnoldExport& exporter = exporter_;
        int32_t basis = CatmullRom;
        float minPixelWidth = 0.0f;
        exporter.SetupCurvesNode(node_, &basis, &minPixelWidth, &mode);
        exporter.AttachCurvesNode(node_);
        exporter.ExportCurvesStep(0, Scale);
    }

    AtNode* Node() const { return node_; }
    const ArnoldExport& Exporter() const { return exporter_; }

private:
    unsigned callback_;
    AtUniverse* universe_;
    AtNode* node_;
    C4DArnoldExport exporter_;
};

// The output of one export as plain buffers.
struct Output
{
    std::vector<int32_t> numPoints;
    std::vector<uint32_t> curveIds;
    std::vector<AtVector> points;
    std::vector<float> radii;
    std::vector<AtVector> orientations;
    std::vector<AtVector2> uvs;

    Output(uint32_t strandCount, bool oriented, Kind kind)
        : numPoints(strandCount), curveIds(strandCount), points(PointsWritten(strandCount)),
          radii(size_t{strandCount} * PointsPerStrand),
          orientations(oriented ? PointsWritten(strandCount) : 0),
          uvs(kind == Kind::Full ? size_t{strandCount} * PointsPerStrand : 0)
    {
    }
};

// The translator's conversion: widened, multiplied in double precision, narrowed, z negated.
AtVector Converted(const Vector3& p)
{
    const auto s = static_cast<double>(Scale);
    return AtVector{static_cast<float>(static_cast<double>(p.x) * s),
                    static_cast<float>(static_cast<double>(p.y) * s),
                    -static_cast<float>(static_cast<double>(p.z) * s)};
}

AtVector AxisX(const Xform3& frame)
{
    return AtVector{frame.axisX.x, frame.axisX.y, frame.axisX.z};
}

Vector3 Direction(const Vector3& from, const Vector3& to)
{
    Vector3 direction = Talvane::Aurilex::VectorDifference(to, from);
    direction.Normalize();
    return direction;
}

// The export's arithmetic, point for point, from flat lists into flat buffers.
void ComputeBaseline(const BenchHair& hair, uint32_t strandCount, bool oriented, Output& out)
{
    size_t r = 0;
    size_t q = 0;
    const bool full = !hair.frames.empty();
    for (uint32_t i = 0; i < strandCount; ++i)
    {
        out.numPoints[i] = static_cast<int32_t>(PointsPerStrand + 2);
        out.curveIds[i] = i;
        const Vector3* strand = hair.points.data() + size_t{i} * PointsPerStrand;
        const float* widths = hair.widths.data() + size_t{i} * PointsPerStrand;
        const Xform3 frame = full ? hair.frames[i] : Xform3::Identity();
        const Vector3 up = full ? Talvane::Aurilex::RotateAboutAxis(frame.axisY, frame.axisZ,
                                                                    hair.rotations[i] - QuarterTurn)
                                : frame.axisY;
        Xform3 orientation = Xform3::Identity();
        out.points[r] = Converted(strand[0]);
        if (oriented)
        {
            orientation = FrameFromDirection(strand[0], Direction(strand[0], strand[1]), up);
            out.orientations[r] = AxisX(orientation);
        }
        ++r;
        for (uint32_t j = 0; j < PointsPerStrand; ++j)
        {
            out.points[r + j] = Converted(strand[j]);
            out.radii[q] = widths[j] * Scale;
            if (full)
            {
                const Vector3& uv = hair.coordinates[q];
                out.uvs[q] = AtVector2{uv.x, uv.y};
            }
            ++q;
            if (oriented)
            {
                const Vector3 direction = j + 1 < PointsPerStrand
                                              ? Direction(strand[j], strand[j + 1])
                                              : Direction(strand[j - 1], strand[j]);
                orientation = FrameFromDirection(strand[j], direction, orientation.axisY);
                out.orientations[r + j] = AxisX(orientation);
            }
        }
        r += PointsPerStrand;
        out.points[r] = Converted(strand[PointsPerStrand - 1]);
        if (oriented)
        {
            out.orientations[r] = out.orientations[r - 1];
        }
        ++r;
    }
}

// The calls that set-up and step 0 make on the hair, in their order and with their arguments,
// each answered into a buffer of the caller's. `Check` compares them with the export's own.
class HairCalls
{
public:
    HairCalls(const BenchHair& hair, uint32_t strandCount)
        : hair_(*hair.standIn->Hair()), mesh_(hair.standIn->DistributionMesh()),
          counts_(strandCount), firstVertices_(strandCount), coordinates_(hair.coordinates.size()),
          strand_(PointsPerStrand), widths_(PointsPerStrand)
    {
    }

    void Run(bool oriented)
    {
        // Set-up: counts one strand at a time, then the texture channel.
        const uint32_t strandCount = hair_.GetStrandCount();
        hair_.GetVertexCount();
        for (uint32_t i = 0; i < strandCount; ++i)
        {
            hair_.GetStrandPointCounts(i, 1, &counts_[i]);
        }
        if (hair_.GetTextureChannelCount() > 0)
        {
            const int32_t perVertex = hair_.IsTextureChannelPerVertex(0);
            hair_.GetTextureCoordinates(0, 0, static_cast<uint32_t>(coordinates_.size()),
                                        coordinates_.data(), perVertex);
        }

        // Step 0.
        hair_.GetStrandCount();
        hair_.GetStrandFirstVertices(0, strandCount, firstVertices_.data());
        hair_.GetStrandPointCounts(0, strandCount, counts_.data());
        hair_.PrepareStrandData(StrandDataRender, 1, 0, mesh_);
        hair_.GetVertexCount();
        for (uint32_t i = 0; i < strandCount; ++i)
        {
            const auto c = static_cast<uint32_t>(counts_[i]);
            if (hair_.HasStrandFrames())
            {
                hair_.GetStrandFrames(i, 1, &frame_);
            }
            if (hair_.HasStrandRotations())
            {
                StrandValueTarget target{&rotation_, 0};
                hair_.GetStrandValues(StrandValueRotation, i, 1, &target);
            }
            hair_.GetStrandPoints(i, 0, 1, &point_, StrandPointSpaceRender);
            if (oriented)
            {
                hair_.GetStrandPoints(i, 1, 1, &point_, StrandPointSpaceRender);
            }
            if (hair_.HasWidths())
            {
                hair_.GetWidths(static_cast<uint32_t>(firstVertices_[i]), c, widths_.data());
            }
            hair_.GetStrandPoints(i, 0, c, strand_.data(), StrandPointSpaceRender);
            for (uint32_t j = 0; oriented && j < c; ++j)
            {
                hair_.GetStrandPoints(i, j + 1 < c ? j + 1 : j - 1, 1, &point_,
                                      StrandPointSpaceRender);
            }
            hair_.GetStrandPoints(i, c - 1, 1, &point_, StrandPointSpaceRender);
        }
        benchmark::DoNotOptimize(point_);
        benchmark::DoNotOptimize(frame_);
        benchmark::DoNotOptimize(rotation_);
        benchmark::ClobberMemory();
    }

private:
    IHairData& hair_;
    IDistributionMesh* mesh_;
    std::vector<int32_t> counts_;
    std::vector<int32_t> firstVertices_;
    std::vector<Vector3> coordinates_;
    std::vector<Vector3> strand_;
    std::vector<float> widths_;
    Vector3 point_ = Vector3::Zero();
    Xform3 frame_ = Xform3::Identity();
    float rotation_ = 0.0f;
};

// The rows stand for the export only while they do what it does: the baseline must give the
// export's bits and the hair calls must be the export's calls. Checked once, on a small hair.
constexpr uint32_t CheckStrands = 5;

std::string BaselineMismatch(Kind kind, int32_t mode)
{
    const bool oriented = mode == Oriented;
    BenchHair hair = Build(CheckStrands, kind);
    ExportRun run(*hair.standIn);
    run.Export(mode);
    Output baseline(CheckStrands, oriented, kind);
    ComputeBaseline(hair, CheckStrands, oriented, baseline);
    const auto same = [&](const char* name, const void* data, size_t bytes)
    {
        AtArray* array = AiNodeGetArray(run.Node(), AtString(name));
        return array != nullptr && std::memcmp(AiArrayMap(array), data, bytes) == 0;
    };
    const auto bytes = [](const auto& v) { return v.size() * sizeof(v[0]); };
    if (!same("num_points", baseline.numPoints.data(), bytes(baseline.numPoints)) ||
        !same("curve_id", baseline.curveIds.data(), bytes(baseline.curveIds)) ||
        !same("points", baseline.points.data(), bytes(baseline.points)) ||
        !same("radius", baseline.radii.data(), bytes(baseline.radii)) ||
        (oriented &&
         !same("orientations", baseline.orientations.data(), bytes(baseline.orientations))) ||
        (kind == Kind::Full && !same("uvs", baseline.uvs.data(), bytes(baseline.uvs))))
    {
        return "the baseline no longer computes the export's output";
    }
    return {};
}

std::string CallsMismatch(Kind kind, int32_t mode)
{
    BenchHair hair = Build(CheckStrands, kind);
    hair.standIn->SetRecording(true);
    {
        ExportRun run(*hair.standIn);
        run.Export(mode);
    }
    const std::vector<std::string> exported = hair.standIn->CallTexts();
    hair.standIn->ClearCalls();
    HairCalls calls(hair, CheckStrands);
    calls.Run(mode == Oriented);
    if (hair.standIn->CallTexts() != exported)
    {
        return "the hair calls no longer are the export's calls";
    }
    return {};
}

// A check's answer for one hair kind and mode, worked out the first time a row asks for it.
template <std::string (*Check)(Kind, int32_t)>
const std::string& CheckedOnce(Kind kind, int32_t mode)
{
    static std::map<std::pair<Kind, int32_t>, std::string> answers;
    auto answer = answers.find({kind, mode});
    if (answer == answers.end())
    {
        answer = answers.emplace(std::make_pair(kind, mode), Check(kind, mode)).first;
    }
    return answer->second;
}

// Skips the row, naming the mismatch, when the check fails for its hair and mode.
template <std::string (*Check)(Kind, int32_t)>
bool SkippedFor(benchmark::State& state, Kind kind, int32_t mode)
{
    const std::string& mismatch = CheckedOnce<Check>(kind, mode);
    if (mismatch.empty())
    {
        return false;
    }
    state.SkipWithError(mismatch.c_str());
    return true;
}

void RunExport(benchmark::State& state, int32_t mode, Kind kind)
{
    const auto strandCount = static_cast<uint32_t>(state.range(0));
    const BenchHair& hair = HairOf(strandCount, kind);
    ExportRun run(*hair.standIn);
    for (auto _ : state)
    {
        run.Export(mode);
        benchmark::DoNotOptimize(run.Exporter().PointsArray());
        benchmark::ClobberMemory();
    }
    ReportPoints(state, strandCount, mode == Oriented, kind);
}

void RunMemcpy(benchmark::State& state, int32_t mode, Kind kind)
{
    const auto strandCount = static_cast<uint32_t>(state.range(0));
    const auto bytes = static_cast<size_t>(BytesWritten(strandCount, mode == Oriented, kind));
    std::vector<uint8_t> source(bytes, 1);
    std::vector<uint8_t> target(bytes, 0);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    ReportPoints(state, strandCount, mode == Oriented, kind);
}

void RunBaseline(benchmark::State& state, int32_t mode, Kind kind)
{
    if (SkippedFor<BaselineMismatch>(state, kind, mode))
    {
        return;
    }
    const auto strandCount = static_cast<uint32_t>(state.range(0));
    const bool oriented = mode == Oriented;
    const BenchHair& hair = HairOf(strandCount, kind);
    Output out(strandCount, oriented, kind);
    for (auto _ : state)
    {
        ComputeBaseline(hair, strandCount, oriented, out);
        benchmark::DoNotOptimize(out.points.data());
        benchmark::DoNotOptimize(out.orientations.data());
        benchmark::ClobberMemory();
    }
    ReportPoints(state, strandCount, oriented, kind);
}

void RunHairCalls(benchmark::State& state, int32_t mode, Kind kind)
{
    if (SkippedFor<CallsMismatch>(state, kind, mode))
    {
        return;
    }
    const auto strandCount = static_cast<uint32_t>(state.range(0));
    HairCalls calls(HairOf(strandCount, kind), strandCount);
    for (auto _ : state)
    {
        calls.Run(mode == Oriented);
    }
    ReportPoints(state, strandCount, mode == Oriented, kind);
}

void Sweep(benchmark::internal::Benchmark* benchmark)
{
    // At a million strands an oriented export writes 504 MB, and BM_Memcpy holds two blocks of
    // that size.
    benchmark->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

// Rows "BM_<row>/<mode>/<strands>" for the plain hair, whose names other tools read, and
// "BM_<row>Full/<mode>/<strands>" for the full one.
void RegisterRows()
{
    struct Row
    {
        const char* name;
        void (*run)(benchmark::State&, int32_t, Kind);
    };
    const Row rows[] = {{"Export", RunExport},
                        {"Baseline", RunBaseline},
                        {"Memcpy", RunMemcpy},
                        {"HairCalls", RunHairCalls}};
    for (Kind kind : {Kind::Plain, Kind::Full})
    {
        for (int32_t mode : {Ribbon, Oriented})
        {
            for (const Row& row : rows)
            {
                const std::string name = std::string("BM_") + row.name +
                                         (kind == Kind::Full ? "Full" : "") + "/" +
                                         (mode == Oriented ? "oriented" : "ribbon");
                benchmark::RegisterBenchmark(name.c_str(), row.run, mode, kind)->Apply(Sweep);
            }
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    RegisterRows();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
    {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
