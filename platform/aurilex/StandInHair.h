// An in-memory hair object that answers the hair plug-in's interfaces from plain strand data.
//
// It takes the place of the Aurilex hair plug-in for the tests, the benchmarks and the host
// program: it answers every query from the description it was given, can be told to answer false
// or nothing, or to lie, and records the calls it receives and the releases of its interfaces.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AurilexHairInterfaces.h"

namespace aurilex_standin
{

using Talvane::Aurilex::Vector3;
using Talvane::Aurilex::Xform3;

/// One strand of the description.
struct StrandDesc
{
    std::vector<Vector3> points;
    /// One width per point, or empty for none. A strand whose widths do not match its points has
    /// none.
    std::vector<float> widths;
    std::optional<Xform3> frame;
    /// Rotation angle in radians.
    std::optional<float> rotation;
};

/// One texture channel: one coordinate per vertex (all strands' points in strand order) or one
/// per strand.
struct TextureChannelDesc
{
    bool perVertex = false;
    std::vector<Vector3> coordinates;
};

/// Plain description of a hair object.
struct HairDesc
{
    std::vector<StrandDesc> strands;
    bool hasWidths = false;
    bool hasFrames = false;
    bool hasRotations = false;
    std::vector<TextureChannelDesc> textureChannels;
    bool hasDistributionMesh = true;
};

/// What the stand-in answers differently from its description. All empty by default.
struct HairFaults
{
    /// The provider hands out no hair interface.
    bool noHairInterface = false;
    /// The provider hands out no distribution-mesh interface.
    bool noDistributionMesh = false;
    /// The provider hands out its interfaces without a deleter record.
    bool noDeleter = false;
    /// Strands whose point count query answers false and writes nothing for them (both forms).
    std::set<uint32_t> pointCountFails;
    /// Strands whose `GetStrandFrames` answers false.
    std::set<uint32_t> frameFails;
    /// Strands whose rotation value query answers false.
    std::set<uint32_t> rotationFails;
    /// Lies: answered instead of the true strand count / vertex count / channel count.
    std::optional<uint32_t> strandCountOverride;
    std::optional<uint32_t> vertexCountOverride;
    std::optional<int32_t> textureChannelCountOverride;
    /// Lies: point counts answered by the per-strand form of `GetStrandPointCounts` (a query for
    /// exactly one strand) and by the bulk form (any other query), strand index to count.
    std::vector<std::pair<uint32_t, int32_t>> singlePointCounts;
    std::vector<std::pair<uint32_t, int32_t>> bulkPointCounts;
};

/// One call received by the stand-in: the operation's name and its value arguments in order.
/// Output buffers are not recorded; a `StrandValueTarget` is recorded as its offset and a
/// distribution-mesh pointer as 1 for the stand-in's own mesh, 0 for null and -1 for another.
struct RecordedCall
{
    std::string operation;
    std::vector<int64_t> arguments;
    /// The name given to `GetInterface`; empty for the other operations.
    std::string text;
};

/// "Operation(a, b, ...)", with the name of `GetInterface` first in quotes.
std::string Describe(const RecordedCall& call);

/// Which of the stand-in's interfaces a release was for.
enum class ReleasedInterface
{
    Hair,
    DistributionMesh,
};

/// One call of a deleter record's release function.
struct ReleaseRecord
{
    ReleasedInterface which;
    const void* interface;
    const InterfaceDeleter* deleter;
};

class StandInHair;

namespace detail
{
class StandInHairData final : public IHairData
{
public:
    explicit StandInHairData(StandInHair& owner) : owner_(owner) {}
    uint32_t GetStrandCount() override;
    uint32_t GetVertexCount() override;
    bool GetStrandPointCounts(uint32_t first, uint32_t count, int32_t* out) override;
    bool GetStrandFirstVertices(uint32_t first, uint32_t count, int32_t* out) override;
    bool GetStrandPoints(uint32_t strand, uint32_t firstPoint, uint32_t count, Vector3* out,
                         int32_t space) override;
    bool HasStrandFrames() override;
    bool GetStrandFrames(uint32_t strand, uint32_t count, Xform3* out) override;
    bool HasStrandRotations() override;
    bool HasWidths() override;
    bool GetWidths(uint32_t firstVertex, uint32_t count, float* out) override;
    int32_t GetTextureChannelCount() override;
    int32_t IsTextureChannelPerVertex(int32_t channel) override;
    bool GetTextureCoordinates(int32_t channel, uint32_t first, uint32_t count, Vector3* out,
                               int32_t perVertex) override;
    bool GetStrandValues(int32_t valueKind, uint32_t strand, uint32_t count,
                         StrandValueTarget* target) override;
    bool PrepareStrandData(int32_t request, int32_t passCount, int32_t flags,
                           IDistributionMesh* mesh) override;

private:
    bool ReadStrandPoints(uint32_t strand, uint32_t firstPoint, uint32_t count, Vector3* out,
                          int32_t space);

