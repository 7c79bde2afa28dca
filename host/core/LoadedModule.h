#pragma once
/// @file
/// A module file loaded into the host process, and its entry.

#include "c4d_host_table.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace aurilex_host
{

/// The layout of the framework's module record (`g_maxon`) as the host reads it.
struct ModuleRecordLayout
{
    const char* moduleId;
    const char* const* dependencies;
    int32_t dependencyCount;
    void* hostData;
};

/// A dlopen'ed module (RTLD_NOW | RTLD_LOCAL); dlclose'd when destroyed. Destroy it only after
/// everything the module handed out (objects whose code lies in it) is gone.
class LoadedModule
{
public:
    /// Loads `path` and finds `c4d_main`. Null on failure, with `error` (when given) naming the
    /// file and the loader's reason.
    static std::unique_ptr<LoadedModule> Load(const std::string& path, std::string* error);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    const std::string& Path() const { return m_path; }

    /// Calls `c4d_main` and answers its result.
    int32_t Call(int32_t action, void* p1 = nullptr, void* p2 = nullptr, void* p3 = nullptr) const;
    /// Action 1 with the table and the plug-in path.
    int32_t Initialise(C4D_HostTable* table, const char* pluginPath) const;
    /// Action 2.
    int32_t Start() const;
    /// Action 3.
    int32_t End() const;
    /// Action 6: the message id in p1, the data in p2.
    int32_t Message(int32_t id, void* data) const;

    /// Whether the module exports the framework record `g_maxon` (R21 modules).
    bool HasModuleRecord() const { return m_record != nullptr; }
    /// The announced module id; "" without a record or before the module announced one.
    std::string ModuleId() const;
    /// The announced framework dependencies, in order.
    std::vector<std::string> Dependencies() const;
    /// Whether the module exports the spin-lock yield callback, which Load fills.
    bool HasYieldDelegate() const { return m_yieldDelegate != nullptr; }

    /// Any exported symbol, or null.
    void* FindSymbol(const char* name) const;

private:
    LoadedModule(std::string path, void* handle, C4DMainFunction entry);

    std::string m_path;
    void* m_handle;
    C4DMainFunction m_entry;
    ModuleRecordLayout* m_record = nullptr;
    void (**m_yieldDelegate)() = nullptr;
};

} // namespace aurilex_host
