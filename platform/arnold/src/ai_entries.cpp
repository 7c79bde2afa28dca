#include "ai_internal.h"

#include <cstring>
#include <deque>
#include <initializer_list>

namespace
{
using ai_layer::Pod;
using ai_layer::Value;

// Clears the whole union, so the bytes outside the member that is written later are zero as well.
// The string and the array pointer lie outside the union and start from their own defaults.
Value Zero()
{
    Value v;
    std::memset(&v.pod, 0, sizeof(v.pod));
    return v;
}

// Builds one node type's parameter list with the renderer's names, types and defaults.
class EntryBuilder
{
public:
    // Puts "name" in first, so it has index 0 in every type. Node code relies on this and reads a
    // node's name from values[0] without searching.
    EntryBuilder(const char* name, int typeMask)
    {
        entry_.name = AtString(name);
        entry_.typeMask = typeMask;
        Str("name", "");
    }

    EntryBuilder& Str(const char* name, const char* value)
    {
        // Text lives in Value::str, outside the union, so a string default cannot go through
        // Plain.
        Value v = Zero();
        v.str = AtString(value);
        return Add(name, AI_TYPE_STRING, v);
    }
    EntryBuilder& Byte(const char* name, uint8_t value)
    {
        return Plain(name, AI_TYPE_BYTE, &Pod::byte, value);
    }
    EntryBuilder& Int(const char* name, int value)
    {
        return Plain(name, AI_TYPE_INT, &Pod::i, value);
    }
    EntryBuilder& UInt(const char* name, unsigned value)
    {
        return Plain(name, AI_TYPE_UINT, &Pod::u, value);
    }
    EntryBuilder& Bool(const char* name, bool value)
    {
        return Plain(name, AI_TYPE_BOOLEAN, &Pod::b, value);
    }
    EntryBuilder& Flt(const char* name, float value)
    {
        return Plain(name, AI_TYPE_FLOAT, &Pod::f, value);
    }
    EntryBuilder& RGB(const char* name, float r, float g, float b)
    {
        return Plain(name, AI_TYPE_RGB, &Pod::rgb, AtRGB{r, g, b});
    }
    // The zeroed value reads as a null pointer, so a node reference starts out unset.
    EntryBuilder& Node(const char* name) { return Add(name, AI_TYPE_NODE, Zero()); }
    EntryBuilder& Enum(const char* name, std::initializer_list<const char*> values, int index)
    {
        // The new table stays at back() until its address is stored below, so no other table may
        // be added in between.
        EnumTables().emplace_back();
        for (const char* text : values)
        {
            EnumTables().back().push_back(AtString(text));
        }
        // The default is kept as a position in values: index 0 of "basis" means "bezier". It has
        // to lie within the list, because AiNodeGetStr indexes the table with it directly.
        Plain(name, AI_TYPE_ENUM, &Pod::i, index);
        entry_.params.back().slot.enumValues = &EnumTables().back();
        return *this;
    }
    EntryBuilder& Array(const char* name, uint8_t subtype, bool takesIntArray = false)
    {
        // The slot type is ARRAY whatever the elements are. The element type goes into subtype,
        // which AiNodeSetArray compares with the type of the array it is given.
        Add(name, AI_TYPE_ARRAY, Zero());
        entry_.params.back().slot.subtype = subtype;
        entry_.params.back().slot.takesIntArray = takesIntArray;
        return *this;
    }
    // Shapes and cameras hold their transform as a matrix array, one identity key by default.
    EntryBuilder& MatrixArray(const char* name)
    {
        Array(name, AI_TYPE_MATRIX);
        entry_.params.back().defaultIdentityMatrix = true;
        return *this;
    }
    // Appends the parameters that curves and polymesh share. Called last in both chains, it places
    // them after the type's own parameters, and that order fixes their indices in a node's values.
    EntryBuilder& ShapeCommon()
    {
        return MatrixArray("matrix")
            .Byte("visibility", 255)
            .Byte("sidedness", 255)
            .Bool("receive_shadows", true)
            .Bool("self_shadows", true)
            .Bool("invert_normals", false)
            .Flt("ray_bias", 1e-6f)
            .Bool("opaque", true)
            .Bool("matte", false)
            .UInt("id", 0)
            .Flt("motion_start", 0.0f)
            .Flt("motion_end", 1.0f);
    }

    // Moves the entry out, so the builder is used up afterwards. The enum tables live outside the
    // builder, and the slots' pointers to them survive the move.
    AtNodeEntry Take() { return std::move(entry_); }

private:
    // Stable addresses: parameter slots point into these tables.
    static std::deque<std::vector<AtString>>& EnumTables()
    {
        // Allocated once and not deleted, so the slots' pointers hold even while other static
        // objects are being destroyed at exit.
        static auto* tables = new std::deque<std::vector<AtString>>();
        return *tables;
    }

    // A parameter whose default is one plain member; the rest of the value stays zero.
    template <typename T>
    EntryBuilder& Plain(const char* name, uint8_t type, T Pod::*member, T value)
    {
        // T is deduced from both the member pointer and the value, so the two must agree exactly;
        // an int paired with &Pod::u would not compile.
        Value v = Zero();
        v.pod.*member = value;
        return Add(name, type, v);
    }

    EntryBuilder& Add(const char* name, uint8_t type, const Value& value)
    {
        AtParamEntry p;
        p.slot.name = AtString(name);
        p.slot.type = type;
        p.defaultValue = value;
        entry_.params.push_back(p);
        return *this;
    }