    StandInHair& owner_;
};

class StandInDistributionMesh final : public IDistributionMesh
{
};

class StandInProvider final : public IInterfaceProvider
{
public:
    explicit StandInProvider(StandInHair& owner) : owner_(owner) {}
    InterfaceHandle GetInterface(const char* name, int32_t version) override;

private:
    StandInHair& owner_;
};

/// A deleter record with the stand-in's own fields after the release function.
struct StandInDeleter
{
    InterfaceDeleter record;
    StandInHair* owner;
    ReleasedInterface which;
};
} // namespace detail

/// The stand-in hair object. Not copyable or movable: the interfaces it hands out point into it
/// and stay valid as long as it lives.
class StandInHair
{
public:
    /// Flattens the description; the stand-in keeps no reference to it.
    explicit StandInHair(const HairDesc& desc = {}, HairFaults faults = {});
    StandInHair(const StandInHair&) = delete;
    StandInHair& operator=(const StandInHair&) = delete;

    /// Replaces the strand data, as a hair object that changed between two calls would.
    void SetDescription(const HairDesc& desc);
    /// The faults in force; may be changed at any time.
    HairFaults& Faults() { return faults_; }

    /// The hair interface itself, whatever the faults say about the provider.
    IHairData* Hair() { return &hair_; }
    /// The distribution-mesh interface itself.
    IDistributionMesh* DistributionMesh() { return &mesh_; }
    /// The provider that hands out both, as the faults allow.
    IInterfaceProvider* Provider() { return &provider_; }

    /// The answer to the named-data query "ContainsNewInterfaceHairData" (default 0).
    int32_t ContainsNewInterfaceHairData() const { return changeFlag_; }
    void SetContainsNewInterfaceHairData(int32_t value) { changeFlag_ = value; }

    /// Recording is on by default; off, no call is recorded (releases still are).
    void SetRecording(bool on) { recording_ = on; }
    const std::vector<RecordedCall>& Calls() const { return calls_; }
    /// The recorded calls as `Describe` texts.
    std::vector<std::string> CallTexts() const;
    void ClearCalls() { calls_.clear(); }
    /// Releases through either deleter record, in the order they happened.
    const std::vector<ReleaseRecord>& Releases() const { return releases_; }

    /// The deleter records the provider hands out.
    const InterfaceDeleter* HairDeleter() const { return &hairDeleter_.record; }
    const InterfaceDeleter* DistributionMeshDeleter() const { return &meshDeleter_.record; }

private:
    friend class detail::StandInHairData;
    friend class detail::StandInProvider;

    // Inline, and the argument list built only when recording: a query with recording off costs
    // one test.
    template <typename... Arguments>
    void Record(const char* operation, Arguments... arguments)
    {
        if (__builtin_expect(recording_, 0))
        {
            AppendCall(operation, {static_cast<int64_t>(arguments)...});
        }
    }
    void AppendCall(const char* operation, std::initializer_list<int64_t> arguments);
    static void Release(void* iface, InterfaceDeleter* self);
    uint32_t StrandCount() const { return static_cast<uint32_t>(strandPointStart_.size() - 1); }
    // Points firstPoint .. firstPoint + count - 1 of the strand; null when the strand or the
    // range is not there.
    const Vector3* StrandPoints(uint32_t strand, uint32_t firstPoint, uint32_t count) const;

    HairFaults faults_;
    bool hasWidths_ = false;
    bool hasFrames_ = false;
    bool hasRotations_ = false;
    bool hasDistributionMesh_ = true;
    // Flattened strands: strand i's points are points_[strandPointStart_[i] ..
    // strandPointStart_[i + 1]).
    std::vector<uint64_t> strandPointStart_;
    std::vector<Vector3> points_;
    std::vector<float> widths_;
    std::vector<uint8_t> strandHasWidths_;
    // Empty while every strand with points carries widths. Otherwise entry v counts the vertices
    // before vertex v whose strand carries none, so that a width query tests its range in O(1).
    std::vector<uint64_t> widthlessBefore_;
    std::vector<Xform3> frames_;
    std::vector<uint8_t> strandHasFrame_;
    std::vector<float> rotations_;
    std::vector<uint8_t> strandHasRotation_;
    std::vector<TextureChannelDesc> channels_;

    int32_t changeFlag_ = 0;
    bool recording_ = true;
    std::vector<RecordedCall> calls_;
    std::vector<ReleaseRecord> releases_;

    detail::StandInHairData hair_{*this};
    detail::StandInDistributionMesh mesh_;
    detail::StandInProvider provider_{*this};
    detail::StandInDeleter hairDeleter_;
    detail::StandInDeleter meshDeleter_;
};

} // namespace aurilex_standin
