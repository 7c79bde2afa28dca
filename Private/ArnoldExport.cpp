#include "ArnoldExport.h"

#include <algorithm>
#include <cassert>
#include <cinttypes>
#include <cstring>
#include <type_traits>
#include <vector>

namespace Talvane::Aurilex
{

const std::array<std::string, 2> CurveBasisNames = {"linear", "catmull-rom"};
const std::array<std::string, 3> CurveModeNames = {"ribbon", "thick", "oriented"};

namespace
{

const AtString g_basisArnoldString("basis");
const AtString g_modeArnoldString("mode");
const AtString g_minPixelWidthArnoldString("min_pixel_width");
const AtString g_curveIdArnoldString("curve_id");
const AtString g_numPointsArnoldString("num_points");
const AtString g_pointsArnoldString("points");
const AtString g_radiusArnoldString("radius");
const AtString g_uvsArnoldString("uvs");
const AtString g_orientationsArnoldString("orientations");
const AtString g_linearArnoldString("linear");
const AtString g_orientedArnoldString("oriented");

// pi / 2 rounded to single precision: a strand rotation of exactly this keeps the frame's Y axis.
constexpr float QuarterTurn = 1.5707964f;

// Arnold counts array elements (all keys together) in 32 bits.
constexpr uint64_t MaxArrayElements = UINT32_MAX;

// What the node's basis asks of each strand. Set-up and step derive it from the same "basis"
// text, so a strand the step would reject never gets a curve in the node.
struct BasisRule
{
    bool linear;
    // Points added per strand: every basis but "linear" repeats the first and the last once.
    uint32_t extra;
    // Fewest points a strand may have.
    int32_t minimum;

