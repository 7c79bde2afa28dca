#pragma once

// Basic value types, type codes and string handles of the renderer's API.

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(_WIN32)
#define AI_API __declspec(dllimport)
#else
#define AI_API __attribute__((visibility("default")))
#endif

#define __AI_FILE__ __FILE__
#define __AI_LINE__ __LINE__

// Type codes of parameters and array elements.
#define AI_TYPE_BYTE 0x00
#define AI_TYPE_INT 0x01
#define AI_TYPE_UINT 0x02
#define AI_TYPE_BOOLEAN 0x03
#define AI_TYPE_FLOAT 0x04
#define AI_TYPE_RGB 0x05
#define AI_TYPE_RGBA 0x06
#define AI_TYPE_VECTOR 0x07
#define AI_TYPE_VECTOR2 0x09
#define AI_TYPE_STRING 0x0A
#define AI_TYPE_POINTER 0x0B
#define AI_TYPE_NODE 0x0C
#define AI_TYPE_ARRAY 0x0D
#define AI_TYPE_MATRIX 0x0E
#define AI_TYPE_ENUM 0x0F
#define AI_TYPE_NONE 0xFF

/// A point or direction of three single-precision floats.
struct AtVector
{
    float x, y, z;
};

/// A pair of single-precision floats (texture coordinates).
struct AtVector2
{
    float x, y;
};

/// A colour of three single-precision floats.
struct AtRGB
{
    float r, g, b;
};

/// A colour with alpha.
struct AtRGBA
{
    float r, g, b, a;
};

/// A 4x4 matrix, row-major; data[3] is the translation row.
struct AtMatrix
{
    float data[4][4];
};

/// The identity matrix.
AI_API AtMatrix AiM4Identity();

/// Interns a text: equal texts give the same pointer for the life of the process. nullptr and
/// the empty text both give nullptr (the empty handle).
AI_API const char* AiCreateAtStringData_private(const char* text);

/// An interned string handle: two handles are equal exactly when their texts are equal.
class AtString
{
public:
    /// The empty string.
    AtString() = default;
    /// Interns the text; nullptr and "" give the empty string.
    explicit AtString(const char* s) : data_(AiCreateAtStringData_private(s)) {}

    /// The text; never null ("" for the empty string).
    const char* c_str() const { return data_ ? data_ : ""; }
    size_t length() const { return data_ ? std::strlen(data_) : 0; }
    bool empty() const { return data_ == nullptr; }

    // Interning makes equal texts share one pointer, so comparing handles compares texts.
    bool operator==(const AtString& other) const { return data_ == other.data_; }
    bool operator!=(const AtString& other) const { return data_ != other.data_; }

private:
    const char* data_ = nullptr;
};