    AtNodeEntry entry_;
};

std::vector<AtNodeEntry> BuildEntries()
{
    std::vector<AtNodeEntry> entries;
    // Its camera is the only NODE parameter in the table, so options nodes are the ones that
    // AiNode enters in a universe's referrers.
    entries.push_back(EntryBuilder("options", AI_NODE_OPTIONS)
                          .Int("AA_samples", 1)
                          .Int("xres", 320)
                          .Int("yres", 240)
                          .Node("camera")
                          .Take());
    entries.push_back(EntryBuilder("persp_camera", AI_NODE_CAMERA)
                          .MatrixArray("matrix")
                          .Flt("near_clip", 0.0001f)
                          .Flt("far_clip", 1e30f)
                          .Flt("fov", 54.0f)
                          .Take());
    // Here num_points is the one array that also takes INT elements, which AiNodeSetArray relabels
    // as UINT. The other UINT arrays, such as nsides in polymesh, accept UINT only.
    entries.push_back(EntryBuilder("curves", AI_NODE_SHAPE)
                          .Array("num_points", AI_TYPE_UINT, true)
                          .Array("points", AI_TYPE_VECTOR)
                          .Array("radius", AI_TYPE_FLOAT)
                          .Array("orientations", AI_TYPE_VECTOR)
                          .Array("uvs", AI_TYPE_VECTOR2)
                          .Enum("basis", {"bezier", "b-spline", "catmull-rom", "linear"}, 0)
                          .Enum("mode", {"ribbon", "thick", "oriented"}, 0)
                          .Flt("min_pixel_width", 0.0f)
                          .ShapeCommon()
                          .Take());
    entries.push_back(EntryBuilder("polymesh", AI_NODE_SHAPE)
                          .Array("nsides", AI_TYPE_UINT)
                          .Array("vidxs", AI_TYPE_UINT)
                          .Array("polygon_holes", AI_TYPE_UINT)
                          .Array("vlist", AI_TYPE_VECTOR)
                          .Array("nidxs", AI_TYPE_UINT)
                          .Array("nlist", AI_TYPE_VECTOR)
                          .Array("uvidxs", AI_TYPE_UINT)
                          .Array("uvlist", AI_TYPE_VECTOR2)
                          .Bool("smoothing", false)
                          .Enum("subdiv_type", {"none", "catclark", "linear"}, 0)
                          .Byte("subdiv_iterations", 1)
                          .ShapeCommon()
                          .Take());
    entries.push_back(EntryBuilder("standard_hair", AI_NODE_SHADER)
                          .Flt("base", 1.0f)
                          .RGB("base_color", 1.0f, 1.0f, 1.0f)
                          .Flt("melanin", 1.0f)
                          .Flt("roughness", 0.2f)
                          .Take());
    return entries;
}
} // namespace

// The first call builds the table, and C++ makes concurrent first calls wait for that one
// initialisation. The vector is const from then on, which lets each node keep a plain pointer to
// its entry.
const std::vector<AtNodeEntry>& ai_layer::NodeEntries()
{
    // Never freed, like the string pool whose handles it holds.
    static const auto* entries = new std::vector<AtNodeEntry>(BuildEntries());
    return *entries;
}

AI_API const AtNodeEntry* AiNodeEntryLookUp(const AtString name)
{
    for (const AtNodeEntry& e : ai_layer::NodeEntries())
    {
        if (e.name == name)
        {
            return &e;
        }
    }
    return nullptr;
}

AI_API const char* AiNodeEntryGetName(const AtNodeEntry* entry)
{
    return entry != nullptr ? entry->name.c_str() : nullptr;
}

AI_API int AiNodeEntryGetType(const AtNodeEntry* entry)
{
    return entry != nullptr ? entry->typeMask : AI_NODE_UNDEFINED;
}

AI_API const AtParamEntry* AiNodeEntryLookUpParameter(const AtNodeEntry* entry,
                                                      const AtString param)
{
    if (entry == nullptr)
    {
        return nullptr;
    }
    // IndexOfName answers with the list's size when the name is absent, hence the bound check
    // before the element's address is taken.
    const size_t index = ai_layer::IndexOfName(entry->params, param);
    return index < entry->params.size() ? &entry->params[index] : nullptr;
}

AI_API int AiNodeEntryGetNumParams(const AtNodeEntry* entry)
{
    return entry != nullptr ? static_cast<int>(entry->params.size()) : 0;
}

AI_API const AtParamEntry* AiNodeEntryGetParameter(const AtNodeEntry* entry, int index)
{
    if (entry == nullptr || index < 0 || static_cast<size_t>(index) >= entry->params.size())
    {
        return nullptr;
    }
    return &entry->params[static_cast<size_t>(index)];
}

AI_API AtString AiParamGetName(const AtParamEntry* param)
{
    return param != nullptr ? param->slot.name : AtString();
}

AI_API uint8_t AiParamGetType(const AtParamEntry* param)
{
    return param != nullptr ? param->slot.type : static_cast<uint8_t>(AI_TYPE_NONE);
}

// Gives the element type of an array parameter; for other parameters the subtype was left at
// AI_TYPE_NONE.
AI_API uint8_t AiParamGetSubType(const AtParamEntry* param)
{
    return param != nullptr ? param->slot.subtype : static_cast<uint8_t>(AI_TYPE_NONE);
}
