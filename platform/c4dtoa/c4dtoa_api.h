#pragma once
/// @file
/// The translator-module API of the Arnold integration: module registration, the render context
/// handed to every translator, and the translator bases from which a module derives its own.
///
/// This layer is compiled into each module and into the host program. The host owns the
/// `ModuleManager` and the `RenderContext`; a module creates `Module` objects and translators and
/// hands them over, and the host destroys them through their virtual destructors, which live in
/// the module. So no class here keeps a host string or anything else whose layout depends on the
/// host SDK flavour: names are kept as std::string.
///
/// How the host drives a translator (both for a full export and for an interactive update):
///   1. `ModuleManager::CreateTranslator(node, context)` once per scene node;
///   2. for an export: `BeginExport()`, `SyncArnoldNode()`, `PrepareMotionKeys(keyCount)`,
///      `ExportMotionStep(step)` for each motion step from 0 (usually keyCount steps, but a host
///      may run fewer or more, so no step may be taken to have a key), `ExportCacheChildren()`
///      for generators, then `StoreState()`;
///   3. for an interactive update: `DetectChanges()`; when `GetUpdateWord()` is then non-zero,
///      run step 2 again. `BeginExport()` turns the collected update bits into the export flags
///      that the export operations test.

#include "ai.h"
#include "c4d.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class AbstractTranslator;
class Module;
class ModuleManager;
class RenderContext;

// ---------------------------------------------------------------------------------------------
// Registration

/// Plug-in message with which the integration asks every plug-in to register its modules; the
/// message data is a `C4DtoAModuleRegistration`.
constexpr Int32 C4DTOA_MSG_REGISTER_MODULES = 1033567;
/// Plug-in message that tells the plug-ins that the integration unloads; no data.
constexpr Int32 C4DTOA_MSG_UNLOAD = C4DTOA_MSG_REGISTER_MODULES + 1;
/// Plug-in message that asks the running integration for its module API version; the data is a
/// pointer to an Int32 preset to `C4DTOA_API_VERSION`, which the integration overwrites with its
/// own version (left unchanged when nobody answers).
constexpr Int32 C4DTOA_MSG_GET_API_VERSION = 1034766;
/// The module API version that this layer implements.
constexpr Int32 C4DTOA_API_VERSION = 14;

/// The host node type of the integration's Arnold tag, which carries an object's Arnold
/// parameters in its data container.
constexpr Int32 C4DTOA_ARNOLD_TAG = 1033600;

/// The record sent with `C4DTOA_MSG_REGISTER_MODULES`. It belongs to the sender; plug-ins only
/// read it during the message.
struct C4DtoAModuleRegistration
{
    ModuleManager* manager;
    Int32 apiVersion;
};
static_assert(offsetof(C4DtoAModuleRegistration, manager) == 0 &&
                  offsetof(C4DtoAModuleRegistration, apiVersion) == 8 &&
                  sizeof(C4DtoAModuleRegistration) == 16,
              "The registration record is a fixed binary layout shared with the integration");

/// Makes the translator for `node`, or answers null when the module does not translate it. The
/// caller owns the translator and destroys it through its virtual destructor.
using TranslatorFactory = AbstractTranslator* (*)(BaseList2D* node, RenderContext* context);

/// One translator module: a name, where it was loaded from, and its translator factory.
class Module
{
public:
    /// A module named `name`, with the plug-in's path and its description path below it (both
    /// empty when the SDK layer has no path), no factory and API version `C4DTOA_API_VERSION`.
    explicit Module(const String& name);
    virtual ~Module();

    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    /// The name given at construction, as 8-bit text.
    const std::string& GetName() const { return m_name; }
    /// The loading plug-in's path, empty when the SDK layer reported none.
    const std::string& GetPluginPath() const { return m_pluginPath; }
    /// Where the module's parameter descriptions lie, below the plug-in path; empty without one.
    const std::string& GetDescriptionPath() const { return m_descriptionPath; }
    /// The API version the module was built against.
    Int32 GetApiVersion() const { return m_apiVersion; }

    /// Stores the factory; null removes it.
    void SetTranslatorFactory(TranslatorFactory factory) { m_factory = factory; }
    /// The stored factory, or null.
    TranslatorFactory GetTranslatorFactory() const { return m_factory; }

private:
    std::string m_name;
    std::string m_pluginPath;
    std::string m_descriptionPath;
    TranslatorFactory m_factory = nullptr;
    Int32 m_apiVersion = C4DTOA_API_VERSION;
};

