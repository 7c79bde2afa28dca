#include "Xform3.h"

namespace Talvane::Aurilex
{

Xform3 FrameFromDirection(const Vector3& origin, const Vector3& direction, const Vector3& up)
{
    // Copies first: the caller may pass rows of the frame that receives the result.
    const Vector3 o = origin;
    const Vector3 d = direction;
    const Vector3 u = up;

    Xform3 frame = Xform3::Identity();
    // Same test as NearlyEqual(LengthSquared, 1, 1e-4); a NaN in d fails it.
    if (!NearlyEqual(d.LengthSquared(), 1.0f, 1e-4f))
    {
        return frame;
    }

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
