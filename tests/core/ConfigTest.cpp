/*
 * Checks how command-line text becomes an EngineConfig. Most tests go through parse(), which
 * starts from a default config, so a row sees only the effect of its own options. Two tables carry
 * the bulk of the cases: rows in the first must leave no warning, rows in the second must keep the
 * defaults and leave exactly one. The last two tests go further out, to real folders on disk and
 * to a raw argv.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <unistd.h>

#include "core/EngineConfig.h"

namespace zv {
namespace {

// Takes the list by value because it puts a program name in front, giving it the shape of argv:
// the first real option sits at index 1.
EngineConfig parse(std::vector<std::string> args) {
    args.insert(args.begin(), "zorvan");
    return parseArguments(args, EngineConfig{});
}

TEST(EngineConfig, DefaultsWithoutArguments) {
    const EngineConfig c = parse({});
    EXPECT_EQ(c.title, "Zorvan");
    EXPECT_EQ(c.width, 1600);
    EXPECT_EQ(c.height, 900);
    EXPECT_FALSE(c.headless);
    EXPECT_FALSE(c.editor);
    EXPECT_TRUE(c.vsync);
    EXPECT_TRUE(c.audio);
    EXPECT_EQ(c.frames, 0u);
    EXPECT_EQ(c.port, 0);
    EXPECT_TRUE(c.warnings.empty());
}

// `holds` judges the whole config, so one row can check several fields at once. A std::function
// prints nothing useful, hence `what` to name the row that failed.
struct OptionCase {
    std::vector<std::string> args;
    std::function<bool(const EngineConfig&)> holds;
    const char* what;
};

TEST(EngineConfig, OptionLines) {
    // Options act from left to right on one config. In "server after editor", --server turns the
    // editor off, while in the reverse order --editor comes back on but the headless and muted
    // state set by --server stays.
    const OptionCase cases[] = {
        {{"--headless"}, [](auto& c) { return c.headless; }, "headless"},
        {{"--frames", "120"}, [](auto& c) { return c.frames == 120; }, "frames"},
        {{"--frames"}, [](auto& c) { return c.frames == 0; }, "frames last: no limit"},
        {{"--frames", "  7"}, [](auto& c) { return c.frames == 7; }, "leading blanks"},
        {{"--novsync", "--validation", "--notexcompress", "--mute", "--autotest"},
         [](auto& c) { return !c.vsync && c.validation && c.noTextureCompression && !c.audio && c.autotest; }, "flags"},
        {{"--editor", "--server"},
         [](auto& c) { return !c.editor && c.server && c.headless && !c.audio && c.play; }, "server after editor"},
        {{"--server", "--editor"}, [](auto& c) { return c.editor && c.headless && !c.audio; }, "editor after server"},
        {{"--editor", "--noeditor"}, [](auto& c) { return !c.editor; }, "later option wins"},
        {{"--size", "1280x720"}, [](auto& c) { return c.width == 1280 && c.height == 720; }, "size"},
        {{"--size", "1280X720"}, [](auto& c) { return c.width == 1600 && c.height == 900; }, "upper-case X ignored"},
        {{"--set", "sun.azimuth=30"},
         [](auto& c) { return c.overrides.size() == 1 && c.overrides[0].first == "sun.azimuth" && c.overrides[0].second == "30"; }, "set"},
        {{"--set", "a=b=c"}, [](auto& c) { return c.overrides.size() == 1 && c.overrides[0].second == "b=c"; }, "set splits at first ="},
        {{"--set", "novalue"}, [](auto& c) { return c.overrides.empty(); }, "set without = dropped"},
        {{"--set", "a=1", "--set", "a=2"}, [](auto& c) { return c.overrides.size() == 2 && c.overrides[1].second == "2"; }, "duplicates kept in order"},
        {{"--port", "27960"}, [](auto& c) { return c.port == 27960; }, "port"},
        {{"--join", "10.0.0.1"}, [](auto& c) { return c.joinAddress == "10.0.0.1" && c.play; }, "join"},
        {{"--join-code"}, [](auto& c) { return c.joinCode.empty() && c.play; }, "join-code last still plays"},
        {{"--relay", "relay.example:27970"}, [](auto& c) { return c.relay == "relay.example:27970"; }, "relay"},
        {{"--Headless", "stray", "--frames2"}, [](auto& c) { return !c.headless && c.frames == 0; }, "unknown options ignored"},
        {{"--scene", "scènes/départ.zvscene"},
         [](auto& c) { return c.scenePath == std::filesystem::path("scènes/départ.zvscene"); }, "accented path"},
    };
    for (const OptionCase& oc : cases) {
        const EngineConfig c = parse(oc.args);
        EXPECT_TRUE(oc.holds(c)) << oc.what;
        // Silence is part of the contract: an unknown option, a --set without "=", a size with an
        // upper-case X and a --frames with no value after it are all dropped without a warning.
        EXPECT_TRUE(c.warnings.empty()) << oc.what;
    }
}

TEST(EngineConfig, OutOfRangeValuesKeepDefaultsAndWarn) {
    // Each row needs exactly an option and its value, since the loop reads args[0] and args[1] to
    // name the row. A size is taken as a pair or not at all: "1280x0" has a good width, yet 1600
    // stays.
    const struct {
        std::vector<std::string> args;
        std::function<bool(const EngineConfig&)> holds;
    } cases[] = {
        {{"--port", "70000"}, [](auto& c) { return c.port == 0; }},          // never a truncated 4464
        {{"--port", "-1"}, [](auto& c) { return c.port == 0; }},
        {{"--frames", "-1"}, [](auto& c) { return c.frames == 0; }},         // never 4294967295
        {{"--frames", "99999999999"}, [](auto& c) { return c.frames == 0; }},
        // Text that is not wholly a number is refused, never read as far as it goes.
        {{"--frames", "abc"}, [](auto& c) { return c.frames == 0; }},
        {{"--frames", "1O"}, [](auto& c) { return c.frames == 0; }},
        {{"--frames", "12abc"}, [](auto& c) { return c.frames == 0; }},
        {{"--frames", " "}, [](auto& c) { return c.frames == 0; }},
        {{"--port", "abc"}, [](auto& c) { return c.port == 0; }},
        {{"--port", "27960x"}, [](auto& c) { return c.port == 0; }},
        {{"--size", "x720"}, [](auto& c) { return c.width == 1600 && c.height == 900; }},
        {{"--size", "1280x0"}, [](auto& c) { return c.width == 1600 && c.height == 900; }},
        {{"--size", "-1x720"}, [](auto& c) { return c.width == 1600 && c.height == 900; }},
        {{"--size", "99999999999x720"}, [](auto& c) { return c.width == 1600 && c.height == 900; }},
    };
    for (const auto& oc : cases) {
        const EngineConfig c = parse(oc.args);
        EXPECT_TRUE(oc.holds(c)) << oc.args[0] << " " << oc.args[1];
        // ASSERT, because warnings[0] is read just below and an empty list would be indexed out of
        // bounds. The count also holds a bad size to one warning for the pair.
        ASSERT_EQ(c.warnings.size(), 1u) << oc.args[0] << " " << oc.args[1];
        EXPECT_NE(c.warnings[0].find(oc.args[1]), std::string::npos) << c.warnings[0];
        // The same wording is expected for text that is no number, such as "abc", as for a number
        // out of range, so splitting the message in two would fail here.
        EXPECT_NE(c.warnings[0].find("hors limites"), std::string::npos) << c.warnings[0];
    }
}

TEST(EngineConfig, ProjectFolderPrefersItsAssetsFolder) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folders.
    const fs::path base = fs::temp_directory_path() / ("zv_cfg_" + std::to_string(::getpid()));
    fs::create_directories(base / "avec" / "assets");
    fs::create_directories(base / "sans");
    EXPECT_EQ(parse({"--project", (base / "avec").string()}).assetRoot, base / "avec" / "assets");
    // Without an assets folder inside, the project folder itself becomes the root.
    EXPECT_EQ(parse({"--project", (base / "sans").string()}).assetRoot, base / "sans");
    // Reached even when a check above fails, since EXPECT, unlike ASSERT, does not leave the test.
    fs::remove_all(base);
}

TEST(EngineConfig, CommandLineArgumentsKeepUtf8) {
    // Writable arrays, because argv holds char* and a string literal does not convert to that.
    char prog[] = "zorvan";
    char scene[] = "--scene";
    char path[] = "Été/carte.zvscene";
    // Unlike the argv given to main, this one has no closing null pointer: only the count of 3
    // marks its end.
    char* argv[] = {prog, scene, path};
    const auto args = commandLineArguments(3, argv);
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[2], "Été/carte.zvscene");
    EXPECT_EQ(parseCommandLine(3, argv, {}).scenePath, std::filesystem::path("Été/carte.zvscene"));
}

}  // namespace
}  // namespace zv