/// The registered modules, in registration order. Owns every module handed to it.
class ModuleManager
{
public:
    ModuleManager() = default;
    /// Deletes the kept modules through their virtual destructors.
    ~ModuleManager();

    ModuleManager(const ModuleManager&) = delete;
    ModuleManager& operator=(const ModuleManager&) = delete;

    /// Takes `module` over. Asks the running integration for its API version
    /// (`C4DTOA_MSG_GET_API_VERSION`, preset to `C4DTOA_API_VERSION`); when the module's version
    /// differs, prints "[c4dtoa] Module %s is incompatible (API version is %d, current is %d)"
    /// with the name, the module's and the current version, and deletes the module. Otherwise
    /// appends it. A null module is ignored.
    void AddModule(Module* module);

    /// Number of kept modules.
    Int32 GetModuleCount() const { return static_cast<Int32>(m_modules.size()); }
    /// The kept module at `index` in registration order, or null outside 0 .. count - 1.
    Module* GetModule(Int32 index) const;

    /// Offers `node` to the kept modules' factories in registration order and answers the first
    /// translator returned; null when none translates the node. The caller owns the translator.
    AbstractTranslator* CreateTranslator(BaseList2D* node, RenderContext* context) const;

private:
    std::vector<std::unique_ptr<Module>> m_modules;
};

// ---------------------------------------------------------------------------------------------
// Render context

/// The host's table of translators, through which a generator reaches the translators of its
/// generated objects. Implemented by the host program.
class TranslatorRegistry
{
public:
    /// The translator of `object`, made through the module manager when it has none yet; null
    /// when no module translates the object. The registry keeps ownership.
    virtual AbstractTranslator* FindOrCreateTranslator(BaseObject* object) = 0;
    /// Notes that `dependent` must be exported again whenever `dependency` changes.
    virtual void RecordDependency(AbstractTranslator* dependent,
                                  AbstractTranslator* dependency) = 0;

protected:
    ~TranslatorRegistry() = default;
};

/// The state of one render that every translator of it shares. Owned by the host.
class RenderContext
{
public:
    RenderContext() = default;

    /// The Arnold universe that nodes are created in; null means Arnold's default universe.
    AtUniverse* GetUniverse() const { return m_universe; }
    void SetUniverse(AtUniverse* universe) { m_universe = universe; }

    /// Scene units per Arnold unit; 1.0 unless set.
    Float GetSceneScale() const { return m_sceneScale; }
    void SetSceneScale(Float scale) { m_sceneScale = scale; }

    /// Whether object transforms get one matrix key per motion key (else a single key).
    Bool IsTransformMotionBlur() const { return m_transformMotionBlur; }
    void SetTransformMotionBlur(Bool enabled) { m_transformMotionBlur = enabled; }

    /// The host's translator registry, or null when the host gives none (generated children are
    /// then not exported).
    TranslatorRegistry* GetTranslatorRegistry() const { return m_registry; }
    void SetTranslatorRegistry(TranslatorRegistry* registry) { m_registry = registry; }

private:
    AtUniverse* m_universe = nullptr;
    Float m_sceneScale = 1.0;
    Bool m_transformMotionBlur = false;
    TranslatorRegistry* m_registry = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Update bits: the update word collects them while changes are detected; the export flags say
// what the current export is for.

/// The object's transform changed.
constexpr UInt32 C4DTOA_UPDATE_MATRIX = 0x01;
/// The object's geometry changed (for generators also: the generator cache changed).
constexpr UInt32 C4DTOA_UPDATE_DATA = 0x02;
/// The object's materials changed.
constexpr UInt32 C4DTOA_UPDATE_MATERIAL = 0x04;
/// The object's parameters changed.
constexpr UInt32 C4DTOA_UPDATE_PARAMETERS = 0x08;
/// Everything: what a new translator holds.
constexpr UInt32 C4DTOA_UPDATE_ALL = 0x0F;
/// The bits for which a translator exports its data beyond the transform.
constexpr UInt32 C4DTOA_UPDATE_DATA_MASK = C4DTOA_UPDATE_DATA | C4DTOA_UPDATE_PARAMETERS;

// ---------------------------------------------------------------------------------------------
// Translators

/// Converts a host vector into Arnold space. With `scale` exactly 1.0 each component is only
/// narrowed to float; otherwise it is multiplied by `scale` in double precision and narrowed.
/// With `flipZ` the sign of `out.z` is then flipped (a zero becomes a negative zero).
void ConvertVectorToArnold(const Vector& in, AtVector& out, Float scale, Bool flipZ);

/// The base of every translator: one host node, at most one Arnold node, and the update word and
/// export flags through which the host steers exports.
///
/// The virtual operations are declared in the integration's table order; derived classes add
/// theirs after them.
class AbstractTranslator
{
public:
    /// A translator of `node` in `context` (either may be null). It holds no Arnold node; its
    /// update word and export flags hold `C4DTOA_UPDATE_ALL`, so it is exported in full once.
    AbstractTranslator(BaseList2D* node, RenderContext* context);
    /// Leaves the Arnold node to its universe.
    virtual ~AbstractTranslator();

