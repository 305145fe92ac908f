#pragma once

#include "tracking/Particle.h"

#include <array>
#include <cstdint>
#include <vector>

// The program's own 320 by 240 pictures as 16-bit 5-5-5 frames, rows bottom-up like a
// captured frame's pixel data (153600 bytes each).
namespace BuiltinPictures {

inline constexpr int kGreyPicture = 133;  // uniform grey, the start content of the result image
inline constexpr int kTestPicture1 = 168; // eight black blobs on grey
inline constexpr int kTestPicture2 = 169; // the same blobs moved 17 pixels down

// The blobs' bounding rectangles in the first test picture.
inline constexpr std::array<TrackRect, 8> kTestBlobs{{{33, 35, 42, 48},
                                                      {105, 43, 112, 55},
                                                      {238, 51, 261, 70},
                                                      {191, 70, 199, 82},
                                                      {117, 95, 131, 112},
                                                      {61, 154, 70, 164},
                                                      {207, 161, 219, 176},
                                                      {124, 193, 137, 205}}};
inline constexpr int kTestShiftY = 17;

// Grey (red, green and blue 192) and black as 5-5-5 words.
inline constexpr std::uint16_t kGreyWord = (24 << 10) | (24 << 5) | 24;
inline constexpr std::uint16_t kBlackWord = 0;

// The picture with the given resource number; empty for an unknown number.
std::vector<std::uint16_t> Picture(int id);

} // namespace BuiltinPictures
