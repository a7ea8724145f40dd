// The GUI's texture descriptors: one per live texture, gone with it, in as
// many pools as the textures need, under the validation layer.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include <imgui.h>

#include "editor/Editor.h"
#include "editor/GuiTextures.h"
#include "rhi/vulkan/Device.h"
#include "runtime/Application.h"
#include "runtime/Engine.h"
#include "support/TempDir.h"

namespace zv {
namespace {

// Checks that the GUI's cache hands out one descriptor for a live texture and drops it when the
// texture is destroyed, with the validation layer counting errors throughout. Two tests drive the
// cache directly on a 64 by 48 device and step frames by hand, because a destroyed texture's
// descriptor is given back a few frames later. The last test goes through the whole engine: an
// application draws 300 textures while swapping 100 of them mid-run, and its counters are read
// after the run.
rhi::TextureHandle smallTexture(rhi::Device& device, uint8_t shade) {
    const uint8_t texels[16] = {shade, shade, shade, 255, shade, shade, shade, 255,
                                shade, shade, shade, 255, shade, shade, shade, 255};
    rhi::TextureDesc td;
    td.width = td.height = 2;
    td.mips = 1;
    td.format = rhi::Format::RGBA8;
    td.usage = rhi::TextureUsage::Sampled;
    td.name = "gui";
    return device.createTexture(td, texels);
}

// Count is the number of frames tried: when beginFrame refuses one, endFrame must not be called,
// and the attempt still counts.
void runFrames(rhi::Device& device, int count) {
    for (int i = 0; i < count; ++i)
        if (device.beginFrame()) device.endFrame();
}

class GuiTextures : public ::testing::Test {
protected:
    void SetUp() override {
        rhi::DeviceDesc desc;
        desc.validation = true;
        desc.width = 64;
        desc.height = 48;
        device = rhi::Device::create(desc);
    }
    // The test body's cache is a local, so it is already gone here while the device still lives.
    // Waiting for idle first lets work still running report its errors before the count is read.
    void TearDown() override {
        if (!device) return;
        device->waitIdle();
        EXPECT_EQ(device->validationErrorCount(), 0u);
    }
    std::unique_ptr<rhi::Device> device;
};

TEST_F(GuiTextures, OneDescriptorPerLiveTexture) {
    GuiTextureCache cache(*device);
    EXPECT_EQ(cache.get({}), nullptr) << "a null handle";
    const rhi::TextureHandle first = smallTexture(*device, 10);
    VkDescriptorSet_T* set = cache.get(first);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(cache.get(first), set) << "asked twice";
    EXPECT_EQ(cache.size(), 1u);

    // Destroyed: the entry goes at once, a stale handle gets nothing, and the
    // slot's next texture a descriptor of its own.
    device->destroy(first);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.get(first), nullptr);
    const rhi::TextureHandle second = smallTexture(*device, 20);
    // Both handles now share an index, so an entry looked up by index alone would give the new
    // texture the old descriptor.
    ASSERT_EQ(second.index, first.index) << "the slot is reused";
    VkDescriptorSet_T* other = cache.get(second);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, set);
    EXPECT_EQ(cache.size(), 1u);
    // The first descriptor is freed once no frame in flight can draw it.
    runFrames(*device, 3);
    EXPECT_EQ(device->pendingDestructionCount(), 0u);
    device->destroy(second);
}

TEST_F(GuiTextures, AFullPoolIsFollowedByAnother) {
    GuiTextureCache cache(*device);
    std::vector<rhi::TextureHandle> textures;
    std::set<VkDescriptorSet_T*> sets;
    for (int i = 0; i < 300; ++i) {
        textures.push_back(smallTexture(*device, uint8_t(i)));
        VkDescriptorSet_T* set = cache.get(textures.back());
        ASSERT_NE(set, nullptr) << i;
        sets.insert(set);
    }
    EXPECT_EQ(sets.size(), 300u);
    // Two pools for 300 descriptors means that one pool holds at least 150 and fewer than 300.
    EXPECT_EQ(cache.poolCount(), 2u);
    // Freed descriptors are taken again before a third pool.
    for (int i = 0; i < 200; ++i) device->destroy(textures[size_t(i)]);
    // Without these frames the 200 old descriptors could still belong to frames in flight and
    // could not be taken again.
    runFrames(*device, 3);
    for (int i = 0; i < 200; ++i) ASSERT_NE(cache.get(smallTexture(*device, 1)), nullptr);
    EXPECT_EQ(cache.poolCount(), 2u);
    // The 100 textures left and the 200 new ones make 300 again, the number the two pools already
    // held.
    EXPECT_EQ(cache.size(), 300u);
}

// The real GUI draws 300 textures a frame, some destroyed and their slots
// reused while it goes on asking for the destroyed ones: no descriptor of a
// destroyed view is ever drawn.
class TextureWall final : public Application {
public:
    void onGui(Engine& engine) override {
        ++frame;
        rhi::Device& device = *engine.device;
        if (frame == 1)
            for (int i = 0; i < 300; ++i) live.push_back(smallTexture(device, uint8_t(i)));
        if (frame == 3)
            for (int i = 0; i < 100; ++i) {
                // Destroyed before its replacement is created, so that the new texture can take
                // the same slot while the old handle in gone keeps being asked for, from this
                // frame to the eighth.
                device.destroy(live[size_t(i)]);
                gone.push_back(live[size_t(i)]);
                live[size_t(i)] = smallTexture(device, 200);
            }
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({256, 256});
        ImGui::Begin("Textures");
        for (rhi::TextureHandle t : live) {
            const uint64_t id = engine.editor->guiTexture(t);
            // An id of 0 means no descriptor. It is counted rather than drawn, and the test
            // expects the count to stay 0.
            if (id == 0) ++missing;
            else ImGui::Image(reinterpret_cast<ImTextureID>(id), {4, 4});
            ImGui::SameLine();
        }
        for (rhi::TextureHandle t : gone)
            if (const uint64_t id = engine.editor->guiTexture(t)) {
                ++staleDrawn;
                ImGui::Image(reinterpret_cast<ImTextureID>(id), {4, 4});
            }
        ImGui::End();
        EXPECT_EQ(engine.editor->guiTexture({}), 0u);
    }
    void onShutdown(Engine& engine) override {
        // The handles in gone were destroyed in frame 3, so just the live ones are left to give
        // back.
        for (rhi::TextureHandle t : live) engine.device->destroy(t);
    }
    int frame = 0, missing = 0, staleDrawn = 0;
    std::vector<rhi::TextureHandle> live, gone;
};

TEST(GuiTexturesDrawn, ThreeHundredTexturesUnderValidation) {
    test::TempDir dir("zv_gui_textures");
    std::filesystem::create_directories(dir / "assets");
    EngineConfig config;
    config.headless = true;
    config.audio = false;
    config.validation = true;
    config.width = 256;
    config.height = 256;
    config.frames = 8;
    config.assetRoot = dir / "assets";
    config.logFile = (dir / "textures.log").string();
    TextureWall app;
    // Declared outside the block because the engine and its device end with it, while the count is
    // compared afterwards.
    uint32_t errors = 0;
    {
        Engine engine(config);
        EXPECT_EQ(engine.run(app), 0);
        engine.device->waitIdle();
        errors = engine.device->validationErrorCount();
    }
    EXPECT_EQ(app.frame, 8);
    EXPECT_EQ(app.missing, 0);
    EXPECT_EQ(app.staleDrawn, 0);
    EXPECT_EQ(errors, 0u);
}

}  // namespace
}  // namespace zv