    AbstractTranslator(const AbstractTranslator&) = delete;
    AbstractTranslator& operator=(const AbstractTranslator&) = delete;

    /// The data container of the object's Arnold tag (`C4DTOA_ARNOLD_TAG`) when
    /// `GetArnoldNodeType` names a type and the node is an object with such a tag; else null.
    virtual BaseContainer* GetArnoldTagData();
    /// When no Arnold node is held and `GetArnoldNodeType` names a type: creates a node of that
    /// type in the context's universe, named with the explicit name when one was set, else with a
    /// unique name from the object's path ("/Parent/Child", "_1", "_2" ... appended while the
    /// name is taken), and keeps it. Creates nothing for the empty type or when a node is held.
    virtual void CreateArnoldNode();
    /// Makes sure the Arnold node exists: calls `CreateArnoldNode` when none is held.
    virtual void SyncArnoldNode();
    /// Remembers the state that `DetectChanges` compares with next time; clears the export flags.
    virtual void StoreState();
    /// Adds update bits for what changed since `StoreState`. This base detects nothing.
    virtual void DetectChanges();
    /// The Arnold node type this translator makes; "" for none (never null).
    virtual const char* GetArnoldNodeType();
    /// Prepares the Arnold node for `keyCount` motion keys. This base does nothing.
    virtual void PrepareMotionKeys(Int32 keyCount);
    /// Exports motion step `step` (0 .. keyCount - 1). This base does nothing.
    virtual void ExportMotionStep(Int32 step);

    /// Appends `name` to the type-name list and makes it the current type name.
    void AddTypeName(const char* name);
    /// The type names in the order they were added (bases first).
    const std::vector<std::string>& GetTypeNames() const { return m_typeNames; }
    /// The last type name added; "" when none was.
    const char* GetTypeName() const { return m_typeName.c_str(); }

    /// The host node, or null.
    BaseList2D* GetC4DNode() const { return m_node; }
    /// The host node as an object for geometry translators; null for other translators.
    BaseObject* GetC4DObject() const { return m_object; }
    /// The render context, or null.
    RenderContext* GetRenderContext() const { return m_context; }
    /// The Arnold node, null until one was created.
    AtNode* GetArnoldNode() const { return m_arnoldNode; }

    /// Sets the name that `CreateArnoldNode` gives the node; "" or null returns to path names.
    void SetArnoldNodeName(const char* name);
    /// The explicit name, "" when none is set.
    const std::string& GetArnoldNodeName() const { return m_explicitName; }

    /// The update bits collected since the last `BeginExport`.
    UInt32 GetUpdateWord() const { return m_updateWord; }
    /// Adds `bits` to the update word.
    void AddUpdateBits(UInt32 bits) { m_updateWord |= bits; }
    /// What the current export is for (`C4DTOA_UPDATE_*` bits).
    UInt32 GetExportFlags() const { return m_exportFlags; }
    /// Starts an export: adds the update word to the export flags and clears the update word.
    void BeginExport();

protected:
    /// Geometry translators name their host node as an object.
    void SetC4DObject(BaseObject* object) { m_object = object; }
    /// Clears the export flags (the end of an export).
    void ClearExportFlags() { m_exportFlags = 0; }

private:
    std::string MakeUniqueNodeName() const;

