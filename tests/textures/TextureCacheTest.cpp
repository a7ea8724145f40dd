// Content keys and ".zvtex" files, including damaged and hostile ones.

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "TextureTestSupport.h"
#include "assets/TextureCache.h"

namespace zv::test {
namespace {

using Bytes = std::vector<unsigned char>;
using rhi::Format;

const unsigned char kAbc[] = {'a', 'b', 'c'};

// Pins exact hash values, since keys name files that outlive the process: a changed hash would
// orphan stored entries. Settings are shared state, so configureForTest is called before each
// group of checks that depends on them.
TEST(TextureKey, HashAndKeysOfKnownBytes) {
    configureForTest({});
    // The hash starts from the length xor a constant. With no bytes no step follows, so the
    // constant itself comes out, and null is accepted with length 0.
    EXPECT_EQ(hashTextureBytes(nullptr, 0), 0x14650FB0739D0383ull);
    EXPECT_EQ(hashTextureBytes(kAbc, 3), 0xD70BC051075F6E60ull);
    EXPECT_EQ(textureContentKey(kAbc, 3, true), 0x493CB9E878151224ull);
    // The same bytes get one key as colour and another as linear data. Here the linear key differs
    // from the plain hash in its low byte, 31 instead of 60; with compression switched off, the
    // check further down expects the plain hash.
    EXPECT_EQ(textureContentKey(kAbc, 3, false), 0xD70BC051075F6E31ull);
    configureForTest("/cache/textures");
    EXPECT_EQ(textureCachePath(0x493CB9E878151224ull), std::filesystem::path("/cache/textures/493cb9e878151224.zvtex"));
    // Names are lower-case hex padded to 16 digits, so small keys get leading zeros.
    EXPECT_EQ(textureCachePath(0xAB).filename(), "00000000000000ab.zvtex");
    configureForTest({}, nullptr, false);
    EXPECT_EQ(textureContentKey(kAbc, 3, false), 0xD70BC051075F6E60ull);

    // 8 bytes are one word step; a 9th byte adds one byte step.
    const unsigned char nine[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Repeats the algorithm by hand. The eight bytes are read as one little-endian word, which is
    // why the byte 1 ends up lowest in the constant below.
    uint64_t h = 8 ^ 0x14650FB0739D0383ull;
    h ^= 0x0807060504030201ull;
    h *= 0x100000001B3ull;
    h ^= h >> 29;
    EXPECT_EQ(hashTextureBytes(nine, 8), h);
    // The length is part of the start value, so the 9-byte hash is not a continuation of the
    // 8-byte one. The final byte step has the xor and multiply but no shift.
    uint64_t h9 = 9 ^ 0x14650FB0739D0383ull;
    h9 ^= 0x0807060504030201ull;
    h9 *= 0x100000001B3ull;
    h9 ^= h9 >> 29;
    h9 ^= 9;
    h9 *= 0x100000001B3ull;
    EXPECT_EQ(hashTextureBytes(nine, 9), h9);
}

// Gives each test its own cache folder and a 64 x 32 colour texture to store.
class CacheFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before the texture is built, because whether it gets compressed depends on the
        // current settings.
        configureForTest(dir.path() / ".cache" / "textures");
        texture = buildPreparedTexture(patternImage(64, 32), true);
        // The tests below rely on this format for header values and payload sizes, so a different
        // result stops them here.
        ASSERT_EQ(texture.format, Format::BC1Srgb);
    }
    std::filesystem::path pathOf(uint64_t key) const { return textureCachePath(key); }
    // Plants raw bytes where the cache will look for this key, going around the encoder so that
    // damaged content can be tested.
    void put(uint64_t key, const Bytes& bytes) { writeBytes(pathOf(key), bytes); }

