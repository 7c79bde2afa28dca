// The interfaces that the Aurilex hair plug-in publishes on its hair objects.
//
// The module calls the plug-in's objects through their virtual tables, so each operation sits at
// a fixed slot. Slots this module never calls are filled with reserved functions that hold the
// place; reordering, inserting or removing any virtual function here breaks every call made on a
// real plug-in object. None of the interfaces has a virtual destructor: an interface is released
// through the deleter record that came with it, never deleted through these types.
#pragma once

#include <cstdint>

#include "VectorMath.h"
#include "Xform3.h"

class IDistributionMesh;

/// Release record that a provider hands out beside an interface. The provider may place more
/// fields after `release`; only `release` is read here. The record must stay valid until its
/// release function has run.
struct InterfaceDeleter
{
    /// Called once with the interface it came with and the record's own address.
    void (*release)(void* iface, InterfaceDeleter* self);
};

/// One interface as `IInterfaceProvider::GetInterface` hands it out. A null `interface` means the
/// provider has no such interface; a null `deleter` means nothing has to be called to release it.
/// Move-only: a move copies `interface` and takes `deleter` (the source's becomes null), so
/// exactly one handle can release.
struct InterfaceHandle
{
    void* interface = nullptr;
    InterfaceDeleter* deleter = nullptr;

    InterfaceHandle() = default;
    InterfaceHandle(void* iface, InterfaceDeleter* del) : interface(iface), deleter(del) {}
    InterfaceHandle(const InterfaceHandle&) = delete;
    InterfaceHandle& operator=(const InterfaceHandle&) = delete;
    InterfaceHandle(InterfaceHandle&& other) noexcept
        : interface(other.interface), deleter(other.deleter)
    {
        other.deleter = nullptr;
    }
    inline InterfaceHandle& operator=(InterfaceHandle&& other) noexcept;
    /// Releases the interface through its deleter when the handle still holds one.
    inline ~InterfaceHandle();
};

/// Calls the handle's release function with (interface, deleter) when both are non-null, then
/// clears the deleter so that a handle never releases twice; otherwise does nothing.
inline void DestroyInterfaceHandle(InterfaceHandle& handle)
{
    if (handle.interface != nullptr && handle.deleter != nullptr)
    {
        InterfaceDeleter* deleter = handle.deleter;
        handle.deleter = nullptr;
        deleter->release(handle.interface, deleter);
    }
}

inline InterfaceHandle& InterfaceHandle::operator=(InterfaceHandle&& other) noexcept
{
    if (this != &other)
    {
        DestroyInterfaceHandle(*this);
        interface = other.interface;
        deleter = other.deleter;
        other.deleter = nullptr;
    }
    return *this;
}

inline InterfaceHandle::~InterfaceHandle()
{
    DestroyInterfaceHandle(*this);
}

/// Interface name and version under which the provider hands out `IHairData`.
inline constexpr const char* HairInterfaceName = "outputHair";
inline constexpr int32_t HairInterfaceVersion = 0x100103;
/// Interface name and version under which the provider hands out `IDistributionMesh`.
inline constexpr const char* DistributionMeshInterfaceName = "distributionMesh";
inline constexpr int32_t DistributionMeshInterfaceVersion = 0x100200;

/// `GetStrandPoints` space selector: the space in which the exporter reads strand points.
inline constexpr int32_t StrandPointSpaceRender = 1;
/// `GetStrandValues` value kind: one rotation angle per strand, in radians.
inline constexpr int32_t StrandValueRotation = 6;
/// `PrepareStrandData` request: make the strand data of one render pass ready to be read.
inline constexpr int32_t StrandDataRender = 7;

/// Destination of `IHairData::GetStrandValues`: values are written from `values[offset]` on.
struct StrandValueTarget
{
    float* values;
    int32_t offset;
};

/// Hands out a hair object's interfaces by name and version.
class IInterfaceProvider
{
public:
    virtual void Reserved00() {}
    /// Slot 1. The interface `name` (8-bit text) in `version`; a null interface when the provider
    /// has none. The caller owns the handle and releases the interface through it.
    virtual InterfaceHandle GetInterface(const char* name, int32_t version) = 0;

protected:
    ~IInterfaceProvider() = default;
};

/// The hair object's distribution mesh. Nothing is called on it here; it is only handed back to
/// `IHairData::PrepareStrandData`.
class IDistributionMesh
{
public:
    virtual void Reserved00() {}

protected:
    ~IDistributionMesh() = default;
};

