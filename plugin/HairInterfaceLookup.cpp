#include "HairInterfaceLookup.h"

#include "AurilexHairTranslator.h"
#include "InterfaceHandles.h"
#include "main.h"

#include <utility>

namespace
{

constexpr const char* kNotAHairObject = "Select an Aurilex Hair Object";

/// What differs between the two look-ups: which interface, and the texts of its failures.
struct LookupTexts
{
    const char* noProvider;
    const char* noInterface;
};

constexpr LookupTexts kHairTexts{"Error retrieving Hair Interface", "No Hair found"};
constexpr LookupTexts kDistributionMeshTexts{"Error retrieving Distribution Mesh Interface",
                                             "No Distribution Mesh found"};

template <typename T, typename Query>
InterfaceResult<T> FindInterface(BaseList2D* node, const LookupTexts& texts, Query query,
                                 const char* name)
{
    if (node == nullptr || !node->IsInstanceOf(AURILEX_HAIR_OBJECT))
    {
        return {nullptr, kNotAHairObject};
    }
    IInterfaceProvider* provider = GetInterfaceProvider(node);
    if (provider == nullptr)
    {
        return {nullptr, texts.noProvider};
    }
    std::shared_ptr<T> iface = query(provider, name);
    if (!iface)
    {
        return {nullptr, texts.noInterface};
    }
    // Moved, so that the result holds the only reference this look-up took.
    return {std::move(iface), ""};
}

} // namespace

Int32 HashNamedDataKey(const Char* text)
{
    // Unsigned arithmetic wraps at 32 bits where the signed original would overflow; the bytes
    // are taken as signed, as the hair plug-in's own hash reads them.
    UInt32 hash = 0;
    for (const Char* c = text; *c != '\0'; ++c)
    {
        hash = hash * 31u + static_cast<UInt32>(static_cast<Int32>(static_cast<signed char>(*c)));
    }
    return static_cast<Int32>(hash);
}

Bool QueryNamedData(BaseList2D* node, const Char* key, GeData& value)
{
    NamedDataRequest request{};
    request.value = &value;
#if defined(C4D_SDK_R21)
    // An unset string (the host could not build it) still hashes, as the host's default value.
    const String keyString(key);
    request.key = static_cast<Int32>(static_cast<UInt32>(keyString.GetHashCode()));
#else
    String keyString;
    keyString.SetCString(key, -1, STRINGENCODING::XBIT);
    Char* keyText = keyString.GetCStringCopy(STRINGENCODING::XBIT);
    if (keyText == nullptr)
    {
        return false;
    }
    request.key = HashNamedDataKey(keyText);
    DeleteMem(keyText);
#endif
    return node->Message(MSG_NAMEDDATA, &request);
}

IInterfaceProvider* GetInterfaceProvider(BaseList2D* node)
{
    // Released when it goes out of scope, answered or not.
    GeData value;
    if (!QueryNamedData(node, NamedDataInterfaceProvider, value))
    {
        return nullptr;
    }
    return static_cast<IInterfaceProvider*>(value.GetPointer(DA_VOID));
}

HairInterfaceResult FindHairInterface(BaseList2D* node)
{
    return FindInterface<IHairData>(node, kHairTexts, QueryHairInterface, HairInterfaceName);
}

DistributionMeshInterfaceResult FindDistributionMeshInterface(BaseList2D* node)
{
    return FindInterface<IDistributionMesh>(node, kDistributionMeshTexts,
                                            QueryDistributionMeshInterface,
                                            DistributionMeshInterfaceName);
}

std::shared_ptr<IHairData> AurilexHairTranslator::GetHairInterface(BaseList2D* node)
{
    if (node == nullptr)
    {
        return {};
    }
    HairInterfaceResult result = FindHairInterface(node);
    if (!result.interface)
    {
        LogMessage("ArnoldTranslator: Hair Interface error [%s]", result.error.c_str());
        return {};
    }
    return std::move(result.interface);
}

std::shared_ptr<IDistributionMesh>
AurilexHairTranslator::GetDistributionMeshInterface(BaseList2D* node)
{
    if (node == nullptr)
    {
        return {};
    }
    DistributionMeshInterfaceResult result = FindDistributionMeshInterface(node);
    if (!result.interface)
    {
        LogMessage("ArnoldTranslator: Distribution Mesh Interface error [%s]",
                   result.error.c_str());
        return {};
    }
    return std::move(result.interface);
}
