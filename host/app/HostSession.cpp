/*
 * Hosts one plug-in module from loading to unloading and records each stage in a transcript. Open
 * creates the host, the Arnold universe and the integration, then loads, initialises and starts
 * the module. Register hands the module the integration's manager; BuildScene fills the host, and
 * Export and Update let the integration translate that scene into the universe. Close ends and
 * unloads the module, while the universe lasts until the destructor.
 */
#include "HostSession.h"

#include "SceneBuilder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace aurilex_host_app
{

namespace
{
// Puts ", " between the items: "a" and "b" give "a, b", and an empty list gives an empty text.
std::string Joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

/// The folder the module lies in, which the host hands over as the plug-in path.
std::string PluginFolder(const std::string& modulePath)
{
    const std::filesystem::path folder = std::filesystem::path(modulePath).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}
} // namespace

// Returns null only when the module file is not found or cannot be loaded. A module that refuses
// initialisation still yields a session, with m_running false, so the caller can read the answer
// and the transcript.
std::unique_ptr<HostSession> HostSession::Open(const SessionConfig& config, std::string* error)
{
    std::unique_ptr<HostSession> session(new HostSession());
    session->m_host = std::make_unique<aurilex_host::InProcessHost>(config.hostApi);
    session->m_host->SetIntegrationApiVersion(config.c4dtoaApiVersion);
    session->m_transcript = std::make_unique<Transcript>(*session->m_host, config.echo);
    session->m_universe = AiUniverse();
    ExportSettings settings;
    settings.universe = session->m_universe;
    session->m_integration = std::make_unique<Integration>(settings);

    // With an error code, exists() does not throw; a path that cannot be examined counts as
    // absent.
    std::error_code ignored;
    if (!std::filesystem::exists(config.modulePath, ignored))
    {
        if (error != nullptr)
            *error = "cannot load module " + config.modulePath + ": no such file";
        return nullptr;
    }
    // A bare file name would send the loader along the library search path rather than to the
    // file that was just found: it would load nothing, or another library of that name.
    const std::string file = std::filesystem::path(config.modulePath).has_parent_path()
                                 ? config.modulePath
                                 : "./" + config.modulePath;
    std::string loadError;
    session->m_module = aurilex_host::LoadedModule::Load(file, &loadError);
    if (session->m_module == nullptr)
    {
        if (error != nullptr)
            *error = loadError;
        return nullptr;
    }

    Transcript& lines = *session->m_transcript;
    const aurilex_host::LoadedModule& module = *session->m_module;
    lines.Note("loaded module " + config.modulePath + " into a host with API " +
               std::to_string(config.hostApi));
    if (module.HasModuleRecord())
        lines.Note("module id " + module.ModuleId() +
                   ", dependencies: " + Joined(module.Dependencies()));
    else
        lines.Note("the module carries no framework module record");

    // Kept in a member so that the pointer passed to the module stays valid after Initialise
    // returns.
    session->m_pluginPath = PluginFolder(config.modulePath);
    session->m_initResult =
        module.Initialise(session->m_host->Table(), session->m_pluginPath.c_str());
    lines.Note("c4d_main initialisation answered " + std::to_string(session->m_initResult));
    // Any answer but 1 is a refusal: the module is not started, Register answers 0, and Close
    // unloads it without the unload message or End.
    if (session->m_initResult != 1)
        return session;
    session->m_running = true;
    // The answer to the start is recorded but not judged; the session counts as running either
    // way, so Close will call End.
    session->m_startResult = module.Start();
    lines.Note("c4d_main start answered " + std::to_string(session->m_startResult));
    return session;
}

// The order matters: Close still writes to the transcript and uses the integration, the
// integration goes before the universe it exports into, and the transcript before the host it was
// built on.
HostSession::~HostSession()
{
    Close();
    // Whatever the translators created stays in the universe until here.
    m_integration.reset();
    AiUniverseDestroy(m_universe);
    m_transcript.reset();
    m_host.reset();
}

int32_t HostSession::Register(int32_t apiVersion)
{
    if (!m_running)
        return 0;
    // A local that lives only as long as this call, so the pointer to it must not be used once
    // Message has returned.
    C4DtoAModuleRegistration registration{m_integration->Manager(), apiVersion};
    const int32_t answer = m_module->Message(C4DTOA_MSG_REGISTER_MODULES, &registration);
    m_transcript->Note("registration with API version " + std::to_string(apiVersion) +
                       ": c4d_main answered " + std::to_string(answer) + ", " +
                       std::to_string(m_integration->Manager()->GetModuleCount()) +
                       " module(s) registered");
    return answer;
}

void HostSession::BuildScene(const SceneDesc& scene)
{
    // The qualified name is needed: inside the class, plain BuildScene would find this member
    // instead of the free function.
    aurilex_host_app::BuildScene(*m_host, scene);
    RenderContext& context = m_integration->Context();
    context.SetSceneScale(scene.sceneScale);
    context.SetTransformMotionBlur(scene.transformMotionBlur);
    m_integration->SetMotion(scene.motionKeys, scene.motionSteps);
}

// Lists the names in quotes for the transcript, such as "A", "B", or the word nothing when no
// object was exported.
std::string HostSession::ObjectNames(const std::vector<BaseObject*>& objects) const
{
    std::vector<std::string> names;
    for (BaseObject* object : objects)
        names.push_back("\"" + aurilex_host::Node::From(object)->Name() + "\"");
    return names.empty() ? "nothing" : Joined(names);
}

void HostSession::Export()
{
    aurilex_host::Node* first = m_host->FirstObject();
    // A scene without objects passes null as its first object.
    m_integration->ExportScene(first != nullptr ? first->AsObject() : nullptr);
    m_transcript->Note("export: " + ObjectNames(m_integration->LastExported()));
}

bool HostSession::Update(const UpdateDesc& update, std::string* error)
{
    // A failed change leaves early: nothing is exported, and the update is neither counted nor
    // noted.
    if (!ApplyUpdate(*m_host, update, error))
        return false;
    m_integration->Update();
    ++m_updates;
    m_transcript->Note("update " + std::to_string(m_updates) + " of \"" + update.object +
                       "\": " + ObjectNames(m_integration->LastExported()));
    return true;
}

bool HostSession::WriteAss(const std::string& path, std::string* error)
{
    if (AiASSWrite(m_universe, path.c_str()) != AI_SUCCESS)
    {
        if (error != nullptr)
            *error = "cannot write the Arnold scene to " + path;
        return false;
    }
    return true;
}

// Gets the scene as text by way of a temporary file, as AiASSWrite is given a path. The result is
// empty if the file cannot be created or written.
std::string HostSession::AssText()
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / "aurilex_host_XXXXXX.ass").string();
    // Replaces the six X characters in place, so pattern holds the real file name from here on.
    // The 4 is the length of the suffix ".ass", which stays as it is.
    const int fd = mkstemps(pattern.data(), 4);
    if (fd < 0)
        return {};
    // Only the reserved name is needed; the file is written and read back through its path.
    close(fd);
    std::string text;
    if (WriteAss(pattern, nullptr))
    {
        std::ifstream file(pattern, std::ios::binary);
        std::ostringstream content;
        content << file.rdbuf();
        text = content.str();
    }
    // Reached whether or not the write succeeded, so no temporary file stays behind.
    std::remove(pattern.c_str());
    return text;
}

// May be called repeatedly: the first call clears m_module, and later ones, such as the
// destructor's after RunHost has closed the session, return at once.
void HostSession::Close()
{
    if (m_module == nullptr)
        return;
    if (m_running)
    {
        // The unload message goes out while the translators still exist; Shutdown and then End
        // follow.
        m_module->Message(C4DTOA_MSG_UNLOAD, nullptr);
        // The translators' and the modules' destructors are code of the module: before it goes.
        m_integration->Shutdown();
        const int32_t answer = m_module->End();
        m_transcript->Note("c4d_main end answered " + std::to_string(answer));
        m_running = false;
    }
    // Covers a module that was loaded but never ran. After a normal run this is the second
    // Shutdown, so that method has to tolerate being repeated.
    m_integration->Shutdown();
    m_module.reset();
    m_transcript->Note("module unloaded");
}

} // namespace aurilex_host_app