    bool Accepts(int32_t count) const { return count >= minimum; }
    // Repeated points before a strand's own: its first, repeated.
    uint32_t Lead() const { return extra / 2; }
};

BasisRule RuleFor(bool linear)
{
    return linear ? BasisRule{true, 0, 2} : BasisRule{false, 2, 4};
}

// The message of a strand below its basis' minimum. Two literals, so that each stays a fixed
// format text for AiMsgError.
void ReportTooFewPoints(const BasisRule& rule)
{
    if (rule.linear)
    {
        AiMsgError("[Aurilex] A minimum of 2 curve points is required for linear basis!");
    }
    else
    {
        AiMsgError("[Aurilex] A minimum of 4 curve points is required for non-linear basis!");
    }
}

// Sets the text parameter to the table's entry. The mode index comes from the object's tag as
// stored and may be anything; outside the table it counts as not given, and the node keeps its
// text.
template <size_t N>
void SetNameFromTable(AtNode* node, const AtString& param, const std::array<std::string, N>& names,
                      const int32_t* index)
{
    if (index == nullptr)
    {
        return;
    }
    if (*index >= 0 && static_cast<size_t>(*index) < N)
    {
        AiNodeSetStr(node, param, AtString(names[static_cast<size_t>(*index)].c_str()));
        return;
    }
    AiMsgWarning("[Aurilex] Curve %s index %d is outside 0 to %d; \"%s\" keeps its value",
                 param.c_str(), *index, static_cast<int>(N) - 1, param.c_str());
}

// Orientations exist only in mode "oriented" with a basis other than "linear"; the mode is read
// first and the basis only when the mode asks for orientations.
bool WantsOrientations(const ArnoldExport& exporter, const AtNode* node)
{
    return exporter.IsOrientedMode(node) && !exporter.IsLinearBasis(node);
}
// The hair's strands as the set-up counts them: one count per strand (0 where the hair gave
// none), how many strands and points enter the node, and how many points the delivered counts
// add up to, kept or not.
struct KeptStrands
{
    std::vector<int32_t> counts;
    uint64_t strands = 0;
    uint64_t points = 0;
    uint64_t delivered = 0;
};

// Asks the hair for each strand's count on its own, so that one failed query loses one strand.
KeptStrands CountKeptStrands(IHairData& hair, uint32_t strandCount, const BasisRule& rule)
{
    KeptStrands kept;
    kept.counts.assign(strandCount, 0);
    for (uint32_t i = 0; i < strandCount; ++i)
    {
        int32_t count = 0;
        if (hair.GetStrandPointCounts(i, 1, &count))
        {
            kept.counts[i] = count;
            kept.delivered += static_cast<uint64_t>(std::max(count, 0));
        }
        if (rule.Accepts(kept.counts[i]))
        {
            ++kept.strands;
            kept.points += static_cast<uint64_t>(kept.counts[i]);
        }
    }
    return kept;
}

// The vertex count holds every point of every strand, so strand counts that add up to more cannot
// all be true, and no curve of such a hair can be trusted. This also keeps a count that no hair
// holds from sizing an allocation or a loop.
bool CountsFitTheVertices(const KeptStrands& kept, uint32_t vertexCount)
{
    if (kept.delivered <= vertexCount)
    {
        return true;
    }
    AiMsgError("[Aurilex] The hair's strands count %" PRIu64
               " points, more than its %u vertices; the curves are not set up",
               kept.delivered, vertexCount);
    return false;
}

// Counted in 64 bits, so that a hair past Arnold's 32-bit element counts is refused rather than
// allocated short.
bool FitsArnoldArrays(const KeptStrands& kept, uint64_t pointsPerKey, uint8_t keys)
{
    if (pointsPerKey <= MaxArrayElements && pointsPerKey * keys <= MaxArrayElements)
    {
        return true;
    }
    AiMsgError("[Aurilex] The hair's %" PRIu64 " curves need %" PRIu64
               " points in each of %u motion keys, more than the %" PRIu64
               " elements an Arnold array holds; the curves are not set up",
               kept.strands, pointsPerKey, static_cast<unsigned>(keys), MaxArrayElements);
    return false;
}

// The arrays that describe the curves. They reach the node all together or not at all, so that
// "num_points" never describes points that the arrays beside it do not hold.
struct CurveArrays
{
    AtArray* numPoints = nullptr;
    AtArray* curveIds = nullptr;
    AtArray* points = nullptr;
    AtArray* radius = nullptr;
    AtArray* orientations = nullptr; // only when the node wants orientations
};

// Allocates every array the curves need, or none: after the first that fails, the others are
// neither asked for nor kept (no node owns them yet). Answers whether all were allocated.
bool AllocateCurveArrays(CurveArrays& arrays, uint32_t curves, uint32_t pointsPerKey,
                         uint32_t hairPoints, uint8_t keys, bool orientations)
{
    arrays.numPoints = AiArrayAllocate(curves, 1, AI_TYPE_INT);
    arrays.curveIds =
        arrays.numPoints != nullptr ? AiArrayAllocate(curves, 1, AI_TYPE_UINT) : nullptr;
    arrays.points =
        arrays.curveIds != nullptr ? AiArrayAllocate(pointsPerKey, keys, AI_TYPE_VECTOR) : nullptr;
    arrays.radius =
        arrays.points != nullptr ? AiArrayAllocate(hairPoints, 1, AI_TYPE_FLOAT) : nullptr;
    if (orientations && arrays.radius != nullptr)
    {
        arrays.orientations = AiArrayAllocate(pointsPerKey, keys, AI_TYPE_VECTOR);
    }
    if (arrays.radius != nullptr && (!orientations || arrays.orientations != nullptr))
    {
        return true;
    }
    for (AtArray* array :
         {arrays.numPoints, arrays.curveIds, arrays.points, arrays.radius, arrays.orientations})
    {
        AiArrayDestroy(array);
    }
    arrays = CurveArrays();
    return false;
}

// One "num_points" and one "curve_id" entry per kept strand, in hair order.
void FillCurveArrays(AtArray* numPoints, AtArray* curveIds, const KeptStrands& kept,
                     const BasisRule& rule)
{
    uint32_t curve = 0;
    for (uint32_t i = 0; i < kept.counts.size(); ++i)
    {
        if (!rule.Accepts(kept.counts[i]))
        {
            continue;
        }
        // Unsigned, so that a count near the 32-bit limit wraps to the bits Arnold reads as UINT.
        AiArraySetInt(numPoints, curve,
                      static_cast<int>(static_cast<uint32_t>(kept.counts[i]) + rule.extra));
        // The id is the strand's index in the hair, written with the signed setter: same bits.
        AiArraySetInt(curveIds, curve, static_cast<int>(i));
        ++curve;
    }
}

AtVector2 ToAtVector2(const Vector3& v)
{
    return AtVector2{v.x, v.y};
}

// A per-point channel lists every hair point, strand after strand. Strand i's coordinates follow
// those of every earlier strand whose count was delivered, kept or not; the coordinates cover all
// of those (the caller asked for as many).
void FillPerPointUvs(AtArray* uvs, const std::vector<Vector3>& coordinates, const KeptStrands& kept,
                     const BasisRule& rule)
{
    uint32_t written = 0;
    size_t start = 0;
    for (size_t i = 0; i < kept.counts.size(); ++i)
    {
        const auto count = static_cast<size_t>(std::max(kept.counts[i], 0));
        if (rule.Accepts(kept.counts[i]))
        {
            assert(start + count <= coordinates.size());
            for (size_t j = 0; j < count; ++j, ++written)
            {
                AiArraySetVec2(uvs, written, ToAtVector2(coordinates[start + j]));
            }
        }
        start += count;
    }
}

void FillPerStrandUvs(AtArray* uvs, const std::vector<Vector3>& coordinates,
                      const KeptStrands& kept, const BasisRule& rule)
{
    uint32_t written = 0;
    for (size_t i = 0; i < kept.counts.size(); ++i)
    {
        if (rule.Accepts(kept.counts[i]))
        {
            AiArraySetVec2(uvs, written++, ToAtVector2(coordinates[i]));
        }
    }
}

// "uvs" from texture channel 0 (x and y; z is dropped), for the kept strands only. A per-point
// channel is asked for the points that the delivered counts add up to: that is the hair's vertex
// count whenever every count was delivered, and no kept strand reads a coordinate past it.
AtArray* MakeUvs(IHairData& hair, const KeptStrands& kept, const BasisRule& rule)
{
    const int32_t perVertex = hair.IsTextureChannelPerVertex(0);
    const auto strandCount = static_cast<uint32_t>(kept.counts.size());
    const uint32_t coordinateCount =
        perVertex != 0 ? static_cast<uint32_t>(kept.delivered) : strandCount;
    // Cleared, so that coordinates a hair leaves unwritten land as zeros, not as garbage.
    std::vector<Vector3> coordinates(coordinateCount, Vector3(0.0f, 0.0f, 0.0f));
    hair.GetTextureCoordinates(0, 0, coordinateCount, coordinates.data(), perVertex);

    const auto uvCount = static_cast<uint32_t>(perVertex != 0 ? kept.points : kept.strands);
    AtArray* uvs = AiArrayAllocate(uvCount, 1, AI_TYPE_VECTOR2);
    if (uvs == nullptr)
    {
        // An empty array rather than none, so that no "uvs" of an earlier export stays.
        AiMsgError("[Aurilex] Arnold could not allocate \"uvs\" for %u coordinates; the curves "
                   "get none",
                   uvCount);
        return AiArrayAllocate(0, 1, AI_TYPE_VECTOR2);
    }
    if (perVertex != 0)
    {
        FillPerPointUvs(uvs, coordinates, kept, rule);
    }
    else
    {
        FillPerStrandUvs(uvs, coordinates, kept, rule);
    }
    return uvs;
}

// Keys that every array the step writes holds: only those may be addressed.
uint32_t KeysHeld(const AtArray* points, const AtArray* orientations)
{
    const uint32_t keys = AiArrayGetNumKeys(points);
    return orientations != nullptr ? std::min<uint32_t>(keys, AiArrayGetNumKeys(orientations))
                                   : keys;
}

// One curve as the set-up made it: the strand it shows and how many hair points it holds (its
// "num_points" entry without the repeated end points).
struct Curve
{
    uint32_t strand;
    uint32_t points;
};

// The set-up's curves, read back from the node. False when they do not describe the bound
// arrays under the basis the node holds now (a node changed since its set-up): then no slot of a
// curve can be told from another's.
bool ReadCurves(const AtNode* node, const BasisRule& rule, const AtArray* points,
                const AtArray* radius, const AtArray* orientations, std::vector<Curve>& curves)
{
    const AtArray* numPoints = AiNodeGetArray(node, g_numPointsArnoldString);
    const uint32_t curveCount = AiArrayGetNumElements(numPoints);
    const uint32_t pointsPerKey = AiArrayGetNumElements(points);
    if (orientations != nullptr && AiArrayGetNumElements(orientations) != pointsPerKey)
    {
        return false;
    }
    if (curveCount == 0)
    {
        return pointsPerKey == 0 && AiArrayGetNumElements(radius) == 0;
    }
    const AtArray* curveIds = AiNodeGetArray(node, g_curveIdArnoldString);
    if (AiArrayGetNumElements(curveIds) != curveCount)
    {
        return false;
    }
    curves.reserve(curveCount);
    uint64_t slots = 0;
    uint64_t hairPoints = 0;
    for (uint32_t k = 0; k < curveCount; ++k)
    {
        const uint32_t entry = AiArrayGetUInt(numPoints, k);
        const uint32_t strand = AiArrayGetUInt(curveIds, k);
        // The set-up keeps only strands that its basis accepts, in hair order.
        if (entry < rule.extra || !rule.Accepts(static_cast<int32_t>(entry - rule.extra)) ||
            (k > 0 && strand <= curves.back().strand))
        {
            return false;
        }
        curves.push_back({strand, entry - rule.extra});
        slots += entry;
        hairPoints += entry - rule.extra;
    }
    return slots == pointsPerKey && hairPoints == AiArrayGetNumElements(radius);
}

uint32_t LongestCurve(const std::vector<Curve>& curves)
{
    uint32_t longest = 0;
    for (const Curve& curve : curves)
    {
        longest = std::max(longest, curve.points);
    }
    return longest;
}

// What a step found the hair no longer to match, reported once per step for the first strand
// concerned: the curves are filled all the same, so one line tells the user without flooding
// the log of a large hair.
class StepReport
{
public:
    // A curve's strand has another count now (0 for a strand the hair no longer has).
    void Changed(uint32_t strand, int32_t stepCount, uint32_t setupCount)
    {
        Mismatch(Kind::Changed, strand, stepCount, setupCount);
    }
    // A strand without a curve that the basis would accept now.
    void LeftOut(uint32_t strand, int32_t stepCount)
    {
        Mismatch(Kind::LeftOut, strand, stepCount, 0);
    }
    // A strand that answered false when asked for the points it counts.
    void Undelivered(uint32_t strand, uint32_t count)
    {
        Mismatch(Kind::Undelivered, strand, 0, count);
    }
    void NotFinite(uint32_t strand)
    {
        if (!notFinite_)
        {
            notFinite_ = true;
            notFiniteStrand_ = strand;
        }
    }

