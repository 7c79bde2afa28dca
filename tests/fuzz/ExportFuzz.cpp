// Drives the curves exporter with a hair whose every answer comes from the input: counts per
// strand and in bulk, vertex and texture-channel counts, failures of each query (which may leave
// junk in what they were handed), NaN and huge coordinates, any basis and mode index, steps and
// scales. Stops the run (abort) on any node that a renderer could not take: counts that do not add
// up to the arrays beside them, a slot of a written key left unwritten or not finite, a curve
// holding points or radii of another strand, and on any report of the Arnold layer other than the
// exporter's own lines and its out-of-memory path. The sanitizers do the rest.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <ai.h>
#include <ai_layer_limits.h>

#include "ArnoldExport.h"

namespace
{

using Talvane::Aurilex::ArnoldExport;
using Talvane::Aurilex::Vector3;
using Talvane::Aurilex::Xform3;

[[noreturn]] void Fail(const char* what, const std::string& detail = {})
{
    std::fprintf(stderr, "export fuzz: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    std::abort();
}

#define FUZZ_CHECK(condition, detail)                                                              \
    do                                                                                             \
    {                                                                                              \
        if (!(condition))                                                                          \
            Fail(#condition, detail);                                                              \
    } while (false)

// The fuzzer's bytes read as answers. Past the end every read answers 0, so every input is a
// whole run.
class Input
{
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t Byte() { return offset_ < size_ ? data_[offset_++] : 0; }
    bool Bool() { return (Byte() & 1) != 0; }
    uint32_t U32()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t{Byte()} << (8 * i);
        return value;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }

    template <typename T, size_t N>
    T Pick(const T (&choices)[N])
    {
        return choices[Byte() % N];
    }

    // Mostly plain values, so that curves get written; now and then the values that break
    // geometry.
    float Float()
    {
        const float inf = std::numeric_limits<float>::infinity();
        const float choices[] = {0.0f,   -0.0f, 1.0f,  -1.0f,         0.5f,  2.0f,
                                 3.25f,  -7.5f, 1e-3f, 100.0f,        1e30f, -3.4e38f,
                                 1e-40f, inf,   -inf,  std::nanf(""), 0.25f, 5.0f};
        const uint8_t pick = Byte();
        if (pick == 0xFF)
        {
            const uint32_t bits = U32();
            float value;
            std::memcpy(&value, &bits, sizeof(value));
            return value;
        }
        return choices[pick % (sizeof(choices) / sizeof(choices[0]))];
    }

    // The hair's answer to a count whose true value is `truth`: mostly the truth.
    int32_t Count(int32_t truth)
    {
        const int32_t choices[] = {truth,     truth,     truth,     truth,     truth + 1,
                                   truth - 1, truth * 2, 0,         1,         3,
                                   4,         -1,        INT32_MAX, INT32_MIN, INT32_MAX - 1};
        const uint8_t pick = Byte();
        return pick == 0xFF ? I32() : choices[pick % (sizeof(choices) / sizeof(choices[0]))];
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t offset_ = 0;
};

constexpr float kJunk = -12345.5f;

struct Strand
{
    std::vector<Vector3> points;
    std::vector<float> widths;
    Xform3 frame;
    float rotation = 0.0f;
};

// A hair that holds a few strands and answers as the input says. Queries of its data answer from
// what it holds (false past it); counts, flags and failures are the input's.
class FuzzedHair final : public IHairData
{
public:
    void DrawData(Input& in)
    {
        strands_.assign(in.Byte() % 7, Strand());
        for (Strand& strand : strands_)
        {
            strand.points.resize(in.Byte() % 11);
            for (Vector3& p : strand.points)
                p = Vector3(in.Float(), in.Float(), in.Float());
            for (size_t j = 0; j < strand.points.size(); ++j)
                strand.widths.push_back(in.Float());
            float* frame = &strand.frame.axisX.x;
            for (int f = 0; f < 12; ++f)
                frame[f] = in.Bool() ? in.Float() : (f % 4 == 0 ? 1.0f : 0.0f);
            strand.rotation = in.Float();
        }
        firstVertex_.clear();
        flatWidths_.clear();
        for (const Strand& strand : strands_)
        {
            firstVertex_.push_back(static_cast<int32_t>(flatWidths_.size()));
            flatWidths_.insert(flatWidths_.end(), strand.widths.begin(), strand.widths.end());
        }
        DrawAnswers(in);
    }

    void DrawAnswers(Input& in)
    {
        singleCounts_.clear();
        bulkCounts_.clear();
        failures_.clear();
        for (const Strand& strand : strands_)
        {
            const auto truth = static_cast<int32_t>(strand.points.size());
            singleCounts_.push_back(in.Count(truth));
            bulkCounts_.push_back(in.Count(truth));
            failures_.push_back(in.Byte());
        }
        const auto truth = static_cast<uint32_t>(flatWidths_.size());
        const uint32_t vertexChoices[] = {truth, truth, truth,      truth + 2, truth - 1,
                                          0,     99,    UINT32_MAX, 1u << 31};
        vertexCount_ = in.Byte() == 0xFF ? in.U32() : in.Pick(vertexChoices);
        const int32_t channelChoices[] = {0, 0, 1, 1, 3, -1, INT32_MIN};
        channelCount_ = in.Pick(channelChoices);
        flags_ = in.Byte();
        scribble_ = in.Bool();
    }

    const std::vector<Strand>& Strands() const { return strands_; }

    uint32_t GetStrandCount() override { return static_cast<uint32_t>(strands_.size()); }
    uint32_t GetVertexCount() override { return vertexCount_; }

    bool GetStrandPointCounts(uint32_t first, uint32_t count, int32_t* out) override
    {
        bool complete = true;
        for (uint64_t i = first; i < uint64_t{first} + count; ++i)
        {
            int32_t* slot = out + (i - first);
            // One strand on its own answers the per-strand count, anything else the bulk one.
            if (i >= strands_.size() || Fails(i, count == 1 ? 0x01 : 0x02))
            {
                complete = false;
                if (scribble_)
                    *slot = INT32_MAX;
                continue;
            }
            *slot = count == 1 ? singleCounts_[i] : bulkCounts_[i];
        }
        return complete;
    }

    bool GetStrandFirstVertices(uint32_t first, uint32_t count, int32_t* out) override
    {
        for (uint64_t i = first; i < uint64_t{first} + count; ++i)
            out[i - first] = i < firstVertex_.size() ? firstVertex_[i] : 0;
        return uint64_t{first} + count <= firstVertex_.size();
    }

    bool GetStrandPoints(uint32_t strand, uint32_t firstPoint, uint32_t count, Vector3* out,
                         int32_t) override
    {
        if (strand >= strands_.size() || Fails(strand, 0x04) ||
            uint64_t{firstPoint} + count > strands_[strand].points.size())
        {
            Junk(out, count, Vector3(kJunk, kJunk, kJunk));
            return false;
        }
        std::copy_n(strands_[strand].points.data() + firstPoint, count, out);
        return true;
    }

    bool HasStrandFrames() override { return (flags_ & 0x01) != 0; }
    bool GetStrandFrames(uint32_t strand, uint32_t count, Xform3* out) override
    {
        if (strand >= strands_.size() || count != 1 || Fails(strand, 0x08))
        {
            Junk(out, count, Xform3::Identity());
            return false;
        }
        *out = strands_[strand].frame;
        return true;
    }

    bool HasStrandRotations() override { return (flags_ & 0x02) != 0; }
    bool HasWidths() override { return (flags_ & 0x04) != 0; }

    bool GetWidths(uint32_t firstVertex, uint32_t count, float* out) override
    {
        if ((flags_ & 0x08) != 0 || uint64_t{firstVertex} + count > flatWidths_.size())
        {
            Junk(out, count, kJunk);
            return false;
        }
        std::copy_n(flatWidths_.data() + firstVertex, count, out);
        return true;
    }

    int32_t GetTextureChannelCount() override { return channelCount_; }
    int32_t IsTextureChannelPerVertex(int32_t) override { return (flags_ & 0x10) != 0 ? 1 : 0; }
    bool GetTextureCoordinates(int32_t, uint32_t, uint32_t count, Vector3* out, int32_t) override
    {
        // Writes every coordinate it is asked for: the exporter's buffer must hold them.
        for (uint32_t k = 0; k < count; ++k)
            out[k] = Vector3(static_cast<float>(k), 0.5f, kJunk);
        return (flags_ & 0x20) == 0;
    }

    bool GetStrandValues(int32_t kind, uint32_t strand, uint32_t count,
                         StrandValueTarget* target) override
    {
        if (kind != StrandValueRotation || strand >= strands_.size() || count != 1 ||
            target == nullptr || target->values == nullptr || Fails(strand, 0x10))
        {
            if (scribble_ && target != nullptr && target->values != nullptr)
                target->values[target->offset] = kJunk;
            return false;
        }
        target->values[target->offset] = strands_[strand].rotation;
        return true;
    }

    bool PrepareStrandData(int32_t, int32_t, int32_t, IDistributionMesh*) override { return true; }

private:
    bool Fails(uint64_t strand, uint8_t query) const
    {
        return strand < failures_.size() && (failures_[strand] & query) != 0;
    }
    // A failed query may leave anything in what it was handed; the caller must not use it.
    template <typename T>
    void Junk(T* out, uint32_t count, const T& junk) const
    {
        if (scribble_ && out != nullptr)
        {
            std::fill_n(out, count, junk);
        }
    }

    std::vector<Strand> strands_;
    std::vector<int32_t> firstVertex_;
    std::vector<float> flatWidths_;
    std::vector<int32_t> singleCounts_;
    std::vector<int32_t> bulkCounts_;
    std::vector<uint8_t> failures_;
    uint32_t vertexCount_ = 0;
    int32_t channelCount_ = 0;
    uint8_t flags_ = 0;
    bool scribble_ = false;
};

// Lines of the Arnold layer: the exporter's own and the out-of-memory path are expected, any
// other warning or error (an index out of range, a type mismatch, a null array) is a fault.
void OnMessage(int, int severity, const char* text, AtParamValueMap*, void*)
{
    if (severity != AI_SEVERITY_WARNING && severity != AI_SEVERITY_ERROR)
        return;
    const std::string line = text;
    const bool own = line.rfind("[Aurilex] ", 0) == 0;
    const bool outOfMemory = line.rfind("AiArrayAllocate: out of memory", 0) == 0;
    FUZZ_CHECK(own || outOfMemory, line);
    // The step reads back the curves its own set-up made; it may never find them broken.
    FUZZ_CHECK(line.find("do not describe") == std::string::npos, line);
}

bool Finite(const AtVector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool SameBits(const AtVector& a, const AtVector& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// The curves node against the hair and what the steps since the set-up wrote.
class NodeCheck
{
public:
    NodeCheck(const AtNode* node, const ArnoldExport& exporter, const FuzzedHair& hair)
        : node_(node), exporter_(exporter), hair_(hair)
    {
    }

    // The counts describe the arrays beside them, whatever was written.
    void Structure() const
    {
        const AtArray* numPoints = Array("num_points");
        const uint32_t curves = AiArrayGetNumElements(numPoints);
        // "curve_id" is declared by the first set-up; a node without curves need not have it.
        const AtArray* curveIds = curves != 0 ? Array("curve_id") : nullptr;
        const AtArray* points = Array("points");
        const AtArray* radius = Array("radius");
        const uint32_t extra = exporter_.IsLinearBasis(node_) ? 0 : 2;
        uint64_t slots = 0;
        uint64_t hairPoints = 0;
        for (uint32_t k = 0; k < curves; ++k)
        {
            const uint32_t entry = AiArrayGetUInt(numPoints, k);
            FUZZ_CHECK(entry >= extra + (extra == 0 ? 2 : 4), std::to_string(entry));
            FUZZ_CHECK(k == 0 || AiArrayGetUInt(curveIds, k) > AiArrayGetUInt(curveIds, k - 1),
                       std::to_string(k));
            slots += entry;
            hairPoints += entry - extra;
        }
        FUZZ_CHECK(curves == 0 || AiArrayGetNumElements(curveIds) == curves,
                   std::to_string(AiArrayGetNumElements(curveIds)));
        FUZZ_CHECK(slots == AiArrayGetNumElements(points), std::to_string(slots));
        FUZZ_CHECK(hairPoints == AiArrayGetNumElements(radius), std::to_string(hairPoints));
        FUZZ_CHECK(AiArrayGetNumKeys(radius) <= 1, "radius keys");
        if (Oriented())
        {
            FUZZ_CHECK(AiArrayGetNumElements(Array("orientations")) == slots, "orientations");
        }
    }

    // Key `step`, which a step at `scale` wrote last: every slot finite, every curve its own.
    void Written(uint32_t step, float scale) const
    {
        const AtArray* numPoints = Array("num_points");
        if (AiArrayGetNumElements(numPoints) == 0)
        {
            return;
        }
        const AtArray* curveIds = Array("curve_id");
        const AtArray* points = Array("points");
        const AtArray* radius = Array("radius");
        const AtArray* orientations = Oriented() ? Array("orientations") : nullptr;
        const uint32_t extra = exporter_.IsLinearBasis(node_) ? 0 : 2;
        const uint64_t key = uint64_t{AiArrayGetNumElements(points)} * step;
        uint64_t slot = 0;
        uint32_t q = 0;
        for (uint32_t k = 0; k < AiArrayGetNumElements(numPoints); ++k)
        {
            const uint32_t entry = AiArrayGetUInt(numPoints, k);
            const uint32_t strand = AiArrayGetUInt(curveIds, k);
            const bool collapsed = IsCollapsed(points, radius, key + slot, q, entry, extra);
            for (uint32_t s = 0; s < entry; ++s)
            {
                const AtVector p = AiArrayGetVec(points, static_cast<uint32_t>(key + slot + s));
                FUZZ_CHECK(Finite(p), "point of curve " + std::to_string(k));
                FUZZ_CHECK(collapsed || FromStrand(p, strand, scale),
                           "point of curve " + std::to_string(k));
                if (orientations != nullptr)
                {
                    FUZZ_CHECK(
                        Finite(AiArrayGetVec(orientations, static_cast<uint32_t>(key + slot + s))),
                        "orientation of curve " + std::to_string(k));
                }
            }
            for (uint32_t j = 0; j + extra < entry; ++j)
            {
                const float r = AiArrayGetFlt(radius, q + j);
                FUZZ_CHECK(std::isfinite(r), "radius of curve " + std::to_string(k));
                FUZZ_CHECK(collapsed || RadiusOf(r, strand, scale),
                           "radius of curve " + std::to_string(k));
            }
            slot += entry;
            q += entry - extra;
        }
    }

private:
    const AtArray* Array(const char* name) const { return AiNodeGetArray(node_, AtString(name)); }

    bool Oriented() const
    {
        return exporter_.IsOrientedMode(node_) && !exporter_.IsLinearBasis(node_);
    }

    static bool IsCollapsed(const AtArray* points, const AtArray* radius, uint64_t first,
                            uint32_t q, uint32_t entry, uint32_t extra)
    {
        const AtVector origin{0.0f, 0.0f, 0.0f};
        for (uint32_t s = 0; s < entry; ++s)
        {
            if (!SameBits(AiArrayGetVec(points, static_cast<uint32_t>(first + s)), origin))
                return false;
        }
        for (uint32_t j = 0; j + extra < entry; ++j)
        {
            if (!SameBits(AiArrayGetFlt(radius, q + j), 0.0f))
                return false;
        }
        return true;
    }

    // The point is one of the strand's own, as the plain conversion writes it.
    bool FromStrand(const AtVector& p, uint32_t strand, float scale) const
    {
        if (strand >= hair_.Strands().size())
            return false;
        for (const Vector3& own : hair_.Strands()[strand].points)
        {
            if (SameBits(p, AtVector{own.x * scale, own.y * scale, own.z * scale}))
                return true;
        }
        return false;
    }

    // A radius of the strand: one of its widths times the scale, or that of a hair without
    // widths.
    bool RadiusOf(float r, uint32_t strand, float scale) const
    {
        if (SameBits(r, 0.5f * scale))
            return true;
        if (strand >= hair_.Strands().size())
            return false;
        for (float width : hair_.Strands()[strand].widths)
        {
            if (SameBits(r, width * scale))
                return true;
        }
        return false;
    }

    const AtNode* node_;
    const ArnoldExport& exporter_;
    const FuzzedHair& hair_;
};

// One universe, and the layer's messages checked, for one input.
class Session
{
public:
    Session() : universe_(AiUniverse())
    {
        callback_ = AiMsgRegisterCallback(&OnMessage, AI_LOG_ALL, nullptr);
    }
    ~Session()
    {
        AiMsgDeregisterCallback(callback_);
        AiUniverseDestroy(universe_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    AtNode* NewCurves() { return AiNode(universe_, AtString("curves"), AtString("hair")); }

private:
    AtUniverse* universe_;
    unsigned callback_ = 0;
};

void Run(Input& in)
{
    Session session;
    AtNode* node = session.NewCurves();
    FuzzedHair hair;
    hair.DrawData(in);
    const int32_t keyChoices[] = {1, 1, 1, 2, 3, 0, 256, -1};
    ArnoldExport exporter(in.Pick(keyChoices));
    exporter.SetHairInterface(&hair);
    const NodeCheck check(node, exporter, hair);

    const int operations = 1 + in.Byte() % 8;
    for (int op = 0; op < operations; ++op)
    {
        switch (in.Byte() % 4)
        {
        case 0:
        {
            int32_t basis = in.Bool() ? in.Byte() % 2 : in.I32();
            int32_t mode = in.Bool() ? in.Byte() % 3 : in.I32();
            float minPixelWidth = in.Float();
            const uint8_t given = in.Byte();
            exporter.SetupCurvesNode(node, (given & 1) != 0 ? &basis : nullptr,
                                     (given & 2) != 0 ? &minPixelWidth : nullptr,
                                     (given & 4) != 0 ? &mode : nullptr);
            check.Structure();
            break;
        }
        case 1:
        {
            const int32_t stepChoices[] = {0, 0, 0, 1, 2, -1, INT32_MAX};
            const int32_t step = in.Pick(stepChoices);
            const float scaleChoices[] = {
                1.0f,  2.0f,  0.5f,          0.0f,
                -1.0f, 1e30f, std::nanf(""), std::numeric_limits<float>::infinity()};
            const float scale = in.Bool() ? in.Pick(scaleChoices) : in.Float();
            exporter.AttachCurvesNode(node);
            const bool writes =
                step >= 0 && exporter.PointsArray() != nullptr &&
                static_cast<uint32_t>(step) < AiArrayGetNumKeys(exporter.PointsArray());
            exporter.ExportCurvesStep(step, scale);
            check.Structure();
            if (writes)
            {
                // Against the hair as it answered this step; the radii hold one key, which every
                // step rewrites.
                check.Written(static_cast<uint32_t>(step), scale);
            }
            break;
        }
        case 2:
            hair.DrawAnswers(in);
            break;
        case 3:
            // The hair changed: strands, points and answers all new, the node not set up again.
            hair.DrawData(in);
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A renderer with little memory: counts that no hair holds make allocations fail rather than
    // the machine swap, and each input stays quick.
    AiLayerSetArrayByteLimit(uint64_t{1} << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in(data, size);
    Run(in);
    return 0;
}
