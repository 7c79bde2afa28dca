#pragma once
/// @file
/// The integration's own translator of host polygon objects: an Arnold `polymesh` shape.

#include "c4dtoa_api.h"

namespace aurilex_host_app
{

/// Exports a polygon object (host type Opolygon) as a `polymesh` node: the base's matrix keys,
/// id and visibility, and at step 0, when the export is for data, "vlist" (the points through
/// ConvertVectorToArnold with the scene scale, z flipped), "nsides" (3 for a polygon whose last
/// two corners coincide, else 4) and "vidxs" (the corners in the host's order).
class PolygonTranslator final : public AbstractGeometryTranslator
{
public:
    /// A translator of the polygon object `node`; adds the type name "PolygonTranslator".
    PolygonTranslator(BaseList2D* node, RenderContext* context);
    ~PolygonTranslator() override;

    /// "polymesh".
    const char* GetArnoldNodeType() override;
    /// The base's step, then at step 0 of a data export the mesh arrays (see the class).
    void ExportMotionStep(Int32 step) override;
};

} // namespace aurilex_host_app
