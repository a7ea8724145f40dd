// Bringing a terrain's grid to another resolution: heights and paint weights
// sampled bilinearly at the same fraction of the edge.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/Math.h"
#include "render/terrain/TerrainData.h"

namespace zv {
namespace {

// A grid of a × a points, row i along Z and column j along X.
std::vector<float> gridOf(uint32_t a, const std::function<float(float row, float col)>& f) {
    std::vector<float> h(static_cast<size_t>(a) * a);
    for (uint32_t i = 0; i < a; ++i)
        for (uint32_t j = 0; j < a; ++j) h[static_cast<size_t>(i) * a + j] = f(static_cast<float>(i), static_cast<float>(j));
    return h;
}

float maxDifference(const std::vector<float>& a, const std::vector<float>& b) {
    float worst = 0.0f;
    for (size_t k = 0; k < a.size(); ++k) worst = std::max(worst, std::fabs(a[k] - b[k]));
    return worst;
}

TEST(TerrainResample, HeightsKeepCornersAndShape) {
    // Hills of one period across the edge, higher along rows than along
    // columns so that swapped axes show.
    const auto hills = [](uint32_t a) {
        const float edge = static_cast<float>(a - 1);
        return gridOf(a, [edge](float i, float j) {
            return 5.0f * std::sin(2.0f * kPi * i / edge) + 2.0f * std::cos(2.0f * kPi * j / edge) + 0.37f * i / edge;
        });
    };
    struct Case {
        const char* name;
        uint32_t from, to;
    };
    for (const Case& c : {Case{"down 1024 to 64", 1024, 64}, Case{"up 64 to 1024", 64, 1024},
                          Case{"256 to 128", 256, 128}, Case{"a 2-point grid up", 2, 64}}) {
        SCOPED_TRACE(c.name);
        const std::vector<float> in = hills(c.from);
        const std::vector<float> out = resampleHeights(in, c.from, c.to);
        ASSERT_EQ(out.size(), size_t{c.to} * c.to);
        const size_t a = c.from, n = c.to;
        EXPECT_EQ(out[0], in[0]);
        EXPECT_EQ(out[n - 1], in[a - 1]);
        EXPECT_EQ(out[(n - 1) * n], in[(a - 1) * a]);
        EXPECT_EQ(out[n * n - 1], in[a * a - 1]);
        if (c.from >= 64) EXPECT_LT(maxDifference(out, hills(c.to)), 0.02f) << "the shape, against the same hills drawn at the new size";
    }
}

TEST(TerrainResample, DownAndBackKeepsTheShape) {
    const auto f = [](float i, float j) {
        return 4.0f * std::sin(i / 1023.0f * 2.0f * kPi) * std::cos(j / 1023.0f * 3.0f * kPi) + i * 0.002f;
    };
    const std::vector<float> original = gridOf(1024, f);
    const std::vector<float> back = resampleHeights(resampleHeights(original, 1024, 64), 64, 1024);
    ASSERT_EQ(back.size(), original.size());
    EXPECT_LT(maxDifference(back, original), 0.05f);
}

TEST(TerrainResample, APlaneStaysThePlaneOnItsOwnAxes) {
    // Bilinear sampling is exact on a plane: row i lands on old row i × 1023 / 63.
    const std::vector<float> plane = gridOf(1024, [](float i, float j) { return 0.01f * i - 0.003f * j; });
    const std::vector<float> out = resampleHeights(plane, 1024, 64);
    const float step = 1023.0f / 63.0f;
    const std::vector<float> expected = gridOf(64, [step](float i, float j) { return 0.01f * i * step - 0.003f * j * step; });
    EXPECT_LT(maxDifference(out, expected), 1e-4f);
}

TEST(TerrainResample, WeightsRoundToTheNearestByte) {
    // From 2 × 2 to 3 × 3: the middle of the top edge halves its two corners,
    // the centre averages all four.
    struct Case {
        const char* name;
        uint8_t c00, c01, c10, c11;  // the byte of layer 2 at the four corners
        uint8_t edge, centre;
    };
    const Case cases[] = {
        {"a half rounds up", 0, 1, 0, 1, 1, 1},
        {"a quarter rounds down", 0, 1, 0, 0, 1, 0},
        {"three quarters round up", 1, 1, 1, 0, 1, 1},
        {"254.5 becomes 255", 254, 255, 255, 254, 255, 255},
        {"full stays full", 255, 255, 255, 255, 255, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> in(2 * 2 * 4, 7);
        in[0 * 4 + 2] = c.c00;
        in[1 * 4 + 2] = c.c01;
        in[2 * 4 + 2] = c.c10;
        in[3 * 4 + 2] = c.c11;
        const std::vector<uint8_t> out = resampleSplatWeights(in, 2, 3);
        ASSERT_EQ(out.size(), size_t{3 * 3 * 4});
        EXPECT_EQ(out[1 * 4 + 2], c.edge);
        EXPECT_EQ(out[4 * 4 + 2], c.centre);
        EXPECT_EQ(out[8 * 4 + 2], c.c11) << "far corner";
        EXPECT_EQ(out[4 * 4 + 0], 7) << "the other layers keep their own bytes";
    }
}

TEST(TerrainResample, AGridOfAnotherSizeGivesAFlatBaseLayer) {
    // The grid's length comes from a file: a wrong one is never read past.
    const std::vector<float> heights(100, 3.0f);
    const std::vector<uint8_t> weights(100 * 4, 9);
    const std::vector<float> h = resampleHeights(heights, 64, 64);
    const std::vector<uint8_t> w = resampleSplatWeights(weights, 64, 64);
    ASSERT_EQ(h.size(), size_t{64 * 64});
    ASSERT_EQ(w.size(), size_t{64 * 64 * 4});
    EXPECT_EQ(maxDifference(h, std::vector<float>(64 * 64, 0.0f)), 0.0f);
    EXPECT_EQ(w[0], 255);
    EXPECT_EQ(w[1], 0);
}

}  // namespace
}  // namespace zv
