/*
 * Answers the hair interfaces out of plain arrays, and can be told to fail or answer falsely.
 * SetDescription flattens the per-strand description into arrays indexed by strand or by vertex,
 * with strandPointStart_ leading from one to the other. StandInProvider hands out the owner's
 * interface objects with their release records, and the StandInHairData getters copy from the
 * owner's arrays into the caller's buffer, heeding faults_ where a fault applies. Calls are noted
 * before their arguments are checked, so refused ones show up in the log too. The owner must
 * outlive every handle, since reads and releases both go through it.
 */
#include "StandInHair.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace aurilex_standin
{

namespace
{

// 64-bit range test: first + count may not pass size, whatever the two 32-bit values are.
bool RangeFits(uint64_t first, uint64_t count, uint64_t size)
{
    // Subtracting after the first test cannot wrap, as first + count could. An empty range at the
    // very end fits: first 5, count 0, size 5.
    return first <= size && count <= size - first;
}

// A value above 32 bits is turned away before the cast, because narrowing would make 2^32 + 3
// match strand 3.
bool Contains(const std::set<uint32_t>& set, uint64_t value)
{
    return !set.empty() && value <= UINT32_MAX && set.count(static_cast<uint32_t>(value)) != 0;
}

// Linear search in which the first entry for a strand wins. The result points into the vector, so
// it holds only while the vector is unchanged; null means the true value applies.
const int32_t* FindOverride(const std::vector<std::pair<uint32_t, int32_t>>& overrides,
                            uint64_t strand)
{
    for (const auto& entry : overrides)
    {
        if (entry.first == strand)
        {
            return &entry.second;
        }
    }
    return nullptr;
}

// Saturates instead of wrapping to a negative number: 3000000000 becomes 2147483647.
int32_t ToInt32(uint64_t value)
{
    return value > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(value);
}

} // namespace

// Renders a call as one comparable line, for example GetStrandPointCounts(0, 5),
// GetInterface("outputHair", 0x100103) or PrepareStrandData(7, 1, 0, mesh).
std::string Describe(const RecordedCall& call)
{
    std::string text = call.operation + "(";
    char buffer[32];
    if (call.operation == "GetInterface")
    {
        text += "\"" + call.text + "\"";
        for (int64_t argument : call.arguments)
        {
            // The longest result is 4 characters of prefix and 16 hex digits, which fits the
            // buffer with its terminator. A negative version prints sign-extended.
            std::snprintf(buffer, sizeof(buffer), ", 0x%" PRIx64, static_cast<uint64_t>(argument));
            text += buffer;
        }
        return text + ")";
    }
    const bool lastIsMesh = call.operation == "PrepareStrandData";
    for (size_t i = 0; i < call.arguments.size(); ++i)
    {
        if (i != 0)
        {
            text += ", ";
        }
        // The last argument is a code made by PrepareStrandData, not a number to print: 1 for this
        // object's own mesh, 0 for null, -1 for a foreign pointer.
        if (lastIsMesh && i + 1 == call.arguments.size())
        {
            const int64_t code = call.arguments[i];
            text += code == 1 ? "mesh" : code == 0 ? "null" : "other";
            continue;
        }
        std::snprintf(buffer, sizeof(buffer), "%" PRId64, call.arguments[i]);
        text += buffer;
    }
    return text + ")";
}

// Both release records store this object's address, so they are good only while the object stays
// where it was constructed.
StandInHair::StandInHair(const HairDesc& desc, HairFaults faults) : faults_(std::move(faults))
{
    hairDeleter_ = {{&StandInHair::Release}, this, ReleasedInterface::Hair};
    meshDeleter_ = {{&StandInHair::Release}, this, ReleasedInterface::DistributionMesh};
    SetDescription(desc);
}

// Null unless the whole range lies inside the one strand, so a read cannot run on into the next
// strand's points. With strands of 3 and 2 points the starts are 0, 3, 5: strand 1, point 1 is
// index 4, while strand 0 from point 2 with count 2 is refused because only 1 point is left.
inline const Vector3* StandInHair::StrandPoints(uint32_t strand, uint32_t firstPoint,
                                                uint32_t count) const
{
    if (strand >= StrandCount())
    {
        return nullptr;
    }
    const uint64_t start = strandPointStart_[strand];
    if (!RangeFits(firstPoint, count, strandPointStart_[strand + 1] - start))
    {
        return nullptr;
    }
    return points_.data() + start + firstPoint;
}

// Replaces everything held about the hair and copies what it needs, so desc may go afterwards.
// Faults, recorded calls and recorded releases are left as they are.
void StandInHair::SetDescription(const HairDesc& desc)
{
    hasWidths_ = desc.hasWidths;
    hasFrames_ = desc.hasFrames;
    hasRotations_ = desc.hasRotations;
    hasDistributionMesh_ = desc.hasDistributionMesh;
    channels_ = desc.textureChannels;

    const size_t strandCount = desc.strands.size();
    uint64_t pointCount = 0;
    for (const StrandDesc& strand : desc.strands)
    {
        pointCount += strand.points.size();
    }

    // One entry more than there are strands, so that start[i + 1] - start[i] is the point count of
    // the last strand as well.
    strandPointStart_.assign(strandCount + 1, 0);
    points_.clear();
    points_.reserve(pointCount);
    widths_.assign(pointCount, 0.0f);
    strandHasWidths_.assign(strandCount, 0);
    frames_.assign(strandCount, Xform3::Identity());
    strandHasFrame_.assign(strandCount, 0);
    rotations_.assign(strandCount, 0.0f);
    strandHasRotation_.assign(strandCount, 0);

    for (size_t i = 0; i < strandCount; ++i)
    {
        const StrandDesc& strand = desc.strands[i];
        // Until this strand's points are appended, points_.size() is its first vertex. The width
        // copy below relies on that too, so the append has to come after both.
        strandPointStart_[i] = points_.size();
        // Widths count only when there is exactly one per point; a list of any other length is
        // treated as no widths at all.
        if (!strand.points.empty() && strand.widths.size() == strand.points.size())
        {
            std::copy(strand.widths.begin(), strand.widths.end(),
                      widths_.begin() + static_cast<ptrdiff_t>(points_.size()));
            strandHasWidths_[i] = 1;
        }
        points_.insert(points_.end(), strand.points.begin(), strand.points.end());
        // A strand without a frame keeps the identity in the array, but its flag stays 0 and makes
        // GetStrandFrames refuse it. Rotations work the same way.
        if (strand.frame)
        {
            frames_[i] = *strand.frame;
            strandHasFrame_[i] = 1;
        }
        if (strand.rotation)
        {
            rotations_[i] = *strand.rotation;
            strandHasRotation_[i] = 1;
        }
    }
    strandPointStart_[strandCount] = points_.size();

    // An empty table means that no vertex lacks a width, which lets GetWidths skip its lookup.
    widthlessBefore_.clear();
    bool allWidths = true;
    for (size_t i = 0; i < strandCount && allWidths; ++i)
    {
        // A strand without points has no vertex that could lack a width, so it does not count as a
        // gap.
        allWidths = strandHasWidths_[i] != 0 || strandPointStart_[i + 1] == strandPointStart_[i];
    }
    if (!allWidths)
    {
        // Entry v is the number of widthless vertices before vertex v. Two points with widths
        // followed by three without give 0, 0, 0, 1, 2, 3: vertices 0 and 1 can be read since
        // entries 0 and 2 are equal, but vertices 1 and 2 cannot since entries 1 and 3 differ.
        widthlessBefore_.assign(points_.size() + 1, 0);
        for (size_t i = 0; i < strandCount; ++i)
        {
            const uint64_t missing = strandHasWidths_[i] != 0 ? 0 : 1;
            for (uint64_t v = strandPointStart_[i]; v < strandPointStart_[i + 1]; ++v)
            {
                widthlessBefore_[v + 1] = widthlessBefore_[v] + missing;
            }
        }
    }
}

std::vector<std::string> StandInHair::CallTexts() const
{
    std::vector<std::string> texts;
    texts.reserve(calls_.size());
    for (const RecordedCall& call : calls_)
    {
        texts.push_back(Describe(call));
    }
    return texts;
}

void StandInHair::AppendCall(const char* operation, std::initializer_list<int64_t> arguments)
{
    calls_.push_back({operation, arguments, {}});
}

// Frees nothing, as the interfaces are members of the owner; it only logs the release. A second
// release of the same record would appear as a second entry.
void StandInHair::Release(void* iface, InterfaceDeleter* self)
{
    // The record is the first member of a standard-layout StandInDeleter, so the two addresses
    // are the same object.
    auto* deleter = reinterpret_cast<detail::StandInDeleter*>(self);
    deleter->owner->releases_.push_back({deleter->which, iface, self});
}

namespace detail
{

// An override changes only the number reported here. The range checks of the other getters keep to
// the real strand count.
uint32_t StandInHairData::GetStrandCount()
{
    owner_.Record("GetStrandCount");
    return owner_.faults_.strandCountOverride.value_or(owner_.StrandCount());
}

uint32_t StandInHairData::GetVertexCount()
{
    owner_.Record("GetVertexCount");
    if (owner_.faults_.vertexCountOverride)
    {
        return *owner_.faults_.vertexCountOverride;
    }
    const uint64_t total = owner_.points_.size();
    return total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
}

// Unlike the frame and width getters, this one writes what it can even when it answers false. With
// 4 strands, first 2 and count 5 fill out[0] and out[1] and return false.
bool StandInHairData::GetStrandPointCounts(uint32_t first, uint32_t count, int32_t* out)
{
    owner_.Record("GetStrandPointCounts", first, count);
    if (count == 0)
    {
        return true;
    }
    if (out == nullptr)
    {
        return false;
    }
    const HairFaults& faults = owner_.faults_;
    // Requests for one strand and for several have separate overrides, so the two ways of asking
    // can be made to disagree.
    const auto& overrides = count == 1 ? faults.singlePointCounts : faults.bulkPointCounts;
    const uint64_t strandCount = owner_.StrandCount();
    bool complete = RangeFits(first, count, strandCount);
    const uint64_t end = std::min<uint64_t>(uint64_t{first} + count, strandCount);
    const uint64_t* starts = owner_.strandPointStart_.data();
    // Without faults the loop only copies: no per-strand search.
    const bool faulty = !faults.pointCountFails.empty() || !overrides.empty();
    for (uint64_t strand = first; strand < end; ++strand)
    {
        if (faulty && Contains(faults.pointCountFails, strand))
        {
            // The failing strand's slot is left untouched and the strands after it are still
            // written.
            complete = false;
            continue;
        }
        const int32_t* lie = faulty ? FindOverride(overrides, strand) : nullptr;
        out[strand - first] = lie != nullptr ? *lie : ToInt32(starts[strand + 1] - starts[strand]);
    }
    return complete;
}

// Fills the part of the range that exists and answers false when some of it does not, as
// GetStrandPointCounts does, but no fault applies here.
bool StandInHairData::GetStrandFirstVertices(uint32_t first, uint32_t count, int32_t* out)
{
    owner_.Record("GetStrandFirstVertices", first, count);
    if (count == 0)
    {
        return true;
    }
    if (out == nullptr)
    {
        return false;
    }
    const uint64_t strandCount = owner_.StrandCount();
    const uint64_t end = std::min<uint64_t>(uint64_t{first} + count, strandCount);
    for (uint64_t strand = first; strand < end; ++strand)
    {
        out[strand - first] = ToInt32(owner_.strandPointStart_[strand]);
    }
    return RangeFits(first, count, strandCount);
}

bool StandInHairData::GetStrandPoints(uint32_t strand, uint32_t firstPoint, uint32_t count,
                                      Vector3* out, int32_t space)
{
    // The exporter reads neighbours one point at a time: with recording off that read touches no
    // stack and calls nothing, and every other read takes the general path.
    if (count == 1 && !owner_.recording_)
    {
        const Vector3* source = owner_.StrandPoints(strand, firstPoint, 1);
        if (source == nullptr || out == nullptr)
        {
            return false;
        }
        *out = *source;
        return true;
    }
    return ReadStrandPoints(strand, firstPoint, count, out, space);
}

// All or nothing: out is untouched on false. The points are stored once, so space is recorded but
// does not change the answer.
bool StandInHairData::ReadStrandPoints(uint32_t strand, uint32_t firstPoint, uint32_t count,
                                       Vector3* out, int32_t space)
{
    owner_.Record("GetStrandPoints", strand, firstPoint, count, space);
    const Vector3* source = owner_.StrandPoints(strand, firstPoint, count);
    if (source == nullptr || (count != 0 && out == nullptr))
    {
        return false;
    }
    std::copy_n(source, count, out);
    return true;
}

bool StandInHairData::HasStrandFrames()
{
    owner_.Record("HasStrandFrames");
    return owner_.hasFrames_;
}

// Every strand in the range is checked before anything is copied, so one missing or failing frame
// refuses the whole request and leaves out untouched.
bool StandInHairData::GetStrandFrames(uint32_t strand, uint32_t count, Xform3* out)
{
    owner_.Record("GetStrandFrames", strand, count);
    if (!owner_.hasFrames_ || !RangeFits(strand, count, owner_.StrandCount()) ||
        (count != 0 && out == nullptr))
    {
        return false;
    }
    for (uint64_t i = strand; i < uint64_t{strand} + count; ++i)
    {
        if (owner_.strandHasFrame_[i] == 0 || Contains(owner_.faults_.frameFails, i))
        {
            return false;
        }
    }
    std::copy_n(owner_.frames_.data() + strand, count, out);
    return true;
}

bool StandInHairData::HasStrandRotations()
{
    owner_.Record("HasStrandRotations");
    return owner_.hasRotations_;
}

// Repeats the description's own flag without looking at the strands, so it can be true while
// GetWidths refuses a range that touches a strand without widths.
bool StandInHairData::HasWidths()
{
    owner_.Record("HasWidths");
    return owner_.hasWidths_;
}

bool StandInHairData::GetWidths(uint32_t firstVertex, uint32_t count, float* out)
{
    owner_.Record("GetWidths", firstVertex, count);
    if (!owner_.hasWidths_ || !RangeFits(firstVertex, count, owner_.points_.size()) ||
        (count != 0 && out == nullptr))
    {
        return false;
    }
    // Every strand that the range touches must carry widths: no vertex in the range may belong
    // to a strand without.
    const std::vector<uint64_t>& widthless = owner_.widthlessBefore_;
    const uint64_t end = uint64_t{firstVertex} + count;
    // Comparing the two ends of the running count settles the question without walking the range.
    if (!widthless.empty() && widthless[end] != widthless[firstVertex])
    {
        return false;
    }
    std::copy_n(owner_.widths_.data() + firstVertex, count, out);
    return true;
}

// An override may announce more channels than exist; the calls that take a channel still check
// against the real list.
int32_t StandInHairData::GetTextureChannelCount()
{
    owner_.Record("GetTextureChannelCount");
    return owner_.faults_.textureChannelCountOverride.value_or(
        static_cast<int32_t>(owner_.channels_.size()));
}

int32_t StandInHairData::IsTextureChannelPerVertex(int32_t channel)
{
    owner_.Record("IsTextureChannelPerVertex", channel);
    if (channel < 0 || static_cast<size_t>(channel) >= owner_.channels_.size())
    {
        // An unknown channel gets the same answer as one with a coordinate per strand; the refusal
        // comes from GetTextureCoordinates.
        return 0;
    }
    return owner_.channels_[static_cast<size_t>(channel)].perVertex ? 1 : 0;
}

// The range is checked against the channel's own coordinate list, whichever kind it is. perVertex
// is only recorded, so a wrong value shows in the log and not in the result.
bool StandInHairData::GetTextureCoordinates(int32_t channel, uint32_t first, uint32_t count,
                                            Vector3* out, int32_t perVertex)
{
    owner_.Record("GetTextureCoordinates", channel, first, count, perVertex);
    if (channel < 0 || static_cast<size_t>(channel) >= owner_.channels_.size())
    {
        return false;
    }
    const std::vector<Vector3>& coordinates =
        owner_.channels_[static_cast<size_t>(channel)].coordinates;
    if (!RangeFits(first, count, coordinates.size()) || (count != 0 && out == nullptr))
    {
        return false;
    }
    std::copy_n(coordinates.data() + first, count, out);
    return true;
}

bool StandInHairData::GetStrandValues(int32_t valueKind, uint32_t strand, uint32_t count,
                                      StrandValueTarget* target)
{
    // A null target is logged with offset -1, since there is no offset to read.
    owner_.Record("GetStrandValues", valueKind, strand, count,
                  target != nullptr ? target->offset : -1);
    if (valueKind != StrandValueRotation || !owner_.hasRotations_ || target == nullptr ||
        target->offset < 0 || !RangeFits(strand, count, owner_.StrandCount()) ||
        (count != 0 && target->values == nullptr))
    {
        return false;
    }
    for (uint64_t i = strand; i < uint64_t{strand} + count; ++i)
    {
        if (owner_.strandHasRotation_[i] == 0 || Contains(owner_.faults_.rotationFails, i))
        {
            return false;
        }
    }
    // The offset shifts only the destination: strand 2, count 3 and offset 4 write the angles of
    // strands 2 to 4 into values[4] to values[6].
    std::copy_n(owner_.rotations_.data() + strand, count, target->values + target->offset);
    return true;
}

bool StandInHairData::PrepareStrandData(int32_t request, int32_t passCount, int32_t flags,
                                        IDistributionMesh* mesh)
{
    // The mesh is logged as a code because its address would differ from run to run.
    const int64_t meshCode = mesh == nullptr ? 0 : mesh == owner_.DistributionMesh() ? 1 : -1;
    owner_.Record("PrepareStrandData", request, passCount, flags, meshCode);
    // Nothing has to be prepared, since the arrays are complete once SetDescription returns, so
    // any request succeeds.
    return true;
}

InterfaceHandle StandInProvider::GetInterface(const char* name, int32_t version)
{
    if (owner_.recording_)
    {
        // Appended directly because this call carries text as well as a number. A null name is
        // logged as empty text.
        owner_.calls_.push_back({"GetInterface", {version}, name != nullptr ? name : ""});
    }
    const HairFaults& faults = owner_.faults_;
    // Without a deleter the handle has nothing to call when it goes, so no release is logged for
    // it.
    InterfaceDeleter* hairDeleter = faults.noDeleter ? nullptr : &owner_.hairDeleter_.record;
    InterfaceDeleter* meshDeleter = faults.noDeleter ? nullptr : &owner_.meshDeleter_.record;
    if (name == nullptr)
    {
        return {};
    }
    // Name and version must both match exactly; a newer or older version gets the null interface.
    if (std::strcmp(name, HairInterfaceName) == 0 && version == HairInterfaceVersion &&
        !faults.noHairInterface)
    {
        // The cast comes before the conversion to void*, because the caller turns the pointer
        // straight back into IHairData* and must get the address of that base.
        return {static_cast<IHairData*>(&owner_.hair_), hairDeleter};
    }
    if (std::strcmp(name, DistributionMeshInterfaceName) == 0 &&
        version == DistributionMeshInterfaceVersion && owner_.hasDistributionMesh_ &&
        !faults.noDistributionMesh)
    {
        return {static_cast<IDistributionMesh*>(&owner_.mesh_), meshDeleter};
    }
    return {};
}

} // namespace detail

} // namespace aurilex_standin
