#include "tracking/ParticleDetection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Draws masks from ASCII art: '#' is a set pixel, anything else clear; row r of the art is
// mask row top + r.
void Paint(ParticleMask& mask, int left, int top, const std::vector<std::string>& art) {
    for (std::size_t r = 0; r < art.size(); ++r)
        for (std::size_t c = 0; c < art[r].size(); ++c)
            if (art[r][c] == '#')
                mask.Set(left + static_cast<int>(c), top + static_cast<int>(r), true);
}

ParticleList Find(ParticleMask& mask, std::uint32_t minSize) {
    ParticleList list;
    FindParticles(mask, minSize, list);
    return list;
}

// A frame pair whose words are `base` everywhere; Poke sets a word of the second frame at
// mask coordinates (x, y), remembering that the rows are stored bottom-up.
struct Frames {
    std::vector<std::uint16_t> first = std::vector<std::uint16_t>(320 * 240, 1000);
    std::vector<std::uint16_t> second = first;
    static std::size_t Index(int x, int y) { return static_cast<std::size_t>(239 - y) * 320 + x; }
    void Poke(int x, int y, std::uint16_t firstWord, std::uint16_t secondWord) {
        first[Index(x, y)] = firstWord;
        second[Index(x, y)] = secondWord;
    }
    FramePixels F1() const { return {first.data(), first.size(), 320, 240}; }
    FramePixels F2() const { return {second.data(), second.size(), 320, 240}; }
};

} // namespace

TEST(BuildMasks, IdenticalFramesMarkNothing) {
    Frames f;
    ParticleMask alpha, beta;
    alpha.Set(5, 5, true); // cleared first
    BuildMasks(f.F1(), f.F2(), kFullFrame, 0, alpha, beta);
    EXPECT_EQ(alpha.CountSet(), 0);
    EXPECT_EQ(beta.CountSet(), 0);
}

TEST(BuildMasks, SignedDifferenceDecidesTheMaskAndRowsAreBottomUp) {
    struct Case {
        std::uint16_t first, second;
        std::int32_t threshold;
        bool alpha, beta;
    };
    const Case cases[] = {
        {1000, 4000, 2000, true, false},  // grew brighter by 3000
        {4000, 1000, 2000, false, true},  // grew darker
        {1000, 3000, 2000, false, false}, // exactly the threshold: not marked
        {1000, 3001, 2000, true, false},
        {40000, 0, 2000, true, false}, // 40000 as a signed 16-bit difference is -25536
        {0, 40000, 2000, false, true}, // and the other way round +25536
        {1000, 1001, 0, true, false},  // threshold 0 marks any difference
        {1000, 1000, 0, false, false},
        {32767, 0, 32767, false, false}, // +32767 is not above 32767
        {0, 32767, 32767, false, false}, // -32767 is not below -32767
        // 0 - 32768 wraps to the word 32768, read as -32768: the one difference that a
        // threshold of 32767 still marks
        {0, 32768, 32767, true, false},
        {0, 32768, 32768, false, false}, // from 32768 on nothing is marked
        {65535, 0, 2000, false, false},  // the word difference 65535 is -1: no change
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " -> " << c.second << " t " << c.threshold);
        Frames f;
        f.Poke(7, 3, c.first, c.second);
        ParticleMask alpha, beta;
        BuildMasks(f.F1(), f.F2(), kFullFrame, c.threshold, alpha, beta);
        EXPECT_EQ(alpha.Get(7, 3), c.alpha);
        EXPECT_EQ(beta.Get(7, 3), c.beta);
        EXPECT_EQ(alpha.CountSet() + beta.CountSet(), (c.alpha || c.beta) ? 1 : 0);
    }
}

TEST(BuildMasks, OnlyPixelsInsideTheCropRectangleAreMarked) {
    Frames f;
    for (auto& w : f.second)
        w = 60000; // every pixel differs strongly
    ParticleMask alpha, beta;
    const TrackRect crop{10, 20, 30, 25};
    BuildMasks(f.F1(), f.F2(), crop, 2000, alpha, beta);
    EXPECT_EQ(alpha.CountSet() + beta.CountSet(), 20 * 5);
    EXPECT_TRUE(beta.Get(10, 20) || alpha.Get(10, 20));
    EXPECT_FALSE(beta.Get(30, 20) || alpha.Get(30, 20));
    EXPECT_FALSE(beta.Get(10, 25) || alpha.Get(10, 25));
    EXPECT_FALSE(beta.Get(9, 22) || alpha.Get(9, 22));
}

