#pragma once
// The sample project under the self-test, for the play-mode runs: a private
// copy of it, the run cut after the checks a test reads, and the names of the
// checks play mode logs.

#include <string>
#include <vector>

#include "program/RunSupport.h"

namespace zv::testing {

// Logged in this order by a run whose samples are all there; the ragdoll's
// check needs the skinned model, which this project does not hold.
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

inline constexpr const char* kOk = "AUTOTEST OK     ";
inline constexpr const char* kFailed = "AUTOTEST ÉCHEC  ";

class AutotestPlayRun : public EngineRun {
protected:
    void SetUp() override {
        EngineRun::SetUp();
        fs::copy(kSample / "assets", project(), fs::copy_options::recursive);
    }

    fs::path project() const { return m_dir / "projet"; }
    fs::path streamFile() const { return project() / "autotest_stream.zvscene"; }

    RunResult autotest(int frames, bool editor = true) {
        std::vector<std::string> args = {"--project", project().string(), "--headless", "--autotest",
                                         "--frames", std::to_string(frames)};
        if (editor) args.push_back("--editor");
        return run(args, "XDG_DATA_HOME=" + quote((m_dir / "utilisateur").string()));
    }
};

// Where the check's passed line starts, npos when it is not there.
inline size_t passedAt(const std::string& log, const std::string& name) { return log.find(kOk + name + " "); }

}  // namespace zv::testing
