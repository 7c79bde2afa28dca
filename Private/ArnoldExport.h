// The host-independent exporter of one hair object into an Arnold curves node.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <ai.h>

#include "AurilexHairInterfaces.h"
#include "VectorMath.h"
#include "Xform3.h"

namespace Talvane::Aurilex
{

/// Curve basis by index: 0 "linear", 1 "catmull-rom". Built by static initialisation, never
/// changed.
extern const std::array<std::string, 2> CurveBasisNames;
/// Curve mode by index: 0 "ribbon", 1 "thick", 2 "oriented". Built by static initialisation,
/// never changed.
extern const std::array<std::string, 3> CurveModeNames;

/// Writes one hair object into an Arnold curves node: `SetupCurvesNode` declares, sets and
/// allocates what the node needs, `ExportCurvesStep` fills one motion step of points, radii and
/// orientations. Nothing it points at is owned: the node owns its arrays, the caller the
/// interfaces, which must stay valid from the setter call to the end of the call that uses them.
///
/// Strands that a step would reject (fewer than 2 points for the "linear" basis, fewer than 4 for
/// any other) and strands whose point count the hair does not give are left out of the node, so
/// that each curve's entry in "num_points" matches the points the step writes for it. The curves
/// of the set-up then bind every step, whatever the hair answers later: each step fills exactly
/// those curves, every slot of them, with finite values.
class ArnoldExport
{
public:
    /// motionKeys: keys of the "points" and "orientations" arrays (Arnold takes it as 8 bits).
    explicit ArnoldExport(int32_t motionKeys = 1);

    /// Converts one hair point into Arnold's space: out = in * scale, component by component in
    /// single precision. A derived exporter may change axes.
    virtual void ConvertPoint(const Vector3& in, AtVector& out, float scale);

    /// The hair to read; null makes `ExportCurvesStep` do nothing.
    void SetHairInterface(IHairData* hair);
    /// The distribution mesh handed to the hair before each step; null is passed on as null.
    void SetDistributionMeshInterface(IDistributionMesh* mesh);

    /// Sets up the curves node for the hair interface, which must be set: declares "curve_id",
    /// sets "basis", "min_pixel_width" and "mode" from the values given (a null pointer leaves
    /// the node's present value; an index outside its name table is reported as a warning and
    /// left likewise), and allocates and attaches "num_points", "points", "radius", "curve_id",
    /// "uvs" (when the hair has a texture channel) and "orientations" (mode "oriented" with a
    /// basis other than "linear"). A hair whose strand counts add up to more than its vertex
    /// count, whose arrays would not fit Arnold's 32-bit element counts or cannot be allocated is
    /// reported as an error and gets no curves: every one of these arrays is replaced by an empty
    /// one, and the exporter holds the empty ones.
    void SetupCurvesNode(AtNode* node, const int32_t* basisIndex, const float* minPixelWidth,
                         const int32_t* modeIndex);

    /// Binds the exporter to a node set up earlier: its "points" and "radius" arrays, and its
    /// "orientations" array when the node is oriented with a basis other than "linear" (else
    /// none). Allocates nothing.
    void AttachCurvesNode(AtNode* node);

    /// True when the node's "basis" reads exactly "linear"; false for a null node or no text.
    bool IsLinearBasis(const AtNode* node) const;
    /// True when the node's "mode" reads exactly "oriented"; false for a null node or no text.
    bool IsOrientedMode(const AtNode* node) const;

    /// Fills motion key `step` of the bound arrays from the hair, points converted with
    /// `ConvertPoint` at `scale`. Does nothing, and asks nothing of the hair, without a hair
    /// interface or when the arrays hold no key `step`. The node's "num_points" and "curve_id"
    /// decide which strand fills which curve and with how many points; a strand without a curve
    /// below its basis' minimum is reported as an error. When the hair no longer matches the
    /// curves (counts that changed since the set-up, points it does not deliver) one error per
    /// step names the first such strand; each curve still gets all its slots: a strand that has
    /// fewer points repeats its last one, a strand that has too few or none, or whose values are
    /// not finite, becomes a collapsed curve at the origin with radius 0. A node whose curves do
    /// not describe the bound arrays is reported and gets nothing written.
    void ExportCurvesStep(int32_t step, float scale);

    int32_t MotionKeyCount() const { return motionKeys_; }
    IHairData* HairInterface() const { return hair_; }
    IDistributionMesh* DistributionMeshInterface() const { return distributionMesh_; }
    AtNode* Node() const { return node_; }
    AtArray* PointsArray() const { return points_; }
    AtArray* RadiusArray() const { return radius_; }
    /// Null when the bound node is not set up for orientations.
    AtArray* OrientationsArray() const { return orientations_; }

private:
    int32_t motionKeys_;
    IHairData* hair_ = nullptr;
    IDistributionMesh* distributionMesh_ = nullptr;
    AtNode* node_ = nullptr;
    AtArray* points_ = nullptr;
    AtArray* radius_ = nullptr;
    AtArray* orientations_ = nullptr;
};

} // namespace Talvane::Aurilex
