#pragma once

// Not part of the renderer's API: lets the tests, the fuzz target and the host play a renderer
// that runs out of memory, without asking the machine for that memory.

#include "ai_types.h"

/// From now on, an array allocation whose elements take more than `bytes` fails as when memory
/// runs out: AiArrayAllocate logs its out-of-memory error and answers nullptr. 0 (the default)
/// sets no limit. Applies to the whole process.
AI_API void AiLayerSetArrayByteLimit(uint64_t bytes);
