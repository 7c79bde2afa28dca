#pragma once
// The translator of one Aurilex hair object, and the exporter flavour that puts hair points into
// Arnold's space.

#include "ArnoldExport.h"
#include "AurilexHairInterfaces.h"
#include "c4dtoa_api.h"

#include <memory>

namespace Talvane::Aurilex
{

/// The exporter as the host scene needs it: every point is scaled and its z negated, so that the
/// host's left-handed space becomes Arnold's right-handed one. Nothing else differs.
class C4DArnoldExport : public ArnoldExport
{
public:
    using ArnoldExport::ArnoldExport;

    /// out = (x * s, y * s, -(z * s)), computed in double precision from the widened inputs and
    /// narrowed; at `scale` exactly 1.0 the components are only narrowed. A zero z comes out as a
    /// negative zero.
    void ConvertPoint(const Vector3& in, AtVector& out, float scale) override;
};

} // namespace Talvane::Aurilex

/// Translates one hair object either into an Arnold curves node (parameter 2505 of the object is
/// 0 or absent) or, in generator mode (non-zero), into the object's generated geometry through
/// the generator base. The mode is read from the object anew at every call that depends on it.
class AurilexHairTranslator : public ObjectGeneratorTranslator
{
public:
    /// A translator of the hair object `node` in `context`; exported in full at its first export.
    /// The type names end with "AurilexHairTranslator".
    AurilexHairTranslator(BaseList2D* node, RenderContext* context);
    ~AurilexHairTranslator() override;

    /// Curves mode: creates and names the curves node through the first base. Generator mode:
    /// creates nothing.
    void CreateArnoldNode() override;
    /// The generator base's state, nothing added.
    void StoreState() override;
    /// The generator base's detection; then adds `C4DTOA_UPDATE_DATA` when the hair object
    /// answers "ContainsNewInterfaceHairData" with a non-zero value. Without a host node only the
    /// base's part runs.
    void DetectChanges() override;
    /// "curves" in curves mode; "" (no node) in generator mode.
    const char* GetArnoldNodeType() override;
    /// Without an Arnold node or host node does nothing at all. Otherwise the base's keys, then,
    /// with a hair interface and export flags in `C4DTOA_UPDATE_DATA_MASK`, sets up the curves
    /// node for one key (basis "catmull-rom", mode and minimum pixel width from the Arnold tag,
    /// 0 and 0.0 without one). `keyCount` goes to the base only.
    void PrepareMotionKeys(Int32 keyCount) override;
    /// Without an Arnold node or host node does nothing at all. Otherwise the base's step, then,
    /// with export flags in `C4DTOA_UPDATE_DATA_MASK` and a hair interface, fills motion key
    /// `step` of the curves node at the context's scene scale (as a 32-bit float). Steps past the
    /// arrays' keys write nothing.
    void ExportMotionStep(Int32 step) override;
    /// Generator mode: the generator base's export of the generated children. Curves mode:
    /// nothing, so no generated geometry reaches Arnold beside the curves.
    void ExportCacheChildren() override;

    /// Whether the hair object asks for generator output (its parameter 2505 is non-zero); false
    /// without a host node.
    Bool IsGeneratorMode() const;

    /// The hair interface of `node`; empty (the reason logged) when there is none, and empty
    /// without a log for a null node. The caller shares ownership.
    static std::shared_ptr<IHairData> GetHairInterface(BaseList2D* node);
    /// The distribution-mesh interface of `node`; empty (the reason logged) when there is none,
    /// and empty without a log for a null node. The caller shares ownership.
    static std::shared_ptr<IDistributionMesh> GetDistributionMeshInterface(BaseList2D* node);

private:
    /// The interfaces of one translator call, held for its length only.
    struct CallInterfaces
    {
        // Declared hair first, so that should a callee throw, the distribution mesh still goes
        // back before the hair.
        std::shared_ptr<IHairData> hair;
        std::shared_ptr<IDistributionMesh> distributionMesh;

        /// Gives back the distribution mesh, then the hair: the mesh belongs to the hair.
        void Release()
        {
            distributionMesh.reset();
            hair.reset();
        }
    };

    /// The hair interface of `node` and, only when there is one, its distribution mesh; each
    /// failure logged by its getter.
    static CallInterfaces ObtainInterfaces(BaseList2D* node);
    /// Lends the exporter plain pointers to `interfaces` for the rest of this call.
    void LendInterfaces(const CallInterfaces& interfaces);

    Talvane::Aurilex::C4DArnoldExport m_export;
};
