#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// A named field of a card library's configuration record, by byte position, as the settings
// files and the profile store them.
namespace RecordField {

enum class Kind { Int32, Int16, Float };

struct Field {
    const char* key;
    Kind kind;
    std::size_t offset;
};

// The field as an integer: 16-bit fields sign-extended, floats truncated (0 when out of the
// integer range).
inline std::int32_t GetInt(const void* record, const Field& f) {
    const auto* p = static_cast<const std::uint8_t*>(record) + f.offset;
    switch (f.kind) {
    case Kind::Int16: {
        std::int16_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case Kind::Float: {
        float v;
        std::memcpy(&v, p, sizeof v);
        return v > -2e9f && v < 2e9f ? static_cast<std::int32_t>(v) : 0;
    }
    default: {
        std::int32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    }
}

inline float GetFloat(const void* record, const Field& f) {
    if (f.kind != Kind::Float)
        return static_cast<float>(GetInt(record, f));
    float v;
    std::memcpy(&v, static_cast<const std::uint8_t*>(record) + f.offset, sizeof v);
    return v;
}

// Stores an integer: 16-bit fields keep the low 16 bits, floats take the value.
inline void SetInt(void* record, const Field& f, std::int32_t value) {
    auto* p = static_cast<std::uint8_t*>(record) + f.offset;
    switch (f.kind) {
    case Kind::Int16: {
        const auto v = static_cast<std::int16_t>(value);
        std::memcpy(p, &v, sizeof v);
        break;
    }
    case Kind::Float: {
        const auto v = static_cast<float>(value);
        std::memcpy(p, &v, sizeof v);
        break;
    }
    default:
        std::memcpy(p, &value, sizeof value);
        break;
    }
}

inline void SetFloat(void* record, const Field& f, float value) {
    if (f.kind != Kind::Float)
        return SetInt(record, f, static_cast<std::int32_t>(value));
    std::memcpy(static_cast<std::uint8_t*>(record) + f.offset, &value, sizeof value);
}

} // namespace RecordField