/// The hair object's strands. Strands and their points are numbered from 0; a vertex is a point
/// counted over all strands in strand order. A true answer means that everything asked for was
/// written; on false the output may be left untouched.
class IHairData
{
public:
    virtual void Reserved00() {}
    /// Slot 1. Number of strands.
    virtual uint32_t GetStrandCount() = 0;
    virtual void Reserved02() {}
    /// Slot 3. Number of points of all strands together.
    virtual uint32_t GetVertexCount() = 0;
    virtual void Reserved04() {}
    virtual void Reserved05() {}
    virtual void Reserved06() {}
    virtual void Reserved07() {}
    virtual void Reserved08() {}
    /// Slot 9. Point counts of strands first .. first + count - 1 into out[0 .. count - 1].
    virtual bool GetStrandPointCounts(uint32_t first, uint32_t count, int32_t* out) = 0;
    /// Slot 10. Vertex index of each strand's first point, for strands first .. first + count - 1.
    virtual bool GetStrandFirstVertices(uint32_t first, uint32_t count, int32_t* out) = 0;
    /// Slot 11. Points firstPoint .. firstPoint + count - 1 of one strand, in the given space
    /// (`StrandPointSpaceRender`).
    virtual bool GetStrandPoints(uint32_t strand, uint32_t firstPoint, uint32_t count,
                                 Talvane::Aurilex::Vector3* out, int32_t space) = 0;
    virtual void Reserved12() {}
    virtual void Reserved13() {}
    virtual void Reserved14() {}
    virtual void Reserved15() {}
    virtual void Reserved16() {}
    virtual void Reserved17() {}
    virtual void Reserved18() {}
    virtual void Reserved19() {}
    virtual void Reserved20() {}
    virtual void Reserved21() {}
    virtual void Reserved22() {}
    virtual void Reserved23() {}
    virtual void Reserved24() {}
    virtual void Reserved25() {}
    virtual void Reserved26() {}
    virtual void Reserved27() {}
    virtual void Reserved28() {}
    virtual void Reserved29() {}
    virtual void Reserved30() {}
    virtual void Reserved31() {}
    virtual void Reserved32() {}
    virtual void Reserved33() {}
    /// Slot 34. True when the hair carries a frame per strand.
    virtual bool HasStrandFrames() = 0;
    virtual void Reserved35() {}
    /// Slot 36. Frames of strands strand .. strand + count - 1.
    virtual bool GetStrandFrames(uint32_t strand, uint32_t count,
                                 Talvane::Aurilex::Xform3* out) = 0;
    virtual void Reserved37() {}
    virtual void Reserved38() {}
    /// Slot 39. True when the hair carries a rotation angle per strand.
    virtual bool HasStrandRotations() = 0;
    virtual void Reserved40() {}
    virtual void Reserved41() {}
    virtual void Reserved42() {}
    /// Slot 43. True when the hair carries a width per point.
    virtual bool HasWidths() = 0;
    virtual void Reserved44() {}
    /// Slot 45. Widths of vertices firstVertex .. firstVertex + count - 1.
    virtual bool GetWidths(uint32_t firstVertex, uint32_t count, float* out) = 0;
    virtual void Reserved46() {}
    virtual void Reserved47() {}
    virtual void Reserved48() {}
    /// Slot 49. Number of texture channels; 0 or less means none.
    virtual int32_t GetTextureChannelCount() = 0;
    virtual void Reserved50() {}
    /// Slot 51. Non-zero when the channel holds one coordinate per vertex, 0 when one per strand.
    virtual int32_t IsTextureChannelPerVertex(int32_t channel) = 0;
    /// Slot 52. Coordinates first .. first + count - 1 of a channel; perVertex repeats the answer
    /// of `IsTextureChannelPerVertex` for that channel.
    virtual bool GetTextureCoordinates(int32_t channel, uint32_t first, uint32_t count,
                                       Talvane::Aurilex::Vector3* out, int32_t perVertex) = 0;
    virtual void Reserved53() {}
    virtual void Reserved54() {}
    virtual void Reserved55() {}
    virtual void Reserved56() {}
    virtual void Reserved57() {}
    virtual void Reserved58() {}
    virtual void Reserved59() {}
    virtual void Reserved60() {}
    virtual void Reserved61() {}
    virtual void Reserved62() {}
    virtual void Reserved63() {}
    virtual void Reserved64() {}
    virtual void Reserved65() {}
    virtual void Reserved66() {}
    virtual void Reserved67() {}
    virtual void Reserved68() {}
    virtual void Reserved69() {}
    virtual void Reserved70() {}
    virtual void Reserved71() {}
    virtual void Reserved72() {}
    virtual void Reserved73() {}
    virtual void Reserved74() {}
    /// Slot 75. Per-strand values of one kind (`StrandValueRotation`) for strands
    /// strand .. strand + count - 1, written to target->values[target->offset ...].
    virtual bool GetStrandValues(int32_t valueKind, uint32_t strand, uint32_t count,
                                 StrandValueTarget* target) = 0;
    /// Slot 76. Makes the strand data ready before it is read (`StrandDataRender`, pass count 1,
    /// flags 0); mesh may be null.
    virtual bool PrepareStrandData(int32_t request, int32_t passCount, int32_t flags,
                                   IDistributionMesh* mesh) = 0;

protected:
    ~IHairData() = default;
};
