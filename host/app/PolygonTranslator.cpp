/*
 * Turns a host polygon object into the three arrays that describe an Arnold polymesh. The base
 * class handles each motion step first; the arrays are built only at step 0 of a data export,
 * sized by a counting pass, filled by a second pass and then handed to the node.
 */
#include "PolygonTranslator.h"

#include <cassert>

namespace aurilex_host_app
{

namespace
{
const AtString g_vlistParam("vlist");
const AtString g_nsidesParam("nsides");
const AtString g_vidxsParam("vidxs");
} // namespace

PolygonTranslator::PolygonTranslator(BaseList2D* node, RenderContext* context)
    : AbstractGeometryTranslator(node, context)
{
    AddTypeName("PolygonTranslator");
}

PolygonTranslator::~PolygonTranslator() = default;

const char* PolygonTranslator::GetArnoldNodeType()
{
    return "polymesh";
}

void PolygonTranslator::ExportMotionStep(Int32 step)
{
    // Runs before the early return below, so the base's part is exported for later steps and for
    // exports that leave the data alone.
    AbstractGeometryTranslator::ExportMotionStep(step);
    AtNode* node = GetArnoldNode();
    const auto* polygons = static_cast<const PolygonObject*>(GetC4DObject());
    // The mesh holds one key: later steps only move the transform.
    if (node == nullptr || polygons == nullptr || step != 0 ||
        (GetExportFlags() & C4DTOA_UPDATE_DATA_MASK) == 0)
        return;

    const Int32 pointCount = polygons->GetPointCount();
    const Int32 polygonCount = polygons->GetPolygonCount();
    const Vector* points = polygons->GetPointR();
    const Int32* corners = polygons->GetPolygonR();

    // Each polygon takes four indices, and a triangle repeats its third corner as the fourth.
    // Corners 0 1 2 2 and 0 1 2 3 count 3 + 4 = 7, the length of vidxs.
    uint32_t cornerCount = 0;
    for (Int32 i = 0; i < polygonCount; ++i)
        cornerCount += corners[4 * i + 2] == corners[4 * i + 3] ? 3u : 4u;

    AtArray* vlist = AiArrayAllocate(static_cast<uint32_t>(pointCount), 1, AI_TYPE_VECTOR);
    AtArray* nsides = AiArrayAllocate(static_cast<uint32_t>(polygonCount), 1, AI_TYPE_UINT);
    AtArray* vidxs = AiArrayAllocate(cornerCount, 1, AI_TYPE_UINT);
    if (vlist == nullptr || nsides == nullptr || vidxs == nullptr)
    {
        // The arrays do not belong to the node yet, so they are freed here and the node keeps its
        // previous mesh.
        AiArrayDestroy(vlist);
        AiArrayDestroy(nsides);
        AiArrayDestroy(vidxs);
        return;
    }

    const RenderContext* context = GetRenderContext();
    const Float scale = context != nullptr ? context->GetSceneScale() : 1.0;
    for (Int32 i = 0; i < pointCount; ++i)
    {
        AtVector v;
        ConvertVectorToArnold(points[i], v, scale, true);
        AiArraySetVec(vlist, static_cast<uint32_t>(i), v);
    }
    uint32_t corner = 0;
    for (Int32 i = 0; i < polygonCount; ++i)
    {
        const Int32* polygon = corners + 4 * i;
        // Must use the same test as the counting pass, or `corner` would not end at the allocated
        // length.
        const uint32_t sides = polygon[2] == polygon[3] ? 3u : 4u;
        AiArraySetUInt(nsides, static_cast<uint32_t>(i), sides);
        for (uint32_t k = 0; k < sides; ++k)
        {
            // The scene loader checked every index against the points.
            assert(polygon[k] >= 0 && polygon[k] < pointCount);
            AiArraySetUInt(vidxs, corner++, static_cast<uint32_t>(polygon[k]));
        }
    }
    assert(corner == cornerCount);

    // The node takes ownership of the arrays, so they are not destroyed here.
    AiNodeSetArray(node, g_vlistParam, vlist);
    AiNodeSetArray(node, g_nsidesParam, nsides);
    AiNodeSetArray(node, g_vidxsParam, vidxs);
}

} // namespace aurilex_host_app
