#pragma once

#include <cstdint>

#include <ai_layer_limits.h>

namespace aurilex_test
{

/// Plays a renderer with little memory for the length of a scope: array allocations above the
/// limit fail through the Arnold layer's out-of-memory path.
class ScopedArrayByteLimit
{
public:
    explicit ScopedArrayByteLimit(uint64_t bytes) { AiLayerSetArrayByteLimit(bytes); }
    ~ScopedArrayByteLimit() { AiLayerSetArrayByteLimit(0); }
    ScopedArrayByteLimit(const ScopedArrayByteLimit&) = delete;
    ScopedArrayByteLimit& operator=(const ScopedArrayByteLimit&) = delete;
};

} // namespace aurilex_test
