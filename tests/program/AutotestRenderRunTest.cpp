// The self-test's rendering, window and sound checks in the real executable,
// on the generated sample project: headless, where the window and the sound
// are skipped; on a virtual display with a sound device; and with a shader
// damaged while the program runs, before its reload and before a pipeline's
// first use.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/Files.h"
#include "program/AutotestRun.h"

namespace {

using namespace zv::testing;

class AutotestRenderRun : public AutotestRun {
protected:
    void SetUp() override {
        AutotestRun::SetUp();
        if (HasFatalFailure()) return;
        // A sound device nobody hears: ALSA's null output, found through the
        // home folder the windowed runs are given.
        fs::create_directories(m_dir / "maison");
        zv::writeTextFile(m_dir / "maison" / ".asoundrc", "pcm.!default { type null }\nctl.!default { type hw card 0 }\n");
    }

    static bool windowed() { return std::getenv("DISPLAY") != nullptr; }

    std::vector<std::string> runArgs(bool headless, uint32_t frames) const {
        std::vector<std::string> a = {"--autotest", "--editor", "--project", m_project.string(), "--frames",
                                      std::to_string(frames)};
        // Headless, a small back buffer: the load frames shade every pixel for
        // 2000 lights on a software rasteriser.
        if (headless) a.insert(a.end(), {"--headless", "--size", "640x360"});
        return a;
    }
    std::string runPrefix() const {
        std::string prefix = "HOME=" + quote((m_dir / "maison").string()) + " XDG_DATA_HOME=" + quote(m_userFolder.string());
        if (m_ownNetwork) prefix += " unshare -rn ./reseau-local.sh";
        return prefix;
    }
    // A self-test run in a window of the virtual display, with a sound device.
    RunResult windowedRun(uint32_t frames) {
        m_ran = true;
        RunResult r = run(runArgs(false, frames), runPrefix());
        noteTemporaryFolders(r);
        return r;
    }

