#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "core/Files.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

class Files : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("zv_files_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(Files, ReadMissingEmptyAndFolder) {
    EXPECT_FALSE(readFileBytes(dir / "absent").has_value());
    EXPECT_FALSE(readFileBytes(dir).has_value());
    EXPECT_EQ(readFileToString(dir / "absent"), "");
    ASSERT_TRUE(writeFileBytes(dir / "vide", nullptr, 0));
    auto empty = readFileBytes(dir / "vide");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

TEST_F(Files, TextKeepsByteOrderMarkAndLineEnds) {
    const std::string text = "\xEF\xBB\xBFligne 1\r\nligne 2\n";
    ASSERT_TRUE(writeTextFile(dir / "bom.txt", text));
    EXPECT_EQ(readTextFile(dir / "bom.txt").value(), text);
}

// A bounded read stops one byte past the bound, so that a size limit still
// sees the file as too long and never takes a cut copy for the whole.
TEST_F(Files, BoundedTextReadStopsOneBytePastTheBound) {
    ASSERT_TRUE(writeTextFile(dir / "dix.txt", "0123456789"));
    const struct {
        size_t bound;
        const char* read;
    } cases[] = {{0, "0"}, {4, "01234"}, {9, "0123456789"}, {10, "0123456789"}, {64, "0123456789"}, {SIZE_MAX, "0123456789"}};
    for (const auto& c : cases) EXPECT_EQ(readTextFile(dir / "dix.txt", c.bound).value(), c.read) << c.bound;
    EXPECT_FALSE(readTextFile(dir, 4).has_value());
}

TEST_F(Files, WriteCreatesMissingFoldersAndFailsCleanly) {
    const fs::path deep = dir / "a" / "b" / "c" / "f.bin";
    const uint8_t bytes[] = {1, 2, 3};
    ASSERT_TRUE(writeFileBytes(deep, bytes, sizeof bytes));
    EXPECT_EQ(readFileBytes(deep).value(), std::vector<uint8_t>({1, 2, 3}));

    ASSERT_TRUE(writeTextFile(dir / "fichier", "x"));
    EXPECT_FALSE(writeFileBytes(dir / "fichier" / "dessous.bin", bytes, sizeof bytes));
    EXPECT_FALSE(fs::exists(dir / "fichier" / "dessous.bin"));
}

TEST_F(Files, AtomicWriteReplacesWholeOrKeepsPrevious) {
    const fs::path target = dir / "partie.json";
    ASSERT_TRUE(writeTextFile(target, "ancien"));
    ASSERT_TRUE(writeFileAtomically(target, "nouveau", 7));
    EXPECT_EQ(readFileToString(target), "nouveau");

    // A target that cannot be replaced (a folder) fails and leaves no temporary.
    fs::create_directories(dir / "dossier");
    EXPECT_FALSE(writeFileAtomically(dir / "dossier", "x", 1));
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 2u);  // partie.json and dossier only
}

// A named pipe used to block the reader forever; a link to a file is read.
TEST_F(Files, ReadersTakeOnlyRegularFiles) {
    ASSERT_TRUE(writeTextFile(dir / "vrai.json", "{}"));
    fs::create_symlink(dir / "vrai.json", dir / "lien.json");
    ASSERT_EQ(::mkfifo((dir / "tube").c_str(), 0600), 0);
    EXPECT_EQ(readTextFile(dir / "lien.json").value_or("?"), "{}");
    EXPECT_FALSE(readFileBytes(dir / "tube").has_value());
    EXPECT_FALSE(readTextFile("/dev/zero").has_value());
}

