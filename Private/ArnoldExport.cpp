#include "ArnoldExport.h"

#include <algorithm>
#include <cassert>
#include <cinttypes>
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
// none), and how many strands and points enter the node.
struct KeptStrands
{
    std::vector<int32_t> counts;
    uint64_t strands = 0;
    uint64_t points = 0;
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
        }
        if (rule.Accepts(kept.counts[i]))
        {
            ++kept.strands;
            kept.points += static_cast<uint64_t>(kept.counts[i]);
        }
    }
    return kept;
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
// those of every earlier strand whose count was delivered, kept or not.
void FillPerPointUvs(AtArray* uvs, const std::vector<Vector3>& coordinates, const KeptStrands& kept,
                     const BasisRule& rule)
{
    uint32_t written = 0;
    uint64_t start = 0;
    uint64_t missing = 0;
    for (size_t i = 0; i < kept.counts.size(); ++i)
    {
        const uint64_t count = static_cast<uint64_t>(std::max(kept.counts[i], 0));
        if (rule.Accepts(kept.counts[i]))
        {
            for (uint64_t j = 0; j < count; ++j, ++written)
            {
                if (start + j < coordinates.size())
                {
                    AiArraySetVec2(uvs, written, ToAtVector2(coordinates[start + j]));
                }
                else
                {
                    ++missing;
                }
            }
        }
        start += count;
    }
    if (missing != 0)
    {
        AiMsgError("[Aurilex] Texture channel 0 holds %u coordinates, fewer than the "
                   "%" PRIu64 " points of the strands; %" PRIu64 " \"uvs\" entries are not written",
                   static_cast<unsigned>(coordinates.size()), start, missing);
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

// "uvs" from texture channel 0 (x and y; z is dropped), for the kept strands only.
AtArray* MakeUvs(IHairData& hair, const KeptStrands& kept, const BasisRule& rule,
                 uint32_t vertexCount)
{
    const int32_t perVertex = hair.IsTextureChannelPerVertex(0);
    const auto strandCount = static_cast<uint32_t>(kept.counts.size());
    const uint32_t coordinateCount = perVertex != 0 ? vertexCount : strandCount;
    // Cleared, so that coordinates a hair leaves unwritten land as zeros, not as garbage.
    std::vector<Vector3> coordinates(coordinateCount, Vector3(0.0f, 0.0f, 0.0f));
    hair.GetTextureCoordinates(0, 0, coordinateCount, coordinates.data(), perVertex);

    AtArray* uvs = AiArrayAllocate(
        static_cast<uint32_t>(perVertex != 0 ? kept.points : kept.strands), 1, AI_TYPE_VECTOR2);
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

// Longest strand the step accepts: its buffers are allocated once, for that many points.
int32_t LongestAccepted(const std::vector<int32_t>& counts, const BasisRule& rule)
{
    int32_t longest = 0;
    for (int32_t count : counts)
    {
        if (rule.Accepts(count))
        {
            longest = std::max(longest, count);
        }
    }
    return longest;
}

AtVector ToAtVector(const Vector3& v)
{
    return AtVector{v.x, v.y, v.z};
}

// The unit direction from one point to the next, in single precision.
Vector3 Direction(const Vector3& from, const Vector3& to)
{
    Vector3 direction = VectorDifference(to, from);
    direction.Normalize();
    return direction;
}

// Writes the accepted strands of one step, one after the other, into one key of the bound arrays.
// The set-up sized the arrays from the strands it kept, so the arrays, not what the hair answers
// now, bound every write.
class StrandWriter
{
public:
    StrandWriter(ArnoldExport& exporter, IHairData& hair, const BasisRule& rule, uint32_t step,
                 float scale, int32_t longestStrand)
        : exporter_(exporter), hair_(hair), rule_(rule), scale_(scale),
          points_(exporter.PointsArray()), radius_(exporter.RadiusArray()),
          orientations_(exporter.OrientationsArray())
    {
        const uint32_t pointsPerKey = AiArrayGetNumElements(points_);
        const uint32_t orientationsPerKey =
            orientations_ != nullptr ? AiArrayGetNumElements(orientations_) : 0;
        pointBase_ = uint64_t{pointsPerKey} * step;
        orientationBase_ = uint64_t{orientationsPerKey} * step;
        room_ =
            orientations_ != nullptr ? std::min(pointsPerKey, orientationsPerKey) : pointsPerKey;
        radiusCount_ = AiArrayGetNumElements(radius_);
        // A strand longer than the key's room never fits, so no buffer needs to be longer.
        const auto bufferSize =
            static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(longestStrand), room_));
        strandPoints_.resize(bufferSize);
        widths_.resize(bufferSize);
    }

    // False once a strand of c points would run past the points, orientations or radii.
    bool Fits(uint32_t c) const { return r_ + c + rule_.extra <= room_ && q_ + c <= radiusCount_; }

    // The strand's points (with the repeated ends), radii and orientations, at the next free slots.
    void Write(uint32_t strand, uint32_t c, int32_t firstVertex)
    {
        assert(c <= strandPoints_.size());
        const Vector3 up = UpVector(strand);
        Xform3 orientation = Xform3::Identity();
        if (!rule_.linear)
        {
            WriteFirstRepeated(strand, up, orientation);
        }
        const bool hasWidths = hair_.HasWidths();
        if (hasWidths)
        {
            hair_.GetWidths(static_cast<uint32_t>(firstVertex), c, widths_.data());
        }
        hair_.GetStrandPoints(strand, 0, c, strandPoints_.data(), StrandPointSpaceRender);
        WriteHairPoints(strand, c, hasWidths, orientation);
        if (!rule_.linear)
        {
            WriteLastRepeated(strand, c);
        }
    }

    uint64_t Room() const { return room_; }
    uint32_t RadiusCount() const { return radiusCount_; }
    uint64_t PointsWritten() const { return r_; }
    uint64_t RadiiWritten() const { return q_; }

private:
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

    // One point of the strand; `point` is what stays when the hair writes nothing.
    Vector3 ReadPoint(uint32_t strand, uint32_t index, Vector3 point)
    {
        hair_.GetStrandPoints(strand, index, 1, &point, StrandPointSpaceRender);
        return point;
    }

    // A local for the converted point: handing the virtual conversion an address inside the
    // writer would make every running index be reloaded after each call.
    void WritePoint(uint64_t r, const Vector3& point)
    {
        AtVector converted;
        exporter_.ConvertPoint(point, converted, scale_);
        AiArraySetVec(points_, static_cast<uint32_t>(pointBase_ + r), converted);
    }

    // Orientations come from the hair's own points: neither scaled nor converted.
    void WriteOrientation(uint64_t r, const Vector3& axis)
    {
        AiArraySetVec(orientations_, static_cast<uint32_t>(orientationBase_ + r), ToAtVector(axis));
    }

    // The first point once more; its frame starts the strand's chain from the up vector.
    void WriteFirstRepeated(uint32_t strand, const Vector3& up, Xform3& orientation)
    {
        const Vector3 first = ReadPoint(strand, 0, Vector3(0.0f, 0.0f, 0.0f));
        WritePoint(r_, first);
        if (orientations_ != nullptr)
        {
            const Vector3 second = ReadPoint(strand, 1, Vector3(0.0f, 0.0f, 0.0f));
            orientation = FrameFromDirection(first, Direction(first, second), up);
            WriteOrientation(r_, orientation.axisX);
        }
        r_ += 1;
    }

    void WriteHairPoints(uint32_t strand, uint32_t c, bool hasWidths, Xform3& orientation)
    {
        for (uint32_t j = 0; j < c; ++j)
        {
            const Vector3& point = strandPoints_[j];
            WritePoint(r_ + j, point);
            AiArraySetFlt(radius_, static_cast<uint32_t>(q_),
                          hasWidths ? widths_[j] * scale_ : 0.5f * scale_);
            ++q_;
            if (orientations_ != nullptr)
            {
                // Every point looks on to the next one, the last back from the one before it.
                // The neighbour is asked once more; the full read's value stays if it answers
                // false.
                const Vector3 direction =
                    j + 1 < c ? Direction(point, ReadPoint(strand, j + 1, strandPoints_[j + 1]))
                              : Direction(ReadPoint(strand, j - 1, strandPoints_[j - 1]), point);
                // Each frame takes the previous one's Y axis as up, which FrameFromDirection
                // reads in full before the frame is replaced.
                orientation = FrameFromDirection(point, direction, orientation.axisY);
                WriteOrientation(r_ + j, orientation.axisX);
            }
        }
        r_ += c;
    }

    // The last point once more; its orientation repeats the one just written for that point.
    void WriteLastRepeated(uint32_t strand, uint32_t c)
    {
        WritePoint(r_, ReadPoint(strand, c - 1, strandPoints_[c - 1]));
        if (orientations_ != nullptr)
        {
            const AtVector previous =
                AiArrayGetVec(orientations_, static_cast<uint32_t>(orientationBase_ + r_ - 1));
            AiArraySetVec(orientations_, static_cast<uint32_t>(orientationBase_ + r_), previous);
        }
        r_ += 1;
    }

    ArnoldExport& exporter_;
    IHairData& hair_;
    const BasisRule rule_;
    const float scale_;
    AtArray* const points_;
    AtArray* const radius_;
    AtArray* const orientations_;
    uint64_t pointBase_ = 0;
    uint64_t orientationBase_ = 0;
    uint64_t room_ = 0;
    uint32_t radiusCount_ = 0;
    std::vector<Vector3> strandPoints_;
    std::vector<float> widths_;
    uint64_t r_ = 0; // points written in this key, repeated points included
    uint64_t q_ = 0; // radii written, one per hair point
};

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
    if (!FitsArnoldArrays(kept, pointsPerKey, keys))
    {
        points_ = nullptr;
        radius_ = nullptr;
        orientations_ = nullptr;
        return;
    }

    AtArray* numPoints = AiArrayAllocate(static_cast<uint32_t>(kept.strands), 1, AI_TYPE_INT);
    AtArray* curveIds = AiArrayAllocate(static_cast<uint32_t>(kept.strands), 1, AI_TYPE_UINT);
    FillCurveArrays(numPoints, curveIds, kept, rule);
    points_ = AiArrayAllocate(static_cast<uint32_t>(pointsPerKey), keys, AI_TYPE_VECTOR);
    radius_ = AiArrayAllocate(static_cast<uint32_t>(kept.points), 1, AI_TYPE_FLOAT);
    AiNodeSetArray(node, g_numPointsArnoldString, numPoints);
    AiNodeSetArray(node, g_pointsArnoldString, points_);
    AiNodeSetArray(node, g_radiusArnoldString, radius_);
    AiNodeSetArray(node, g_curveIdArnoldString, curveIds);

    if (hair_->GetTextureChannelCount() > 0)
    {
        AiNodeSetArray(node, g_uvsArnoldString, MakeUvs(*hair_, kept, rule, vertexCount));
    }

    orientations_ = nullptr;
    if (WantsOrientations(*this, node))
    {
        orientations_ = AiArrayAllocate(static_cast<uint32_t>(pointsPerKey), keys, AI_TYPE_VECTOR);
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
    if (hair_ == nullptr || step < 0 || points_ == nullptr || radius_ == nullptr ||
        static_cast<uint32_t>(step) >= KeysHeld(points_, orientations_))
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
    // Asked as the hair expects; the arrays' own sizes, not this count, bound every write.
    hair_->GetVertexCount();
    if (strandCount == 0)
    {
        return;
    }

    StrandWriter writer(*this, *hair_, rule, static_cast<uint32_t>(step), scale,
                        LongestAccepted(counts, rule));
    bool full = false;
    uint32_t firstUnfitStrand = 0;
    int32_t firstUnfitCount = 0;
    for (uint32_t i = 0; i < strandCount; ++i)
    {
        if (!rule.Accepts(counts[i]))
        {
            ReportTooFewPoints(rule);
            continue;
        }
        if (full)
        {
            continue;
        }
        const auto c = static_cast<uint32_t>(counts[i]);
        if (!writer.Fits(c))
        {
            // Past this strand the hair no longer matches the arrays: a later strand written at
            // the next free slot would land in another curve's points.
            full = true;
            firstUnfitStrand = i;
            firstUnfitCount = counts[i];
            continue;
        }
        writer.Write(i, c, firstVertices[i]);
    }

    if (full)
    {
        AiMsgError("[Aurilex] Strand %u of %d points does not fit the curves arrays (%" PRIu64
                   " points and %u radii per key, %" PRIu64 " and %" PRIu64
                   " written before it); it and the later strands are not written",
                   firstUnfitStrand, firstUnfitCount, writer.Room(), writer.RadiusCount(),
                   writer.PointsWritten(), writer.RadiiWritten());
    }
}

} // namespace Talvane::Aurilex
