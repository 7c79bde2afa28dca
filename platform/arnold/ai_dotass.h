#pragma once

// Writing a universe as .ass scene text.

#include "ai_node.h"

#define AI_SUCCESS 0
#define AI_ERROR 1

/// Writes every node of the universe (nullptr: the default universe) whose type is in mask, in
/// creation order, as .ass text: name first, then each parameter that was set and the user
/// data, floats with 9 significant digits so that they read back to the same bits. The output
/// is deterministic (no timestamps). AI_SUCCESS, or AI_ERROR (logged) when the file cannot be
/// written. open_procs and binary are accepted and ignored: the text form is always written.
AI_API int AiASSWrite(const AtUniverse* universe, const char* filename, int mask = AI_NODE_ALL,
                      bool open_procs = false, bool binary = false);
