#pragma once
// Bit-exact float comparison for tests: the export's results are fixed to the bit, so tests
// compare bit patterns (-0.0 differs from 0.0, and every rounding step shows).

#include <cstdint>
#include <cstring>
#include <ostream>

namespace aurilex_test
{

/// The IEEE bit pattern of `value`.
inline uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

/// Three floats compared by their bits, printed as floats.
struct BitVector
{
    float x, y, z;
    bool operator==(const BitVector& o) const
    {
        return Bits(x) == Bits(o.x) && Bits(y) == Bits(o.y) && Bits(z) == Bits(o.z);
    }
};

inline void PrintTo(const BitVector& v, std::ostream* os)
{
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

} // namespace aurilex_test
