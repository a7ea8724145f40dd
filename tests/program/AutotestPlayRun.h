#pragma once
// The self-test's play-mode runs on the generated sample project: the checks
// play mode logs, in their order, and the run cut right after them.

#include <string>
#include <vector>

#include "program/AutotestRun.h"

namespace zv::testing {

// Logged in this order whatever the samples, up to the ragdoll's check, which
// needs the skinned model and comes after the collision layers.
inline const std::vector<std::string> kPlayChecks = {
    "streaming : zone chargée à l'approche",
    "streaming : déchargée en s'éloignant",
    "physique : la balle tombe et se pose",
    "physique : personnage au sol",
    "physique : lancer de rayon",
    "physique : contacts signalés",
    "IA : voit la cible et la poursuit",
    "physique : la voiture roule",
    "physique : chaîne (rotules)",
    "physique : couches de collision",
    "script Lua (tourne.lua)",
    "script Lua : API zv",
    "lecture → arrêt : scène rétablie",
};
inline constexpr const char* kRagdollCheck = "physique : poupée de chiffon";

inline constexpr const char* kCheckOk = "AUTOTEST OK     ";
inline constexpr const char* kCheckFailed = "AUTOTEST ÉCHEC  ";

// Where the check's passed line starts, npos when it is not there.
inline size_t passedAt(const std::string& log, const std::string& name) { return log.find(kCheckOk + name + " "); }

class AutotestPlayRun : public AutotestRun {
public:
    fs::path assets() const { return m_assets; }
    fs::path streamFile() const { return m_assets / "autotest_stream.zvscene"; }
    using AutotestRun::changedModel;
    using AutotestRun::placeOwn;

protected:
    // Frame 171 is the first after the stop of play.
    RunResult play(uint32_t frames = 171, bool editor = true) {
        return autotest(frames, editor ? std::vector<std::string>{"--editor"} : std::vector<std::string>{});
    }
};

}  // namespace zv::testing
