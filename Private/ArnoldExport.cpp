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

// Points a strand needs at least for the basis; a shorter one is left out of the node.
int32_t MinimumStrandPoints(bool linear)
{
    return linear ? 2 : 4;
}

// Points repeated per strand: the first and the last once more, for every basis but "linear".
uint32_t RepeatedPoints(bool linear)
{
    return linear ? 0 : 2;
}

AtVector ToAtVector(const Vector3& v)
{
    return AtVector{v.x, v.y, v.z};
}

AtVector2 ToAtVector2(const Vector3& v)
{
    return AtVector2{v.x, v.y};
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

    if (basisIndex != nullptr)
    {
        if (*basisIndex >= 0 && static_cast<size_t>(*basisIndex) < CurveBasisNames.size())
        {
            AiNodeSetStr(node, g_basisArnoldString,
                         AtString(CurveBasisNames[static_cast<size_t>(*basisIndex)].c_str()));
        }
        else
        {
            AiMsgWarning("[Aurilex] Curve basis index %d is outside 0 to %d; \"basis\" keeps its "
                         "value",
                         *basisIndex, static_cast<int>(CurveBasisNames.size()) - 1);
        }
    }
    if (minPixelWidth != nullptr)
    {
        AiNodeSetFlt(node, g_minPixelWidthArnoldString, *minPixelWidth);
    }
    if (modeIndex != nullptr)
    {
        if (*modeIndex >= 0 && static_cast<size_t>(*modeIndex) < CurveModeNames.size())
        {
            AiNodeSetStr(node, g_modeArnoldString,
                         AtString(CurveModeNames[static_cast<size_t>(*modeIndex)].c_str()));
        }
        else
        {
            AiMsgWarning("[Aurilex] Curve mode index %d is outside 0 to %d; \"mode\" keeps its "
                         "value",
                         *modeIndex, static_cast<int>(CurveModeNames.size()) - 1);
        }
    }

    const uint32_t strandCount = hair_->GetStrandCount();
    const uint32_t vertexCount = hair_->GetVertexCount();
    // The basis the node holds now decides, also when none was given.
    const bool linear = IsLinearBasis(node);
    const uint32_t extra = RepeatedPoints(linear);
    const int32_t minimum = MinimumStrandPoints(linear);

    // Count first: a strand enters the node only with a delivered count that the step accepts,
    // so that "num_points" and the points the step writes agree curve by curve.
    std::vector<int32_t> counts(strandCount, 0);
    uint64_t keptStrands = 0;
    uint64_t keptPoints = 0;
    for (uint32_t i = 0; i < strandCount; ++i)
    {
        int32_t count = 0;
        if (hair_->GetStrandPointCounts(i, 1, &count))
        {
            counts[i] = count;
        }
        if (counts[i] >= minimum)
        {
            ++keptStrands;
            keptPoints += static_cast<uint64_t>(counts[i]);
        }
    }

    const auto keys = static_cast<uint8_t>(motionKeys_);
    const uint64_t pointsPerKey = keptPoints + extra * keptStrands;
    if (pointsPerKey > MaxArrayElements || pointsPerKey * keys > MaxArrayElements)
    {
        AiMsgError("[Aurilex] The hair's %" PRIu64 " curves need %" PRIu64
                   " points in each of %u motion keys, more than the %" PRIu64
                   " elements an Arnold array holds; the curves are not set up",
                   keptStrands, pointsPerKey, static_cast<unsigned>(keys), MaxArrayElements);
        points_ = nullptr;
        radius_ = nullptr;
        orientations_ = nullptr;
        return;
    }

    AtArray* numPoints = AiArrayAllocate(static_cast<uint32_t>(keptStrands), 1, AI_TYPE_INT);
    AtArray* curveIds = AiArrayAllocate(static_cast<uint32_t>(keptStrands), 1, AI_TYPE_UINT);
    uint32_t curve = 0;
    for (uint32_t i = 0; i < strandCount; ++i)
    {
        if (counts[i] < minimum)
        {
            continue;
        }
        // Unsigned, so that a count near the 32-bit limit wraps to the bits Arnold reads as UINT.
        AiArraySetInt(numPoints, curve, static_cast<int>(static_cast<uint32_t>(counts[i]) + extra));
        // The id is the strand's index in the hair, written with the signed setter: same bits.
        AiArraySetInt(curveIds, curve, static_cast<int>(i));
        ++curve;
    }

    points_ = AiArrayAllocate(static_cast<uint32_t>(pointsPerKey), keys, AI_TYPE_VECTOR);
    radius_ = AiArrayAllocate(static_cast<uint32_t>(keptPoints), 1, AI_TYPE_FLOAT);
    AiNodeSetArray(node, g_numPointsArnoldString, numPoints);
    AiNodeSetArray(node, g_pointsArnoldString, points_);
    AiNodeSetArray(node, g_radiusArnoldString, radius_);
    AiNodeSetArray(node, g_curveIdArnoldString, curveIds);

    if (hair_->GetTextureChannelCount() > 0)
    {
        const int32_t perVertex = hair_->IsTextureChannelPerVertex(0);
        const uint32_t coordinateCount = perVertex != 0 ? vertexCount : strandCount;
        // Cleared, so that coordinates a hair leaves unwritten land as zeros, not as garbage.
        std::vector<Vector3> coordinates(coordinateCount, Vector3(0.0f, 0.0f, 0.0f));
        hair_->GetTextureCoordinates(0, 0, coordinateCount, coordinates.data(), perVertex);

        AtArray* uvs = AiArrayAllocate(
            static_cast<uint32_t>(perVertex != 0 ? keptPoints : keptStrands), 1, AI_TYPE_VECTOR2);
        uint32_t written = 0;
        if (perVertex != 0)
        {
            // Strand i's coordinates follow those of every earlier strand whose count was
            // delivered, kept or not.
            uint64_t start = 0;
            uint64_t missing = 0;
            for (uint32_t i = 0; i < strandCount; ++i)
            {
                const uint64_t count = static_cast<uint64_t>(std::max(counts[i], 0));
                if (counts[i] >= minimum)
                {
                    for (uint64_t j = 0; j < count; ++j, ++written)
                    {
                        if (start + j < coordinateCount)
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
                           "%" PRIu64 " points of the strands; %" PRIu64
                           " \"uvs\" entries are not written",
                           coordinateCount, start, missing);
            }
        }
        else
        {
            for (uint32_t i = 0; i < strandCount; ++i)
            {
                if (counts[i] >= minimum)
                {
                    AiArraySetVec2(uvs, written++, ToAtVector2(coordinates[i]));
                }
            }
        }
        AiNodeSetArray(node, g_uvsArnoldString, uvs);
    }

    orientations_ = nullptr;
    if (IsOrientedMode(node) && !IsLinearBasis(node))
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
    if (IsOrientedMode(node) && !IsLinearBasis(node))
    {
        orientations_ = AiNodeGetArray(node, g_orientationsArnoldString);
    }
}

void ArnoldExport::ExportCurvesStep(int32_t step, float scale)
{
    if (hair_ == nullptr || step < 0 || points_ == nullptr || radius_ == nullptr)
    {
        return;
    }
    // Only a key that every written array holds may be addressed.
    uint32_t keysHeld = AiArrayGetNumKeys(points_);
    if (orientations_ != nullptr)
    {
        keysHeld = std::min<uint32_t>(keysHeld, AiArrayGetNumKeys(orientations_));
    }
    if (static_cast<uint32_t>(step) >= keysHeld)
    {
        return;
    }

    const uint32_t strandCount = hair_->GetStrandCount();
    std::vector<int32_t> firstVertices(strandCount, 0);
    std::vector<int32_t> counts(strandCount, 0);
    hair_->GetStrandFirstVertices(0, strandCount, firstVertices.data());
    hair_->GetStrandPointCounts(0, strandCount, counts.data());
    hair_->PrepareStrandData(StrandDataRender, 1, 0, distributionMesh_);

    const bool linear = IsLinearBasis(node_);
    const uint32_t extra = RepeatedPoints(linear);
    const int32_t minimum = MinimumStrandPoints(linear);
    // Asked as the hair expects; the arrays' own sizes, not this count, bound every write.
    hair_->GetVertexCount();
    if (strandCount == 0)
    {
        return;
    }

    // The set-up sized the arrays from the strands it kept, so a key is as long as the array's
    // elements per key, whatever the hair answers now.
    const uint32_t pointsPerKey = AiArrayGetNumElements(points_);
    const uint32_t orientationsPerKey =
        orientations_ != nullptr ? AiArrayGetNumElements(orientations_) : 0;
    const uint32_t radiusCount = AiArrayGetNumElements(radius_);
    const uint64_t pointBase = uint64_t{pointsPerKey} * static_cast<uint32_t>(step);
    const uint64_t orientationBase = uint64_t{orientationsPerKey} * static_cast<uint32_t>(step);
    const uint64_t room =
        orientations_ != nullptr ? std::min(pointsPerKey, orientationsPerKey) : pointsPerKey;

    // Buffers for the longest strand that can fit, allocated once for the whole step.
    int32_t longest = 0;
    for (int32_t count : counts)
    {
        if (count >= minimum)
        {
            longest = std::max(longest, count);
        }
    }
    const auto bufferSize =
        static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(longest), room));
    std::vector<Vector3> strandPoints(bufferSize);
    std::vector<float> widths(bufferSize);

    uint64_t r = 0; // points written in this key, repeated points included
    uint64_t q = 0; // radii written, one per hair point
    bool full = false;
    uint32_t firstUnfitStrand = 0;
    int32_t firstUnfitCount = 0;
    AtVector converted;
    for (uint32_t i = 0; i < strandCount; ++i)
    {
        const int32_t count = counts[i];
        if (count < minimum)
        {
            if (linear)
            {
                AiMsgError("[Aurilex] A minimum of 2 curve points is required for linear basis!");
            }
            else
            {
                AiMsgError(
                    "[Aurilex] A minimum of 4 curve points is required for non-linear basis!");
            }
            continue;
        }
        if (full)
        {
            continue;
        }
        const auto c = static_cast<uint32_t>(count);
        if (r + c + extra > room || q + c > radiusCount)
        {
            // Past this strand the hair no longer matches the arrays: a later strand written at
            // the next free slot would land in another curve's points.
            full = true;
            firstUnfitStrand = i;
            firstUnfitCount = count;
            continue;
        }
        assert(c <= strandPoints.size());

        Xform3 frame = Xform3::Identity();
        if (hair_->HasStrandFrames())
        {
            Xform3 delivered;
            if (hair_->GetStrandFrames(i, 1, &delivered))
            {
                frame = delivered;
            }
        }
        Vector3 up = frame.axisY;
        if (hair_->HasStrandRotations())
        {
            float angle = 0.0f;
            float value = 0.0f;
            StrandValueTarget target{&value, 0};
            if (hair_->GetStrandValues(StrandValueRotation, i, 1, &target))
            {
                angle = value;
            }
            up = RotateAboutAxis(frame.axisY, frame.axisZ, angle - QuarterTurn);
        }
        Xform3 orientation = Xform3::Identity();

        if (!linear)
        {
            Vector3 first(0.0f, 0.0f, 0.0f);
            hair_->GetStrandPoints(i, 0, 1, &first, StrandPointSpaceRender);
            ConvertPoint(first, converted, scale);
            AiArraySetVec(points_, static_cast<uint32_t>(pointBase + r), converted);
            if (orientations_ != nullptr)
            {
                Vector3 second(0.0f, 0.0f, 0.0f);
                hair_->GetStrandPoints(i, 1, 1, &second, StrandPointSpaceRender);
                Vector3 direction = VectorDifference(second, first);
                direction.Normalize();
                orientation = FrameFromDirection(first, direction, up);
                AiArraySetVec(orientations_, static_cast<uint32_t>(orientationBase + r),
                              ToAtVector(orientation.axisX));
            }
            r += 1;
        }

        const bool hasWidths = hair_->HasWidths();
        if (hasWidths)
        {
            hair_->GetWidths(static_cast<uint32_t>(firstVertices[i]), c, widths.data());
        }
        hair_->GetStrandPoints(i, 0, c, strandPoints.data(), StrandPointSpaceRender);

        for (uint32_t j = 0; j < c; ++j)
        {
            const Vector3& point = strandPoints[j];
            ConvertPoint(point, converted, scale);
            AiArraySetVec(points_, static_cast<uint32_t>(pointBase + r + j), converted);
            AiArraySetFlt(radius_, static_cast<uint32_t>(q),
                          hasWidths ? widths[j] * scale : 0.5f * scale);
            ++q;
            if (orientations_ != nullptr)
            {
                // The neighbour starts as the full read's value, which a query that answers
                // false then leaves in place.
                Vector3 direction;
                if (j + 1 < c)
                {
                    Vector3 next = strandPoints[j + 1];
                    hair_->GetStrandPoints(i, j + 1, 1, &next, StrandPointSpaceRender);
                    direction = VectorDifference(next, point);
                }
                else
                {
                    Vector3 previous = strandPoints[j - 1];
                    hair_->GetStrandPoints(i, j - 1, 1, &previous, StrandPointSpaceRender);
                    direction = VectorDifference(point, previous);
                }
                direction.Normalize();
                // Each frame takes the previous one's Y axis as up, which FrameFromDirection
                // reads in full before the frame is replaced.
                orientation = FrameFromDirection(point, direction, orientation.axisY);
                AiArraySetVec(orientations_, static_cast<uint32_t>(orientationBase + r + j),
                              ToAtVector(orientation.axisX));
            }
        }
        r += c;

        if (!linear)
        {
            Vector3 last = strandPoints[c - 1];
            hair_->GetStrandPoints(i, c - 1, 1, &last, StrandPointSpaceRender);
            ConvertPoint(last, converted, scale);
            AiArraySetVec(points_, static_cast<uint32_t>(pointBase + r), converted);
            if (orientations_ != nullptr)
            {
                const AtVector previous =
                    AiArrayGetVec(orientations_, static_cast<uint32_t>(orientationBase + r - 1));
                AiArraySetVec(orientations_, static_cast<uint32_t>(orientationBase + r), previous);
            }
            r += 1;
        }
    }

    if (full)
    {
        AiMsgError("[Aurilex] Strand %u of %d points does not fit the curves arrays (%" PRIu64
                   " points and %u radii per key, %" PRIu64 " and %" PRIu64
                   " written before it); it and the later strands are not written",
                   firstUnfitStrand, firstUnfitCount, room, radiusCount, r, q);
    }
}

} // namespace Talvane::Aurilex