TEST(BuildMasks, ShortOrStrangeFramesNeverReadOutside) {
    Frames f;
    for (auto& w : f.second)
        w = 9000;
    ParticleMask alpha, beta;
    // Only the first 10 rows of the bitmap (the bottom ten rows) are held by both frames.
    std::vector<std::uint16_t> shortSecond(f.second.begin(), f.second.begin() + 320 * 10);
    BuildMasks(f.F1(), {shortSecond.data(), shortSecond.size(), 320, 240}, kFullFrame, 2000, alpha,
               beta);
    EXPECT_EQ(alpha.CountSet(), 320 * 10);
    EXPECT_TRUE(alpha.Get(0, 239));
    EXPECT_FALSE(alpha.Get(0, 229));

    // A crop rectangle beyond the frame is cut to it; a zero size marks nothing.
    BuildMasks(f.F1(), f.F2(), {-50, -50, 1000, 1000}, 2000, alpha, beta);
    EXPECT_EQ(alpha.CountSet(), 320 * 240);
    BuildMasks({f.first.data(), f.first.size(), 0, 0}, f.F2(), kFullFrame, 2000, alpha, beta);
    EXPECT_EQ(alpha.CountSet(), 0);
    // A negative threshold marks unchanged pixels too, without overflow at the extreme.
    BuildMasks(f.F1(), f.F1(), kFullFrame, INT32_MIN, alpha, beta);
    EXPECT_EQ(beta.CountSet(), 320 * 240);
}

namespace {

// The masks compared pixel by pixel, literally: the reference for BuildMasks.
void LiteralMasks(const FramePixels& first, const FramePixels& second, const TrackRect& crop,
                  std::int32_t threshold, ParticleMask& alpha, ParticleMask& beta) {
    alpha.Clear();
    beta.Clear();
    if (first.width <= 0 || first.height <= 0 || !first.words || !second.words)
        return;
    const std::size_t count = std::min(first.count, second.count);
    for (int y = std::max(crop.top, 0); y < std::min(crop.bottom, 240); ++y) {
        for (int x = std::max(crop.left, 0); x < std::min(crop.right, 320); ++x) {
            const std::int64_t row = std::int64_t(first.height) - 1 - y;
            const std::int64_t i = row * first.width + x;
            if (row < 0 || x >= first.width || i >= std::int64_t(count))
                continue;
            const int d = std::int16_t(std::uint16_t(first.words[i] - second.words[i]));
            const bool darker = d > std::int64_t(threshold);
            beta.Set(x, y, darker);
            alpha.Set(x, y, !darker && d < -std::int64_t(threshold));
        }
    }
}

} // namespace

TEST(BuildMasks, SameAsTheLiteralComparisonOnRandomFrames) {
    std::mt19937 rng(7);
    const auto any = [&](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };
    const std::int32_t extremes[] = {INT32_MIN, -40000, -32769, -32768, -1,       0,
                                     32766,     32767,  32768,  40000,  INT32_MAX};
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        // Odd sizes, short frames and crops beyond the frame, besides the usual full frame.
        const bool usual = round % 4 == 0;
        const int width = usual ? 320 : any(1, 400);
        const int height = usual ? 240 : any(1, 300);
        std::vector<std::uint16_t> first(std::size_t(width) * height), second(first.size());
        const std::int32_t threshold =
            round % 3 == 0 ? extremes[rng() % std::size(extremes)] : any(0, 3000);
        // Random differences of any spread, and every tenth one on an edge that decides.
        const std::int64_t t = threshold;
        const std::int64_t edges[] = {t - 1, t, t + 1, -t - 1, -t, -t + 1, -32768, 32767, 0};
        const unsigned spread = 1u << any(0, 16);
        for (std::size_t i = 0; i < first.size(); ++i) {
            first[i] = std::uint16_t(rng());
            const std::int64_t d = rng() % 10 == 0 ? edges[rng() % std::size(edges)]
                                                   : std::int64_t(rng() % spread) - spread / 2;
            second[i] = std::uint16_t(first[i] - std::uint16_t(d));
        }
        const std::size_t count = usual ? first.size() : std::size_t(any(0, int(first.size())));
        const TrackRect crop =
            usual ? kFullFrame
                  : TrackRect{any(-20, 330), any(-20, 250), any(-20, 340), any(-20, 260)};
        const FramePixels f1{first.data(), count, width, height};
        const FramePixels f2{second.data(), first.size(), width, height};
        ParticleMask alpha, beta, literalAlpha, literalBeta;
        // Whatever the masks held before is gone.
        for (int n = 0; n < 2000; ++n) {
            alpha.Set(any(0, 319), any(0, 239), true);
            beta.Set(any(0, 319), any(0, 239), true);
        }
        BuildMasks(f1, f2, crop, threshold, alpha, beta);
        LiteralMasks(f1, f2, crop, threshold, literalAlpha, literalBeta);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                ASSERT_EQ(alpha.Get(x, y), literalAlpha.Get(x, y)) << x << "," << y;
                ASSERT_EQ(beta.Get(x, y), literalBeta.Get(x, y)) << x << "," << y;
            }
    }
}

