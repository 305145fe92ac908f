/*
 * Converts points to and from the 41-byte little-endian record, and checks and mends them before
 * they are written. Encode always writes the current form. Decode tells the two forms apart by
 * their first four bytes and returns the bytes used, so a caller can walk a buffer record by
 * record. SameRecord compares encodings, so the memory-only fields take no part.
 */
#include "document/DataPoint.h"

#include <cmath>
#include <cstring>

namespace {
// The file format is little-endian whatever the machine; these helpers say so where the
// bytes are assembled.
template <typename T> T LoadLE(const unsigned char* p) {
    // Assembling least significant byte first makes the result independent of the machine's byte
    // order; 4-byte types take only the low 32 bits.
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        v |= std::uint64_t(p[i]) << (8 * i);
    T out;
    if constexpr (sizeof(T) == 8) {
        std::memcpy(&out, &v, 8);
    } else {
        const auto narrow = static_cast<std::uint32_t>(v);
        std::memcpy(&out, &narrow, sizeof(T));
    }
    return out;
}

template <typename T> void StoreLE(unsigned char* p, T value) {
    std::uint64_t v = 0;
    if constexpr (sizeof(T) == 8) {
        std::memcpy(&v, &value, 8);
    } else {
        std::uint32_t narrow = 0;
        std::memcpy(&narrow, &value, sizeof(T));
        v = narrow;
    }
    for (std::size_t i = 0; i < sizeof(T); ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}
} // namespace

bool CDataPoint::SameRecord(const CDataPoint& other) const {
    return DataRecord::Encode(*this) == DataRecord::Encode(other);
}

namespace DataRecord {

Bytes Encode(const CDataPoint& point) {
    Bytes b{};
    StoreLE<std::uint32_t>(&b[0], kTimeMarker);
    StoreLE<std::int64_t>(&b[4], point.time);
    // Direction is stored before velocity, unlike the order of the fields in memory.
    StoreLE<double>(&b[12], point.direction);
    StoreLE<double>(&b[20], point.velocity);
    StoreLE<std::int32_t>(&b[28], point.belowResolution ? point.alphaCount | kBelowResolutionBit
                                                        : point.alphaCount);
    StoreLE<std::int32_t>(&b[32], point.betaCount);
    StoreLE<std::int32_t>(&b[36], point.particleCount);
    b[40] = point.marker;
    return b;
}

std::size_t Decode(const unsigned char* data, std::size_t available, CDataPoint& point) {
    if (available < 4)
        return 0;
    std::size_t at = 0;
    // A current record begins with kTimeMarker, and any other first word is the older form's
    // 32-bit time. Example: 33 bytes that start with the marker return 0, since the current form
    // needs 41.
    if (LoadLE<std::uint32_t>(data) == kTimeMarker) {
        if (available < kSize)
            return 0;
        point.time = LoadLE<std::int64_t>(data + 4);
        at = 12;
    } else {
        if (available < kOlderSize)
            return 0;
        point.time = LoadLE<std::int32_t>(data); // sign-extended
        at = 4;
    }
    point.direction = LoadLE<double>(data + at);
    point.velocity = LoadLE<double>(data + at + 8);
    const auto alpha = LoadLE<std::int32_t>(data + at + 16);
    // Only a non-negative alpha count can carry the flag, which is then cleared from the count; a
    // negative count is kept as read.
    point.belowResolution = alpha >= 0 && (alpha & kBelowResolutionBit) != 0;
    point.alphaCount = point.belowResolution ? alpha & ~kBelowResolutionBit : alpha;
    point.betaCount = LoadLE<std::int32_t>(data + at + 20);
    point.particleCount = LoadLE<std::int32_t>(data + at + 24);
    point.marker = data[at + 28];
    point.auxCount = 0;
    return at + 29;
}

bool IsSound(const CDataPoint& point) {
    return std::isfinite(point.velocity) && point.direction >= 0.0 && point.direction <= 360.0;
}

Mend MendRecord(CDataPoint& point) {
    if (!std::isfinite(point.direction) || !std::isfinite(point.velocity))
        return Mend::Dropped;
    if (IsSound(point))
        return Mend::Kept;
    // fmod keeps the sign of its argument: -10 stays -10 and then becomes 350, while 400 becomes
    // 40.
    double d = std::fmod(point.direction, 360.0);
    if (d < 0.0)
        d += 360.0; // may round up to exactly 360, which is still inside
    point.direction = d;
    return Mend::Wrapped;
}

} // namespace DataRecord
