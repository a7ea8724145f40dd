// What the scene shader and the tone mapping make of simple scenes under the
// default sun and sky: the grey level of a lit ground, the sky above it, and
// what a mirror sphere resting on the ground reflects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "assets/Image.h"
#include "assets/PrimitiveMeshes.h"
#include "RenderTestSupport.h"

namespace zv {
namespace {

class ShadingTest : public test::RendererFixture {
protected:
    MaterialHandle surface(Vec3 color, float metallic, float roughness) {
        Material m;
        m.baseColor = makeVec4(color, 1);
        m.metallic = metallic;
        m.roughness = roughness;
        return renderer->createMaterial(m);
    }

    // Renders and keeps the picture for the pixel helpers below; with
    // ZV_RENDER_TEST_IMAGES set to a folder, also saves it there.
    void render(const CameraView& view, const RenderSettings& settings, const char* name) {
        m_view = view;
        m_image = renderFrames(view, 3, settings);
        if (const char* dir = std::getenv("ZV_RENDER_TEST_IMAGES"))
            writePng(std::filesystem::path(dir) / (std::string(name) + ".png"), int(width), int(height),
                     m_image.data());
    }

    bool pixelOf(Vec3 p, int& x, int& y) const {
        const Vec4 c = m_view.projection * m_view.view * makeVec4(p, 1);
        if (c.w <= 0) return false;
        x = int((c.x / c.w * 0.5f + 0.5f) * float(width));
        y = int((0.5f - c.y / c.w * 0.5f) * float(height));
        return x >= 0 && y >= 0 && x < int(width) && y < int(height);
    }

    // Mean red, green, blue over a (2 r + 1)² block.
    Vec3 colourAround(int x, int y, int r = 2) const {
        Vec3 sum{0, 0, 0};
        int n = 0;
        for (int yy = std::max(0, y - r); yy <= std::min(int(height) - 1, y + r); ++yy)
            for (int xx = std::max(0, x - r); xx <= std::min(int(width) - 1, x + r); ++xx) {
                const size_t i = (size_t(yy) * width + size_t(xx)) * 4;
                sum += Vec3{float(m_image[i]), float(m_image[i + 1]), float(m_image[i + 2])};
                ++n;
            }
        return sum * (1.0f / float(n));
    }

    float aspect() const { return float(width) / float(height); }
    static float luma(Vec3 c) { return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z; }

    CameraView m_view;
    std::vector<uint8_t> m_image;
};

TEST_F(ShadingTest, GreyGroundUnderTheDefaultSunAndSkyLandsNearMiddleGreyBelowAVisibleSky) {
    // An 18 % grey card in daylight is the photographer's middle grey: about
    // 118 of 255 on an sRGB screen. Brighter greys stay below the shoulder,
    // and a white crate keeps its faces apart instead of burning to white.
    struct Case {
        float albedo;
        float low, high;
    } cases[] = {{0.18f, 100, 140}, {0.5f, 150, 205}};
    const MeshHandle plane = renderer->createMesh(makePlaneMesh(400, 1, 1), "sol", "");
    const CameraView view = makePerspectiveView({0, 1.7f, 0}, quatFromAxisAngle({1, 0, 0}, -0.2f), 1.0471976f, 0.05f,
                                                aspect());
    const RenderSettings defaults;
    const Entity ground = place(plane, surface({0.18f, 0.18f, 0.18f}, 0, 0.9f), {0, 0, 0});
    const MeshHandle cube = renderer->createMesh(makeCubeMesh({1, 1, 1}), "Caisse", "");
    place(cube, surface({0.9f, 0.9f, 0.9f}, 0, 0.7f), {1.2f, 0.5f, -3});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.albedo);
        world.get<MeshRendererComponent>(ground).material = surface({c.albedo, c.albedo, c.albedo}, 0, 0.9f);
        render(view, defaults, c.albedo < 0.3f ? "gris18" : "gris50");
        int x, y;
        ASSERT_TRUE(pixelOf({0, 0, -5}, x, y));
        const float grey = luma(colourAround(x, y));
        EXPECT_GE(grey, c.low);
        EXPECT_LE(grey, c.high);

        // Above the horizon: a blue sky, not one burnt to white.
        ASSERT_TRUE(pixelOf({0, 20, -100}, x, y));
        const Vec3 sky = colourAround(x, y);
        EXPECT_LT(luma(sky), 225.0f);
        EXPECT_GT(sky.z, sky.x + 25.0f) << "the sky is not blue";

        // The crate's side towards the sun (low, to the left) and its front,
        // turned further from it: lit unequally, neither clipped.
        const Vec3 faces[] = {{0.7f, 0.5f, -3}, {1.2f, 0.5f, -2.5f}};
        float faceGrey[2];
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(pixelOf(faces[i], x, y));
            const Vec3 face = colourAround(x, y, 1);
            EXPECT_LT(std::max(face.x, std::max(face.y, face.z)), 248.0f) << "face " << i << " clipped";
            faceGrey[i] = luma(face);
        }
        EXPECT_GT(faceGrey[0], faceGrey[1] + 5.0f) << "the sunlit side is no brighter than the front";
    }
}

