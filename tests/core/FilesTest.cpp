#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include <sys/stat.h>
#include <sys/wait.h>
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
    void TearDown() override {
        // Folders a case made read-only must open again to be removed.
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(dir, ec))
            if (e.is_directory(ec)) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir);
    }
    fs::path dir;
};

unsigned modeOf(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : ~0u;
}

size_t entriesIn(const fs::path& folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
    return n;
}

// What `action` gives when run by the unprivileged user "nobody"; nothing when
// this process cannot become it (only the superuser can).
std::optional<bool> asNobody(const std::function<bool()>& action) {
    if (::geteuid() != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(2);
        ::_exit(action() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 2)
        return std::nullopt;
    return WEXITSTATUS(status) == 0;
}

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

// The replace is a rename in the folder, which never asked the file itself: a
// read-only file was replaced, by root and by its non-owner alike, and came
// back with the temporary's mode.
TEST_F(Files, AtomicReplaceKeepsTheModeOfTheFileItReplaces) {
    for (const unsigned mode : {0600u, 0664u, 0640u, 0755u, 0200u}) {
        const fs::path file = dir / ("mode-" + std::to_string(mode));
        ASSERT_TRUE(writeTextFile(file, "ancien"));
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        EXPECT_TRUE(writeFileAtomically(file, "nouveau", 7)) << std::oct << mode;
        EXPECT_EQ(readFileToString(file), "nouveau") << std::oct << mode;
        EXPECT_EQ(modeOf(file), mode) << std::oct << mode;
    }
    fs::create_symlink("mode-384", dir / "lien");  // 0600
    ASSERT_TRUE(writeFileAtomically(dir / "lien", "par le lien", 11));
    EXPECT_TRUE(fs::is_symlink(dir / "lien"));
    EXPECT_EQ(readFileToString(dir / "mode-384"), "par le lien");
    EXPECT_EQ(modeOf(dir / "mode-384"), 0600u);
    EXPECT_EQ(entriesIn(dir), 6u) << "no temporary left";
}

TEST_F(Files, AtomicReplaceRefusesWhatAPlainWriteMayNotChange) {
    struct Case {
        const char* name;
        int fileMode;  // -1: no file there before
        unsigned folderMode;
        bool throughLink;
    } cases[] = {
        {"lecture-seule", 0444, 0755, false},
        {"aucun-droit", 0000, 0755, false},
        {"lien-vers-lecture-seule", 0444, 0755, true},
        {"dossier-verrouille", 0644, 0555, false},
        {"nouveau-dans-dossier-verrouille", -1, 0555, false},
    };
    for (const Case& c : cases) {
        const fs::path folder = dir / c.name;
        fs::create_directories(folder);
        const fs::path file = folder / "projet.zvproject";
        if (c.fileMode >= 0) {
            ASSERT_TRUE(writeTextFile(file, "ancien"));
            ASSERT_EQ(::chmod(file.c_str(), static_cast<mode_t>(c.fileMode)), 0);
        }
        if (c.throughLink) fs::create_symlink("projet.zvproject", folder / "lien");
        const size_t before = entriesIn(folder);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        // Root too: it is held to the write bits, as other editors hold it.
        EXPECT_FALSE(writeFileAtomically(c.throughLink ? folder / "lien" : file, "nouveau", 7)) << c.name;
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        EXPECT_EQ(entriesIn(folder), before) << c.name << ": nothing made, no temporary left";
        EXPECT_EQ(fs::is_symlink(folder / "lien"), c.throughLink) << c.name;
        if (c.fileMode >= 0) {
            EXPECT_EQ(readFileToString(file), "ancien") << c.name;
            EXPECT_EQ(modeOf(file), static_cast<unsigned>(c.fileMode)) << c.name;
        }
    }

    // Another user's file in a folder anyone may write to: replaced only where
    // the file itself lets that user write it.
    const fs::path shared = dir / "partage";
    fs::create_directories(shared);
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);  // whatever the umask, the other user gets through
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    for (const unsigned mode : {0644u, 0666u}) {
        const fs::path file = shared / ("scene-" + std::to_string(mode));
        ASSERT_TRUE(writeTextFile(file, "ancien"));
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        const std::optional<bool> written = asNobody([&] { return writeFileAtomically(file, "nouveau", 7); });
        if (!written) GTEST_SKIP() << "needs the superuser to become another user";
        EXPECT_EQ(*written, mode == 0666u) << std::oct << mode;
        EXPECT_EQ(readFileToString(file), mode == 0666u ? "nouveau" : "ancien") << std::oct << mode;
        EXPECT_EQ(modeOf(file), mode) << std::oct << mode;
    }
    EXPECT_EQ(entriesIn(shared), 2u) << "no temporary left";
}

// Saves killed midway left their temporaries for ever.
TEST_F(Files, DeadSaveTemporariesAreRemovedAndLiveOnesKept) {
    // Above every pid the kernel hands out (its limit is 2^22).
    const uint64_t dead = 4194304;
    const auto plant = [&](const fs::path& target, uint64_t pid) {
        const fs::path temp = saveTemporaryPath(target, pid, 7);
        fs::create_directories(temp.parent_path());
        EXPECT_TRUE(writeTextFile(temp, "moitié"));
        uint64_t read = 0;
        EXPECT_TRUE(isSaveTemporary(temp, &read)) << temp;
        EXPECT_EQ(read, pid);
        return temp;
    };
    const fs::path gone = plant(dir / "scenes" / "demo.zvscene", dead);
    const fs::path live = plant(dir / "scenes" / "autre.zvscene", static_cast<uint64_t>(::getpid()));
    const fs::path hidden = plant(dir / ".cache" / "demo.zvscene", dead);
    const fs::path folder = saveTemporaryPath(dir / "dossier", dead, 1);
    fs::create_directories(folder);
    ASSERT_TRUE(writeTextFile(dir / "vrai.zvscene", "{}"));
    const fs::path link = saveTemporaryPath(dir / "lien", dead, 2);
    fs::create_symlink("vrai.zvscene", link);
    ASSERT_TRUE(writeTextFile(dir / "demo.zvscene.tmp123.4", "pas de la forme"));

    const std::vector<fs::path> removed = removeDeadSaveTemporaries(dir);
    EXPECT_EQ(removed, std::vector<fs::path>{gone});
    EXPECT_FALSE(fs::exists(gone));
    for (const fs::path& kept : {live, hidden, folder, link, dir / "vrai.zvscene", dir / "demo.zvscene.tmp123.4"})
        EXPECT_TRUE(fs::exists(fs::symlink_status(kept))) << kept;
    EXPECT_TRUE(removeDeadSaveTemporaries(dir / "absent").empty());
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
