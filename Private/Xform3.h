#pragma once

#include "VectorMath.h"

#include <cassert>
#include <cstdint>
#include <type_traits>

namespace Talvane::Aurilex
{

/// A frame as four rows of three floats: X axis, Y axis, Z axis, translation. The hair plug-in
/// writes packed arrays of it, so the 48-byte layout is binding. No invariant is kept: the axes
/// need not be orthonormal.
struct Xform3
{
    Vector3 axisX;
    Vector3 axisY;
    Vector3 axisZ;
    Vector3 translation;

    /// Axes (1, 0, 0), (0, 1, 0), (0, 0, 1) and translation (0, 0, 0).
    Xform3& SetIdentity()
    {
        axisX = Vector3(1.0f, 0.0f, 0.0f);
        axisY = Vector3(0.0f, 1.0f, 0.0f);
        axisZ = Vector3(0.0f, 0.0f, 1.0f);
        translation = Vector3(0.0f, 0.0f, 0.0f);
        return *this;
    }
    /// Row 3 becomes v; the axes stay.
    Xform3& SetTranslation(const Vector3& v)
    {
        translation = v;
        return *this;
    }

    /// Component i (0-2) of row j (0-3), the float at 3j + i. Indices out of range assert in
    /// debug builds; in release builds they address the last component or row.
    float& Element(uint32_t i, uint32_t j) { return RowRef(j).Component(i); }
    /// Value of component i of row j; the index rule of the reference form applies.
    float Element(uint32_t i, uint32_t j) const { return RowRef(j).Component(i); }

    /// Rows 0, 1 and 2 inside this frame.
    Vector3& AxisX() { return axisX; }
    Vector3& AxisY() { return axisY; }
    Vector3& AxisZ() { return axisZ; }
    const Vector3& AxisX() const { return axisX; }
    const Vector3& AxisY() const { return axisY; }
    const Vector3& AxisZ() const { return axisZ; }

    /// The identity frame of SetIdentity().
    static Xform3 Identity()
    {
        Xform3 frame;
        return frame.SetIdentity();
    }

private:
    Vector3& RowRef(uint32_t j)
    {
        return const_cast<Vector3&>(static_cast<const Xform3*>(this)->RowRef(j));
    }
    const Vector3& RowRef(uint32_t j) const
    {
        assert(j < 4 && "Xform3 row index out of range");
        switch (j)
        {
        case 0:
            return axisX;
        case 1:
            return axisY;
        case 2:
            return axisZ;
        default:
            return translation;
        }
    }
};

static_assert(sizeof(Xform3) == 48, "Xform3 is twelve packed floats");
static_assert(std::is_standard_layout_v<Xform3>, "Xform3 is read as raw floats");
static_assert(std::is_trivially_copyable_v<Xform3>, "Xform3 is copied as raw floats");

/// The orientation frame at origin for the unit direction d with the up vector: Z = d,
/// X = Cross(up, d) divided by its length (three divisions), or PerpendicularUnit(d) when that
/// length is below 1e-5, Y = Cross(Z, X), translation = origin. When LengthSquared(d) is not
/// within 1e-4 of 1 (or d holds a NaN) the identity with zero translation comes back. All
/// arguments are read in full before the result is built, so they may be rows of the frame to
/// which the caller assigns the result.
///
/// Defined here so that the exporter's per-point loop inlines it: an out-of-line call returns
/// the frame through memory, and the next point's frame then waits on reloading the Y axis that
/// was just stored.
inline Xform3 FrameFromDirection(const Vector3& origin, const Vector3& direction, const Vector3& up)
{
    // Values first: the caller may pass rows of the frame that receives the result. Taken one
    // float at a time, so that no load spans two of the stores that wrote them.
    const Vector3 o(origin.x, origin.y, origin.z);
    const Vector3 d(direction.x, direction.y, direction.z);
    const Vector3 u(up.x, up.y, up.z);

    // Same test as NearlyEqual(LengthSquared, 1, 1e-4); a NaN in d fails it.
    if (!NearlyEqual(d.LengthSquared(), 1.0f, 1e-4f))
    {
        return Xform3::Identity();
    }

    Xform3 frame;
    frame.axisZ = d;
    Vector3 x = Cross(u, d);
    const float length = x.Length();
    if (length < 1e-5f)
    {
        frame.axisX = PerpendicularUnit(d);
    }
    else
    {
        // Three divisions, not Normalize's reciprocal: the last bit differs, and the frames
        // written per point depend on it. A NaN or infinite length passes through here.
        frame.axisX = x.DivideInPlace(length);
    }
    frame.axisY = Cross(frame.axisZ, frame.axisX);
    frame.translation = o;
    return frame;
}

} // namespace Talvane::Aurilex