    void Emit() const
    {
        switch (kind_)
        {
        case Kind::None:
            break;
        case Kind::Changed:
            AiMsgError("[Aurilex] Strand %u has %d points in this step but %u in its curve; "
                       "curves keep the point counts they were set up with",
                       strand_, stepCount_, setupCount_);
            break;
        case Kind::LeftOut:
            AiMsgError("[Aurilex] Strand %u has %d points in this step but no curve; strands "
                       "left out at set-up stay out",
                       strand_, stepCount_);
            break;
        case Kind::Undelivered:
            AiMsgError("[Aurilex] Strand %u does not deliver the %u points it counts; its curve "
                       "is collapsed",
                       strand_, setupCount_);
            break;
        }
        if (notFinite_)
        {
            AiMsgError("[Aurilex] Strand %u gives values that are not finite; its curve is "
                       "collapsed",
                       notFiniteStrand_);
        }
    }

private:
    enum class Kind
    {
        None,
        Changed,
        LeftOut,
        Undelivered,
    };

    void Mismatch(Kind kind, uint32_t strand, int32_t stepCount, uint32_t setupCount)
    {
        if (kind_ == Kind::None)
        {
            kind_ = kind;
            strand_ = strand;
            stepCount_ = stepCount;
            setupCount_ = setupCount;
        }
    }