    BaseList2D* m_node;
    BaseObject* m_object = nullptr;
    RenderContext* m_context;
    AtNode* m_arnoldNode = nullptr;
    std::vector<std::string> m_typeNames;
    std::string m_typeName;
    std::string m_explicitName;
    UInt32 m_updateWord = C4DTOA_UPDATE_ALL;
    UInt32 m_exportFlags = C4DTOA_UPDATE_ALL;
};

namespace c4dtoa_detail
{
/// A host dirty counter as the last `StoreState` saw it.
class StoredDirty
{
public:
    void Store(UInt32 dirty)
    {
        m_dirty = dirty;
        m_stored = true;
    }
    /// Whether `dirty` differs from the stored counter; false while none was stored.
    Bool Changed(UInt32 dirty) const { return m_stored && dirty != m_dirty; }

private:
    UInt32 m_dirty = 0;
    Bool m_stored = false;
};
} // namespace c4dtoa_detail

/// The base of translators of host objects that become Arnold shapes: the transform as the
/// node's "matrix" motion keys, the shape's id and its render visibility.
class AbstractGeometryTranslator : public AbstractTranslator
{
public:
    /// A translator of the object `node`; adds the type name "AbstractGeometryTranslator".
    AbstractGeometryTranslator(BaseList2D* node, RenderContext* context);
    ~AbstractGeometryTranslator() override;

    /// Remembers the object's global matrix and data dirty counter; clears the export flags.
    void StoreState() override;
    /// Adds `C4DTOA_UPDATE_MATRIX` when the global matrix changed and
    /// `C4DTOA_UPDATE_PARAMETERS` when the object's data changed since `StoreState`; nothing
    /// before the first `StoreState` (a new translator is exported in full anyway).
    void DetectChanges() override;
    /// With an Arnold node and an object: attaches a new "matrix" array of `keyCount` keys when
    /// the context has transform motion blur, else of one key (each key holding the current
    /// transform), and with export flags in `C4DTOA_UPDATE_DATA_MASK` hands node, Arnold tag and
    /// key count to the tag export. Otherwise does nothing.
    void PrepareMotionKeys(Int32 keyCount) override;
    /// With an Arnold node and an object: at step 0 the shape's "id" (a stable hash of the node
    /// name) and, for an object switched off for rendering, "visibility" 0; at every step the
    /// matrix key `step` when the node's "matrix" array holds it (never past its keys).
    /// Otherwise does nothing.
    void ExportMotionStep(Int32 step) override;

protected:
    /// Writes onto `node` the parameters of its Arnold node type that the object's Arnold tag
    /// holds (nothing when `tag` is null). The tag's container keeps each parameter under the
    /// absolute value of the djb2 hash of "<node type>.<parameter>" as a signed 32-bit number
    /// ("curves.basis": 184316771). Integers set integer, unsigned (same bits), boolean
    /// (non-zero) and byte (0 to 255) parameters and enums by index; floats set float parameters;
    /// texts set text parameters and enums by value. Other pairings, other parameter types and
    /// the node's "name" are left alone. The values are single ones: `keyCount` keys no
    /// parameter here.
    void ExportArnoldTagParameters(AtNode* node, BaseTag* tag, Int32 keyCount);

private:
    std::optional<Matrix> m_storedMg;
    c4dtoa_detail::StoredDirty m_storedData;
};

/// The base of translators of generators: by default no Arnold node of its own, the generated
/// objects (the generator cache) exported through their own translators.
class ObjectGeneratorTranslator : public AbstractGeometryTranslator
{
public:
    /// A translator of the generator `node`; adds the type name "ObjectGeneratorTranslator".
    ObjectGeneratorTranslator(BaseList2D* node, RenderContext* context);
    ~ObjectGeneratorTranslator() override;

    /// Creates nothing.
    void CreateArnoldNode() override;
    /// Also remembers the generator cache's dirty counter.
    void StoreState() override;
    /// Also adds `C4DTOA_UPDATE_DATA` when the generator cache changed since `StoreState`.
    void DetectChanges() override;
    /// "": no node of its own.
    const char* GetArnoldNodeType() override;

    /// When the object is enabled: under this translator's own lock, rebuilds the list of
    /// generated objects (every object of the generator cache: the cache object, its siblings
    /// and all their descendants, depth first) when the cache changed since the last rebuild,
    /// then finds or creates each one's translator through the context's registry and records
    /// it as a dependency of this one. Does nothing without object, context or registry. The
    /// registry must not call back into this translator's `ExportCacheChildren`.
    virtual void ExportCacheChildren();

    /// The generated objects found by the last rebuild, in cache order.
    std::vector<BaseObject*> GetCacheChildren() const;

private:
    mutable std::mutex m_childrenMutex;
    std::vector<BaseObject*> m_cacheChildren;
    BaseObject* m_childrenCache = nullptr;
    UInt32 m_childrenCacheDirty = 0;
    Bool m_childrenValid = false;
    c4dtoa_detail::StoredDirty m_storedCache;
};
