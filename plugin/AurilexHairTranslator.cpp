#include "AurilexHairTranslator.h"

#include "HairInterfaceLookup.h"

namespace
{

/// Hair object parameter: non-zero selects generator output.
constexpr Int32 kGeneratorModeParameter = 2505;
/// Arnold tag parameters of the curves node, by the integration's id (djb2 of
/// "curves.min_pixel_width" and "curves.mode").
constexpr Int32 kMinPixelWidthParameter = 2116934257;
constexpr Int32 kModeParameter = 1957433168;

/// "catmull-rom" in the exporter's basis table: the hair plug-in's strands are interpolating
/// splines through their points.
constexpr int32_t kCatmullRomBasis = 1;

constexpr const char* kCurvesNodeType = "curves";

Bool ExportsData(UInt32 exportFlags)
{
    return (exportFlags & C4DTOA_UPDATE_DATA_MASK) != 0;
}

} // namespace

namespace Talvane::Aurilex
{

void C4DArnoldExport::ConvertPoint(const Vector3& in, AtVector& out, float scale)
{
    // Widened first, so that the integration's conversion multiplies in double precision and
    // takes its exact-1.0 path for a unit scene scale.
    const Vector wide{static_cast<double>(in.x), static_cast<double>(in.y),
                      static_cast<double>(in.z)};
    ConvertVectorToArnold(wide, out, static_cast<Float>(scale), true);
}

} // namespace Talvane::Aurilex

AurilexHairTranslator::AurilexHairTranslator(BaseList2D* node, RenderContext* context)
    : ObjectGeneratorTranslator(node, context), m_export(1)
{
    AddTypeName("AurilexHairTranslator");
}

AurilexHairTranslator::~AurilexHairTranslator() = default;

Bool AurilexHairTranslator::IsGeneratorMode() const
{
    BaseList2D* node = GetC4DNode();
    if (node == nullptr)
    {
        return false;
    }
    const BaseContainer* data = node->GetDataInstance();
    return data != nullptr && data->GetInt32(kGeneratorModeParameter, 0) != 0;
}

void AurilexHairTranslator::CreateArnoldNode()
{
    if (IsGeneratorMode())
    {
        ObjectGeneratorTranslator::CreateArnoldNode();
        return;
    }
    // The generator base would create nothing: the curves node comes from the first base, which
    // asks GetArnoldNodeType again and names the node.
    AbstractTranslator::CreateArnoldNode();
}

void AurilexHairTranslator::StoreState()
{
    ObjectGeneratorTranslator::StoreState();
}

void AurilexHairTranslator::DetectChanges()
{
    ObjectGeneratorTranslator::DetectChanges();

    BaseList2D* node = GetC4DNode();
    if (node == nullptr)
    {
        return;
    }
    // The record is released by its destructor whether or not the hair object answered.
    GeData answer;
    if (QueryNamedData(node, NamedDataContainsNewHair, answer) && answer.GetInt32() != 0)
    {
        AddUpdateBits(C4DTOA_UPDATE_DATA);
    }
}

const char* AurilexHairTranslator::GetArnoldNodeType()
{
    if (IsGeneratorMode())
    {
        return ObjectGeneratorTranslator::GetArnoldNodeType();
    }
    return kCurvesNodeType;
}

void AurilexHairTranslator::PrepareMotionKeys(Int32 keyCount)
{
    BaseList2D* node = GetC4DNode();
    AtNode* curves = GetArnoldNode();
    if (curves == nullptr || node == nullptr)
    {
        return;
    }
    ObjectGeneratorTranslator::PrepareMotionKeys(keyCount);

    CallInterfaces interfaces = ObtainInterfaces(node);
    if (!interfaces.hair)
    {
        return;
    }
    LendInterfaces(interfaces);

    float minPixelWidth = 0.0f;
    int32_t modeIndex = 0;
    if (const BaseContainer* tagData = GetArnoldTagData())
    {
        minPixelWidth = static_cast<float>(tagData->GetFloat(kMinPixelWidthParameter, 0.0));
        modeIndex = tagData->GetInt32(kModeParameter, 0);
    }
    const int32_t basisIndex = kCatmullRomBasis;

    // The key count stays with the base: the exporter allocates the curves for its one key.
    if (ExportsData(GetExportFlags()))
    {
        m_export.SetupCurvesNode(curves, &basisIndex, &minPixelWidth, &modeIndex);
    }

    interfaces.Release();
}

void AurilexHairTranslator::ExportMotionStep(Int32 step)
{
    BaseList2D* node = GetC4DNode();
    AtNode* curves = GetArnoldNode();
    if (curves == nullptr || node == nullptr)
    {
        return;
    }
    ObjectGeneratorTranslator::ExportMotionStep(step);
    if (!ExportsData(GetExportFlags()))
    {
        return;
    }

    CallInterfaces interfaces = ObtainInterfaces(node);
    if (!interfaces.hair)
    {
        return;
    }
    m_export.AttachCurvesNode(curves);
    LendInterfaces(interfaces);

    const RenderContext* context = GetRenderContext();
    const float scale = static_cast<float>(context != nullptr ? context->GetSceneScale() : 1.0);
    // The exporter writes nothing for a step its arrays hold no key for.
    m_export.ExportCurvesStep(step, scale);

    interfaces.Release();
}

AurilexHairTranslator::CallInterfaces AurilexHairTranslator::ObtainInterfaces(BaseList2D* node)
{
    CallInterfaces interfaces;
    interfaces.hair = GetHairInterface(node);
    // Without hair there is nothing to distribute: the mesh is not asked for.
    if (interfaces.hair)
    {
        interfaces.distributionMesh = GetDistributionMeshInterface(node);
    }
    return interfaces;
}

void AurilexHairTranslator::LendInterfaces(const CallInterfaces& interfaces)
{
    m_export.SetHairInterface(interfaces.hair.get());
    m_export.SetDistributionMeshInterface(interfaces.distributionMesh.get());
}

void AurilexHairTranslator::ExportCacheChildren()
{
    if (IsGeneratorMode())
    {
        ObjectGeneratorTranslator::ExportCacheChildren();
    }
}