TEST_F(ShadingTest, MirrorSphereReflectsTheGroundBelowItsHorizonAndTheSkyAbove) {
    // A mirror ball standing on a dark green ground, seen level from the front:
    // its upper half reflects the blue sky; its lower half the ground, the
    // ground's own green where screen-space reflections find it on the
    // screen, else the sky's lower hemisphere, a lit grey ground.
    const MeshHandle plane = renderer->createMesh(makePlaneMesh(400, 1, 1), "sol", "");
    const MeshHandle sphere = renderer->createMesh(makeSphereMesh(0.5f, 64, 32), "Sphère", "");
    place(plane, surface({0.03f, 0.12f, 0.025f}, 0, 0.9f), {0, 0, 0});
    place(sphere, surface({0.95f, 0.95f, 0.95f}, 1, 0.05f), {0, 1, 0}, {2, 2, 2});
    const CameraView view = makePerspectiveView({0, 1, 4}, Quat{}, 1.0471976f, 0.05f, aspect());
    for (const bool ssr : {false, true}) {
        SCOPED_TRACE(ssr ? "with screen-space reflections" : "without");
        RenderSettings settings;
        settings.ssr = ssr;
        settings.lodEnabled = false;
        render(view, settings, ssr ? "miroir_ssr" : "miroir");
        int cx, top, bottom, unused;
        ASSERT_TRUE(pixelOf({0, 1, 1}, cx, unused));
        ASSERT_TRUE(pixelOf({0, 1.6f, 1}, unused, top));
        ASSERT_TRUE(pixelOf({0, 0.4f, 1}, unused, bottom));
        const Vec3 upper = colourAround(cx, top, 1), lower = colourAround(cx, bottom, 1);
        EXPECT_GT(upper.z, upper.x + 40.0f) << "the upper half does not reflect the blue sky";
        EXPECT_LT(lower.z, lower.x + 10.0f) << "the lower half reflects the sky";
        if (ssr) {
            EXPECT_GT(lower.y, std::max(lower.x, lower.z) + 25.0f) << "the ground's green is not reflected";
            EXPECT_LT(luma(lower), luma(upper) - 10.0f) << "the dark ground reflects as bright as the sky";
        }
    }
}

// The sample's scene at a third of its screenshot's size.
class SampleSphereTest : public ShadingTest {
protected:
    SampleSphereTest() {
        width = 640;
        height = 360;
    }
};

TEST_F(SampleSphereTest, GroundReflectedBelowTheSphereHorizonHasNoStep) {
    // The sample's polished sphere on its grass, seen from its camera. Down
    // the meridian the reflection goes from the sky to the ground at the
    // reflected horizon, and below it the ground's reflection is smooth.
    // Marching the reflected rays in fixed steps found the ground only where
    // a step happened to land, which broke it into bands.
    const MeshHandle plane = renderer->createMesh(makePlaneMesh(1, 1, 1), "sol", "");
    const MeshHandle sphere = renderer->createMesh(makeSphereMesh(0.5f, 64, 32), "Sphère", "");
    place(plane, surface({0.32f, 0.5f, 0.22f}, 0, 0.9f), {0, 0, 0}, {30, 1, 30});
    const Vec3 centre{1.5f, 0.5f, 0.5f};
    place(sphere, surface({0.9f, 0.9f, 0.92f}, 1, 0.2f), centre);
    const float pitch = -0.20943952f;  // -12 degrees
    const CameraView view = makePerspectiveView({0, 3, 9}, quatFromAxisAngle({1, 0, 0}, pitch), 1.0471976f, 0.05f,
                                                aspect());
    RenderSettings settings;
    settings.lodEnabled = false;
    render(view, settings, "meridien");
    const Vec3 up{0, std::cos(pitch), std::sin(pitch)};  // the camera's up
    int cx, top, bottom, unused;
    ASSERT_TRUE(pixelOf(centre, cx, unused));
    ASSERT_TRUE(pixelOf(centre + up * 0.46f, unused, top));
    ASSERT_TRUE(pixelOf(centre - up * 0.46f, unused, bottom));
    ASSERT_GT(bottom - top, 25);
    // The reflected horizon: the last row that shows the blue sky.
    int horizon = top;
    for (int y = top; y <= bottom; ++y) {
        const Vec3 c = colourAround(cx, y, 0);
        if (c.z > c.x + 20) horizon = y;
    }
    EXPECT_GT(horizon, top + 5) << "no sky in the upper half";
    EXPECT_LT(horizon, bottom - 8) << "no ground in the lower half";
    float largest = 0;
    int at = -1;
    // A few rows blend the two at the horizon, then the ground alone.
    float previous = luma(colourAround(cx, horizon + 3, 0));
    for (int y = horizon + 4; y <= bottom; ++y) {
        const float l = luma(colourAround(cx, y, 0));
        if (std::abs(l - previous) > largest) largest = std::abs(l - previous), at = y;
        previous = l;
    }
    EXPECT_LT(largest, 10.0f) << "a step at row " << at << " (horizon at row " << horizon << ", bottom " << bottom
                              << ")";
}

}  // namespace
}  // namespace zv