    // A headless run while `during` waits for a line of the log file, which
    // is written line by line, then acts on the running program's files.
    RunResult headlessRunWhile(uint32_t frames, const std::string& line, const std::function<void()>& during) {
        m_ran = true;
        fs::remove(m_dir / "Zorvan.log");
        std::future<RunResult> running =
            std::async(std::launch::async, [&] { return run(runArgs(true, frames), runPrefix()); });
        bool seen = false;
        while (running.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            if (!seen && contains(zv::readFileToString(m_dir / "Zorvan.log"), line)) {
                seen = true;
                during();
            }
        EXPECT_TRUE(seen) << "the run never logged " << line;
        RunResult r = running.get();
        noteTemporaryFolders(r);
        return r;
    }
};

// The window cases cannot run headless; the sound has no device there.
TEST_F(AutotestRenderRun, HeadlessSkipsTheWindowAndTheSoundAndPassesTheRenderChecks) {
    const RunResult r = autotest(391, {"--editor", "--size", "640x360"});
    const std::vector<std::string> all = lines(r.log);
    const auto logged = [&](const std::string& line) { return countOf(r.log, "] info  " + line + "\n"); };

    for (const char* skip : {"AUTOTEST IGNORÉ redimensionnement (sans fenêtre)",
                             "AUTOTEST IGNORÉ plein écran (sans fenêtre)",
                             "AUTOTEST IGNORÉ son (pas de périphérique audio)"})
        EXPECT_EQ(logged(skip), 1u) << skip << "\n" << r.log;
    for (const char* absent : {"retour en fenêtre", "AUTOTEST OK     redimensionnement",
                               "AUTOTEST ÉCHEC  redimensionnement", "AUTOTEST OK     son", "AUTOTEST ÉCHEC  son"})
        EXPECT_FALSE(contains(r.log, absent)) << absent;
    EXPECT_EQ(logged("AUTOTEST OK     rechargement des shaders (F5) 10 images rendues après"), 1u) << r.log;
    EXPECT_TRUE(contains(r.log, "Shaders rechargés ("));
    // The play view through the orthographic test camera, onto the ball's resting place.
    const std::regex ortho(R"(AUTOTEST OK     caméra orthographique [1-9][0-9]* instances, z = 0\.[0-9]{3})");
    EXPECT_TRUE(std::regex_search(r.log, ortho)) << r.log;
    const std::regex particles(R"(AUTOTEST OK     particules ([0-9]+) particules)");
    const std::regex glass(R"(AUTOTEST OK     transparence ([0-9]+) objet\(s\) transparent\(s\))");
    const std::regex load(
        R"(AUTOTEST OK     charge : lumières en grappes ([0-9]+) lumières visibles, ([0-9]+) entrées, ([0-9]+) instances, [0-9]+ appels, GPU [0-9]+\.[0-9]{2} ms, CPU [0-9]+\.[0-9]{2} ms)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.log, m, particles)) << r.log;
    EXPECT_GT(std::stoi(m[1]), 10);
    ASSERT_TRUE(std::regex_search(r.log, m, glass)) << r.log;
    EXPECT_GE(std::stoi(m[1]), 1);
    ASSERT_TRUE(std::regex_search(r.log, m, load)) << r.log;
    EXPECT_GT(std::stoi(m[1]), 500) << "most of the 2000 lights stand in front of the camera";
    EXPECT_GT(std::stoi(m[2]), 0);

    // The profile of the frame before: one line per sample, nested ones two
    // spaces further in, right after the load check.
    const std::regex profile(R"(  profil ( *)(\S.*) : [0-9]+\.[0-9]{2} ms)");
    size_t first = 0;
    while (first < all.size() && !contains(all[first], "charge : lumières en grappes")) ++first;
    size_t depth0 = 0, nested = 0;
    for (size_t i = first + 1; i < all.size(); ++i) {
        std::smatch p;
        if (all[i].rfind("info  ", 0) != 0) continue;
        const std::string text = all[i].substr(6);
        if (!std::regex_match(text, p, profile)) continue;
        EXPECT_EQ(p[1].length() % 2, 0u) << all[i];
        (p[1].length() == 0 ? depth0 : nested) += 1;
    }
    EXPECT_GT(depth0, 0u);
    EXPECT_GT(nested, 0u) << "the renderer's samples sit inside the frame's";

    // The sample models come only with the shared test data: their checks are not these.
    for (const char* name : {"caméra orthographique", "particules", "transparence", "rechargement des shaders (F5)",
                             "charge : lumières en grappes"})
        EXPECT_FALSE(contains(r.log, std::string("AUTOTEST ÉCHEC  ") + name)) << name;
}

TEST_F(AutotestRenderRun, WindowedResizesGoesFullscreenComesBackAndPlaysTheSound) {
    if (!windowed()) GTEST_SKIP() << "no display: run under tools/xvfb-test.sh (test program.autotest.windowed)";
    const RunResult r = windowedRun(343);
    EXPECT_TRUE(contains(r.log, "] info  AUTOTEST OK     redimensionnement 1280×720\n")) << r.log;
    const std::regex fullscreen(R"(AUTOTEST OK     plein écran ([0-9]+)×([0-9]+))");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.log, m, fullscreen)) << r.log;
    EXPECT_EQ(m[1].str() + "×" + m[2].str(), "1600×900") << "the whole virtual screen";
    EXPECT_TRUE(contains(r.log, "] info  AUTOTEST OK     retour en fenêtre 1280×720\n")) << r.log;
    EXPECT_FALSE(contains(r.log, "sans fenêtre"));
    // ALSA's null output takes any sound at once, so the tone has ended two
    // frames later and "son" cannot pass here; it must be checked, not skipped.
    EXPECT_FALSE(contains(r.log, "aucun périphérique audio")) << "the null sound device opens";
    EXPECT_FALSE(contains(r.log, "AUTOTEST IGNORÉ son"));
    EXPECT_TRUE(std::regex_search(r.log, std::regex(R"(AUTOTEST (OK     |ÉCHEC  )son [0-9]+ voix)"))) << r.log;
}

// A shader file damaged while the program runs: the reload of frame 325
// keeps the old pipelines, and the check says how many, with exit code 1.
TEST_F(AutotestRenderRun, ShaderDamagedAfterStartFailsTheReloadWithItsCount) {
    const RunResult r = headlessRunWhile(336, "caméra orthographique", [&] {
        zv::writeTextFile(m_dir / "shaders" / "tonemap.ps.spv", "pas du SPIR-V");
    });
    std::smatch m;
    const std::regex warning(R"(Rechargement des shaders : ([0-9]+) pipeline\(s\) en échec, anciennes versions conservées)");
    ASSERT_TRUE(std::regex_search(r.log, m, warning)) << "the damage came after the reload?\n" << r.log;
    EXPECT_GE(std::stoi(m[1]), 1);
    EXPECT_TRUE(contains(r.log, "] ERREUR AUTOTEST ÉCHEC  rechargement des shaders (F5) " + m[1].str() +
                                    " pipeline(s) non rechargé(s)\n"))
        << r.log;
    EXPECT_FALSE(contains(r.log, "10 images rendues après"));
    EXPECT_EQ(r.exitCode, 1);
}

// The pixel shader of every scene pipeline cut to nothing while the program
// runs, before the glass pane of frame 175 first needs its transparent
// pipeline: that pipeline is logged at its first use and once more at its
// first use after the reload (not every frame), the pane is not drawn, the
// run goes on to its summary, and the shader check fails with the count.
TEST_F(AutotestRenderRun, ShaderDamagedBeforeItsFirstUseCostsItsPassNotTheRun) {
    const RunResult r = headlessRunWhile(901, "caméra orthographique", [&] {
        fs::resize_file(m_dir / "shaders" / "pbr.ps.spv", 0);
    });
    EXPECT_FALSE(contains(r.log, "FATAL")) << r.log;
    EXPECT_EQ(countOf(r.log, "] ERREUR Impossible de créer le pipeline « PBR (transparent) » (shaders compilés ?) : "
                             "ses dessins sont ignorés\n"),
              2u)
        << r.log;
    EXPECT_TRUE(contains(r.log, "] ERREUR AUTOTEST ÉCHEC  transparence 0 objet(s) transparent(s)\n")) << r.log;
    std::smatch m;
    const std::regex shaderCheck(
        R"(\] ERREUR AUTOTEST ÉCHEC  rechargement des shaders \(F5\) [0-9]+ pipeline\(s\) non rechargé\(s\), ([0-9]+) pipeline\(s\) non créé\(s\)\n)");
    ASSERT_TRUE(std::regex_search(r.log, m, shaderCheck)) << r.log;
    EXPECT_GE(std::stoi(m[1]), 1);
    EXPECT_EQ(countOf(r.log, "AUTOTEST terminé : "), 1u) << r.log;
    EXPECT_EQ(r.exitCode, 1);
    // TearDown then finds the run's own user folder gone, as after any run that ends.
}

}  // namespace
