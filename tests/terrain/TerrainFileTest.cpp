/*
 * Checks how a terrain is written to disk and read back: the exact byte layout, the round trip,
 * the fallback for damaged files, the choice of new file names and the confinement to the asset
 * folder. Each test works in a temporary folder of its own that stands for the asset root. Damage
 * is tried both on the in-memory decoder, which reports a status, and on the disk loader, which
 * logs a warning and leaves a flat grid instead. The modified flag links loading to saving: a
 * successful save clears it, and a fallback must not set it, or the damaged file could be
 * overwritten.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/Files.h"
#include "core/Log.h"
#include "support/LogCapture.h"
#include "render/terrain/TerrainData.h"
#include "render/terrain/TerrainFile.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

using zv::test::LogCapture;
using zv::test::logPath;

// Gives every test an empty asset root with a terrains folder in it, and deletes the whole tree
// afterwards.
class TerrainFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        (void)logPath();
        // The process id and the test name make the folder unique, so test processes running side
        // by side do not share files.
        root = fs::temp_directory_path() /
               ("zv_terrain_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that ended before TearDown may have left a folder of the same name.
        fs::remove_all(root);
        fs::create_directories(root / "terrains");
    }
    void TearDown() override { fs::remove_all(root); }

    // The name is relative to the root and its folder must exist already. A failed ASSERT leaves
    // this helper only, not the test that called it.
    void writeAsset(const std::string& name, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(writeFileBytes(root / name, bytes.data(), bytes.size()));
    }

    fs::path root;
};

// A small hilly grid with distinct splat weights.
TerrainComponent sampleTerrain(int32_t n) {
    TerrainComponent t;
    t.resolution = n;
    // Differs from the component's default of 128, so a test can tell whether a size came from the
    // file.
    t.size = 42.5f;
    t.loaded = true;
    t.heights.resize(static_cast<size_t>(n) * n);
    t.splat.resize(t.heights.size() * 4);
    for (size_t i = 0; i < t.heights.size(); ++i) t.heights[i] = std::sin(static_cast<float>(i) * 0.37f) * 9.0f;
    // The cast keeps the low 8 bits. As 31 is odd, any 256 consecutive bytes all differ, so
    // shifted or swapped weights show up in a comparison.
    for (size_t i = 0; i < t.splat.size(); ++i) t.splat[i] = static_cast<uint8_t>(i * 31 + 7);
    return t;
}

// Builds the 16-byte header by hand, without the encoder under test: signature, version, N, then
// four bytes of size left at zero. Integers are stored low byte first, so N = 65536 becomes 0, 0,
// 1, 0.
std::vector<uint8_t> header(const char* magic, uint32_t version, uint32_t n) {
    std::vector<uint8_t> b(16, 0);
    std::memcpy(b.data(), magic, 4);
    for (int i = 0; i < 4; ++i) {
        b[4 + i] = static_cast<uint8_t>(version >> (8 * i));
        b[8 + i] = static_cast<uint8_t>(n >> (8 * i));
    }
    return b;
}

TEST_F(TerrainFileTest, LayoutOfFourPointTerrain) {
    TerrainComponent t = sampleTerrain(4);
    t.file = "terrains/petit.zvterrain";
    // The last argument is a base name for terrains that have no file yet; here the file is set
    // and wins.
    ASSERT_TRUE(saveTerrainFile(root, t, "ignoré"));
    const auto bytes = readFileBytes(root / t.file);
    ASSERT_TRUE(bytes);
    // A 16-byte header, 16 heights of 4 bytes and 16 points of 4 weights: 16 + 64 + 64 = 144. The
    // weights therefore start at byte 80.
    ASSERT_EQ(bytes->size(), 144u);
    EXPECT_EQ(std::memcmp(bytes->data(), "ZVTR\x01\0\0\0\x04\0\0\0", 12), 0);
    float size = 0, h5 = 0;
    std::memcpy(&size, bytes->data() + 12, 4);
    std::memcpy(&h5, bytes->data() + 16 + 5 * 4, 4);
    EXPECT_EQ(size, 42.5f);
    EXPECT_EQ(h5, t.heights[5]);
    EXPECT_EQ(std::memcmp(bytes->data() + 80, t.splat.data(), 64), 0);
    for (const auto& entry : fs::directory_iterator(root / "terrains"))
        EXPECT_EQ(entry.path().filename(), "petit.zvterrain") << "no temporary left behind";
}

TEST_F(TerrainFileTest, RoundTripIsByteIdentical) {
    for (int32_t n : {2, 3, 65, 256}) {
        TerrainComponent t = sampleTerrain(n);
        t.file = "terrains/a.zvterrain";
        t.modified = true;
        ASSERT_TRUE(saveTerrainFile(root, t, "a"));
        EXPECT_FALSE(t.modified);
        const auto first = readFileBytes(root / t.file);
        ASSERT_TRUE(first);

        TerrainComponent back;
        back.file = t.file;
        // A value that must be replaced by the stored N.
        back.resolution = 999;
        ASSERT_TRUE(loadTerrainFile(root, back));
        EXPECT_EQ(back.resolution, n) << "stored N is kept, not brought to a power of two";
        EXPECT_EQ(back.heights, t.heights);
        EXPECT_EQ(back.splat, t.splat);
        EXPECT_TRUE(back.loaded && back.rebuildAll && back.splatDirty && back.materialDirty);
        EXPECT_FALSE(back.modified);
        EXPECT_EQ(back.size, 128.0f) << "the file's size is not applied";

        // The size is part of the header but loading does not apply it, so it has to be copied
        // over before the second save can match the first byte for byte.
        back.size = t.size;
        ASSERT_TRUE(saveTerrainFile(root, back, "a"));
        EXPECT_EQ(readFileBytes(root / t.file), first);
    }
    // Longer files are accepted and the tail ignored.
    TerrainComponent t = sampleTerrain(5);
    std::vector<uint8_t> bytes = encodeTerrainFile(t);
    bytes.resize(bytes.size() + 10, 0xEE);
    TerrainComponent back;
    ASSERT_EQ(decodeTerrainFile(bytes.data(), bytes.size(), back), TerrainFileStatus::Ok);
    EXPECT_EQ(back.heights, t.heights);
}

// Every damaged file gives its warning and the flat fallback, and is left on
// disk as it was: the flat grid is not marked modified, so no scene save writes it.
TEST_F(TerrainFileTest, DamagedFilesFallBackToFlat) {
    // Eight points per side make a file of 16 + 8 * 64 = 528 bytes. Raising N to 9 in its header
    // would need 664, which is how the case with N too large for the length fails.
    const std::vector<uint8_t> good = encodeTerrainFile(sampleTerrain(8));
    // Takes the bytes by value, so each case patches its own copy and the valid file stays intact.
    // The patch must fit inside the buffer.
    auto with = [](std::vector<uint8_t> b, size_t at, std::vector<uint8_t> bytes) {
        std::memcpy(b.data() + at, bytes.data(), bytes.size());
        return b;
    };
    std::vector<uint8_t> random(4096);
    // The fixed seed makes the bytes the same on every run.
    std::mt19937 rng(7);
    for (uint8_t& b : random) b = static_cast<uint8_t>(rng());
    // N = 65536: 8 × N × N is 2^35, which a 32-bit product wraps to 0 and a
    // 16-byte file would pass.
    std::vector<uint8_t> wraps = header("ZVTR", 1, 65536);
    // For N = 0x40000001, 8 * N * N keeps only 8 in 32 bits, so this 24-byte file would have
    // exactly the length a wrapped computation expects.
    std::vector<uint8_t> sizedForWrap = header("ZVTR", 1, 0x40000001);
    sizedForWrap.resize(16 + 8, 0);

    // The warning tells two stages apart: fewer than 16 bytes or a wrong signature is "illisible",
    // while a readable header with an unsupported version, an N below 2, or an N that the length
    // does not match is "d'une version inconnue".
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* warning;
    } cases[] = {
        {"vide", {}, "illisible"},
        {"15 octets", std::vector<uint8_t>(good.begin(), good.begin() + 15), "illisible"},
        {"mauvaise signature", with(good, 0, {'Z', 'V', 'T', 'X'}), "illisible"},
        {"version 2", with(good, 4, {2, 0, 0, 0}), "d'une version inconnue"},
        {"version 0", with(good, 4, {0, 0, 0, 0}), "d'une version inconnue"},
        {"N = 1", with(good, 8, {1, 0, 0, 0}), "d'une version inconnue"},
        {"N = 0", with(good, 8, {0, 0, 0, 0}), "d'une version inconnue"},
        {"un octet de moins", std::vector<uint8_t>(good.begin(), good.end() - 1), "d'une version inconnue"},
        {"N trop grand pour la longueur", with(good, 8, {9, 0, 0, 0}), "d'une version inconnue"},
        {"N énorme", with(good, 8, {0xFF, 0xFF, 0xFF, 0xFF}), "d'une version inconnue"},
        {"N dont le produit déborde", wraps, "d'une version inconnue"},
        {"N au-delà de la limite", sizedForWrap, "d'une version inconnue"},
        {"octets au hasard", random, "illisible"},
        {"en-tête seul", header("ZVTR", 1, 2), "d'une version inconnue"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeAsset("terrains/abime.zvterrain", c.bytes);
        TerrainComponent t;
        t.file = "terrains/abime.zvterrain";
        // Not a power of two, so the 128 found after the load shows that the fallback rounds the
        // component's own resolution instead of using the file's N.
        t.resolution = 100;
        const LogCapture log;
        EXPECT_FALSE(loadTerrainFile(root, t));
        EXPECT_NE(log.text().find(std::string("Terrain : fichier terrains/abime.zvterrain ") + c.warning +
                                  ", terrain plat"),
                  std::string::npos)
            << log.text();
        EXPECT_TRUE(t.hasHeights());
        EXPECT_EQ(t.resolution, 128);
        EXPECT_FALSE(t.modified);
        EXPECT_EQ(t.file, "terrains/abime.zvterrain");
        // The substitute value differs from every case, so a file that can no longer be read is
        // not mistaken for the empty one.
        EXPECT_EQ(readFileBytes(root / t.file).value_or(std::vector<uint8_t>{1, 2, 3}), c.bytes);

        TerrainComponent mem;
        // The decoder alone must refuse the same bytes, and leave the component not loaded instead
        // of filling in a flat grid.
        EXPECT_NE(decodeTerrainFile(c.bytes.data(), c.bytes.size(), mem), TerrainFileStatus::Ok);
        EXPECT_FALSE(mem.loaded);
    }

    TerrainComponent missing;
    missing.file = "terrains/absent.zvterrain";
    const LogCapture log;
    EXPECT_FALSE(loadTerrainFile(root, missing));
    EXPECT_NE(log.text().find("Terrain : fichier terrains/absent.zvterrain illisible, terrain plat"),
              std::string::npos);
    EXPECT_FALSE(missing.modified);

    // No file at all is not a failure: a new flat terrain, to be saved.
    TerrainComponent fresh;
    EXPECT_TRUE(loadTerrainFile(root, fresh));
    EXPECT_EQ(fresh.resolution, 256);
    EXPECT_TRUE(fresh.modified);
}

// Mutated copies of a valid file: every outcome is a usable grid, never a crash.
// NaN, infinite and absurd heights were accepted and drawn as spikes.
TEST_F(TerrainFileTest, UnusableHeightsBecomeZeroWithOneWarning) {
    TerrainComponent t = sampleTerrain(4);
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1e30f, -1e30f};
    // Bad values go to entries 0, 2, 4, 6 and 8, so the good heights between them show that only
    // the bad ones are replaced.
    for (size_t i = 0; i < std::size(bad); ++i) t.heights[i * 2] = bad[i];
    writeAsset("terrains/pics.zvterrain", encodeTerrainFile(t));
    TerrainComponent back;
    back.file = "terrains/pics.zvterrain";
    const LogCapture capture;
    ASSERT_TRUE(loadTerrainFile(root, back));
    for (size_t i = 0; i < t.heights.size(); ++i) {
        if (i % 2 == 0 && i / 2 < std::size(bad)) EXPECT_EQ(back.heights[i], 0.0f) << i;
        else EXPECT_EQ(back.heights[i], t.heights[i]) << i;
    }
    // Five heights are reported by a single line, not one line each.
    EXPECT_EQ(capture.count("warn  Terrain : fichier terrains/pics.zvterrain : 5 hauteur(s)"), 1u) << capture.text();
}

TEST_F(TerrainFileTest, MutatedFilesAlwaysGiveUsableGrid) {
    // Fixed seeds here and below let a failing round be reproduced.
    const std::vector<uint8_t> good = encodeTerrainFile(sampleTerrain(6));
    std::mt19937 rng(1234);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> b = good;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < edits; ++k) {
            switch (rng() % 4) {
                case 0: b[rng() % b.size()] = static_cast<uint8_t>(rng()); break;
                case 1:  // the header most of all
                    if (b.size() >= 16) b[rng() % 16] = static_cast<uint8_t>(rng());
                    break;
                // Cuts the file to any length from 0 up to its current one.
                case 2: b.resize(rng() % (b.size() + 1)); break;
                default: b.insert(b.end(), rng() % 64, static_cast<uint8_t>(rng())); break;
            }
            // An emptied buffer ends the edits, since the next one could take a remainder by a
            // size of zero.
            if (b.empty()) break;
        }
        TerrainComponent t;
        const TerrainFileStatus s = decodeTerrainFile(b.data(), b.size(), t);
        if (s == TerrainFileStatus::Ok) {
            ASSERT_TRUE(t.hasHeights());
            ASSERT_EQ(t.splat.size(), t.heights.size() * 4);
            // An accepted file must hold at least the bytes its N calls for; a longer one is
            // allowed.
            ASSERT_GE(b.size(), terrainFileSize(static_cast<uint64_t>(t.resolution)));
            (void)t.heightAt(3, 3);
        } else {
            ASSERT_FALSE(t.loaded);
        }
        if (round % 100 == 0) {  // the disk path too, less often
            writeAsset("terrains/f.zvterrain", b);
            TerrainComponent d;
            d.file = "terrains/f.zvterrain";
            // The result is not checked because both outcomes are valid: the loader leaves either
            // the decoded grid or the flat one.
            loadTerrainFile(root, d);
            ASSERT_TRUE(d.hasHeights());
            ASSERT_EQ(d.splat.size(), d.heights.size() * 4);
        }
    }
}

TEST_F(TerrainFileTest, NewFileNames) {
    // Replacement works byte by byte: the accented letter takes two bytes in UTF-8 and becomes two
    // underscores, and the space becomes one.
    EXPECT_EQ(terrainFileBaseName("Forêt nord"), "For__t_nord");
    EXPECT_EQ(terrainFileBaseName("???"), "___");
    EXPECT_EQ(terrainFileBaseName(""), "terrain");
    // Dots and slashes are replaced too, so a terrain's name cannot lead to another folder.
    EXPECT_EQ(terrainFileBaseName("../../etc"), "______etc");

    // With the plain name and "-2" both taken, the next free name is "-3", and the files already
    // there keep their contents.
    writeAsset("terrains/terrain.zvterrain", {1});
    writeAsset("terrains/terrain-2.zvterrain", {2});
    TerrainComponent t = sampleTerrain(4);
    ASSERT_TRUE(saveTerrainFile(root, t, "terrain"));
    EXPECT_EQ(t.file, "terrains/terrain-3.zvterrain");
    EXPECT_EQ(readFileBytes(root / "terrains/terrain.zvterrain"), std::vector<uint8_t>{1});
    EXPECT_EQ(readFileBytes(root / "terrains/terrain-2.zvterrain"), std::vector<uint8_t>{2});
    // An existing file name is overwritten in place.
    ASSERT_TRUE(saveTerrainFile(root, t, "autre"));
    EXPECT_EQ(t.file, "terrains/terrain-3.zvterrain");

    TerrainComponent none;
    // Without a grid there is nothing to write, and the component must not be given a file name
    // either.
    EXPECT_FALSE(saveTerrainFile(root, none, "terrain"));
    EXPECT_TRUE(none.file.empty());
}

TEST_F(TerrainFileTest, ReadsAndWritesOnlyInsideAssetRoot) {
    // Sits next to the root, not in it, so the fixture's clean-up does not cover it and the test
    // removes it itself.
    const fs::path outside = root.parent_path() / (root.filename().string() + "_dehors.zvterrain");
    fs::remove(outside);
    // The link leads back to the folder above the root, so a path that looks internal ends up
    // outside. Together with the "../" path and the absolute path, this makes three ways to name
    // the same outside file.
    fs::create_symlink(root.parent_path(), root / "terrains" / "fuite");
    for (const std::string& file : {std::string("../") + outside.filename().string(), pathToUtf8(outside),
                                    std::string("terrains/fuite/") + outside.filename().string()}) {
        SCOPED_TRACE(file);
        TerrainComponent t = sampleTerrain(4);
        t.file = file;
        t.modified = true;
        const LogCapture log;
        EXPECT_FALSE(saveTerrainFile(root, t, "x"));
        EXPECT_NE(log.text().find("Terrain : impossible d'écrire"), std::string::npos);
        // The edits are still unsaved after a refused write, so the flag has to stay set.
        EXPECT_TRUE(t.modified);
        EXPECT_FALSE(fs::exists(outside));
    }

    // A valid file outside the root is not read either: the scene's path is outside input.
    const std::vector<uint8_t> valid = encodeTerrainFile(sampleTerrain(4));
    // The file is valid on purpose: only its location can make the load fail. Its N is 4, so the
    // resolution of 256 below shows that its contents were not used.
    ASSERT_TRUE(writeFileBytes(outside, valid.data(), valid.size()));
    for (const std::string& file : {std::string("../") + outside.filename().string(), pathToUtf8(outside),
                                    std::string("terrains/fuite/") + outside.filename().string()}) {
        SCOPED_TRACE(file);
        TerrainComponent t;
        t.file = file;
        const LogCapture log;
        EXPECT_FALSE(loadTerrainFile(root, t));
        EXPECT_NE(log.text().find("illisible, terrain plat"), std::string::npos);
        EXPECT_EQ(t.resolution, 256);
        EXPECT_FALSE(t.modified);
    }
    fs::remove(outside);
    // Removes the link itself, not the folder it points to.
    fs::remove(root / "terrains" / "fuite");

    // Folders under the root are created as needed.
    TerrainComponent t = sampleTerrain(4);
    t.file = "terrains/nouveau/dossier/t.zvterrain";
    EXPECT_TRUE(saveTerrainFile(root, t, "x"));
    EXPECT_TRUE(fs::exists(root / t.file));
}

}  // namespace
}  // namespace zv
