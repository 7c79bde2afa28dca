#pragma once
// Finding the interfaces that the hair plug-in publishes on its hair objects: the provider by a
// named-data node message, then the strand and distribution-mesh interfaces through it.

#include "AurilexHairInterfaces.h"
#include "c4d.h"

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

/// Host type id of the Aurilex hair object.
constexpr Int32 AURILEX_HAIR_OBJECT = 1050340;

/// Named-data key under which a hair object answers its `IInterfaceProvider` (a pointer).
constexpr const char* NamedDataInterfaceProvider = "IInterfaceProvider";
/// Named-data key under which a hair object answers whether its hair changed (an Int32).
constexpr const char* NamedDataContainsNewHair = "ContainsNewInterfaceHairData";

/// The record of node message `MSG_NAMEDDATA`. The hair object reads it, so its layout is fixed:
/// key at offset 0, four bytes of padding, the value record's address at offset 8.
struct NamedDataRequest
{
    Int32 key;
    GeData* value;
};
static_assert(offsetof(NamedDataRequest, key) == 0 && offsetof(NamedDataRequest, value) == 8 &&
                  sizeof(NamedDataRequest) == 16,
              "The named-data request is a binary record read by the hair plug-in");

/// The R19 key of `text`: h = h * 31 + c over its bytes taken as signed 8-bit values, from 0,
/// wrapping at 32 bits.
Int32 HashNamedDataKey(const Char* text);

/// Asks `node` (not null) for the named data `key` through `MSG_NAMEDDATA`, answered into `value`
/// (created empty by the caller, released by it). True when the node answered. R21 keys the
/// request by the low 32 bits of the host string's hash; R19 by `HashNamedDataKey` of the key's
/// 8-bit text, and sends nothing (answering false) when that text cannot be had.
Bool QueryNamedData(BaseList2D* node, const Char* key, GeData& value);

/// The hair object's provider (`node` not null); null when the node gives none.
IInterfaceProvider* GetInterfaceProvider(BaseList2D* node);

/// The outcome of one interface look-up: the interface and "", or no interface and why.
template <typename T>
struct InterfaceResult
{
    InterfaceResult(std::shared_ptr<T> iface, const char* text)
        : interface(std::move(iface)), error(text)
    {
    }

    /// Empty on failure; failure is told by this pointer alone.
    std::shared_ptr<T> interface;
    /// "" on success, the reason otherwise.
    std::string error;
};

using HairInterfaceResult = InterfaceResult<IHairData>;
using DistributionMeshInterfaceResult = InterfaceResult<IDistributionMesh>;

/// The hair interface of `node` (may be null), or the first reason there is none:
/// "Select an Aurilex Hair Object", "Error retrieving Hair Interface", "No Hair found".
HairInterfaceResult FindHairInterface(BaseList2D* node);

/// The distribution-mesh interface of `node` (may be null), or the first reason there is none:
/// "Select an Aurilex Hair Object", "Error retrieving Distribution Mesh Interface",
/// "No Distribution Mesh found".
DistributionMeshInterfaceResult FindDistributionMeshInterface(BaseList2D* node);