    ScratchDir dir;
    PreparedTexture texture;
};

TEST_F(CacheFile, WritesTheHeaderAndReadsItBack) {
    writeTextureCache(42, texture);
    const std::optional<Bytes> file = readFileBytes(pathOf(42));
    ASSERT_TRUE(file);
    ASSERT_EQ(file->size(), 28 + texture.data.size());
    const Bytes header(file->begin(), file->begin() + 28);
    const uint32_t payload = uint32_t(texture.data.size());
    // Seven little-endian fields of 4 bytes: magic, version, format, width, height, mips and
    // payload size. The sides 64, 32, 16, 8, 4, 2, 1 make 7 mips. At 8 bytes per 4 x 4 block the
    // levels take 1024 + 256 + 64 + 16 + 8 + 8 + 8 = 1384 bytes, stored as 0x68, 0x05, 0, 0.
    const Bytes expected = {'Z', 'V', 'T', 'X', 1, 0, 0, 0, 18, 0, 0, 0, 64, 0, 0, 0, 32, 0, 0, 0, 7, 0, 0, 0,
                            uint8_t(payload), uint8_t(payload >> 8), uint8_t(payload >> 16), uint8_t(payload >> 24)};
    EXPECT_EQ(header, expected);

    const std::optional<PreparedTexture> back = readTextureCache(42);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->format, Format::BC1Srgb);
    EXPECT_EQ(back->width, 64u);
    EXPECT_EQ(back->height, 32u);
    EXPECT_EQ(back->mips, 7u);
    EXPECT_FALSE(back->gpuMips);
    EXPECT_EQ(back->data, texture.data);

    // Only the final file remains: no temporary beside it.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(pathOf(42).parent_path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(CacheFile, RewritingReplacesAndUncompressedIsNeverStored) {
    writeTextureCache(7, texture);
    const PreparedTexture other = buildPreparedTexture(patternImage(16, 16, 100), true);
    writeTextureCache(7, other);
    EXPECT_EQ(readTextureCache(7)->data, other.data);

    // Linear data is prepared uncompressed, and the writer skips it without leaving a file.
    writeTextureCache(8, buildPreparedTexture(patternImage(64, 64), false));
    EXPECT_FALSE(std::filesystem::exists(pathOf(8)));

    // Without a cache folder reads and writes do nothing: key 7 is no longer found although its
    // file is still on disk.
    configureForTest({});
    writeTextureCache(9, texture);
    EXPECT_FALSE(readTextureCache(7));
    EXPECT_FALSE(std::filesystem::exists(textureCachePath(9)));
}

TEST_F(CacheFile, AcceptsTrailingBytesAndHighFormatBytes) {
    Bytes file = encodeTextureCacheFile(texture);
    file.insert(file.end(), {1, 2, 3});
    // Byte 9 is the second byte of the format field at offset 8. The field now reads 0x7F12, whose
    // low byte is still 18.
    file[9] = 0x7F;  // only the low byte of the format counts
    put(1, file);
    const std::optional<PreparedTexture> back = readTextureCache(1);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->format, Format::BC1Srgb);
    EXPECT_EQ(back->data, texture.data);
}

// Takes the file by value, so the caller's copy stays intact and calls can be nested. Writes the
// lowest byte first, as the header expects.
Bytes withU32(Bytes file, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) file[offset + size_t(i)] = uint8_t(value >> (8 * i));
    return file;
}

// A consistent BC1 file of one level of the given size.
Bytes oneLevel(uint32_t width, uint32_t height) {
    // Sides are rounded up to whole 4 x 4 blocks of 8 bytes: 16384 x 4 gives 4096 * 1 * 8 = 32768
    // bytes.
    const uint32_t payload = ((width + 3) / 4) * ((height + 3) / 4) * 8;
    Bytes file(28 + payload, 0x55);
    std::memcpy(file.data(), "ZVTX", 4);
    file = withU32(file, 4, 1);
    file = withU32(file, 8, 17);
    file = withU32(file, 12, width);
    file = withU32(file, 16, height);
    file = withU32(file, 20, 1);
    return withU32(file, 24, payload);
}

