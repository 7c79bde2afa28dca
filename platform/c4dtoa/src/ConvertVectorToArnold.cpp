#include "c4dtoa_api.h"

void ConvertVectorToArnold(const Vector& in, AtVector& out, Float scale, Bool flipZ)
{
    // At unit scale the components are only narrowed: multiplying by 1.0 would give the same
    // bits, but skipping it keeps this path free of any arithmetic that a compiler could fold
    // differently.
    if (scale == 1.0)
    {
        out.x = static_cast<float>(in.x);
        out.y = static_cast<float>(in.y);
        out.z = static_cast<float>(in.z);
    }
    else
    {
        out.x = static_cast<float>(in.x * scale);
        out.y = static_cast<float>(in.y * scale);
        out.z = static_cast<float>(in.z * scale);
    }
    if (flipZ)
    {
        out.z = -out.z;
    }
}
