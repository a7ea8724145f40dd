// The engine's screens in the player's language, read back from what the real
// executable draws (ZV_TEST_TEXTS logs each distinct text once, with its place).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/Files.h"
#include "program/RunSupport.h"
#include "ui/Localization.h"

namespace {

using namespace zv::testing;

// A copy of the sample, its project given a start-up section when one is passed.
fs::path sampleCopy(const fs::path& dir, const nlohmann::json& startup = nullptr) {
    fs::copy(kSample, dir, fs::copy_options::recursive);
    if (!startup.is_null()) {
        const fs::path file = dir / "assets" / "project.zvproject";
        nlohmann::json project = nlohmann::json::parse(zv::readFileToString(file));
        project["startup"] = startup;
        zv::writeTextFile(file, project.dump(2));
    }
    return dir;
}

const char* builtin(const char* french, int lang) {
    return zv::kBuiltinTexts[zv::builtinKeyIndex().at(french)][lang];
}

class TranslatedScreens : public EngineRun {
protected:
    RunResult play(const fs::path& game, const std::string& lang, int frames, const std::string& keys = "") {
        return run({"--project", game.string(), "--headless", "--frames", std::to_string(frames), "--size",
                    "800x450"},
                   "XDG_DATA_HOME=" + quote((m_dir / "user").string()) + " LC_ALL= LC_MESSAGES= LANG=" + lang +
                       " ZV_TEST_TEXTS=1" + (keys.empty() ? "" : " ZV_TEST_KEYS=" + quote(keys)));
    }
};

// The sample with its start-up menus: "Paramètres" chosen with the keys, then
// each tab clicked where the first run drew it. No page leaves a French text
// of the engine's own on screen.
TEST_F(TranslatedScreens, EverySettingsPageIsInThePlayersLanguage) {
    const fs::path game = sampleCopy(m_dir / "jeu", {{"enabled", true}, {"showZorvanSplash", false}});
    const std::string open = "85:down,88:enter";
    for (const auto& [locale, code] : {std::pair{"en_US.UTF-8", "en"}, std::pair{"de_DE.UTF-8", "de"}}) {
        SCOPED_TRACE(code);
        const int lang = zv::builtinLanguageIndex(code);
        const RunResult first = play(game, locale, 100, open);
        ASSERT_EQ(first.exitCode, 0) << first.log;
        ASSERT_TRUE(contains(first.log, std::string("Langue : ") + code)) << first.log;
        const auto tabs = drawnTexts(first.log);
        std::string keys = open;
        int frame = 95;
        for (const char* page : {"Graphismes", "Son", "Commandes", "Accessibilité"}) {
            const auto tab = tabs.find(builtin(page, lang));
            ASSERT_NE(tab, tabs.end()) << builtin(page, lang) << " is a tab" << first.log;
            keys += fmt::format(",{}:click:{:.0f}:{:.0f}", frame, tab->second.first + 4, tab->second.second + 8);
            frame += 10;
        }
        const RunResult walk = play(game, locale, frame + 5, keys);
        ASSERT_EQ(walk.exitCode, 0) << walk.log;
        EXPECT_FALSE(contains(walk.log, "Entrée de test ignorée")) << walk.log;
        const auto shown = drawnTexts(walk.log);
        // Each page was reached: a row of each is there, translated.
        for (const char* row : {"Résolution de rendu", "Volume général", "Aller à gauche", "Maj", "Daltonisme"})
            EXPECT_TRUE(shown.contains(builtin(row, lang))) << builtin(row, lang) << walk.log;
        for (const auto& row : zv::kBuiltinTexts) {
            if (std::string(row[0]) != row[lang]) {
                EXPECT_FALSE(shown.contains(row[0])) << row[0] << " left in French";
            }
        }
    }
}

// A row of the game's table keyed by the French text of the sample's HUD button
// translates it; without the table the button keeps its text.
TEST_F(TranslatedScreens, RowKeyedByAHudTextTranslatesIt) {
    const fs::path game = sampleCopy(m_dir / "jeu");
    const RunResult french = play(game, "en_US.UTF-8", 3);
    ASSERT_EQ(french.exitCode, 0) << french.log;
    EXPECT_TRUE(drawnTexts(french.log).contains("Jouer ▶")) << french.log;

    ASSERT_TRUE(zv::writeTextFile(game / "assets" / "langues" / "textes.csv",
                                  "cle;fr;en\r\nJouer ▶;Jouer ▶;Play ▶\r\n"));
    const RunResult english = play(game, "en_US.UTF-8", 3);
    ASSERT_EQ(english.exitCode, 0) << english.log;
    const auto shown = drawnTexts(english.log);
    EXPECT_TRUE(shown.contains("Play ▶")) << english.log;
    EXPECT_FALSE(shown.contains("Jouer ▶")) << english.log;
}

}  // namespace
