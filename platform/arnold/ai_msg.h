#pragma once

// The renderer's log: printf-style messages and callbacks that receive them.

#include "ai_types.h"

#define AI_SEVERITY_INFO 0x00
#define AI_SEVERITY_WARNING 0x01
#define AI_SEVERITY_ERROR 0x02

// Log mask bits: a callback receives the messages whose bit is set in its mask.
#define AI_LOG_NONE 0x0000
#define AI_LOG_INFO 0x0001
#define AI_LOG_WARNINGS 0x0002
#define AI_LOG_ERRORS 0x0004
#define AI_LOG_ALL 0xFFFF

struct AtParamValueMap;

/// Receives one message: its log mask bit, its severity, the text (no prefix, no newline) and
/// no metadata (always nullptr here).
typedef void (*AtMsgExtendedCallBack)(int logmask, int severity, const char* msg_string,
                                      AtParamValueMap* metadata, void* user_ptr);

/// Logs an information line.
AI_API void AiMsgInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Logs a warning.
AI_API void AiMsgWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Logs an error.
AI_API void AiMsgError(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Registers a callback for every later message whose log bit is in mask; answers its id, or 0
/// (nothing registered) for a nullptr callback. With no callback registered, messages go to
/// stderr, prefixed with their severity.
AI_API unsigned AiMsgRegisterCallback(AtMsgExtendedCallBack cb, int mask, void* user_ptr);
/// Removes the callback with that id; an unknown id is ignored.
AI_API void AiMsgDeregisterCallback(unsigned callback_id);
