#pragma once
// Shared ownership of the interfaces that a hair object's provider hands out. An interface is
// released through the provider's deleter record exactly once, when its last owner goes.

#include "AurilexHairInterfaces.h"

#include <memory>

/// Shared-pointer deleter that hands the interface back through the provider's deleter record.
struct InterfaceReleaseDeleter
{
    /// The provider's record; must stay valid until this deleter has run.
    InterfaceDeleter* deleter;

    /// Calls the record's release function with (interface, record).
    void operator()(void* iface) const { deleter->release(iface, deleter); }
};

/// Shared-pointer deleter for interfaces that come without a deleter record: does nothing, the
/// provider keeps the interface valid while it is held.
struct InterfaceEmptyDeleter
{
    void operator()(void*) const {}
};

/// Shared ownership of `handle`'s interface. The handle's deleter record moves into the owner
/// (the handle's `deleter` becomes null, its `interface` stays). A null interface answers an
/// empty pointer and leaves the handle unchanged. When the owner's bookkeeping cannot be
/// allocated, the interface is released through its record before std::bad_alloc passes on.
std::shared_ptr<void> ShareInterfaceHandle(InterfaceHandle& handle);

/// Asks `provider` (not null) for `name` in `HairInterfaceVersion`. The answer is the only owner
/// of the interface; empty when the provider has none.
std::shared_ptr<IHairData> QueryHairInterface(IInterfaceProvider* provider, const char* name);

/// Asks `provider` (not null) for `name` in `DistributionMeshInterfaceVersion`. The answer is
/// the only owner of the interface; empty when the provider has none.
std::shared_ptr<IDistributionMesh> QueryDistributionMeshInterface(IInterfaceProvider* provider,
                                                                  const char* name);
