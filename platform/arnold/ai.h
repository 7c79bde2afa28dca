#pragma once

// The renderer's API as renderer code includes it.

#include "ai_array.h"
#include "ai_dotass.h"
#include "ai_msg.h"
#include "ai_node.h"
#include "ai_types.h"