// Saving through a link replaced the link by a plain file, and a device or
// pipe at the target was replaced by the saved bytes.
TEST_F(Files, AtomicWriteFollowsLinksAndRefusesSpecialFiles) {
    fs::create_directories(dir / "vrai");
    ASSERT_TRUE(writeTextFile(dir / "vrai" / "scene.json", "ancien"));
    fs::create_symlink(fs::path("vrai") / "scene.json", dir / "lien.json");  // relative link
    fs::create_symlink(dir / "lien.json", dir / "lien2.json");              // a link to a link
    fs::create_symlink(dir / "vrai" / "nouveau.json", dir / "pendant.json"); // target not there yet
    ASSERT_TRUE(writeFileAtomically(dir / "lien2.json", "nouveau", 7));
    EXPECT_TRUE(fs::is_symlink(dir / "lien.json"));
    EXPECT_TRUE(fs::is_symlink(dir / "lien2.json"));
    EXPECT_EQ(readFileToString(dir / "vrai" / "scene.json"), "nouveau");
    ASSERT_TRUE(writeFileAtomically(dir / "pendant.json", "x", 1));
    EXPECT_TRUE(fs::is_symlink(dir / "pendant.json"));
    EXPECT_EQ(readFileToString(dir / "vrai" / "nouveau.json"), "x");

    ASSERT_EQ(::mkfifo((dir / "tube").c_str(), 0600), 0);
    fs::create_symlink(dir / "tube", dir / "vers-tube");
    fs::create_symlink(dir / "boucle", dir / "boucle");
    for (const fs::path& refused : {dir / "tube", dir / "vers-tube", dir / "boucle"}) {
        EXPECT_FALSE(writeFileAtomically(refused, "x", 1)) << refused;
    }
    EXPECT_TRUE(fs::is_fifo(dir / "tube"));
    EXPECT_TRUE(fs::is_symlink(dir / "boucle"));
    // Only what we made is left: no temporary beside any target.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::recursive_directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 9u);
}

TEST_F(Files, PathInsideFolderFollowsDotsAndLinks) {
    const fs::path root = dir / "assets";
    fs::create_directories(root / "sous");
    fs::create_directories(dir / "assets2");
    fs::create_directory_symlink(dir, root / "lien");
    struct Case {
        fs::path path;
        bool inside;
    } cases[] = {
        {root, true},
        {root / "sous" / "a.png", true},
        {root / "sous" / ".." / "b.png", true},
        {root / "pas-encore" / "c.png", true},  // need not exist
        {root / ".." / "x.png", false},
        {dir / "assets2" / "y.png", false},  // shares the name's prefix only
        {root / "lien" / "z.png", false},    // a link that leads out
        {"/etc/hostname", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isPathInside(c.path, root), c.inside) << c.path;
    EXPECT_TRUE(isPathInside(root / "a", fs::path(root.string() + "/"))) << "a trailing separator";
}

TEST(AssetPaths, RelativeAndWithoutClimbing) {
    // A ".." that steps back inside the path stays inside the root.
    for (const char* ok : {"", "a.png", "sous/a.png", "..a/b", "a../b", "a/../b.glb", "a\\..\\b", "a/./../b", "a//b/../c"})
        EXPECT_TRUE(isSafeAssetPath(ok)) << ok;
    for (const char* bad : {"/a", "\\a", "C:/a", "..", "../a", "a/../../b", "a\\..\\..\\b", "./..", "a/b/../../../c"})
        EXPECT_FALSE(isSafeAssetPath(bad)) << bad;
}

TEST(Utf8, ToWideAndBack) {
    EXPECT_TRUE(toWide("").empty());
    const std::wstring w = toWide("Éléphant");  // eight letters, two of them two bytes long
    EXPECT_EQ(w.size(), 8u);
    EXPECT_EQ(w[0], L'\u00C9');
    EXPECT_EQ(toUtf8(w), "Éléphant");
    EXPECT_EQ(toWide("\xF0\x9F\x8E\xAE").size(), 1u);  // one code point above the BMP
    // Invalid: stray continuation, truncated sequence, overlong form, surrogate.
    for (const char* bad : {"a\x80" "b", "a\xC3", "\xC0\xAF", "\xED\xA0\x80"}) {
        const std::wstring r = toWide(bad);
        EXPECT_NE(r.find(L'\uFFFD'), std::wstring::npos) << bad;
    }
}

TEST(Executable, PathAndFolder) {
    EXPECT_TRUE(executablePath().is_absolute());
    EXPECT_EQ(executablePath().filename(), "zv_core_tests");
    EXPECT_EQ(executableDirectory(), executablePath().parent_path());
}

}  // namespace
}  // namespace zv
