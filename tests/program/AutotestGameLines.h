#pragma once
// What a healthy self-test run that reached the network check logs of the
// Lua, dialogue, achievement, cinematic, game-flow, translation and network
// checks: for the whole run, so that no second run is needed for them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "program/AutotestRun.h"

namespace zv::testing {

inline constexpr const char* kNetworkPassed = "AUTOTEST OK     réseau : héberger / quitter ";

// Every one of these checks passed with its detail, in schedule order; the
// network check is the last line before the summary (the last line when the
// run was cut before it); the game port was opened and left.
inline void expectGameChecksPassed(const RunResult& r) {
    const std::vector<std::string> got = autotestLines(r.log);
    const std::vector<std::string> expected{
        "AUTOTEST OK     dialogue : conditions, choix, action 1 choix visible(s), action exécutée",
        "AUTOTEST OK     succès : débloqués et paliers ",
        "AUTOTEST OK     Lua : sauvegarde / chargement ",
        "AUTOTEST OK     Lua : minuterie zv.after ",
        "AUTOTEST OK     cinématique : passer ",
        "AUTOTEST OK     pause ",
        "AUTOTEST OK     reprise ",
        "AUTOTEST OK     démarrage : logo Zorvan ",
        "AUTOTEST OK     démarrage : menu principal étape 3",
        "AUTOTEST OK     démarrage : Jouer → partie étape 4",
        "AUTOTEST OK     traduction : textes du moteur Play",
        kNetworkPassed,
    };
    auto last = got.begin();
    for (const std::string& line : expected) {
        const auto at = std::find(got.begin(), got.end(), line);
        ASSERT_NE(at, got.end()) << line << "\n" << r.log;
        EXPECT_GE(at - got.begin(), last - got.begin()) << "out of order: " << line;
        last = at;
    }
    const bool summarised = got.back().starts_with("AUTOTEST terminé");
    ASSERT_GE(got.size(), summarised ? 2u : 1u);
    EXPECT_EQ(got[got.size() - (summarised ? 2 : 1)], kNetworkPassed);

    const std::string camera = lineStarting(got, "AUTOTEST OK     cinématique : la caméra suit le trajet x = ");
    ASSERT_FALSE(camera.empty()) << r.log;
    EXPECT_TRUE(camera.ends_with(", sous-titre « Essai de sous-titre »")) << camera;
    const float x = std::strtof(camera.c_str() + camera.find("x = ") + 4, nullptr);
    EXPECT_GT(x, 1.0f) << camera;
    EXPECT_LT(x, 9.0f) << camera;

    const size_t opened = r.log.find("Réseau : partie ouverte sur le port 27999 (4 joueurs au plus)");
    ASSERT_NE(opened, std::string::npos) << r.log;
    EXPECT_NE(r.log.find("Réseau : hors ligne", opened), std::string::npos);
}

}  // namespace zv::testing
