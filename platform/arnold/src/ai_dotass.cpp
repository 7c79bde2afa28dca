/*
 * Renders a universe as .ass scene text in one string in memory, then writes that string to disk
 * in a single step. AiASSWrite walks the nodes and calls AppendNode for those the mask selects;
 * AppendNode passes the values that were set to AppendValue, which leaves arrays to AppendArray
 * and single elements to AppendElement. The helpers only append to the shared string and report no
 * errors, so failure can come only from the arguments or from the file itself.
 */
#include "ai_internal.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
using ai_layer::Slot;
using ai_layer::Value;

// Scalars per line in array values; composite elements go one per line.
constexpr uint32_t kScalarsPerLine = 16;

void AppendFloat(std::string& out, float f)
{
    // 9 significant digits read back to the same single-precision bits.
    char buffer[32];
    // 0.1f comes out as 0.100000001, and 1.0f as plain 1. The longest results, such as
    // -1.17549435e-38, stay far below the buffer size.
    std::snprintf(buffer, sizeof(buffer), "%.9g", static_cast<double>(f));
    out += buffer;
}

void AppendFloats(std::string& out, const float* f, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
        {
            out += ' ';
        }
        AppendFloat(out, f[i]);
    }
}

// Puts a backslash before quotes and backslashes; other characters, line breaks included, pass
// through unchanged. The text must not be null.
void AppendQuoted(std::string& out, const char* text)
{
    out += '"';
    for (const char* p = text; *p != '\0'; ++p)
    {
        if (*p == '"' || *p == '\\')
        {
            out += '\\';
        }
        out += *p;
    }
    out += '"';
}

bool NeedsQuotes(const char* name)
{
    // An empty name written bare would leave nothing on the line, so it becomes a pair of quotes.
    if (name[0] == '\0')
    {
        return true;
    }
    for (const char* p = name; *p != '\0'; ++p)
    {
        // With a signed char, UTF-8 bytes above 0x7F would be negative and count as below the
        // space.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c <= ' ' || c == '"' || c == '{' || c == '}' || c == '#' || c == '\\')
        {
            return true;
        }
    }
    return false;
}

// Used both for a node's own name line and for references to it, so the two spellings always
// agree.
void AppendName(std::string& out, const char* name)
{
    if (NeedsQuotes(name))
    {
        AppendQuoted(out, name);
    }
    else
    {
        out += name;
    }
}

void AppendUnsigned(std::string& out, unsigned value)
{
    out += std::to_string(value);
}

// Appends one element of the given type, read from raw storage.
void AppendElement(std::string& out, uint8_t type, const unsigned char* p)
{
    if (ai_layer::HasFloatComponents(type))
    {
        // Sixteen floats fit the largest composite type, the 4x4 matrix.
        float f[16];
        const size_t size = ai_layer::ElementSize(type);
        std::memcpy(f, p, size);
        AppendFloats(out, f, static_cast<int>(size / sizeof(float)));
        return;
    }
    switch (type)
    {
    case AI_TYPE_BYTE:
    case AI_TYPE_BOOLEAN:
    {
        const uint8_t b = *p;
        if (type == AI_TYPE_BOOLEAN)
        {
            // Any nonzero byte counts as on, so a boolean element that was never written shows as
            // on.
            out += b != 0 ? "on" : "off";
        }
        else
        {
            AppendUnsigned(out, b);
        }
        break;
    }
    case AI_TYPE_INT:
    case AI_TYPE_ENUM:
    {
        int i;
        std::memcpy(&i, p, sizeof(i));
        out += std::to_string(i);
        break;
    }
    case AI_TYPE_UINT:
    {
        unsigned u;
        std::memcpy(&u, p, sizeof(u));
        AppendUnsigned(out, u);
        break;
    }
    case AI_TYPE_STRING:
    {
        const char* s;
        std::memcpy(&s, p, sizeof(s));
        // The empty string handle is a null pointer, and so is a string element that was never
        // written.
        AppendQuoted(out, s != nullptr ? s : "");
        break;
    }
    case AI_TYPE_NODE:
    {
        const AtNode* n;
        std::memcpy(&n, p, sizeof(n));
        if (n != nullptr)
        {
            // Reads the name through the stored pointer, so the referenced node must still exist
            // when the scene is written.
            AppendName(out, AiNodeGetName(n));
        }
        else
        {
            out += "NULL";
        }
        break;
    }
    default:
        // POINTER elements end here: an address has no meaning in a file.
        out += "NULL";
        break;
    }
}

bool IsScalar(uint8_t type)
{
    switch (type)
    {
    case AI_TYPE_BYTE:
    case AI_TYPE_BOOLEAN:
    case AI_TYPE_INT:
    case AI_TYPE_UINT:
    case AI_TYPE_FLOAT:
    case AI_TYPE_ENUM:
        return true;
    default:
        return false;
    }
}

// Writes a header of element count, key count and type, then the elements with the keys run
// together. Twenty INT elements with one key give "20 1 INT", a line of 16 values and a line of 4.
// An empty array is just its header line.
void AppendArray(std::string& out, const AtArray& a)
{
    AppendUnsigned(out, a.nelements);
    out += ' ';
    AppendUnsigned(out, a.nkeys);
    out += ' ';
    out += ai_layer::TypeName(a.type);
    out += '\n';
    const size_t size = ai_layer::ElementSize(a.type);
    const uint64_t total = static_cast<uint64_t>(a.nelements) * a.nkeys;
    const uint32_t perLine = IsScalar(a.type) ? kScalarsPerLine : 1;
    for (uint64_t i = 0; i < total; ++i)
    {
        out += (i % perLine == 0) ? "  " : " ";
        AppendElement(out, a.type, a.data.get() + i * size);
        // Ends a full line or the last, partly filled one. A single test for both keeps a total of
        // 32 from getting an extra blank line.
        if (i % perLine == perLine - 1 || i + 1 == total)
        {
            out += '\n';
        }
    }
}