    Kind kind_ = Kind::None;
    uint32_t strand_ = 0;
    int32_t stepCount_ = 0;
    uint32_t setupCount_ = 0;
    bool notFinite_ = false;
    uint32_t notFiniteStrand_ = 0;
};

AtVector ToAtVector(const Vector3& v)
{
    return AtVector{v.x, v.y, v.z};
}

// Whether the floats of `count` values all are finite, read as bits so that the test runs on
// whole registers: a float is finite unless its exponent bits are all set, and adding one to
// such an exponent carries into the sign bit.
template <typename T>
bool AllFiniteFloats(const T* values, size_t count)
{
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % 4 == 0, "T holds floats");
    const auto* bytes = reinterpret_cast<const unsigned char*>(values);
    const size_t words = count * (sizeof(T) / 4);
    uint32_t carried = 0;
    for (size_t w = 0; w < words; ++w)
    {
        uint32_t bits;
        std::memcpy(&bits, bytes + 4 * w, 4);
        carried |= (bits & 0x7F800000u) + 0x00800000u;
    }
    return (carried & 0x80000000u) == 0;
}

// The unit direction from one point to the next, in single precision.
Vector3 Direction(const Vector3& from, const Vector3& to)
{
    Vector3 direction = VectorDifference(to, from);
    direction.Normalize();
    return direction;
}

// Writes the set-up's curves, one after the other, into one key of the bound arrays. The curves
// fix every slot: a curve's points, radii and orientations take exactly its share, whatever its
// strand answers now.
class StrandWriter
{
public:
    StrandWriter(ArnoldExport& exporter, IHairData& hair, const BasisRule& rule, uint32_t step,
                 float scale, uint32_t longestCurve)
        : exporter_(exporter), hair_(hair), rule_(rule), scale_(scale),
          points_(exporter.PointsArray()), radius_(exporter.RadiusArray()),
          orientations_(exporter.OrientationsArray()),
          keyBase_(uint64_t{AiArrayGetNumElements(points_)} * step), strandPoints_(longestCurve),
          widths_(longestCurve), neighbours_(orientations_ != nullptr ? longestCurve : 0),
          converted_(size_t{longestCurve} + rule.extra), radii_(longestCurve),
          axes_(orientations_ != nullptr ? size_t{longestCurve} + rule.extra : 0)
    {
    }

