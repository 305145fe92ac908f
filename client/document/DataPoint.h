#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// One logged flow measurement. The seven stored fields travel in the 41-byte record of the
// document file; the auxiliary count lives in memory only, and copies carry it with the rest.
class CDataPoint {
public:
    CDataPoint() = default;
    CDataPoint(const CDataPoint&) = default;
    CDataPoint& operator=(const CDataPoint&) = default;
    virtual ~CDataPoint() = default;

    double velocity = 0.0;          // micrometres per second
    double direction = 0.0;         // azimuth in degrees
    std::int32_t alphaCount = 0;    // particles in the first frame of the pair
    std::int32_t betaCount = 0;     // particles in the second frame
    std::int32_t particleCount = 0; // particles matched between the frames
    std::int64_t time = 0;          // seconds since 1970-01-01 00:00:00 UTC
    std::int32_t auxCount = 0;      // memory only: 1000 synthetic, 1 rebuilt, 0 otherwise
    std::uint8_t marker = 0;        // 0, or 'A'..'Z'
    // The particles moved less than their own diameter between the two frames: the velocity
    // is too high by an unknown amount (see DataRecord::kBelowResolutionBit for its place).
    bool belowResolution = false;
    // Memory only: the pair's changes looked like particles of the other tone than the one
    // set (the difference method then reads the flow backwards).
    bool otherTone = false;

    // The stored fields are equal (the auxiliary count is not compared).
    bool SameRecord(const CDataPoint& other) const;
};

// The stored record: little-endian, no padding. The current form starts with a time marker
// and a 64-bit time; the older form has a plain 32-bit time in their place.
namespace DataRecord {
inline constexpr std::size_t kSize = 41;
inline constexpr std::size_t kOlderSize = 33;
inline constexpr std::uint32_t kTimeMarker = 0x8000000Au;
// A point below resolution is stored with this bit set in its alpha count, which no figure,
// chart, export or summary uses and which never comes near it (a frame holds at most a few
// hundred particles): readers that do not know the bit keep reading the record, and show
// only a large alpha count. A negative alpha count never carries the flag.
inline constexpr std::int32_t kBelowResolutionBit = 0x40000000;

using Bytes = std::array<unsigned char, kSize>;

// The current form of a point.
Bytes Encode(const CDataPoint& point);
// Decodes one record of either form from `available` bytes at `data`. Returns the bytes
// used (41 or 33), or 0 when the bytes end before the record does.
std::size_t Decode(const unsigned char* data, std::size_t available, CDataPoint& point);

// A record every reader takes at its word: finite numbers and a direction from 0 to 360.
// Readers take a direction outside that range for the sign of the older layout, so no
// writer may store one.
bool IsSound(const CDataPoint& point);

// How a record of a well that holds unsound ones is mended.
enum class Mend { Kept, Wrapped, Dropped };
// Wraps a finite direction outside 0..360 into it (-10 becomes 350, 400 becomes 40); a
// record with a number that is not finite cannot be mended and is to be dropped.
Mend MendRecord(CDataPoint& point);
} // namespace DataRecord
