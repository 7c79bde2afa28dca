#pragma once
/// @file
/// One run of a module in the host program: the in-memory host with the module loaded into it,
/// the integration it registers with, the Arnold universe it exports into and the transcript of
/// what was said. The steps are those of the host application: load and initialise the module,
/// start it, send the integration's registration message, export the scene, run interactive
/// updates, and at the end send the unload notice, destroy the translators and the module
/// manager (whose modules' code lives in the module), end the module and unload it.

#include "InProcessHost.h"
#include "Integration.h"
#include "LoadedModule.h"
#include "SceneFile.h"
#include "Transcript.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

namespace aurilex_host_app
{

/// What a session is opened with.
struct SessionConfig
{
    /// The module file; a bare file name is the file in the working directory.
    std::string modulePath;
    /// The host API that the function table reports.
    int32_t hostApi = aurilex_host::kApiR21;
    /// The integration's answer to the API-version query (1034766).
    int32_t c4dtoaApiVersion = 14;
    /// Set, every transcript line is also written there as it is taken in.
    std::ostream* echo = nullptr;
};

/// A loaded module in its host. One session (and so one host) at a time per process.
class HostSession
{
public:
    /// Makes the host, loads the module, and runs its initialisation and, when that is accepted,
    /// its start. Null, with `error` naming the file and the reason, when the module cannot be
    /// loaded. A module that refuses the initialisation still gives a session (not running).
    static std::unique_ptr<HostSession> Open(const SessionConfig& config, std::string* error);
    /// Closes (if not yet closed), then frees the universe and the host.
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    /// `c4d_main`'s answer to the initialisation (1 accepted, -3 refused).
    int32_t InitResult() const { return m_initResult; }
    /// `c4d_main`'s answer to the start action; 0 when the module was not started.
    int32_t StartResult() const { return m_startResult; }
    /// Initialised and not yet closed.
    bool Running() const { return m_running; }

    /// Sends the registration message (1033567) with {manager, apiVersion}; `c4d_main`'s answer.
    int32_t Register(int32_t apiVersion);
    /// Adds the scene's objects to the host and takes its render settings.
    void BuildScene(const SceneDesc& scene);
    /// Exports every object of the scene.
    void Export();
    /// Applies one update and lets the integration export what changed. False, with `error`,
    /// when the update does not fit the scene (nothing changed or exported then).
    bool Update(const UpdateDesc& update, std::string* error);

    /// The universe as .ass text (AiASSWrite's output).
    std::string AssText();
    /// Writes the universe to `path` with AiASSWrite; false, with `error`, when that fails.
    bool WriteAss(const std::string& path, std::string* error);

    /// Unload notice, translators and manager destroyed, end action, module unloaded. Idempotent.
    void Close();

    /// The host with the scene; it lives as long as the session.
    aurilex_host::Host& GetHost() { return *m_host; }
    /// The integration; its manager and translators are gone after Close.
    Integration& C4DtoA() { return *m_integration; }
    /// Everything said so far.
    Transcript& Lines() { return *m_transcript; }
    /// The universe the translators export into; it lives as long as the session.
    AtUniverse* Universe() const { return m_universe; }
    /// The loaded module; null after Close.
    const aurilex_host::LoadedModule* Module() const { return m_module.get(); }

private:
    HostSession() = default;
    std::string ObjectNames(const std::vector<BaseObject*>& objects) const;

    // Declared in the order of making; the host goes last.
    std::unique_ptr<aurilex_host::InProcessHost> m_host;
    std::unique_ptr<Transcript> m_transcript;
    AtUniverse* m_universe = nullptr;
    std::unique_ptr<Integration> m_integration;
    std::unique_ptr<aurilex_host::LoadedModule> m_module;
    std::string m_pluginPath;
    int32_t m_initResult = 0;
    int32_t m_startResult = 0;
    bool m_running = false;
    int m_updates = 0;
};

} // namespace aurilex_host_app