    // The curve from its strand's points as the hair delivers them now; collapsed when they
    // cannot make it. A strand that has more points than its curve gives the curve's count.
    void Write(const Curve& curve, int32_t stepCount, int32_t firstVertex, StepReport& report)
    {
        if (static_cast<int64_t>(stepCount) != static_cast<int64_t>(curve.points))
        {
            report.Changed(curve.strand, stepCount, curve.points);
        }
        const uint32_t available =
            stepCount < 0 ? 0 : std::min(static_cast<uint32_t>(stepCount), curve.points);
        if (!rule_.Accepts(static_cast<int32_t>(available)) ||
            !WriteFromHair(curve, available, firstVertex, report))
        {
            WriteCollapsed(curve);
        }
        Advance(curve);
    }

    // A curve whose strand the hair no longer has.
    void WriteMissing(const Curve& curve, StepReport& report)
    {
        report.Changed(curve.strand, 0, curve.points);
        WriteCollapsed(curve);
        Advance(curve);
    }

private:
    void Advance(const Curve& curve)
    {
        r_ += uint64_t{curve.points} + rule_.extra;
        q_ += curve.points;
    }

    // Every slot of the curve at the origin with radius 0: a curve the renderer skips, where the
    // hair gave nothing usable. Orientations take the identity frame's X axis, as a strand
    // without a usable direction does.
    void WriteCollapsed(const Curve& curve)
    {
        const uint64_t slots = uint64_t{curve.points} + rule_.extra;
        for (uint64_t s = 0; s < slots; ++s)
        {
            AiArraySetVec(points_, Slot(r_ + s), (AtVector{0.0f, 0.0f, 0.0f}));
            if (orientations_ != nullptr)
            {
                AiArraySetVec(orientations_, Slot(r_ + s), (AtVector{1.0f, 0.0f, 0.0f}));
            }
        }
        for (uint64_t s = 0; s < curve.points; ++s)
        {
            AiArraySetFlt(radius_, static_cast<uint32_t>(q_ + s), 0.0f);
        }
    }

    // The index of a points or orientations slot of this key.
    uint32_t Slot(uint64_t r) const { return static_cast<uint32_t>(keyBase_ + r); }

    // Writes the curve from `available` (at least the basis' minimum, at most the curve's count)
    // points of its strand; the slots past them repeat the last one. False, with the reason
    // reported, when the hair did not deliver them or a value came out not finite: the caller
    // then collapses the curve, of which nothing has been written.
    //
    // The hair is asked for everything first, in the order it expects; the curve's values are
    // then worked out into buffers and only then handed to Arnold. Keeping the calls out of the
    // arithmetic lets the frame chain run without spills, and every value handed on was stored
    // long enough before to be read back without waiting on its store.
    bool WriteFromHair(const Curve& curve, uint32_t available, int32_t firstVertex,
                       StepReport& report)
    {
        const uint32_t strand = curve.strand;
        const Vector3 up = UpVector(strand);
        // The end points are asked before the strand; where such a query fails, the strand's
        // own read stands in.
        Vector3 first(0.0f, 0.0f, 0.0f);
        Vector3 second(0.0f, 0.0f, 0.0f);
        bool haveFirst = false;
        bool haveSecond = false;
        if (!rule_.linear)
        {
            haveFirst = ReadPoint(strand, 0, first);
            if (orientations_ != nullptr)
            {
                haveSecond = ReadPoint(strand, 1, second);
            }
        }
        // A strand whose widths cannot be read gets the radius of a hair without widths rather
        // than what the buffer held from another strand.
        const bool hasWidths =
            hair_.HasWidths() &&
            hair_.GetWidths(static_cast<uint32_t>(firstVertex), available, widths_.data());
        if (!hair_.GetStrandPoints(strand, 0, available, strandPoints_.data(),
                                   StrandPointSpaceRender))
        {
            report.Undelivered(strand, available);
            return false;
        }
        first = haveFirst ? first : strandPoints_[0];
        second = haveSecond ? second : strandPoints_[1];
        if (orientations_ != nullptr)
        {
            ReadNeighbours(strand, available);
        }
        Vector3 last = strandPoints_[available - 1];
        if (!rule_.linear)
        {
            ReadPoint(strand, available - 1, last);
        }

        const uint32_t lead = rule_.Lead();
        const uint32_t slots = curve.points + rule_.extra;
        ConvertPoints(first, last, available, curve.points);
        ComputeRadii(hasWidths, available, curve.points);
        if (orientations_ != nullptr)
        {
            ComputeOrientations(first, second, up, available, curve.points);
        }
        if (!AllFinite(slots, curve.points, slots - lead))
        {
            report.NotFinite(strand);
            return false;
        }

        for (uint32_t s = 0; s < slots; ++s)
        {
            AiArraySetVec(points_, Slot(r_ + s), converted_[s]);
        }
        for (uint32_t j = 0; j < curve.points; ++j)
        {
            AiArraySetFlt(radius_, static_cast<uint32_t>(q_ + j), radii_[j]);
        }
        if (orientations_ != nullptr)
        {
            // A repeated end point shares the orientation of the point before it.
            const uint32_t computed = slots - lead;
            for (uint32_t s = 0; s < computed; ++s)
            {
                AiArraySetVec(orientations_, Slot(r_ + s), axes_[s]);
            }
            if (lead != 0)
            {
                const AtVector previous = AiArrayGetVec(orientations_, Slot(r_ + computed - 1));
                AiArraySetVec(orientations_, Slot(r_ + computed), previous);
            }
        }
        return true;
    }