// Writes one " name value" line. An ARRAY slot needs a non-null array and an ENUM slot an index
// inside its value list, so callers pass only values that were set.
void AppendValue(std::string& out, const Slot& slot, const Value& v)
{
    out += ' ';
    out += slot.name.c_str();
    out += ' ';
    switch (slot.type)
    {
    case AI_TYPE_STRING:
        AppendQuoted(out, v.str.c_str());
        break;
    case AI_TYPE_ENUM:
        // The value's text is written, not its index.
        AppendQuoted(out, (*slot.enumValues)[static_cast<size_t>(v.pod.i)].c_str());
        break;
    case AI_TYPE_ARRAY:
        AppendArray(out, *v.array);
        return; // ends with its own newline
    case AI_TYPE_NODE:
    {
        const void* ptr = v.pod.ptr;
        unsigned char raw[sizeof(void*)];
        std::memcpy(raw, &ptr, sizeof(ptr));
        AppendElement(out, AI_TYPE_NODE, raw);
        break;
    }
    default:
    {
        // POD values sit at the start of the union in the same layout as array elements.
        unsigned char raw[sizeof(v.pod)];
        std::memcpy(raw, &v.pod, sizeof(v.pod));
        if (slot.type == AI_TYPE_BOOLEAN)
        {
            // Array elements keep booleans as one byte, so the bool is turned into an explicit 0
            // or 1 for AppendElement.
            raw[0] = v.pod.b ? 1 : 0;
        }
        AppendElement(out, slot.type, raw);
        break;
    }
    }
    out += '\n';
}

// The words are those that AiNodeDeclare accepts as categories.
const char* CategoryName(int category)
{
    switch (category)
    {
    case AI_USERDEF_CONSTANT:
        return "constant";
    case AI_USERDEF_UNIFORM:
        return "uniform";
    case AI_USERDEF_VARYING:
        return "varying";
    case AI_USERDEF_INDEXED:
        return "indexed";
    default:
        return "constant";
    }
}

void AppendNode(std::string& out, const AtNode& node)
{
    out += '\n';
    out += node.entry->name.c_str();
    out += "\n{\n";
    // Slot 0 of each node type is its name. It is written here without quotes where possible, and
    // the parameter loop below therefore starts at 1.
    if (!node.values[0].str.empty())
    {
        out += " name ";
        AppendName(out, node.values[0].str.c_str());
        out += '\n';
    }
    const auto& params = node.entry->params;
    for (size_t i = 1; i < params.size(); ++i)
    {
        // Pointers mean nothing outside the process that set them.
        if (node.isSet[i] && params[i].slot.type != AI_TYPE_POINTER)
        {
            AppendValue(out, params[i].slot, node.values[i]);
        }
    }
    // The entries, values and set flags of user data are parallel lists sharing one index. The
    // declaration is written even for data that was never set, and comes before the value so that
    // a reader knows the type first.
    for (size_t i = 0; i < node.userEntries.size(); ++i)
    {
        const AtUserParamEntry& e = *node.userEntries[i];
        out += " declare ";
        out += e.slot.name.c_str();
        out += ' ';
        out += CategoryName(e.category);
        out += ' ';
        // Only constant data needs the word ARRAY, since the other categories imply it: "constant
        // ARRAY RGB", but "uniform RGB".
        if (e.category == AI_USERDEF_CONSTANT && e.slot.type == AI_TYPE_ARRAY)
        {
            out += "ARRAY ";
        }
        out += ai_layer::TypeName(e.slot.type == AI_TYPE_ARRAY ? e.slot.subtype : e.slot.type);
        out += '\n';
        if (node.userSet[i])
        {
            AppendValue(out, e.slot, node.userValues[i]);
        }
    }
    out += "}\n";
}
} // namespace

AI_API int AiASSWrite(const AtUniverse* universe, const char* filename, int mask, bool, bool)
{
    const AtUniverse* u = universe != nullptr ? universe : ai_layer::DefaultUniverse();
    // The default universe may be absent too, so the result of the fallback is tested rather than
    // the argument.
    if (u == nullptr || filename == nullptr)
    {
        ai_layer::Log(AI_SEVERITY_ERROR, "AiASSWrite: no universe or no file name");
        return AI_ERROR;
    }
    std::string out = "### Arnold scene source\n### written by AiASSWrite\n";
    for (const auto& [serial, node] : u->nodes)
    {
        if ((node->entry->typeMask & mask) != 0)
        {
            AppendNode(out, *node);
        }
    }
    // Opened only once the text is complete. Binary mode keeps line ends as single newlines on
    // every platform, and an existing file is replaced.
    std::FILE* file = std::fopen(filename, "wb");
    if (file == nullptr)
    {
        ai_layer::Log(AI_SEVERITY_ERROR, "AiASSWrite: cannot open '%s' for writing", filename);
        return AI_ERROR;
    }
    const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    // Closed even after a short write, so the handle is released. Buffered data may reach the disk
    // only now, so a full disk can show up here first.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
    {
        ai_layer::Log(AI_SEVERITY_ERROR, "AiASSWrite: could not write '%s'", filename);
        return AI_ERROR;
    }
    return AI_SUCCESS;
}
