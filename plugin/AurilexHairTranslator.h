#pragma once
// The translator of one Aurilex hair object.

#include "AurilexHairInterfaces.h"
#include "c4dtoa_api.h"

#include <memory>

class AurilexHairTranslator : public ObjectGeneratorTranslator
{
public:
    /// The hair interface of `node`; empty (the reason logged) when there is none, and empty
    /// without a log for a null node. The caller shares ownership.
    static std::shared_ptr<IHairData> GetHairInterface(BaseList2D* node);
    /// The distribution-mesh interface of `node`; empty (the reason logged) when there is none,
    /// and empty without a log for a null node. The caller shares ownership.
    static std::shared_ptr<IDistributionMesh> GetDistributionMeshInterface(BaseList2D* node);
};
