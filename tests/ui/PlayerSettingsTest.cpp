/*
 * Checks that a settings record survives the trip to disk and back: its exact text at defaults,
 * short floats, out-of-range or mistyped values, damaged files and nested folders. The fixture
 * gives each test a temporary folder, where the tests write a file, load it into a record, then
 * inspect the record or save it again. The JsonWrite tests need no file: they hold the JSON
 * writer's float and layout rules against to_chars and the library's own dump.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>

#include <unistd.h>

#include "core/Files.h"
#include "core/JsonWrite.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "ui/PlayerSettings.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

class SettingsFile : public testing::Test {
protected:
    void SetUp() override {
        zv::test::logPath();
        path = dir / "parametres.json";
    }
    // Declared before dir, whose initializer calls tmp.path(): members are initialized in
    // declaration order, so swapping the two would read an object not yet built.
    zv::test::TempDir tmp{"zv_settings"};
    const fs::path dir = tmp.path();
    fs::path path;
};

// The exact text of a record at its defaults.
const char* const kDefaultText = R"({
  "bindings": {},
  "brightness": 1.0,
  "colorBlind": 0,
  "effectsVolume": 1.0,
  "fullscreen": false,
  "interfaceVolume": 0.8,
  "invertY": false,
  "language": "",
  "lastAddress": "",
  "masterVolume": 1.0,
  "mouseSensitivity": 1.0,
  "musicVolume": 0.8,
  "nickname": "",
  "quality": 2,
  "reduceMotion": false,
  "renderScale": 1.0,
  "subtitleBackground": 0.45,
  "subtitleScale": 1.0,
  "uiScale": 1.0,
  "vsync": true
}
)";

TEST_F(SettingsFile, DefaultsAreWrittenAsTheExactText) {
    // The comparison is byte for byte, so it also fixes the alphabetical key order, the two-space
    // indent and the final newline. A new setting or a changed default needs the same change in
    // kDefaultText.
    ASSERT_TRUE(PlayerSettings{}.save(path));
    EXPECT_EQ(readFileToString(path), kDefaultText);
}

// A file written by an older build holds the widened floats; reading it and
// saving with nothing changed gives the short texts and the same values.
TEST_F(SettingsFile, FloatsAreWrittenShortAndReadBackTheSame) {
    // 0.800000011920929 is 0.8f widened to a double. Narrowed on load it is 0.8f again, whose
    // shortest text is 0.8.
    ASSERT_TRUE(writeTextFile(path, R"({"musicVolume": 0.800000011920929, "brightness": 1.7000000476837158,
        "subtitleBackground": 0.44999998807907104, "mouseSensitivity": 0.30000001192092896})"));
    PlayerSettings s;
    ASSERT_TRUE(s.load(path));
    ASSERT_TRUE(s.save(path));
    const std::string text = readFileToString(path);
    // The comma closes each pattern: without it, the one for 0.8 would also match the long
    // 0.800000011920929.
    for (const char* line : {"\"musicVolume\": 0.8,", "\"brightness\": 1.7,", "\"subtitleBackground\": 0.45,",
                             "\"mouseSensitivity\": 0.3,"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    PlayerSettings back;
    ASSERT_TRUE(back.load(path));
    EXPECT_EQ(back.musicVolume, s.musicVolume);
    EXPECT_EQ(back.brightness, s.brightness);
    EXPECT_EQ(back.subtitleBackground, s.subtitleBackground);
    EXPECT_EQ(back.mouseSensitivity, s.mouseSensitivity);
    ASSERT_TRUE(back.save(path));
    EXPECT_EQ(readFileToString(path), text) << "a second save changes nothing";
}

// Digits of a number's text without sign, point, exponent, or leading and trailing zeros.
size_t significantDigits(std::string text) {
    text = text.substr(0, text.find_first_of("eE"));
    std::erase_if(text, [](char c) { return c < '0' || c > '9'; });
    // Zeros inside the number stay and those at its ends go: "16777216.0" gives 8 and "0.00102"
    // gives 3. A text made of zeros alone has no other digit and gives 0.
    const size_t first = text.find_first_not_of('0'), last = text.find_last_not_of('0');
    return first == std::string::npos ? 0 : last - first + 1;
}

// Every float, not only the settings' own: the text is the float's shortest
// and reads back, as the file readers read it (a double, narrowed), unchanged.
TEST(JsonWrite, FloatsAreTheirShortestTextAndReadBackTheSame) {
    std::vector<float> values = {0.0f, -0.0f, 0.1f, 0.8f, 1.0f, 0.45f, 16777216.0f, 3.4028235e38f, 1.17549435e-38f,
                                 1.4e-45f, -2.5f, 1e-7f, 123456.789f, 9.802243e-39f, 1e-4f, 1e15f};
    // 0x7F800000 is the bit pattern of infinity, so the sweep stays on finite values, subnormals
    // included. The odd step keeps the low bits moving, where 8192 would leave the lowest 13 at
    // zero; it gives about 261,000 patterns, each taken with both signs.
    for (uint32_t bits = 0; bits < 0x7F800000u; bits += 8191) {
        float f;
        std::memcpy(&f, &bits, sizeof f);
        values.push_back(f);
        values.push_back(-f);
    }
    for (float f : values) {
        const std::string text = writeJson(jsonFloat(f), -1);
        const nlohmann::json read = nlohmann::json::parse(text);
        // A whole number must keep a point or an exponent: "1" would be parsed as an integer,
        // "1.0" is not.
        ASSERT_TRUE(read.is_number_float()) << text;
        ASSERT_EQ(static_cast<float>(read.get<double>()), f) << text;
        char shortest[64];
        const auto end = std::to_chars(shortest, shortest + sizeof shortest, f);
        // Digit counts are compared and not the texts, as the two may choose different notations
        // for one value. ASSERT stops at the first bad float instead of reporting each one in the
        // sweep.
        ASSERT_LE(significantDigits(text), significantDigits(std::string(shortest, end.ptr))) << text;
    }
    EXPECT_EQ(writeJson(nlohmann::json{{"v", jsonFloat(0.8f)}}, 2), "{\n  \"v\": 0.8\n}");
    EXPECT_EQ(writeJson(jsonFloat(NAN), 2), "null");
    EXPECT_EQ(writeJson(0.1 + 0.2, -1), "0.30000000000000004") << "doubles keep every digit they need";
}

// Apart from the floats, the text is the library's own, byte for byte.
TEST(JsonWrite, LayoutIsTheLibrarysOwn) {
    // Holds no float, as that is where writeJson may part from dump. The rest probes the largest
    // unsigned 64-bit integer, empty containers, an empty key and escapes.
    const nlohmann::json doc = nlohmann::json::parse(R"({"b": [1, -2, 18446744073709551615, [], {}, [[true]]],
        "a": {"x": null, "y": "é\"\\\n\u0001", "z": {"w": [false]}}, "": "", "e": [], "o": {}})");
    for (int indent : {-1, 0, 2, 4}) {
        SCOPED_TRACE(indent);
        EXPECT_EQ(writeJson(doc, indent), doc.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace));
    }
    const nlohmann::json badUtf8 = {{"nom", std::string("a\xff\xfe")}};
    EXPECT_EQ(writeJson(badUtf8, 2), badUtf8.dump(2, ' ', false, nlohmann::json::error_handler_t::replace))
        << "invalid UTF-8 is replaced, not thrown";
    for (const char* scalar : {"0", "-7", "true", "\"\"", "[]", "{}"})
        EXPECT_EQ(writeJson(nlohmann::json::parse(scalar), 2), scalar);
}

// A number out of range lands on a bound, not necessarily the nearer one: quality -2 gives 0 but
// colorBlind -1 gives 3. Absent keys and values of the wrong kind leave the default, and load
// still returns true. The 1e300 cases need the limit applied before narrowing, since converting
// such a double to int is undefined.
TEST_F(SettingsFile, ValuesAreBroughtIntoRange) {
    struct Case {
        const char* json;
        void (*check)(const PlayerSettings&);
    } cases[] = {
        {R"({})", [](const PlayerSettings& s) { EXPECT_EQ(s.quality, 2); EXPECT_FLOAT_EQ(s.musicVolume, 0.8f); }},
        {R"({"quality": 7})", [](const PlayerSettings& s) { EXPECT_EQ(s.quality, 3); }},
        {R"({"quality": -2})", [](const PlayerSettings& s) { EXPECT_EQ(s.quality, 0); }},
        {R"({"quality": 1e300})", [](const PlayerSettings& s) { EXPECT_EQ(s.quality, 3); }},
        {R"({"colorBlind": 9})", [](const PlayerSettings& s) { EXPECT_EQ(s.colorBlind, 3u); }},
        {R"({"colorBlind": -1})", [](const PlayerSettings& s) { EXPECT_EQ(s.colorBlind, 3u); }},
        {R"({"colorBlind": 2})", [](const PlayerSettings& s) { EXPECT_EQ(s.colorBlind, 2u); }},
        {R"({"brightness": 0})", [](const PlayerSettings& s) { EXPECT_FLOAT_EQ(s.brightness, 0.3f); }},
        {R"({"brightness": 10})", [](const PlayerSettings& s) { EXPECT_FLOAT_EQ(s.brightness, 2.5f); }},
        {R"({"brightness": 1e300})", [](const PlayerSettings& s) { EXPECT_FLOAT_EQ(s.brightness, 2.5f); }},
        {R"({"brightness": -1e300})", [](const PlayerSettings& s) { EXPECT_FLOAT_EQ(s.brightness, 0.3f); }},
        {R"({"mouseSensitivity": 0})", [](const PlayerSettings& s) { EXPECT_FLOAT_EQ(s.mouseSensitivity, 0.1f); }},
        {R"({"uiScale": 3})", [](const PlayerSettings& s) { EXPECT_FLOAT_EQ(s.uiScale, 2.0f); }},
        {R"({"subtitleScale": 0.5})", [](const PlayerSettings& s) { EXPECT_FLOAT_EQ(s.subtitleScale, 0.7f); }},
        {R"({"renderScale": 2})", [](const PlayerSettings& s) { EXPECT_FLOAT_EQ(s.renderScale, 1.0f); }},
        {R"({"masterVolume": 4, "effectsVolume": -1, "interfaceVolume": 9, "subtitleBackground": 2})",
         [](const PlayerSettings& s) {
             EXPECT_FLOAT_EQ(s.masterVolume, 1.0f);
             EXPECT_FLOAT_EQ(s.effectsVolume, 0.0f);
             EXPECT_FLOAT_EQ(s.interfaceVolume, 1.0f);
             EXPECT_FLOAT_EQ(s.subtitleBackground, 1.0f);
         }},
        {R"({"musicVolume": 0.5})",
         [](const PlayerSettings& s) {
             EXPECT_FLOAT_EQ(s.musicVolume, 0.5f);
             EXPECT_FLOAT_EQ(s.masterVolume, 1.0f);
             EXPECT_TRUE(s.vsync);
         }},
        {R"({"fullscreen": "oui", "vsync": 0, "language": 5, "quality": "haute", "colorBlind": "x", "uiScale": []})",
         [](const PlayerSettings& s) {
             // Each member is judged alone: 0 is not a boolean, so vsync stays true, and six wrong
             // members do not make the file unreadable.
             EXPECT_FALSE(s.fullscreen);
             EXPECT_TRUE(s.vsync);
             EXPECT_EQ(s.language, "");
             EXPECT_EQ(s.quality, 2);
             EXPECT_EQ(s.colorBlind, 0u);
             EXPECT_FLOAT_EQ(s.uiScale, 1.0f);
         }},
        {R"({"bindings": {"sauter": ["space", 3], "tirer": 4}})",
         [](const PlayerSettings& s) {
             // Within a list the entry 3 is dropped and "space" kept; "tirer" has no list and goes
             // altogether. ASSERT comes first because at() throws on a missing key.
             ASSERT_EQ(s.bindings.size(), 1u);
             EXPECT_EQ(s.bindings.at("sauter"), std::vector<std::string>{"space"});
         }},
        {R"({"bindings": ["space"], "nickname": "Zoé"})",
         [](const PlayerSettings& s) {
             EXPECT_TRUE(s.bindings.empty());
             EXPECT_EQ(s.nickname, "Zoé");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        ASSERT_TRUE(writeTextFile(path, c.json));
        PlayerSettings s;
        // A leftover binding, so that a load that merges into the map instead of replacing it is
        // noticed.
        s.bindings["ancien"] = {"x"};
        ASSERT_TRUE(s.load(path));
        if (std::string(c.json).find("bindings") == std::string::npos) {
            EXPECT_TRUE(s.bindings.empty()) << "the map is emptied even when the key is absent";
        }
        c.check(s);
    }
}

TEST_F(SettingsFile, UnreadableFilesKeepDefaultsAndAreKept) {
    const char* damaged[] = {"[]", "{\"quality\": 3", "", "\xff\xfe"};
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(writeTextFile(path, text));
        zv::test::LogCapture log;
        PlayerSettings s;
        // Neither the default 0.8 nor a value found in the damaged files, so a reset of the record
        // would show.
        s.musicVolume = 0.25f;
        EXPECT_FALSE(s.load(path));
        EXPECT_FLOAT_EQ(s.musicVolume, 0.25f) << "the record is untouched";
        EXPECT_TRUE(log.contains("warn  Paramètres illisibles, valeurs par défaut : " + path.string())) << log.text();
        EXPECT_TRUE(log.contains(".bak")) << log.text();
        // The backup's name is the whole file name plus .bak. It must hold this round's bytes, so
        // a new backup replaces the one from the round before.
        EXPECT_EQ(readFileToString(dir / "parametres.json.bak"), text);
        ASSERT_TRUE(s.save(path));
        EXPECT_EQ(readFileToString(dir / "parametres.json.bak"), text) << "saving never loses the damaged file";
    }
    // A missing file also returns false, but silently: the return value alone does not tell a
    // first start from a damaged file.
    zv::test::LogCapture log;
    PlayerSettings s;
    EXPECT_FALSE(s.load(dir / "absent.json"));
    EXPECT_TRUE(log.text().empty()) << "no file is no news";
}

TEST_F(SettingsFile, WriteThenReadGivesTheSameRecord) {
    PlayerSettings s;
    s.fullscreen = true;
    s.vsync = false;
    s.quality = 0;
    s.brightness = 1.7f;
    s.musicVolume = 0.3f;
    s.mouseSensitivity = 4.5f;
    s.invertY = true;
    s.language = "de";
    s.nickname = "Ærwen \"la rapide\"";
    s.lastAddress = "192.168.1.20:7777";
    // An action with an empty list must come back as such and not be dropped.
    s.bindings = {{"sauter", {"space", "pad_a"}}, {"vide", {}}};
    s.colorBlind = 2;
    s.reduceMotion = true;
    s.renderScale = 0.5f;
    const fs::path nested = dir / "a" / "b" / "parametres.json";
    ASSERT_TRUE(s.save(nested));
    PlayerSettings back;
    ASSERT_TRUE(back.load(nested));
    // Saves over an existing file, and the checks below read this second copy, so a loss in either
    // pass shows.
    EXPECT_EQ(back.save(nested), true);
    PlayerSettings again;
    ASSERT_TRUE(again.load(nested));
    EXPECT_EQ(again.bindings, s.bindings);
    EXPECT_EQ(again.nickname, s.nickname);
    EXPECT_EQ(again.quality, 0);
    EXPECT_FLOAT_EQ(again.brightness, 1.7f);
    EXPECT_TRUE(again.reduceMotion);
    EXPECT_FALSE(again.vsync);
    for (const fs::directory_entry& e : fs::directory_iterator(nested.parent_path()))
        EXPECT_EQ(e.path().filename(), "parametres.json") << "no temporary left behind";

    EXPECT_FALSE(s.save(dir)) << "a folder cannot be replaced by the settings";
    EXPECT_STREQ(qualityLevelName(3), "Ultra");
    EXPECT_STREQ(qualityLevelName(4), "?");
}

}  // namespace
}  // namespace zv