TEST(FindParticles, ShapesFromTheRegionGrowing) {
    struct Case {
        const char* name;
        std::vector<std::string> art;
        std::uint32_t minSize;
        ParticleList expected;
        int pixelsLeft;
    };
    const std::vector<Case> cases = {
        {"3x3 block", {"###", "###", "###"}, 5, {{4, 6, 7, 9}}, 9},
        {"2x2 block cleared", {"##", "##"}, 5, {}, 0},
        {"plus sign, min size 1", {".#.", "###", ".#."}, 1, {{5, 6, 6, 9}, {4, 6, 7, 9}}, 5},
        {"plus sign, min size 5", {".#.", "###", ".#."}, 5, {}, 0},
        // Rows below the seed grow left and right only through the columns beside the seed.
        {"diamond",
         {"..#..", ".###.", "#####", ".###.", "..#.."},
         1,
         {{6, 6, 7, 11}, {4, 6, 9, 11}},
         13},
        // The bottom bar's seed lies between the two arms; the column scan at its seed row
        // reaches up the right arm.
        {"u shape", {"#.#", "#.#", "###"}, 1, {{4, 6, 5, 9}, {6, 6, 7, 9}, {5, 6, 7, 9}}, 7},
        {"single pixel", {"#"}, 1, {{4, 6, 5, 7}}, 1},
        {"single pixel below min size", {"#"}, 2, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleMask mask;
        Paint(mask, 4, 6, c.art);
        EXPECT_EQ(Find(mask, c.minSize), c.expected);
        EXPECT_EQ(mask.CountSet(), c.pixelsLeft);
    }
}

TEST(FindParticles, ClearingASmallRegionClearsWhateverLiesInItsRectangle) {
    ParticleMask mask;
    // The rectangle of the top-left region (3 by 3, area 9 < 10) also holds the lone pixel
    // at its bottom right corner, which goes with it.
    Paint(mask, 0, 0, {"###", "#..", "#.#"});
    EXPECT_EQ(Find(mask, 10), ParticleList{});
    EXPECT_EQ(mask.CountSet(), 0);
}

TEST(FindParticles, RegionsAtTheFrameEdges) {
    ParticleMask mask;
    for (int y = 0; y < 240; ++y)
        mask.Set(319, y, true); // the last column, top to bottom
    Paint(mask, 0, 237, {"###", "###", "###"});
    EXPECT_EQ(Find(mask, 5), (ParticleList{{319, 0, 320, 240}, {0, 237, 3, 240}}));

    ParticleMask full;
    for (int x = 0; x < 320; ++x)
        for (int y = 0; y < 240; ++y)
            full.Set(x, y, true);
    EXPECT_EQ(Find(full, 5), ParticleList{kFullFrame});
}

// Of more than 256 particles the largest are kept, wherever they lie, in seed order: a
// picture full of particles is measured all over, not in a strip of its first rows.
TEST(FindParticles, KeepsThe256LargestInSeedOrder) {
    ParticleMask mask;
    // 20 by 16 = 320 blocks 16 by 15 apart: 2 by 3 pixels, and 3 by 3 in the last four rows.
    for (int by = 0; by < 16; ++by)
        for (int bx = 0; bx < 20; ++bx)
            Paint(mask, bx * 16, by * 15,
                  by < 12 ? std::vector<std::string>{"##", "##", "##"}
                          : std::vector<std::string>{"###", "###", "###"});
    const ParticleList list = Find(mask, 6);
    ASSERT_EQ(list.size(), 256u);
    // The 80 large ones and the first 176 small ones.
    EXPECT_EQ(list.front(), (TrackRect{0, 0, 2, 3}));
    EXPECT_EQ(list[175], (TrackRect{15 * 16, 8 * 15, 15 * 16 + 2, 8 * 15 + 3}));
    EXPECT_EQ(list[176], (TrackRect{0, 12 * 15, 3, 12 * 15 + 3}));
    EXPECT_EQ(list.back(), (TrackRect{19 * 16, 15 * 15, 19 * 16 + 3, 15 * 15 + 3}));
    // Regions left out stay in the mask.
    EXPECT_TRUE(mask.Get(16 * 16, 8 * 15));
}

TEST(FindParticles, PixelsOfAParticleOutsideItsRectangleSeedLaterParticles) {
    ParticleMask mask;
    // The seed's run is one pixel wide, so the row below does not widen the rectangle; the
    // rest of that row becomes a particle of its own.
    Paint(mask, 10, 10, {"#...", "####"});
    EXPECT_EQ(Find(mask, 1), (ParticleList{{10, 10, 11, 12}, {11, 11, 14, 12}}));
}

namespace {

// The region search done literally, with every row of the region scanned again for every
// column and every seed tested against every particle: the reference for FindParticles.
ParticleList LiteralFindParticles(ParticleMask& m, std::uint32_t minSize) {
    ParticleList list;
    ParticleMask inside; // the pixels inside the rectangles found
    for (int y0 = 0; y0 < 240 && list.size() < std::size_t(kGatheredParticles); ++y0) {
        for (int x0 = 0; x0 < 320 && list.size() < std::size_t(kGatheredParticles); ++x0) {
            if (!m.Get(x0, y0) || inside.Get(x0, y0))
                continue;
            int left = x0, top = y0, right = x0, bottom = y0;
            while (right < 319 && m.Get(right + 1, y0))
                ++right;
            while (bottom < 239 && m.Get(x0, bottom + 1))
                ++bottom;
            for (int k = x0 + 1; k <= right; ++k) {
                for (int g = top + 1; g <= bottom; ++g) {
                    int l = x0, r = x0;
                    if (x0 > 0 && m.Get(x0 - 1, g))
                        for (l = x0 - 1; l > 0 && m.Get(l - 1, g); --l) {
                        }
                    if (x0 < 319 && m.Get(x0 + 1, g))
                        for (r = x0 + 1; r < 319 && m.Get(r + 1, g); ++r) {
                        }
                    left = std::min(left, l);
                    right = std::max(right, r);
                }
                if (m.Get(k, y0)) {
                    int u = y0, d = y0;
                    while (u > 0 && m.Get(k, u - 1))
                        --u;
                    while (d < 239 && m.Get(k, d + 1))
                        ++d;
                    top = std::min(top, u);
                    bottom = std::max(bottom, d);
                }
            }
            const Particle p{left, top, right + 1, bottom + 1};
            if (static_cast<std::uint64_t>(p.Area()) >= minSize) {
                list.push_back(p);
                for (int y = p.top; y < p.bottom; ++y)
                    for (int x = p.left; x < p.right; ++x)
                        inside.Set(x, y, true);
            } else {
                m.ClearRect(p);
            }
        }
    }
    // A particle is kept when fewer than 256 are larger or as large and seeded earlier.
    ParticleList kept;
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::size_t ahead = 0;
        for (std::size_t j = 0; j < list.size(); ++j)
            ahead += list[j].Area() > list[i].Area() || (list[j].Area() == list[i].Area() && j < i);
        if (ahead < 256)
            kept.push_back(list[i]);
    }
    return kept;
}

} // namespace

