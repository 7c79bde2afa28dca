#include "InterfaceHandles.h"

#include <utility>

namespace
{

template <typename T>
std::shared_ptr<T> QueryInterface(IInterfaceProvider* provider, const char* name, int32_t version)
{
    InterfaceHandle handle = provider->GetInterface(name, version);
    if (handle.interface == nullptr)
    {
        // A deleter record that comes with no interface releases nothing.
        return {};
    }
    std::shared_ptr<T> typed;
    {
        std::shared_ptr<void> untyped = ShareInterfaceHandle(handle);
        // The provider points at the interface itself, so no adjustment is made.
        typed = std::static_pointer_cast<T>(untyped);
    }
    // The handle's deleter was taken, so destroying it calls nothing.
    return typed;
}

} // namespace

std::shared_ptr<void> ShareInterfaceHandle(InterfaceHandle& handle)
{
    if (handle.interface == nullptr)
    {
        return {};
    }
    // Taken out of the handle before the owner is built: should building it fail, the owner's
    // constructor releases the interface, and the handle must not release it again.
    InterfaceDeleter* deleter = std::exchange(handle.deleter, nullptr);
    if (deleter != nullptr)
    {
        return std::shared_ptr<void>(handle.interface, InterfaceReleaseDeleter{deleter});
    }
    return std::shared_ptr<void>(handle.interface, InterfaceEmptyDeleter{});
}

std::shared_ptr<IHairData> QueryHairInterface(IInterfaceProvider* provider, const char* name)
{
    return QueryInterface<IHairData>(provider, name, HairInterfaceVersion);
}

std::shared_ptr<IDistributionMesh> QueryDistributionMeshInterface(IInterfaceProvider* provider,
                                                                  const char* name)
{
    return QueryInterface<IDistributionMesh>(provider, name, DistributionMeshInterfaceVersion);
}