    // Every point looks on to the next one, the last back from the one before it: the
    // neighbour of each point is asked once more, and the full read's value stays where the
    // hair answers false.
    void ReadNeighbours(uint32_t strand, uint32_t c)
    {
        for (uint32_t j = 0; j < c; ++j)
        {
            const uint32_t n = j + 1 < c ? j + 1 : j - 1;
            neighbours_[j] = strandPoints_[n];
            ReadPoint(strand, n, neighbours_[j]);
        }
    }

    // The converted points of every slot: the repeated first point, the strand's points, the
    // last of them again for the slots the strand cannot fill, and the repeated last point.
    void ConvertPoints(const Vector3& first, const Vector3& last, uint32_t available,
                       uint32_t curvePoints)
    {
        const uint32_t lead = rule_.Lead();
        if (lead != 0)
        {
            exporter_.ConvertPoint(first, converted_[0], scale_);
        }
        for (uint32_t j = 0; j < available; ++j)
        {
            exporter_.ConvertPoint(strandPoints_[j], converted_[lead + j], scale_);
        }
        std::fill(converted_.begin() + lead + available, converted_.begin() + lead + curvePoints,
                  converted_[lead + available - 1]);
        if (lead != 0)
        {
            exporter_.ConvertPoint(last, converted_[lead + curvePoints], scale_);
        }
    }

    void ComputeRadii(bool hasWidths, uint32_t available, uint32_t curvePoints)
    {
        for (uint32_t j = 0; j < available; ++j)
        {
            radii_[j] = hasWidths ? widths_[j] * scale_ : 0.5f * scale_;
        }
        std::fill(radii_.begin() + available, radii_.begin() + curvePoints, radii_[available - 1]);
    }

    // Orientations come from the hair's own points, neither scaled nor converted. Each frame
    // takes the previous one's Y axis as up, the first repeated point's frame starting from the
    // strand's up vector; without a repeated first point the chain starts from the identity.
    void ComputeOrientations(const Vector3& first, const Vector3& second, const Vector3& up,
                             uint32_t available, uint32_t curvePoints)
    {
        const uint32_t lead = rule_.Lead();
        Xform3 orientation = Xform3::Identity();
        if (lead != 0)
        {
            orientation = FrameFromDirection(first, Direction(first, second), up);
            axes_[0] = ToAtVector(orientation.axisX);
        }
        for (uint32_t j = 0; j < available; ++j)
        {
            const Vector3& point = strandPoints_[j];
            const Vector3& neighbour = neighbours_[j];
            const Vector3 direction =
                j + 1 < available ? Direction(point, neighbour) : Direction(neighbour, point);
            orientation = FrameFromDirection(point, direction, orientation.axisY);
            axes_[lead + j] = ToAtVector(orientation.axisX);
        }
        std::fill(axes_.begin() + lead + available, axes_.begin() + lead + curvePoints,
                  axes_[lead + available - 1]);
    }

    // Whether every value of the curve's slots is finite.
    bool AllFinite(uint32_t slots, uint32_t curvePoints, uint32_t computedAxes) const
    {
        bool finite = AllFiniteFloats(converted_.data(), slots);
        finite &= AllFiniteFloats(radii_.data(), curvePoints);
        if (orientations_ != nullptr)
        {
            finite &= AllFiniteFloats(axes_.data(), computedAxes);
        }
        return finite;
    }

    // The up vector of the strand's first frame: the strand frame's Y axis, turned about its Z
    // axis by the strand's rotation less a quarter turn when the hair has rotations. Built for
    // every strand, also without orientations, since the hair expects these queries.
    Vector3 UpVector(uint32_t strand)
    {
        Xform3 frame = Xform3::Identity();
        if (hair_.HasStrandFrames())
        {
            Xform3 delivered;
            if (hair_.GetStrandFrames(strand, 1, &delivered))
            {
                frame = delivered;
            }
        }
        if (!hair_.HasStrandRotations())
        {
            return frame.axisY;
        }
        float angle = 0.0f;
        float value = 0.0f;
        StrandValueTarget target{&value, 0};
        if (hair_.GetStrandValues(StrandValueRotation, strand, 1, &target))
        {
            angle = value;
        }
        return RotateAboutAxis(frame.axisY, frame.axisZ, angle - QuarterTurn);
    }

