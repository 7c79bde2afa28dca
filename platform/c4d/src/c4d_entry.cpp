// The module entry. Kept apart from the SDK classes: only a module links this object (and with
// it the plug-in's hooks); programs that use the SDK in-process never pull it in.

#include "c4d_internal.h"

#define C4D_EXPORT __attribute__((visibility("default")))

namespace
{
// Initialisations not yet matched by an end. Only the host's main thread calls the entry.
Int32 g_initCount = 0;
void* g_resource = nullptr;

Int32 Initialise(void* table, const void* pluginPath)
{
    ++g_initCount;
    if (g_initCount > 1)
        return 1;

    const auto* hostTable = static_cast<const C4D_HostTable*>(table);
    // A refused host is not kept in any way: the count goes back and the next initialisation
    // tests again.
    if (hostTable == nullptr || hostTable->api < C4D_MINIMUM_HOST_API || pluginPath == nullptr)
    {
        g_initCount = 0;
        return C4DPL_ERROR_VERSION;
    }
    InstallHostTable(hostTable);
    if (!c4d_internal::KeepPluginPath(static_cast<const Char*>(pluginPath)))
    {
        InstallHostTable(nullptr);
        g_initCount = 0;
        return C4DPL_ERROR_VERSION;
    }
    g_resource = c4d_internal::CallHost(&C4D_HostTable::ResourceInit, nullptr, GetPluginPath());
    return 1;
}

Int32 End()
{
    if (g_initCount == 0)
        return 1;
    --g_initCount;
    if (g_initCount > 0)
        return 1;

    PluginEnd();
    if (g_resource != nullptr)
    {
        if (auto release = c4d_internal::HostFunction(&C4D_HostTable::ResourceFree))
            release(g_resource);
        g_resource = nullptr;
    }
    c4d_internal::ReleasePluginPath();
    // The table stays: the host owns it and outlives the module; later calls still reach it.
    return 1;
}
} // namespace

extern "C" C4D_EXPORT int32_t c4d_main(int32_t action, void* p1, void* p2, void* p3)
{
    switch (action)
    {
    case C4DPL_INIT_SYS:
        return Initialise(p1, p3);
    case C4DPL_START:
        return PluginStart() ? 1 : -1;
    case C4DPL_END:
        return End();
    case C4DPL_INIT_VERSION:
        return 5;
    case C4DPL_MESSAGE:
    {
        // The id travels in the low half of a pointer-sized argument.
        const auto id = static_cast<Int32>(static_cast<UInt32>(reinterpret_cast<uintptr_t>(p1)));
        return PluginMessage(id, p2) ? 1 : -1;
    }
    default:
        return -1;
    }
}

#if defined(C4D_SDK_R21)
// C linkage comes from the declarations in c4d.h.
C4D_EXPORT maxon::ModuleInfo g_maxon = {nullptr, nullptr, 0, nullptr};
C4D_EXPORT void (*g_CpuYieldDelegate)() = nullptr;

maxon::ModuleRegistration::ModuleRegistration(const Char* moduleId, const Char* const* dependencies,
                                              Int32 dependencyCount)
{
    g_maxon.moduleId = moduleId;
    g_maxon.dependencies = dependencies;
    g_maxon.dependencyCount = dependencyCount;
}
#endif
