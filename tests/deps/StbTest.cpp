// libstb provides the implementations: no STB_*_IMPLEMENTATION here.
#include <stb_dxt.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

TEST(Deps, StbPngRoundTripAndDxtBlock) {
    std::array<unsigned char, 4 * 4 * 4> pixels{};
    for (size_t i = 0; i < pixels.size(); ++i) {
        // The cast wraps modulo 256: the last byte, i = 63, is 826 and becomes 58. All four
        // channels vary, alpha included.
        pixels[i] = static_cast<unsigned char>(i * 13 + 7);
    }
    std::vector<unsigned char> png;
    // The writer takes a plain function pointer, so the lambda captures nothing and reaches the
    // vector through context.
    const auto append = [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<unsigned char>*>(context);
        const auto* bytes = static_cast<const unsigned char*>(data);
        out->insert(out->end(), bytes, bytes + size);
    };
    ASSERT_NE(stbi_write_png_to_func(append, &png, 4, 4, 4, pixels.data(), 4 * 4), 0);
    ASSERT_GT(png.size(), 8u);

    int w = 0, h = 0, channels = 0;
    // The final 4 asks for four channels in the output, while channels receives the number stored
    // in the PNG.
    unsigned char* decoded = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels, 4);
    ASSERT_NE(decoded, nullptr) << stbi_failure_reason();
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(channels, 4);
    EXPECT_EQ(std::vector<unsigned char>(decoded, decoded + pixels.size()),
              std::vector<unsigned char>(pixels.begin(), pixels.end()));
    // The pixels were copied for the comparison above, so stb's own buffer can be released here.
    stbi_image_free(decoded);

    // A solid pure red block: both BC1 end points are red in RGB565.
    std::array<unsigned char, 16 * 4> block{};
    for (size_t i = 0; i < block.size(); i += 4) {
        block[i] = 255;
        block[i + 3] = 255;
    }
    std::array<unsigned char, 8> bc1{};
    stb_compress_dxt_block(bc1.data(), block.data(), 0, STB_DXT_NORMAL);
    // BC1 stores its end points low byte first: 0x00 then 0xF8 gives 0xF800, the five red bits set
    // and green and blue at 0.
    const auto color0 = static_cast<uint16_t>(bc1[0] | (bc1[1] << 8));
    const auto color1 = static_cast<uint16_t>(bc1[2] | (bc1[3] << 8));
    EXPECT_EQ(color0, 0xF800);
    EXPECT_EQ(color1, 0xF800);
}
