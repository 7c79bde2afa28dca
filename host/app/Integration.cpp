/*
 * Keeps one entry per translated object, reachable by object, by translator and by creation
 * serial, and drives each translator through its export. ExportScene makes entries for the
 * hierarchy and then exports them; Update exports again those whose update word is set. A
 * generator's ExportCacheChildren comes back through FindOrCreateTranslator and RecordDependency,
 * which queue new children in m_pending and count dependents. After the generator's pass the
 * queued children are exported, and children that lost their last dependent are dropped with their
 * nodes.
 */
#include "Integration.h"

#include "PolygonTranslator.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace aurilex_host_app
{

namespace
{
/// Generators are told by their type names, which each base adds: a module's classes carry their
/// own type information, which the host's copy of the bases cannot compare with.
bool IsGenerator(const AbstractTranslator& translator)
{
    const std::vector<std::string>& names = translator.GetTypeNames();
    return std::find(names.begin(), names.end(), "ObjectGeneratorTranslator") != names.end();
}

/// Whether the translator's existing node is of another type than the one it now names.
bool NodeTypeChanged(AbstractTranslator& translator)
{
    AtNode* node = translator.GetArnoldNode();
    // No node yet means nothing to replace, so the caller goes on to an ordinary export.
    if (node == nullptr)
        return false;
    const char* wanted = translator.GetArnoldNodeType();
    const char* held = AiNodeEntryGetName(AiNodeGetNodeEntry(node));
    return std::strcmp(wanted != nullptr ? wanted : "", held != nullptr ? held : "") != 0;
}

// Lists each parent before its children by recursing on GetDown, while siblings are walked in a
// loop: A with child B, followed by C, gives A, B, C. Caches are not followed.
void CollectSceneObjects(BaseObject* first, std::vector<BaseObject*>& objects)
{
    for (BaseObject* op = first; op != nullptr; op = op->GetNext())
    {
        objects.push_back(op);
        CollectSceneObjects(op->GetDown(), objects);
    }
}
} // namespace

Integration::Integration(const ExportSettings& settings)
    : m_manager(std::make_unique<ModuleManager>()), m_motionKeys(settings.motionKeys),
      m_motionSteps(settings.motionSteps)
{
    m_context.SetUniverse(settings.universe);
    m_context.SetSceneScale(settings.sceneScale);
    m_context.SetTransformMotionBlur(settings.transformMotionBlur);
    m_context.SetTranslatorRegistry(this);
}

Integration::~Integration()
{
    Shutdown();
}

void Integration::SetMotion(Int32 keys, Int32 steps)
{
    m_motionKeys = keys;
    m_motionSteps = steps;
}

std::unique_ptr<AbstractTranslator> Integration::MakeTranslator(BaseObject* object)
{
    // Modules are asked first, so a module that translates polygon objects takes precedence over
    // the host's own translator. The manager is null after Shutdown.
    if (m_manager != nullptr)
    {
        if (AbstractTranslator* translator = m_manager->CreateTranslator(object, &m_context))
            return std::unique_ptr<AbstractTranslator>(translator);
    }
    if (object->GetType() == Opolygon)
        return std::make_unique<PolygonTranslator>(object, &m_context);
    return nullptr;
}

Integration::Entry& Integration::AddEntry(BaseObject* object,
                                          std::unique_ptr<AbstractTranslator> translator,
                                          bool sceneObject)
{
    auto entry = std::make_unique<Entry>();
    entry->serial = m_nextSerial++;
    entry->object = object;
    entry->sceneObject = sceneObject;
    // Taken before the next line moves the unique_ptr into the map. The entry stays at this
    // address until m_entries erases it, which lets the other look-ups hold raw pointers.
    Entry& added = *entry;
    m_entries.emplace(added.serial, std::move(entry));
    m_byObject[object] = &added;
    SetTranslator(added, std::move(translator));
    return added;
}

void Integration::SetTranslator(Entry& entry, std::unique_ptr<AbstractTranslator> translator)
{
    // The old key must go first: the assignment below destroys the old translator, and its address
    // would stay in the map.
    if (entry.translator != nullptr)
        m_byTranslator.erase(entry.translator.get());
    entry.translator = std::move(translator);
    if (entry.translator != nullptr)
        m_byTranslator[entry.translator.get()] = &entry;
}

void Integration::ExportScene(BaseObject* first)
{
    m_lastExported.clear();
    std::vector<BaseObject*> objects;
    CollectSceneObjects(first, objects);

    // All translators first, as the integration takes stock of the scene before exporting it.
    std::vector<Entry*> made;
    for (BaseObject* object : objects)
    {
        // A repeated call therefore makes and exports only objects that have no translator yet;
        // changes to the others are left to Update.
        if (m_byObject.count(object) != 0)
            continue;
        std::unique_ptr<AbstractTranslator> translator = MakeTranslator(object);
        if (translator != nullptr)
            made.push_back(&AddEntry(object, std::move(translator), true));
    }
    for (Entry* entry : made)
        Export(*entry);
}

void Integration::Update()
{
    m_lastExported.clear();
    for (const auto& [serial, entry] : m_entries)
        entry->translator->DetectChanges();

    // Objects are gathered before any export, because exports add and remove entries: iterating
    // m_entries meanwhile, or keeping Entry pointers, could touch freed ones.
    std::vector<BaseObject*> changed;
    for (const auto& [serial, entry] : m_entries)
    {
        if (entry->translator->GetUpdateWord() != 0)
            changed.push_back(entry->object);
    }
    for (BaseObject* object : changed)
    {
        // An earlier export in this update may have dropped the object's translator.
        const auto found = m_byObject.find(object);
        if (found == m_byObject.end())
            continue;
        Entry& entry = *found->second;
        if (!NodeTypeChanged(*entry.translator))
        {
            Export(entry);
            continue;
        }

        // The node is reached through the old translator, so it is destroyed before that
        // translator is. The dependencies are taken but not yet dropped, which gives the new
        // translator the chance to reach the same children again.
        AiNodeDestroy(entry.translator->GetArnoldNode());
        const std::vector<AbstractTranslator*> previous = TakeDependencies(entry);
        SetTranslator(entry, nullptr);
        SetTranslator(entry, MakeTranslator(object));
        // A new translator holds every update bit, so it is exported in full.
        if (entry.translator != nullptr)
            Export(entry);
        else
            Drop(&entry);
        // Children that the new translator reached again are kept.
        DropOrphans(previous);
    }
}

void Integration::Export(Entry& entry)
{
    AbstractTranslator& translator = *entry.translator;
    // Recorded before the children are exported, so a generator precedes its children in
    // LastExported.
    m_lastExported.push_back(entry.object);

    translator.BeginExport();
    translator.SyncArnoldNode();
    translator.PrepareMotionKeys(m_motionKeys);
    for (Int32 step = 0; step < m_motionSteps; ++step)
        translator.ExportMotionStep(step);

    if (IsGenerator(translator))
    {
        // Counting starts afresh for this pass. If the last export reached A and B and this one
        // reaches only A, A's count goes 1, 0, 1 and B's goes 1, 0, so DropOrphans below removes B
        // alone.
        const std::vector<AbstractTranslator*> previous = TakeDependencies(entry);
        const size_t mark = m_pending.size();
        // The cast is static because the type name has already been checked and the module's type
        // information cannot be compared with the host's.
        static_cast<ObjectGeneratorTranslator&>(translator).ExportCacheChildren();
        // Entries from `mark` on were queued by this generator. They are copied out and the queue
        // is cut back before the children are exported, since a child that is itself a generator
        // queues into the same vector.
        const std::vector<Entry*> reached(m_pending.begin() + static_cast<std::ptrdiff_t>(mark),
                                          m_pending.end());
        m_pending.resize(mark);
        for (Entry* child : reached)
            Export(*child);
        DropOrphans(previous);
    }

    translator.StoreState();
}

AbstractTranslator* Integration::FindOrCreateTranslator(BaseObject* object)
{
    if (object == nullptr)
        return nullptr;
    const auto found = m_byObject.find(object);
    // A known object is returned without being queued, so reaching it again does not export it
    // again.
    if (found != m_byObject.end())
        return found->second->translator.get();

    std::unique_ptr<AbstractTranslator> translator = MakeTranslator(object);
    if (translator == nullptr)
        return nullptr;
    Entry& entry = AddEntry(object, std::move(translator), false);
    m_pending.push_back(&entry);
    return entry.translator.get();
}

void Integration::RecordDependency(AbstractTranslator* dependent, AbstractTranslator* dependency)
{
    Entry* entry = EntryOf(dependent);
    Entry* reached = EntryOf(dependency);
    // The insert runs last, only when both translators are known, and fails for a repeat. A child
    // reached twice by one generator thus counts once in `dependents`.
    if (entry == nullptr || reached == nullptr || !entry->dependencySet.insert(dependency).second)
        return;
    entry->dependencies.push_back(dependency);
    ++reached->dependents;
}

Integration::Entry* Integration::EntryOf(const AbstractTranslator* translator) const
{
    const auto found = m_byTranslator.find(translator);
    return found != m_byTranslator.end() ? found->second : nullptr;
}

std::vector<AbstractTranslator*> Integration::TakeDependencies(Entry& entry)
{
    std::vector<AbstractTranslator*> taken = std::move(entry.dependencies);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    entry.dependencies.clear();
    entry.dependencySet.clear();
    for (AbstractTranslator* dependency : taken)
    {
        // The pointer serves only as a look-up key here, because the translator it names may
        // already be destroyed.
        if (Entry* reached = EntryOf(dependency))
        {
            assert(reached->dependents > 0);
            --reached->dependents;
        }
    }
    return taken;
}

void Integration::DropOrphans(const std::vector<AbstractTranslator*>& previous)
{
    for (AbstractTranslator* child : previous)
    {
        // Gone already when an earlier drop took it along as one of its own children.
        Entry* entry = EntryOf(child);
        // Entries of the scene hierarchy stay even with no dependents; only those made for
        // generators are removed here.
        if (entry != nullptr && !entry->sceneObject && entry->dependents == 0)
            Drop(entry);
    }
}

// Removes the entry from every look-up before m_entries frees it, as each step reads the entry.
// The children are released first but dropped last, so the removal runs down through nested
// generators.
void Integration::Drop(Entry* entry)
{
    const std::vector<AbstractTranslator*> children = TakeDependencies(*entry);
    if (entry->translator != nullptr)
        AiNodeDestroy(entry->translator->GetArnoldNode());
    SetTranslator(*entry, nullptr);
    m_byObject.erase(entry->object);
    m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), entry), m_pending.end());
    m_entries.erase(entry->serial);
    DropOrphans(children);
}

AbstractTranslator* Integration::TranslatorOf(const BaseObject* object) const
{
    const auto found = m_byObject.find(object);
    return found != m_byObject.end() ? found->second->translator.get() : nullptr;
}

std::vector<BaseObject*> Integration::TranslatedObjects() const
{
    std::vector<BaseObject*> objects;
    for (const auto& [serial, entry] : m_entries)
        objects.push_back(entry->object);
    return objects;
}

void Integration::Shutdown()
{
    // The look-ups hold raw pointers into the entries, so they are emptied first. The manager goes
    // after the last translator. A second call, such as the destructor's after an explicit
    // Shutdown, finds nothing left to do.
    m_pending.clear();
    m_byObject.clear();
    m_byTranslator.clear();
    // Last made, first gone: children go before the generators that reached them.
    while (!m_entries.empty())
        m_entries.erase(std::prev(m_entries.end()));
    m_manager.reset();
}

} // namespace aurilex_host_app