TEST_F(CacheFile, DamagedFilesAreNotCacheHits) {
    // Shows that oneLevel builds acceptable files, so the 32768-wide case below fails for its size
    // and not for a badly built header.
    ASSERT_TRUE(decodeTextureCacheFile(oneLevel(16384, 4)));  // the largest side still allowed
    const Bytes good = encodeTextureCacheFile(texture);
    std::mt19937 random(1234);
    Bytes noise(good.size());
    for (auto& b : noise) b = uint8_t(random());
    // Keeps 30 bytes: a whole header, two spare bytes and a payload size of 0, which cannot match
    // the mip chain.
    Bytes headerOnly = withU32(Bytes(good.begin(), good.begin() + 30), 24, 0);

    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Most cases change one thing in a good file of 28 + 1384 = 1412 bytes. In the two payload
    // size cases the header agrees with the bytes present, 1385 and 1376, so they can be refused
    // only by comparing with the 1384 bytes that the mip chain needs.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"short", Bytes(good.begin(), good.begin() + 20)},
        {"28 to 31 bytes with payload 0", headerOnly},
        {"wrong magic", [&] { Bytes b = good; b[0] = 'X'; return b; }()},
        {"wrong version", withU32(good, 4, 2)},
        {"format 3", withU32(good, 8, 3)},
        {"format 22", withU32(good, 8, 22)},
        {"truncated payload", Bytes(good.begin(), good.end() - 1)},
        {"payload size above the chain", [&] { Bytes b = good; b.push_back(0); return withU32(b, 24, uint32_t(good.size() - 27)); }()},
        {"payload shorter than the chain", withU32(Bytes(good.begin(), good.end() - 8), 24, uint32_t(good.size() - 36))},
        {"chain of another format", withU32(good, 8, 20)},
        {"more mips than the size allows", withU32(good, 20, 8)},
        {"zero mips", withU32(good, 20, 0)},
        {"zero width", withU32(good, 12, 0)},
        {"huge width", withU32(good, 12, 0x40000000)},
        {"huge height", withU32(good, 16, 0xFFFFFFFF)},
        {"above the device limit", oneLevel(32768, 4)},
        {"random bytes", noise},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(5, c.bytes);
        EXPECT_FALSE(readTextureCache(5));
        EXPECT_FALSE(decodeTextureCacheFile(c.bytes));
    }
    // A folder where the file should be.
    std::filesystem::remove(pathOf(5));
    // The last case left a regular file at this path; it has to be removed first, or the folder
    // could not be created.
    std::filesystem::create_directories(pathOf(5));
    EXPECT_FALSE(readTextureCache(5));
    EXPECT_FALSE(readTextureCache(6));  // no file at all
}

// Random damage to a real file: whatever survives validation describes
// exactly the bytes it carries, so an upload can never read past them.
TEST_F(CacheFile, MutatedCopiesNeverClaimMoreThanTheyHold) {
    const Bytes good = encodeTextureCacheFile(buildPreparedTexture(patternImage(40, 24, 90), true));
    // A fixed seed makes the sequence of edits repeatable, so a failing round can be reproduced.
    std::mt19937 random(99);
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes bytes = good;
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e) {
            switch (random() % 4) {
                case 0: bytes[random() % bytes.size()] = uint8_t(random()); break;
                case 1: bytes[random() % 28] = uint8_t(random()); break;  // the header most of all
                // The new length runs from 0 up to the current size, so a cut may remove
                // everything or nothing.
                case 2: bytes.resize(random() % (bytes.size() + 1)); break;
                default: bytes.insert(bytes.end(), size_t(random() % 16), uint8_t(random())); break;
            }
            // An empty buffer ends the edits, since another pass could compute a remainder by
            // zero.
            if (bytes.empty()) break;
        }
        const std::optional<PreparedTexture> t = decodeTextureCacheFile(bytes);
        // Refusing a damaged copy is a correct outcome; the checks below concern the copies that
        // are accepted.
        if (!t) continue;
        ++accepted;
        // The size is worked out again from format, sides and mips, so bytes appended after the
        // payload must not appear in data.
        ASSERT_EQ(t->data.size(), preparedDataSize(t->format, t->width, t->height, t->mips).value());
        ASSERT_TRUE(rhi::isBlockCompressed(t->format));
    }
    EXPECT_GT(accepted, 0);  // payload-only damage still reads back
}

}  // namespace
}  // namespace zv::test