    // One point of the strand into `point`, which keeps its value when the hair answers false.
    bool ReadPoint(uint32_t strand, uint32_t index, Vector3& point)
    {
        Vector3 read = point;
        const bool delivered =
            hair_.GetStrandPoints(strand, index, 1, &read, StrandPointSpaceRender);
        if (delivered)
        {
            point = read;
        }
        return delivered;
    }

    ArnoldExport& exporter_;
    IHairData& hair_;
    const BasisRule rule_;
    const float scale_;
    AtArray* const points_;
    AtArray* const radius_;
    AtArray* const orientations_;
    // Index of this key's first slot in the points and orientations arrays (equal in size).
    const uint64_t keyBase_;
    // Per-curve buffers, sized for the longest curve: what the hair delivered, and the values
    // of every slot before they go to Arnold.
    std::vector<Vector3> strandPoints_;
    std::vector<float> widths_;
    std::vector<Vector3> neighbours_;
    std::vector<AtVector> converted_;
    std::vector<float> radii_;
    std::vector<AtVector> axes_;
    uint64_t r_ = 0; // the current curve's first slot in this key, repeated points included
    uint64_t q_ = 0; // the current curve's first radius, one per hair point
};

// No curves at all: every array the set-up attaches is replaced by an empty one, so that neither
// the counts nor the values of an earlier export stay on the node beside counts that no longer
// describe them.
CurveArrays AttachNoCurves(AtNode* node, uint8_t keys, bool orientations)
{
    CurveArrays empty;
    AllocateCurveArrays(empty, 0, 0, 0, keys, true);
    AiNodeSetArray(node, g_numPointsArnoldString, empty.numPoints);
    AiNodeSetArray(node, g_pointsArnoldString, empty.points);
    AiNodeSetArray(node, g_radiusArnoldString, empty.radius);
    AiNodeSetArray(node, g_curveIdArnoldString, empty.curveIds);
    AiNodeSetArray(node, g_uvsArnoldString, AiArrayAllocate(0, 1, AI_TYPE_VECTOR2));
    AiNodeSetArray(node, g_orientationsArnoldString, empty.orientations);
    if (!orientations)
    {
        empty.orientations = nullptr;
    }
    return empty;
}

} // namespace

ArnoldExport::ArnoldExport(int32_t motionKeys) : motionKeys_(motionKeys) {}

void ArnoldExport::ConvertPoint(const Vector3& in, AtVector& out, float scale)
{
    out.x = in.x * scale;
    out.y = in.y * scale;
    out.z = in.z * scale;
}

void ArnoldExport::SetHairInterface(IHairData* hair)
{
    hair_ = hair;
}

void ArnoldExport::SetDistributionMeshInterface(IDistributionMesh* mesh)
{
    distributionMesh_ = mesh;
}

bool ArnoldExport::IsLinearBasis(const AtNode* node) const
{
    return node != nullptr && AiNodeGetStr(node, g_basisArnoldString) == g_linearArnoldString;
}

bool ArnoldExport::IsOrientedMode(const AtNode* node) const
{
    return node != nullptr && AiNodeGetStr(node, g_modeArnoldString) == g_orientedArnoldString;
}

