/*
 * Turns parsed scene descriptions into host nodes and later changes those nodes in place.
 * BuildScene makes each described object together with its whole subtree, then hands it over to
 * the host. ApplyUpdate finds its target by a slash-separated path and checks that the update fits
 * before it touches the node, so a false result leaves the scene as it was. Both go through the
 * same parameter and tag helpers.
 */
#include "SceneBuilder.h"

#include "HostStrings.h"
#include "c4dtoa_api.h"

#include <memory>

namespace aurilex_host_app
{

namespace
{
using aurilex_host::HairObject;
using aurilex_host::Node;

// Writes only the ids that are listed, so parameters that an update leaves out are not set again.
// A text that fails to decode is stored as an empty string.
void SetParameters(Node& node, const ParameterSet& parameters)
{
    for (const auto& [id, value] : parameters.ints)
        node.SetInt32(id, value);
    for (const auto& [id, value] : parameters.floats)
        node.SetFloat(id, value);
    // The scene file's texts are UTF-8 already checked by the reader.
    for (const auto& [id, value] : parameters.strings)
        node.SetString(id, aurilex_host::DecodeUtf8(value).value_or(std::u32string()));
}

void SetArnoldTag(Node& object, const ParameterSet& parameters)
{
    // An existing tag is reused, so an update changes its settings instead of adding a second tag
    // to the object.
    Node* tag = object.Tag(C4DTOA_ARNOLD_TAG);
    if (tag == nullptr)
        tag = &object.AddTag(C4DTOA_ARNOLD_TAG, "Arnold Tag");
    SetParameters(*tag, parameters);
}

std::unique_ptr<Node> MakeObject(const ObjectDesc& desc)
{
    std::unique_ptr<Node> node;
    if (desc.type == aurilex_host::kHairObjectType)
    {
        // Held by its own type until the hair-only setters have run; afterwards it is moved into
        // the general node pointer.
        auto hair = std::make_unique<HairObject>(desc.hair, desc.faults, desc.name);
        hair->Hair().SetContainsNewInterfaceHairData(desc.containsNewInterfaceHairData);
        hair->SetAnswersNamedData(desc.answersNamedData);
        hair->SetAnswersWithoutProvider(desc.answersWithoutProvider);
        node = std::move(hair);
    }
    else if (desc.type == Opolygon)
    {
        node = aurilex_host::MakePolygonObject(desc.polygon, desc.name);
    }
    else
    {
        node = std::make_unique<Node>(desc.type, desc.name);
    }
    node->SetMg(desc.matrix);
    node->SetDeformMode(desc.enabled);
    node->SetRenderMode(desc.renderMode);
    SetParameters(*node, desc.parameters);
    if (desc.arnoldTag)
        SetArnoldTag(*node, *desc.arnoldTag);
    for (const ObjectDesc& child : desc.children)
        node->AddChild(MakeObject(child));
    // At most one cache object is built: the front element, with its own children and cache.
    if (!desc.cache.empty())
        node->SetCache(MakeObject(desc.cache.front()));
    return node;
}

// Takes one path part per level: "Rig/Hair" finds "Rig" among the siblings, then looks for "Hair"
// among its children. The first sibling with a matching name decides; later ones of the same name
// are not tried.
Node* FindAmong(Node* first, const std::string& path)
{
    const size_t slash = path.find('/');
    const std::string name = path.substr(0, slash);
    for (Node* node = first; node != nullptr; node = node->Next())
    {
        if (node->Name() != name)
            continue;
        return slash == std::string::npos ? node : FindAmong(node->Down(), path.substr(slash + 1));
    }
    return nullptr;
}
} // namespace

void BuildScene(aurilex_host::Host& host, const SceneDesc& scene)
{
    for (const ObjectDesc& object : scene.objects)
        host.AddObject(MakeObject(object));
}

Node* FindObject(const aurilex_host::Host& host, const std::string& path)
{
    return FindAmong(host.FirstObject(), path);
}

bool ApplyUpdate(aurilex_host::Host& host, const UpdateDesc& update, std::string* error)
{
    Node* node = FindObject(host, update.object);
    if (node == nullptr)
    {
        if (error != nullptr)
            *error = "no object \"" + update.object + "\" in the scene";
        return false;
    }
    auto* hair = dynamic_cast<HairObject*>(node);
    // Presence counts here, not the value: containsNewInterfaceHairData given as false still
    // requires a hair object.
    const bool changesHair = update.containsNewInterfaceHairData || update.hair || update.faults;
    if (changesHair && hair == nullptr)
    {
        if (error != nullptr)
            *error =
                "\"" + update.object + "\" is not a hair object, but the update changes its hair";
        return false;
    }

    if (update.matrix)
        node->SetMg(*update.matrix);
    SetParameters(*node, update.parameters);
    if (update.arnoldTag)
    {
        SetArnoldTag(*node, *update.arnoldTag);
        // The integration reads tag parameters with the object's data, so a tag change is a
        // change of the object's data.
        node->Touch(DIRTYFLAGS_DATA);
    }
    if (hair != nullptr)
    {
        if (update.hair)
            hair->Hair().SetDescription(*update.hair);
        if (update.faults)
            hair->Hair().Faults() = *update.faults;
        if (update.containsNewInterfaceHairData)
            hair->Hair().SetContainsNewInterfaceHairData(*update.containsNewInterfaceHairData);
    }
    return true;
}

} // namespace aurilex_host_app
