/*
 * Keeps the registered translator modules and picks one of them to translate a scene node.
 * AddModule admits a module only when its API version matches the current one, and
 * CreateTranslator asks the admitted modules' factories in the order they were added. The manager
 * owns the modules, so GetModule lends its pointers.
 */
#include "c4dtoa_api.h"

#include "HostText.h"

#include <utility>

Module::Module(const String& name) : m_name(c4dtoa_detail::ToStdString(name))
{
    const Char* pluginPath = ::GetPluginPath();
    // Without this test an empty path would yield the description path "/res/description".
    if (pluginPath != nullptr && pluginPath[0] != '\0')
    {
        m_pluginPath = pluginPath;
        m_descriptionPath = m_pluginPath + "/res/description";
    }
}

Module::~Module() = default;

ModuleManager::~ModuleManager() = default;

void ModuleManager::AddModule(Module* module)
{
    if (module == nullptr)
    {
        return;
    }
    // Owned from here on, kept or not; the unique_ptr also frees it if the list cannot grow.
    std::unique_ptr<Module> owned(module);

    // Sent through the caller's own SDK layer: inside a module this is the module's host table.
    Int32 currentVersion = C4DTOA_API_VERSION;
    // Preset to the compiled-in version, which stays the reference if nothing overwrites it.
    GePluginMessage(C4DTOA_MSG_GET_API_VERSION, &currentVersion);
    if (owned->GetApiVersion() != currentVersion)
    {
        c4dtoa_detail::PrintLine("[c4dtoa] Module %s is incompatible (API version is %d, current "
                                 "is %d)",
                                 owned->GetName().c_str(), owned->GetApiVersion(), currentVersion);
        // Returning destroys the refused module, so the caller's pointer is dead.
        return;
    }
    m_modules.push_back(std::move(owned));
}

Module* ModuleManager::GetModule(Int32 index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_modules.size())
    {
        return nullptr;
    }
    return m_modules[static_cast<size_t>(index)].get();
}

AbstractTranslator* ModuleManager::CreateTranslator(BaseList2D* node, RenderContext* context) const
{
    for (const std::unique_ptr<Module>& module : m_modules)
    {
        TranslatorFactory factory = module->GetTranslatorFactory();
        if (factory == nullptr)
        {
            continue;
        }
        // Null means the factory declined; the first translator made ends the search.
        if (AbstractTranslator* translator = factory(node, context))
        {
            return translator;
        }
    }
    return nullptr;
}
