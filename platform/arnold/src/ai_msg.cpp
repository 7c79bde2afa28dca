/*
 * Formats printf-style messages and passes them to the registered callbacks, or to stderr when
 * there are none. The public entries and ai_layer::Log open the variadic list and hand it to Emit,
 * which formats the text once and then calls the callbacks whose mask fits the severity.
 * Registration, removal and Emit share one list, guarded by one mutex.
 */
#include "ai_internal.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace
{
struct Callback
{
    unsigned id;
    AtMsgExtendedCallBack function;
    int mask;
    void* user;
};

// Guards the callback list and g_nextId. Callbacks() returns a bare reference, so the caller must
// already hold this lock.
std::mutex g_msgMutex;
std::vector<Callback>& Callbacks()
{
    static auto* callbacks = new std::vector<Callback>();
    return *callbacks;
}
// Starts at 1 because AiMsgRegisterCallback returns 0 for a null callback.
unsigned g_nextId = 1;

// An unlisted severity counts as information, in step with PrefixOf.
int MaskOf(int severity)
{
    switch (severity)
    {
    case AI_SEVERITY_WARNING:
        return AI_LOG_WARNINGS;
    case AI_SEVERITY_ERROR:
        return AI_LOG_ERRORS;
    default:
        return AI_LOG_INFO;
    }
}

const char* PrefixOf(int severity)
{
    switch (severity)
    {
    case AI_SEVERITY_WARNING:
        return "WARNING";
    case AI_SEVERITY_ERROR:
        return "ERROR";
    default:
        return "INFO";
    }
}

void Emit(int severity, const char* format, va_list args)
{
    // Measuring uses up a va_list, so it runs on a copy and leaves args for the real formatting.
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (size > 0)
    {
        // The extra byte takes the terminator that vsnprintf writes and is then cut off: "abc"
        // measures 3, needs a buffer of 4 and ends as 3 characters.
        text.resize(static_cast<size_t>(size) + 1);
        std::vsnprintf(&text[0], text.size(), format, args);
        text.resize(static_cast<size_t>(size));
    }

    // Callbacks run outside the lock, so that one may log or deregister itself.
    std::vector<Callback> targets;
    {
        std::lock_guard<std::mutex> lock(g_msgMutex);
        // A callback removed after this copy can still receive the message, so its user data must
        // outlive calls in progress.
        targets = Callbacks();
    }
    // The fallback needs an empty list. Once a callback is registered, a message that no mask
    // selects is dropped.
    if (targets.empty())
    {
        std::fprintf(stderr, "%s: %s\n", PrefixOf(severity), text.c_str());
        return;
    }
    const int mask = MaskOf(severity);
    for (const Callback& cb : targets)
    {
        if ((cb.mask & mask) != 0)
        {
            cb.function(mask, severity, text.c_str(), nullptr, cb.user);
        }
    }
}
} // namespace

void ai_layer::Log(int severity, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Emit(severity, format, args);
    va_end(args);
}

// A C variadic list cannot be handed on, so each entry opens its own; they differ only in the
// severity.
#define AI_LAYER_MSG_ENTRY(function, severity)                                                     \
    AI_API void function(const char* format, ...)                                                  \
    {                                                                                              \
        va_list args;                                                                              \
        va_start(args, format);                                                                    \
        Emit(severity, format, args);                                                              \
        va_end(args);                                                                              \
    }

AI_LAYER_MSG_ENTRY(AiMsgInfo, AI_SEVERITY_INFO)
AI_LAYER_MSG_ENTRY(AiMsgWarning, AI_SEVERITY_WARNING)
AI_LAYER_MSG_ENTRY(AiMsgError, AI_SEVERITY_ERROR)

#undef AI_LAYER_MSG_ENTRY

AI_API unsigned AiMsgRegisterCallback(AtMsgExtendedCallBack cb, int mask, void* user_ptr)
{
    if (cb == nullptr)
    {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_msgMutex);
    const unsigned id = g_nextId++;
    Callbacks().push_back(Callback{id, cb, mask, user_ptr});
    return id;
}

AI_API void AiMsgDeregisterCallback(unsigned callback_id)
{
    std::lock_guard<std::mutex> lock(g_msgMutex);
    auto& callbacks = Callbacks();
    for (auto it = callbacks.begin(); it != callbacks.end(); ++it)
    {
        if (it->id == callback_id)
        {
            // Erasing invalidates the iterator, so the loop ends here; ids are handed out in
            // sequence and one match is enough.
            callbacks.erase(it);
            return;
        }
    }
}
