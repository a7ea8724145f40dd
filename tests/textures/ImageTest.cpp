// Decoding of every image format the engine reads, thumbnails and PNG
// writing, and what damaged image files do.

#include <gtest/gtest.h>

#include <cmath>

#include <stb_image_write.h>

#include "TextureTestSupport.h"
#include "support/TestData.h"

namespace zv::test {
namespace {

using Bytes = std::vector<unsigned char>;

// Write callback for stb_image_write. The library may deliver one file in many pieces, so each
// call must append to the vector behind context and never replace it.
void appendTo(void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    out->insert(out->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
}

// A 1 x 1 GIF whose only colour is pure red.
const Bytes kRedGif = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xFF,
                       0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2C,
                       0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};

// One encoding of a shared source picture, with the largest difference per channel that its
// decoded pixels may show.
struct EncodedCase {
    const char* name;
    Bytes bytes;
    int tolerance;  // lossy formats drift a little
};

std::vector<EncodedCase> encodedCases(const Image& image) {
    const int w = int(image.width), h = int(image.height);
    std::vector<EncodedCase> cases;
    Bytes png = pngOf(image), bmp, tga, jpg, hdr;
    stbi_write_bmp_to_func(appendTo, &bmp, w, h, 4, image.pixels.data());
    stbi_write_tga_to_func(appendTo, &tga, w, h, 4, image.pixels.data());
    stbi_write_jpg_to_func(appendTo, &jpg, w, h, 4, image.pixels.data(), 95);
    // The HDR writer gets three floats per pixel and no alpha, so 24 x 16 pixels turn 1536 bytes
    // into 1152 floats.
    std::vector<float> linear(image.pixels.size() / 4 * 3);
    // HDR files hold linear light while the source bytes are display values. Raising to 2.2 lets
    // the decoded bytes be compared with the source: 128 becomes about 0.22. The alpha byte is
    // stepped over.
    for (size_t i = 0, j = 0; i < image.pixels.size(); i += 4) {
        for (int c = 0; c < 3; ++c) linear[j++] = std::pow(float(image.pixels[i + size_t(c)]) / 255.0f, 2.2f);
    }
    stbi_write_hdr_to_func(appendTo, &hdr, w, h, 3, linear.data());
    cases.push_back({"png", png, 0});
    cases.push_back({"bmp", bmp, 0});
    cases.push_back({"tga", tga, 0});
    cases.push_back({"jpg", jpg, 40});
    cases.push_back({"hdr", hdr, 32});  // one shared exponent per pixel
    return cases;
}

TEST(Image, DecodesEveryFormatToTopRowFirstRgba) {
    configureForTest({});
    const Image source = patternImage(24, 16);
    for (const EncodedCase& c : encodedCases(source)) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        const std::optional<Image> decoded = decodeImage(c.bytes.data(), int32_t(c.bytes.size()));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, 24u);
        EXPECT_EQ(decoded->height, 16u);
        ASSERT_EQ(decoded->pixels.size(), 24u * 16 * 4);
        // Row order: the top-left and bottom-right corners keep their colours.
        EXPECT_LE(maxChannelError(*decoded, source), c.tolerance);
        // JPEG and HDR carry no alpha, so the decoder has to fill in 255 for them.
        EXPECT_EQ(decoded->pixels[3], 255);
        const PreparedTexture prepared = buildPreparedTexture(*decoded, true);
        EXPECT_EQ(prepared.format, rhi::Format::BC1Srgb);
        // The full chain of 24 x 16 is 24, 12, 6, 3, 1 on the longer side, which makes 5 levels.
        EXPECT_EQ(prepared.mips, 5u);
    }
    const std::optional<Image> gif = decodeImage(kRedGif.data(), int32_t(kRedGif.size()));
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->width, 1u);
    EXPECT_EQ(gif->pixels, (Bytes{255, 0, 0, 255}));
    const PreparedTexture tiny = buildPreparedTexture(*gif, true);
    // One pixel is too small for block compression, so the texture stays RGBA8 and its mips are
    // left to the GPU.
    EXPECT_EQ(tiny.format, rhi::Format::RGBA8Srgb);
    EXPECT_TRUE(tiny.gpuMips);
}

TEST(Image, GreyscaleDecodesToFourChannelsWithOpaqueAlpha) {
    // Four grey pixels in two rows of two. Each value is copied to red, green and blue, so 64 must
    // come back as 64, 64, 64, 255.
    const Bytes grey = {0, 64, 128, 255};
    Bytes png;
    stbi_write_png_to_func(appendTo, &png, 2, 2, 1, grey.data(), 2);
    const std::optional<Image> decoded = decodeImage(png.data(), int32_t(png.size()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixels, (Bytes{0, 0, 0, 255, 64, 64, 64, 255, 128, 128, 128, 255, 255, 255, 255, 255}));
}

TEST(Image, DecodesTheTexturesOfTheTestModels) {
    ZV_NEED_TESTDATA();
    const std::filesystem::path root = zv::test::testDataDir() / "models";
    int found = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        // The comparison is case-sensitive, so a file ending in .PNG would be passed over.
        if (ext != ".png" && ext != ".jpg") continue;
        SCOPED_TRACE(entry.path().string());
        ++found;
        const std::optional<Image> image = loadImage(entry.path());
        ASSERT_TRUE(image);
        EXPECT_GT(image->width, 0u);
        // Widening the width first keeps the product from being computed in 32 bits.
        EXPECT_EQ(image->pixels.size(), size_t(image->width) * image->height * 4);
    }
    // Without a minimum count, a folder with no images would let the loop check nothing and still
    // pass.
    EXPECT_GE(found, 8);
}

