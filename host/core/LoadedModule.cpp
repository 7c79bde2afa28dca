/*
 * Loads a module with dlopen and drives it through its single entry, c4d_main. Load creates the
 * object once that entry is found, then looks up two optional exports, the module record and the
 * yield callback. Initialise, Start, Message and End are thin wrappers over Call that track no
 * state, so calling them in the right order is up to the caller.
 */
#include "LoadedModule.h"

#include <dlfcn.h>

#include <cstdint>
#include <thread>

namespace aurilex_host
{

namespace
{
void YieldCpu()
{
    std::this_thread::yield();
}

std::string LoaderError()
{
    // dlerror clears the message as it answers it, so it is read once and kept; a second call
    // would give null.
    const char* reason = dlerror();
    return reason != nullptr ? reason : "unknown reason";
}
} // namespace

std::unique_ptr<LoadedModule> LoadedModule::Load(const std::string& path, std::string* error)
{
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        if (error != nullptr)
            *error = "cannot load module " + path + ": " + LoaderError();
        return nullptr;
    }
    // Drops any older message, so that a failure below reports the reason of this dlsym.
    dlerror();
    void* entry = dlsym(handle, "c4d_main");
    if (entry == nullptr)
    {
        // The reason is read before dlclose, which may replace the loader's message.
        if (error != nullptr)
            *error = "module " + path + " has no entry c4d_main: " + LoaderError();
        dlclose(handle);
        return nullptr;
    }
    // POSIX guarantees that a data pointer from dlsym converts to a function pointer.
    std::unique_ptr<LoadedModule> module(
        new LoadedModule(path, handle, reinterpret_cast<C4DMainFunction>(entry)));
    // From here the object owns the handle and its destructor closes it. A module without this
    // export keeps a null record, which ModuleId and Dependencies answer as empty.
    module->m_record = static_cast<ModuleRecordLayout*>(dlsym(handle, "g_maxon"));
    module->m_yieldDelegate = reinterpret_cast<void (**)()>(dlsym(handle, "g_CpuYieldDelegate"));
    // Writes into the module's own variable, after dlopen has run its static initialisers but
    // before the first c4d_main call.
    if (module->m_yieldDelegate != nullptr)
        *module->m_yieldDelegate = &YieldCpu;
    if (error != nullptr)
        error->clear();
    return module;
}

LoadedModule::LoadedModule(std::string path, void* handle, C4DMainFunction entry)
    : m_path(std::move(path)), m_handle(handle), m_entry(entry)
{
}

LoadedModule::~LoadedModule()
{
    dlclose(m_handle);
}

int32_t LoadedModule::Call(int32_t action, void* p1, void* p2, void* p3) const
{
    return m_entry(action, p1, p2, p3);
}

int32_t LoadedModule::Initialise(C4D_HostTable* table, const char* pluginPath) const
{
    return Call(C4DPL_INIT_SYS, table, nullptr, const_cast<char*>(pluginPath));
}

int32_t LoadedModule::Start() const
{
    return Call(C4DPL_START);
}

int32_t LoadedModule::End() const
{
    return Call(C4DPL_END);
}

int32_t LoadedModule::Message(int32_t id, void* data) const
{
    // The id travels in the low 32 bits of the pointer-sized first argument.
    const auto bits = static_cast<uintptr_t>(static_cast<uint32_t>(id));
    // Widening through uint32_t avoids sign extension: on a 64-bit target, id -1 travels as
    // 0x00000000FFFFFFFF.
    return Call(C4DPL_MESSAGE, reinterpret_cast<void*>(bits), data);
}

std::string LoadedModule::ModuleId() const
{
    return m_record != nullptr && m_record->moduleId != nullptr ? m_record->moduleId : "";
}

std::vector<std::string> LoadedModule::Dependencies() const
{
    std::vector<std::string> dependencies;
    if (m_record == nullptr || m_record->dependencies == nullptr)
        return dependencies;
    // A null entry becomes "" so that later ones keep their positions; a count of zero or less
    // gives an empty list.
    for (int32_t i = 0; i < m_record->dependencyCount; ++i)
        dependencies.emplace_back(m_record->dependencies[i] != nullptr ? m_record->dependencies[i]
                                                                       : "");
    return dependencies;
}

void* LoadedModule::FindSymbol(const char* name) const
{
    return dlsym(m_handle, name);
}

} // namespace aurilex_host
