/*
 * Holds at most one Arnold node for a host node and tracks what the next export must cover.
 * SyncArnoldNode creates the node through the virtual CreateArnoldNode, which takes its type from
 * the virtual GetArnoldNodeType, so derived classes can replace either step. Change bits gather in
 * the update word, BeginExport moves them into the export flags, and StoreState clears those
 * flags, so it has to come last in an export.
 */
#include "c4dtoa_api.h"

#include "HostText.h"

#include <string>
#include <vector>

AbstractTranslator::AbstractTranslator(BaseList2D* node, RenderContext* context)
    : m_node(node), m_context(context)
{
}

AbstractTranslator::~AbstractTranslator() = default;

BaseContainer* AbstractTranslator::GetArnoldTagData()
{
    const char* type = GetArnoldNodeType();
    if (type == nullptr || type[0] == '\0' || m_object == nullptr)
    {
        return nullptr;
    }
    BaseTag* tag = m_object->GetTag(C4DTOA_ARNOLD_TAG);
    return tag != nullptr ? tag->GetDataInstance() : nullptr;
}

void AbstractTranslator::CreateArnoldNode()
{
    if (m_arnoldNode != nullptr)
    {
        return;
    }
    const char* type = GetArnoldNodeType();
    if (type == nullptr || type[0] == '\0')
    {
        return;
    }
    // An explicit name is passed on as it stands; only path names are checked against names
    // already taken.
    const std::string name = m_explicitName.empty() ? MakeUniqueNodeName() : m_explicitName;
    AtUniverse* universe = m_context != nullptr ? m_context->GetUniverse() : nullptr;
    m_arnoldNode = AiNode(universe, AtString(type), AtString(name.c_str()));
}

void AbstractTranslator::SyncArnoldNode()
{
    if (m_arnoldNode == nullptr)
    {
        CreateArnoldNode();
    }
}

void AbstractTranslator::StoreState()
{
    ClearExportFlags();
}

void AbstractTranslator::DetectChanges() {}

const char* AbstractTranslator::GetArnoldNodeType()
{
    return "";
}

void AbstractTranslator::PrepareMotionKeys(Int32) {}

void AbstractTranslator::ExportMotionStep(Int32) {}

void AbstractTranslator::AddTypeName(const char* name)
{
    m_typeNames.emplace_back(name != nullptr ? name : "");
    m_typeName = m_typeNames.back();
}

void AbstractTranslator::SetArnoldNodeName(const char* name)
{
    m_explicitName = name != nullptr ? name : "";
}

void AbstractTranslator::BeginExport()
{
    // Or-ing keeps flags left by an export that never reached StoreState, so their work is still
    // done.
    m_exportFlags |= m_updateWord;
    m_updateWord = 0;
}

std::string AbstractTranslator::MakeUniqueNodeName() const
{
    // The object path names the node the way the scene shows it, which keeps .ass files and
    // Arnold's log readable; objects are listed from the root down.
    std::vector<std::string> names;
    if (m_object != nullptr)
    {
        for (const BaseObject* op = m_object; op != nullptr; op = op->GetUp())
        {
            names.push_back(c4dtoa_detail::ToStdString(op->GetName()));
        }
    }
    else if (m_node != nullptr)
    {
        names.push_back(c4dtoa_detail::ToStdString(m_node->GetName()));
    }
    std::string path;
    // The names were gathered from the object up to the root, so walking backwards yields
    // "/Parent/Child".
    for (auto it = names.rbegin(); it != names.rend(); ++it)
    {
        path += '/';
        path += *it;
    }
    if (path.empty())
    {
        path = "/";
    }

    const AtUniverse* universe = m_context != nullptr ? m_context->GetUniverse() : nullptr;
    std::string name = path;
    // Each try extends the bare path, not the previous try: "/Cube", "/Cube_1", then "/Cube_2".
    for (unsigned suffix = 1; AiNodeLookUpByName(universe, AtString(name.c_str())) != nullptr;
         ++suffix)
    {
        name = path + "_" + std::to_string(suffix);
    }
    return name;
}