// Covers a PNG cut in half, an empty file, plain text and a missing file. Each must yield no image
// and leave a log message naming the path.
TEST(Image, DamagedFilesLogAndGiveNothing) {
    ScratchDir dir;
    const Bytes png = pngOf(patternImage(32, 32));
    struct Case {
        const char* file;
        Bytes bytes;
    };
    const std::vector<Case> cases = {
        {"tronque.png", Bytes(png.begin(), png.begin() + long(png.size() / 2))},
        {"vide.png", {}},
        {"texte.png", Bytes{'p', 'a', 's', ' ', 'u', 'n', 'e', ' ', 'i', 'm', 'a', 'g', 'e', '\n'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::filesystem::path path = dir.path() / c.file;
        writeBytes(path, c.bytes);
        const LogCapture capture;
        EXPECT_FALSE(loadImage(path));
        // The match stops at the opening parenthesis, so the reason that follows may change
        // without breaking the test.
        EXPECT_TRUE(capture.contains("warn  Image illisible : " + path.string() + " ("));
        // The same bytes are also decoded straight from memory. For the empty case data() may be
        // null, which the last check of this test passes explicitly.
        EXPECT_FALSE(decodeImage(c.bytes.data(), int32_t(c.bytes.size())));
    }
    const LogCapture capture;
    EXPECT_FALSE(loadImage(dir.path() / "absente.png"));
    EXPECT_TRUE(capture.contains("Image illisible : " + (dir.path() / "absente.png").string() + " ("));
    EXPECT_FALSE(decodeImage(nullptr, 0));
}

Image solid(uint32_t w, uint32_t h, unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    Image image;
    image.width = w;
    image.height = h;
    for (uint32_t i = 0; i < w * h; ++i) image.pixels.insert(image.pixels.end(), {r, g, b, a});
    return image;
}

// Points at the four bytes of pixel (x, y) without a range check: (5, 16) in an image 64 wide is
// byte (16 * 64 + 5) * 4 = 4116. The pointer is valid only while the image lives and its pixel
// vector is not resized.
const unsigned char* at(const Image& image, uint32_t x, uint32_t y) {
    return &image.pixels[(size_t(y) * image.width + x) * 4];
}

TEST(Image, ThumbnailsFitCentreAndWeighByAlpha) {
    // An image without pixels still gives a thumbnail of the requested size, fully transparent.
    const Image empty = makeThumbnail(Image{}, 16);
    EXPECT_EQ(empty.width, 16u);
    EXPECT_EQ(empty.pixels, Bytes(16 * 16 * 4, 0));

    // Small sources are enlarged to fill the square, and a solid colour must survive that exactly.
    const Image one = makeThumbnail(solid(1, 1, 10, 20, 30, 255), 24);
    for (uint32_t i = 0; i < 24 * 24; ++i) ASSERT_EQ(Bytes(one.pixels.begin() + i * 4, one.pixels.begin() + i * 4 + 4), (Bytes{10, 20, 30, 255}));

    const Image wide = makeThumbnail(solid(200, 100, 0, 255, 0, 255), 64);
    const Image tall = makeThumbnail(solid(100, 200, 0, 255, 0, 255), 64);
    for (uint32_t y = 0; y < 64; ++y) {
        // 200 x 100 scales to 64 x 32, leaving 16 transparent rows above and below, so rows 16 to
        // 47 are filled. The tall image is the same with x and y swapped.
        const bool inside = y >= 16 && y < 48;
        EXPECT_EQ(at(wide, 5, y)[3], inside ? 255 : 0) << y;
        EXPECT_EQ(at(tall, y, 5)[3], inside ? 255 : 0) << y;
    }

    // Left half opaque red, right half transparent green: one output pixel covers both.
    Image half = solid(2, 1, 255, 0, 0, 255);
    half.pixels[4] = 0, half.pixels[5] = 255, half.pixels[6] = 0, half.pixels[7] = 0;
    const Image mixed = makeThumbnail(half, 1);
    // Colours are weighted by alpha, so the transparent green adds nothing and red stays 255.
    // Alpha is the plain mean, 127.5, rounded up to 128.
    EXPECT_EQ(mixed.pixels, (Bytes{255, 0, 0, 128}));
    // With alpha 0 everywhere the colour weights add up to 0 and there is nothing to divide by.
    // The result is all zeros, not the hidden grey 90.
    const Image clear = makeThumbnail(solid(4, 4, 90, 90, 90, 0), 2);
    EXPECT_EQ(clear.pixels, Bytes(2 * 2 * 4, 0));
}

TEST(Image, PngRoundTripsAndWritingCreatesFolders) {
    ScratchDir dir;
    const Image image = patternImage(13, 7, 200);
    // Neither parent folder is created by the test, so writePng has to make both.
    const std::filesystem::path path = dir.path() / "a" / "b" / "capture.png";
    ASSERT_TRUE(writePng(path, 13, 7, image.pixels.data()));
    const std::optional<Image> back = loadImage(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixels, image.pixels);
    // A side of 0 is refused by both functions: the encoder returns no bytes and the writer
    // returns false, even with a valid pixel pointer.
    EXPECT_TRUE(encodePng(0, 7, image.pixels.data()).empty());
    EXPECT_FALSE(writePng(dir.path() / "x.png", 0, 0, image.pixels.data()));
}

}  // namespace
}  // namespace zv::test