TEST(FindParticles, SameAsTheLiteralSearchOnRandomMasks) {
    std::mt19937 rng(42);
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        ParticleMask mask;
        const int kind = round % 3;
        if (kind == 0) { // salt: single pixels of every density
            const unsigned percent = 1 + rng() % 60;
            for (int y = 0; y < 240; ++y)
                for (int x = 0; x < 320; ++x)
                    if (rng() % 100 < percent)
                        mask.Set(x, y, true);
        } else { // blobs and bars of any shape, touching and overlapping
            for (int n = rng() % 400; n > 0; --n) {
                const int x = rng() % 320, y = rng() % 240;
                const int w = 1 + rng() % (kind == 1 ? 6 : 40), h = 1 + rng() % (kind == 1 ? 6 : 3);
                for (int yy = y; yy < std::min(240, y + h); ++yy)
                    for (int xx = x; xx < std::min(320, x + w); ++xx)
                        if (rng() % 8 != 0)
                            mask.Set(xx, yy, true);
            }
        }
        ParticleMask literal = mask;
        const std::uint32_t minSize = rng() % 12;
        EXPECT_EQ(Find(mask, minSize), LiteralFindParticles(literal, minSize));
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                ASSERT_EQ(mask.Get(x, y), literal.Get(x, y)) << x << "," << y;
    }
}