void ArnoldExport::SetupCurvesNode(AtNode* node, const int32_t* basisIndex,
                                   const float* minPixelWidth, const int32_t* modeIndex)
{
    assert(hair_ != nullptr && "SetupCurvesNode needs a hair interface");
    node_ = node;
    AiMsgInfo("[Aurilex] Export Hair Shape");
    AiNodeDeclare(node, g_curveIdArnoldString, "uniform UINT");
    SetNameFromTable(node, g_basisArnoldString, CurveBasisNames, basisIndex);
    if (minPixelWidth != nullptr)
    {
        AiNodeSetFlt(node, g_minPixelWidthArnoldString, *minPixelWidth);
    }
    SetNameFromTable(node, g_modeArnoldString, CurveModeNames, modeIndex);

    const uint32_t strandCount = hair_->GetStrandCount();
    const uint32_t vertexCount = hair_->GetVertexCount();
    // The basis the node holds now decides, also when none was given.
    const BasisRule rule = RuleFor(IsLinearBasis(node));
    // Count first: a strand enters the node only with a delivered count that the step accepts,
    // so that "num_points" and the points the step writes agree curve by curve.
    const KeptStrands kept = CountKeptStrands(*hair_, strandCount, rule);

    const auto keys = static_cast<uint8_t>(motionKeys_);
    const uint64_t pointsPerKey = kept.points + rule.extra * kept.strands;
    const bool wantsOrientations = WantsOrientations(*this, node);
    CurveArrays arrays;
    if (CountsFitTheVertices(kept, vertexCount) && FitsArnoldArrays(kept, pointsPerKey, keys))
    {
        if (!AllocateCurveArrays(arrays, static_cast<uint32_t>(kept.strands),
                                 static_cast<uint32_t>(pointsPerKey),
                                 static_cast<uint32_t>(kept.points), keys, wantsOrientations))
        {
            AiMsgError("[Aurilex] Arnold could not allocate the arrays of %" PRIu64
                       " curves with %" PRIu64 " points; the curves are not set up",
                       kept.strands, pointsPerKey);
        }
    }
    if (arrays.points == nullptr)
    {
        const CurveArrays empty = AttachNoCurves(node, keys, wantsOrientations);
        points_ = empty.points;
        radius_ = empty.radius;
        orientations_ = empty.orientations;
        return;
    }

    FillCurveArrays(arrays.numPoints, arrays.curveIds, kept, rule);
    points_ = arrays.points;
    radius_ = arrays.radius;
    AiNodeSetArray(node, g_numPointsArnoldString, arrays.numPoints);
    AiNodeSetArray(node, g_pointsArnoldString, points_);
    AiNodeSetArray(node, g_radiusArnoldString, radius_);
    AiNodeSetArray(node, g_curveIdArnoldString, arrays.curveIds);

    if (hair_->GetTextureChannelCount() > 0)
    {
        AiNodeSetArray(node, g_uvsArnoldString, MakeUvs(*hair_, kept, rule));
    }

    orientations_ = arrays.orientations;
    if (orientations_ != nullptr)
    {
        AiNodeSetArray(node, g_orientationsArnoldString, orientations_);
    }
}

void ArnoldExport::AttachCurvesNode(AtNode* node)
{
    node_ = node;
    points_ = nullptr;
    radius_ = nullptr;
    orientations_ = nullptr;
    if (node == nullptr)
    {
        return;
    }
    points_ = AiNodeGetArray(node, g_pointsArnoldString);
    radius_ = AiNodeGetArray(node, g_radiusArnoldString);
    if (WantsOrientations(*this, node))
    {
        orientations_ = AiNodeGetArray(node, g_orientationsArnoldString);
    }
}

void ArnoldExport::ExportCurvesStep(int32_t step, float scale)
{
    if (hair_ == nullptr || node_ == nullptr || step < 0 || points_ == nullptr ||
        radius_ == nullptr || static_cast<uint32_t>(step) >= KeysHeld(points_, orientations_))
    {
        return;
    }

    const uint32_t strandCount = hair_->GetStrandCount();
    std::vector<int32_t> firstVertices(strandCount, 0);
    std::vector<int32_t> counts(strandCount, 0);
    hair_->GetStrandFirstVertices(0, strandCount, firstVertices.data());
    hair_->GetStrandPointCounts(0, strandCount, counts.data());
    hair_->PrepareStrandData(StrandDataRender, 1, 0, distributionMesh_);
    const BasisRule rule = RuleFor(IsLinearBasis(node_));
    // Asked as the hair expects; the node's curves, not this count, bound every write.
    hair_->GetVertexCount();

    std::vector<Curve> curves;
    if (!ReadCurves(node_, rule, points_, radius_, orientations_, curves))
    {
        AiMsgError("[Aurilex] The curves node's \"num_points\" and \"curve_id\" do not describe "
                   "its \"points\", \"radius\" and \"orientations\" for basis \"%s\"; the step "
                   "writes nothing",
                   AiNodeGetStr(node_, g_basisArnoldString).c_str());
        return;
    }
    if (strandCount == 0 && curves.empty())
    {
        return;
    }

    StrandWriter writer(*this, *hair_, rule, static_cast<uint32_t>(step), scale,
                        LongestCurve(curves));
    StepReport report;
    size_t k = 0;
    for (uint32_t i = 0; i < strandCount; ++i)
    {
        if (k < curves.size() && curves[k].strand == i)
        {
            writer.Write(curves[k], counts[i], firstVertices[i], report);
            ++k;
        }
        else if (!rule.Accepts(counts[i]))
        {
            ReportTooFewPoints(rule);
        }
        else
        {
            report.LeftOut(i, counts[i]);
        }
    }
    for (; k < curves.size(); ++k)
    {
        writer.WriteMissing(curves[k], report);
    }
    report.Emit();
}

} // namespace Talvane::Aurilex
