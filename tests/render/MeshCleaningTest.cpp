// Index lists from model files are outside input: what reaches the GPU names
// only existing vertices, in whole triangles.
#include <gtest/gtest.h>

#include <random>

#include "render/Renderer.h"

namespace zv {
namespace {

// The result counts dropped indices, not triangles: five indices give one triangle and a remainder
// of 2. One bad index drops its whole triangle, as index 4 does with four vertices. 0xFFFFFFFF
// would wrap to 0 if one were added before the comparison, and with no vertices even index 0 is
// out of range.
TEST(MeshCleaning, KeepsWholeTrianglesOfExistingVerticesInOrder) {
    struct Case {
        const char* name;
        std::vector<uint32_t> in;
        size_t vertices;
        std::vector<uint32_t> out;
        size_t dropped;
    } cases[] = {
        {"intact", {0, 1, 2, 2, 1, 3}, 4, {0, 1, 2, 2, 1, 3}, 0},
        {"triangle incomplet", {0, 1, 2, 3, 1}, 4, {0, 1, 2}, 2},
        {"hors limites", {0, 1, 2, 0, 4, 1, 3, 2, 1}, 4, {0, 1, 2, 3, 2, 1}, 3},
        {"dernier sommet", {0xFFFFFFFFu, 0, 1}, 4, {}, 3},
        {"vide", {}, 4, {}, 0},
        {"sans sommet", {0, 0, 0}, 0, {}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> out = {7, 7};  // replaced, not appended to
        EXPECT_EQ(keepValidTriangles(c.in, c.vertices, out), c.dropped);
        EXPECT_EQ(out, c.out);
    }
}

// Legs of 0.001 give an area of 0.0000005 and legs of 1000 give 500000; both must stay, so
// degeneracy has to be judged against the triangle's own size and not by a fixed area.
TEST(MeshCleaning, ZeroAreaTrianglesAreLeftOutOfSimplification) {
    const auto at = [](float x, float y, float z) { return Vertex{{x, y, z}, 0, {0, 0, 1}, 0, {1, 0, 0, 1}}; };
    // 0..2 a unit triangle, 3 on the line 0-1, 4..6 a triangle of a millimetre, 7..9 of a kilometre.
    const std::vector<Vertex> v = {at(0, 0, 0),     at(1, 0, 0),     at(0, 1, 0),     at(2, 0, 0),   at(0, 0, 5),
                                   at(0.001f, 0, 5), at(0, 0.001f, 5), at(0, 0, -9),   at(1000, 0, -9), at(0, 1000, -9)};
    struct Case {
        const char* name;
        std::vector<uint32_t> in, out;
    } cases[] = {
        {"entier", {0, 1, 2}, {0, 1, 2}},
        {"coin répété", {0, 0, 2, 1, 2, 1}, {}},
        {"alignés", {0, 1, 3, 3, 1, 0}, {}},
        {"petit et grand gardés", {4, 5, 6, 7, 8, 9}, {4, 5, 6, 7, 8, 9}},
        {"mêlés, ordre gardé", {0, 1, 3, 2, 1, 0, 1, 1, 1, 4, 5, 6}, {2, 1, 0, 4, 5, 6}},
    };
    for (const Case& c : cases) EXPECT_EQ(nonDegenerateTriangles(c.in, v), c.out) << c.name;
}

TEST(MeshCleaning, RandomIndexListsNeverYieldAnIndexPastTheVertices) {
    // A fixed seed repeats the same lists on every run, so a failure can be reproduced.
    std::mt19937 rng(1234);
    std::vector<uint32_t> in, out;
    for (int round = 0; round < 200; ++round) {
        const size_t vertices = rng() % 50;
        in.resize(rng() % 301);
        // Indices go up to 63 while there are at most 49 vertices, so bad ones can turn up in any
        // round, and a count of zero vertices must leave nothing.
        for (uint32_t& i : in) i = rng() % 64;
        const size_t dropped = keepValidTriangles(in, vertices, out);
        EXPECT_EQ(out.size() % 3, 0u);
        // Nothing vanishes uncounted: each index is either kept or reported as dropped.
        EXPECT_EQ(out.size() + dropped, in.size());
        for (uint32_t i : out) ASSERT_LT(i, vertices);
    }
}

}  // namespace
}  // namespace zv
