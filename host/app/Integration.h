#pragma once
/// @file
/// The host program's Arnold integration: the module manager that modules register with, the
/// render context, the table of translators (the registry that generators reach), and the
/// exports and interactive updates that drive the translators, the way the real integration
/// drives them.

#include "c4dtoa_api.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace aurilex_host_app
{

/// What an export hands to every translator.
struct ExportSettings
{
    /// The universe that nodes are created in.
    AtUniverse* universe = nullptr;
    Float sceneScale = 1.0;
    /// PrepareMotionKeys' key count, and the number of motion steps (0 .. steps - 1).
    Int32 motionKeys = 1;
    Int32 motionSteps = 1;
    Bool transformMotionBlur = false;
};

/// Owns the module manager and every translator. One export per translator is, in order:
/// `BeginExport`, `SyncArnoldNode`, `PrepareMotionKeys(keys)`, `ExportMotionStep(step)` for each
/// step, for generators `ExportCacheChildren` (children that it reaches for the first time are
/// then exported the same way), and `StoreState`.
class Integration final : public TranslatorRegistry
{
public:
    /// An integration with an empty module manager, exporting into `settings.universe`.
    explicit Integration(const ExportSettings& settings);
    /// Destroys the translators, then the manager (see `Shutdown`).
    ~Integration();
    Integration(const Integration&) = delete;
    Integration& operator=(const Integration&) = delete;

    /// The manager handed to modules with the registration message; null after `Shutdown`.
    ModuleManager* Manager() { return m_manager.get(); }
    /// The render context handed to every translator; the registry is this integration.
    RenderContext& Context() { return m_context; }
    /// Sets the key count and the number of motion steps of later exports.
    void SetMotion(Int32 keys, Int32 steps);

    /// Makes a translator for every object of the scene that starts at `first` (the hierarchy,
    /// depth first; generator caches are reached through their generators) and exports each.
    void ExportScene(BaseObject* first);
    /// An interactive update: `DetectChanges` on every translator, then every translator whose
    /// update word is non-zero is exported again. One whose Arnold node is of another type than
    /// its `GetArnoldNodeType` now names is replaced: the node is destroyed, and a new translator
    /// is made for the object and exported.
    void Update();

    /// The objects exported by the last `ExportScene` or `Update`, in the order exported.
    const std::vector<BaseObject*>& LastExported() const { return m_lastExported; }
    /// The translator of `object`, or null when it has none.
    AbstractTranslator* TranslatorOf(const BaseObject* object) const;
    /// The objects that have a translator, in the order their translators were made.
    std::vector<BaseObject*> TranslatedObjects() const;

    /// Destroys every translator (through its virtual destructor, which lives in the module that
    /// made it), then the manager with its modules. Their Arnold nodes stay in the universe.
    /// Afterwards nothing of any module's code is referenced.
    void Shutdown();

    /// The object's translator; a new one (made as for scene objects) is exported once the
    /// generator asking has finished its `ExportCacheChildren`. Null when none translates it.
    AbstractTranslator* FindOrCreateTranslator(BaseObject* object) override;
    /// Keeps `dependency` alive as long as `dependent`'s latest export reached it.
    void RecordDependency(AbstractTranslator* dependent, AbstractTranslator* dependency) override;

private:
    struct Entry
    {
        /// Creation order: the order of `TranslatedObjects` and, reversed, of destruction.
        uint64_t serial = 0;
        BaseObject* object = nullptr;
        std::unique_ptr<AbstractTranslator> translator;
        /// Made for an object of the scene hierarchy (else for a generator's cache object).
        bool sceneObject = false;
        /// The translators that this one's last export reached as its generated children, in
        /// the order reached.
        std::vector<AbstractTranslator*> dependencies;
        std::set<const AbstractTranslator*> dependencySet;
        /// How many entries list this one's translator among their dependencies.
        size_t dependents = 0;
    };

    /// The module manager's translator, else the host's own for polygon objects, else none.
    std::unique_ptr<AbstractTranslator> MakeTranslator(BaseObject* object);
    Entry& AddEntry(BaseObject* object, std::unique_ptr<AbstractTranslator> translator,
                    bool sceneObject);
    /// Replaces the entry's translator (null: none), keeping the look-up by translator in step.
    void SetTranslator(Entry& entry, std::unique_ptr<AbstractTranslator> translator);
    Entry* EntryOf(const AbstractTranslator* translator) const;
    /// Empties the entry's dependencies and answers them; they no longer count it as dependent.
    std::vector<AbstractTranslator*> TakeDependencies(Entry& entry);
    void Export(Entry& entry);
    /// Removes the translators that were children of `previous` and that no translator depends
    /// on any more, with their nodes and their own children.
    void DropOrphans(const std::vector<AbstractTranslator*>& previous);
    void Drop(Entry* entry);

    std::unique_ptr<ModuleManager> m_manager;
    RenderContext m_context;
    Int32 m_motionKeys;
    Int32 m_motionSteps;
    // Generators may reach many thousands of generated objects, so every look-up is by key.
    std::map<uint64_t, std::unique_ptr<Entry>> m_entries;
    uint64_t m_nextSerial = 0;
    std::map<const BaseObject*, Entry*> m_byObject;
    std::map<const AbstractTranslator*, Entry*> m_byTranslator;
    /// Entries made through the registry and not yet exported.
    std::vector<Entry*> m_pending;
    std::vector<BaseObject*> m_lastExported;
};

} // namespace aurilex_host_app
