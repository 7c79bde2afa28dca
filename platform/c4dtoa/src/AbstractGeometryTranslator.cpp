#include "c4dtoa_api.h"

#include "HostText.h"

#include <algorithm>
#include <string>

namespace
{

const AtString g_matrixParam("matrix");
const AtString g_idParam("id");
const AtString g_visibilityParam("visibility");
const AtString g_nameParam("name");

// Arnold's arrays count their keys in a byte.
constexpr Int32 kMaxMotionKeys = 255;

/// The host transform in Arnold space: conjugated with the z flip, so both the axes' z
/// components and the z axis itself change sign, and the translation scaled.
AtMatrix ConvertMatrixToArnold(const Matrix& mg, Float scale)
{
    AtVector x, y, z, off;
    ConvertVectorToArnold(mg.v1, x, 1.0, true);
    ConvertVectorToArnold(mg.v2, y, 1.0, true);
    ConvertVectorToArnold(mg.v3, z, 1.0, true);
    ConvertVectorToArnold(mg.off, off, scale, true);
    AtMatrix m = AiM4Identity();
    m.data[0][0] = x.x;
    m.data[0][1] = x.y;
    m.data[0][2] = x.z;
    m.data[1][0] = y.x;
    m.data[1][1] = y.y;
    m.data[1][2] = y.z;
    m.data[2][0] = -z.x;
    m.data[2][1] = -z.y;
    m.data[2][2] = -z.z;
    m.data[3][0] = off.x;
    m.data[3][1] = off.y;
    m.data[3][2] = off.z;
    return m;
}

bool SameVector(const Vector& a, const Vector& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool SameMatrix(const Matrix& a, const Matrix& b)
{
    return SameVector(a.off, b.off) && SameVector(a.v1, b.v1) && SameVector(a.v2, b.v2) &&
           SameVector(a.v3, b.v3);
}

/// FNV-1a over the node name: the same name gives the same id in every session, which keeps
/// id-based AOVs stable between renders.
unsigned HashNodeName(const char* name)
{
    uint32_t hash = 2166136261u;
    for (const char* c = name; *c != '\0'; ++c)
    {
        hash ^= static_cast<unsigned char>(*c);
        hash *= 16777619u;
    }
    return hash;
}

/// The tag's id of a node parameter: the absolute value of the djb2 hash of
/// "<node type>.<parameter>" taken as a signed 32-bit number. The integration's tag descriptions
/// number their parameters this way, so the id of a parameter is the same for every object and
/// every session.
Int32 TagParameterId(const char* nodeType, const char* param)
{
    uint32_t hash = 5381u;
    for (const char* text : {nodeType, ".", param})
    {
        for (const char* c = text; *c != '\0'; ++c)
        {
            hash = hash * 33u + static_cast<unsigned char>(*c);
        }
    }
    // Negated in unsigned arithmetic: a hash of 2^31 has no positive counterpart and stays
    // itself instead of overflowing.
    const auto signedHash = static_cast<Int32>(hash);
    return signedHash < 0 ? static_cast<Int32>(0u - hash) : signedHash;
}

/// Writes the value that the tag's container holds under `id` onto the node's parameter, with
/// the setter of the parameter's type. The tag stores integers, floats and texts: integers go to
/// integer, boolean and byte parameters and to enums by index (the tag's menus store the chosen
/// entry's index), floats to float parameters, texts to text parameters and to enums by value.
/// Any other pairing, and parameters of other types (arrays, vectors, colours, matrices, nodes),
/// are not the tag's to set and are left alone.
void WriteTagParameter(AtNode* node, const AtParamEntry* param, const BaseContainer& data, Int32 id)
{
    const AtString name = AiParamGetName(param);
    const uint8_t type = AiParamGetType(param);
    switch (data.GetType(id))
    {
    case DA_LONG:
    {
        const Int32 value = data.GetInt32(id);
        if (type == AI_TYPE_INT || type == AI_TYPE_ENUM)
        {
            // An index outside an enum is refused and logged by Arnold itself.
            AiNodeSetInt(node, name, value);
        }
        else if (type == AI_TYPE_UINT)
        {
            // The container's integers are 32-bit: unsigned values from 2^31 up arrive as
            // negative ones with the same bits.
            AiNodeSetUInt(node, name, static_cast<unsigned>(value));
        }
        else if (type == AI_TYPE_BOOLEAN)
        {
            AiNodeSetBool(node, name, value != 0);
        }
        else if (type == AI_TYPE_BYTE && value >= 0 && value <= 255)
        {
            AiNodeSetByte(node, name, static_cast<uint8_t>(value));
        }
        break;
    }
    case DA_REAL:
        if (type == AI_TYPE_FLOAT)
        {
            AiNodeSetFlt(node, name, static_cast<float>(data.GetFloat(id)));
        }
        break;
    case DA_STRING:
        if (type == AI_TYPE_STRING || type == AI_TYPE_ENUM)
        {
            const std::string text = c4dtoa_detail::ToStdString(data.GetString(id));
            AiNodeSetStr(node, name, AtString(text.c_str()));
        }
        break;
    default:
        break;
    }
}

bool HasParameter(const AtNode* node, const AtString& param)
{
    return AiNodeEntryLookUpParameter(AiNodeGetNodeEntry(node), param) != nullptr;
}

Float SceneScale(const RenderContext* context)
{
    return context != nullptr ? context->GetSceneScale() : 1.0;
}

} // namespace

AbstractGeometryTranslator::AbstractGeometryTranslator(BaseList2D* node, RenderContext* context)
    : AbstractTranslator(node, context)
{
    // Geometry translators are only made for objects.
    SetC4DObject(static_cast<BaseObject*>(node));
    AddTypeName("AbstractGeometryTranslator");
}

AbstractGeometryTranslator::~AbstractGeometryTranslator() = default;

void AbstractGeometryTranslator::StoreState()
{
    AbstractTranslator::StoreState();
    if (BaseObject* object = GetC4DObject())
    {
        m_storedMg = object->GetMg();
        m_storedData.Store(object->GetDirty(DIRTYFLAGS_DATA));
    }
}

void AbstractGeometryTranslator::DetectChanges()
{
    AbstractTranslator::DetectChanges();
    BaseObject* object = GetC4DObject();
    if (object == nullptr)
    {
        return;
    }
    // The global matrix, not the object's own dirty counter: moving a parent moves the object.
    if (m_storedMg && !SameMatrix(object->GetMg(), *m_storedMg))
    {
        AddUpdateBits(C4DTOA_UPDATE_MATRIX);
    }
    if (m_storedData.Changed(object->GetDirty(DIRTYFLAGS_DATA)))
    {
        AddUpdateBits(C4DTOA_UPDATE_PARAMETERS);
    }
}

void AbstractGeometryTranslator::PrepareMotionKeys(Int32 keyCount)
{
    AtNode* node = GetArnoldNode();
    BaseObject* object = GetC4DObject();
    if (node == nullptr || object == nullptr)
    {
        return;
    }
    const RenderContext* context = GetRenderContext();
    Int32 keys = 1;
    if (context != nullptr && context->IsTransformMotionBlur())
    {
        keys = std::clamp(keyCount, 1, kMaxMotionKeys);
    }
    if (HasParameter(node, g_matrixParam))
    {
        AtArray* matrices = AiArrayAllocate(1, static_cast<uint8_t>(keys), AI_TYPE_MATRIX);
        if (matrices != nullptr)
        {
            // Every key starts at the current transform, so keys whose step never runs do not
            // hold the allocator's poison.
            const AtMatrix current = ConvertMatrixToArnold(object->GetMg(), SceneScale(context));
            for (Int32 key = 0; key < keys; ++key)
            {
                AiArraySetMtx(matrices, static_cast<uint32_t>(key), current);
            }
            AiNodeSetArray(node, g_matrixParam, matrices);
        }
    }
    if ((GetExportFlags() & C4DTOA_UPDATE_DATA_MASK) != 0)
    {
        ExportArnoldTagParameters(node, object->GetTag(C4DTOA_ARNOLD_TAG), keys);
    }
}

void AbstractGeometryTranslator::ExportMotionStep(Int32 step)
{
    AtNode* node = GetArnoldNode();
    BaseObject* object = GetC4DObject();
    if (node == nullptr || object == nullptr)
    {
        return;
    }
    if (step == 0)
    {
        if (HasParameter(node, g_idParam))
        {
            AiNodeSetUInt(node, g_idParam, HashNodeName(AiNodeGetName(node)));
        }
        if (object->GetRenderMode() == MODE_OFF && HasParameter(node, g_visibilityParam))
        {
            AiNodeSetByte(node, g_visibilityParam, 0);
        }
    }
    if (step < 0 || !HasParameter(node, g_matrixParam))
    {
        return;
    }
    AtArray* matrices = AiNodeGetArray(node, g_matrixParam);
    if (matrices == nullptr || step >= static_cast<Int32>(AiArrayGetNumKeys(matrices)))
    {
        return;
    }
    AiArraySetMtx(matrices, static_cast<uint32_t>(step),
                  ConvertMatrixToArnold(object->GetMg(), SceneScale(GetRenderContext())));
}

void AbstractGeometryTranslator::ExportArnoldTagParameters(AtNode* node, BaseTag* tag, Int32)
{
    const BaseContainer* data = tag != nullptr ? tag->GetDataInstance() : nullptr;
    const AtNodeEntry* entry = AiNodeGetNodeEntry(node);
    if (data == nullptr || entry == nullptr)
    {
        return;
    }
    const char* nodeType = AiNodeEntryGetName(entry);
    const int count = AiNodeEntryGetNumParams(entry);
    for (int i = 0; i < count; ++i)
    {
        const AtParamEntry* param = AiNodeEntryGetParameter(entry, i);
        const AtString name = AiParamGetName(param);
        // The node's name is the translator's; a tag does not rename it.
        if (name == g_nameParam)
        {
            continue;
        }
        WriteTagParameter(node, param, *data, TagParameterId(nodeType, name.c_str()));
    }
}
