#include "c4dtoa_api.h"

namespace
{

/// Every object of a cache, depth first. Cache objects are not part of the scene that the host
/// walks, so the generator lists them all, also those below an object that no module translates
/// (a null that only groups); their global matrices place them without their parents' nodes.
void CollectCacheObjects(BaseObject* first, std::vector<BaseObject*>& objects)
{
    for (BaseObject* op = first; op != nullptr; op = op->GetNext())
    {
        objects.push_back(op);
        CollectCacheObjects(op->GetDown(), objects);
    }
}

} // namespace

ObjectGeneratorTranslator::ObjectGeneratorTranslator(BaseList2D* node, RenderContext* context)
    : AbstractGeometryTranslator(node, context)
{
    AddTypeName("ObjectGeneratorTranslator");
}

ObjectGeneratorTranslator::~ObjectGeneratorTranslator() = default;

void ObjectGeneratorTranslator::CreateArnoldNode() {}

void ObjectGeneratorTranslator::StoreState()
{
    AbstractGeometryTranslator::StoreState();
    if (BaseObject* object = GetC4DObject())
    {
        m_storedCache.Store(object->GetDirty(DIRTYFLAGS_CACHE));
    }
}

void ObjectGeneratorTranslator::DetectChanges()
{
    AbstractGeometryTranslator::DetectChanges();
    BaseObject* object = GetC4DObject();
    if (object != nullptr && m_storedCache.Changed(object->GetDirty(DIRTYFLAGS_CACHE)))
    {
        AddUpdateBits(C4DTOA_UPDATE_DATA);
    }
}

const char* ObjectGeneratorTranslator::GetArnoldNodeType()
{
    return "";
}

void ObjectGeneratorTranslator::ExportCacheChildren()
{
    BaseObject* object = GetC4DObject();
    RenderContext* context = GetRenderContext();
    if (object == nullptr || context == nullptr || !object->GetDeformMode())
    {
        return;
    }
    TranslatorRegistry* registry = context->GetTranslatorRegistry();
    if (registry == nullptr)
    {
        return;
    }

    std::lock_guard<std::mutex> lock(m_childrenMutex);
    BaseObject* cache = object->GetCache();
    const UInt32 cacheDirty = object->GetDirty(DIRTYFLAGS_CACHE);
    // A rebuilt cache may reuse the old root's address, so the dirty counter decides as well.
    if (!m_childrenValid || cache != m_childrenCache || cacheDirty != m_childrenCacheDirty)
    {
        m_childrenValid = false;
        m_cacheChildren.clear();
        CollectCacheObjects(cache, m_cacheChildren);
        m_childrenCache = cache;
        m_childrenCacheDirty = cacheDirty;
        m_childrenValid = true;
    }
    for (BaseObject* child : m_cacheChildren)
    {
        if (AbstractTranslator* translator = registry->FindOrCreateTranslator(child))
        {
            registry->RecordDependency(this, translator);
        }
    }
}

std::vector<BaseObject*> ObjectGeneratorTranslator::GetCacheChildren() const
{
    std::lock_guard<std::mutex> lock(m_childrenMutex);
    return m_cacheChildren;
}
