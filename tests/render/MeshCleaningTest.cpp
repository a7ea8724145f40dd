// Index lists from model files are outside input: what reaches the GPU names
// only existing vertices, in whole triangles.
#include <gtest/gtest.h>

#include <random>

#include "render/Renderer.h"

namespace zv {
namespace {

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

TEST(MeshCleaning, RandomIndexListsNeverYieldAnIndexPastTheVertices) {
    std::mt19937 rng(1234);
    std::vector<uint32_t> in, out;
    for (int round = 0; round < 200; ++round) {
        const size_t vertices = rng() % 50;
        in.resize(rng() % 301);
        for (uint32_t& i : in) i = rng() % 64;
        const size_t dropped = keepValidTriangles(in, vertices, out);
        EXPECT_EQ(out.size() % 3, 0u);
        EXPECT_EQ(out.size() + dropped, in.size());
        for (uint32_t i : out) ASSERT_LT(i, vertices);
    }
}

}  // namespace
}  // namespace zv
