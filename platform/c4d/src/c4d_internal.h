#pragma once
// Shared between the SDK classes and the module entry; not part of the SDK's interface.

#include "c4d.h"

#include <type_traits>

namespace c4d_internal
{

/// The installed table's member `member`, or null when no table is installed or the host left
/// that entry empty. Every call into the host goes through this, so that a module used before
/// its first initialisation answers zero values instead of crashing.
template <typename Function>
Function HostFunction(Function C4D_HostTable::*member)
{
    const C4D_HostTable* table = GetHostTable();
    return table != nullptr ? table->*member : nullptr;
}

/// The installed table's `member` called with `args`, or `fallback` when there is no such entry:
/// the zero answer of a module used before its first initialisation.
template <typename Function, typename... Args>
std::invoke_result_t<Function, Args...> CallHost(Function C4D_HostTable::*member,
                                                 std::invoke_result_t<Function, Args...> fallback,
                                                 Args... args)
{
    const Function function = HostFunction(member);
    return function != nullptr ? function(args...) : fallback;
}

/// Keeps a copy of `path`; false (nothing kept) when no memory could be had.
bool KeepPluginPath(const Char* path);
/// Releases the kept copy, if any.
void ReleasePluginPath();

} // namespace c4d_internal
