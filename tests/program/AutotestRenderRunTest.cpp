// The self-test's rendering, window and sound checks in the real executable:
// headless, where the window and the sound are skipped, and on a virtual
// display with a sound device, where one missing or broken file must fail
// its own check.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <future>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioTestSupport.h"
#include "core/Files.h"
#include "program/RunSupport.h"

namespace {

using namespace zv::testing;

// A tone long enough to be still playing two frames after it starts on a
// slow machine, where a frame may take a good part of a second.
std::string toneWav(double seconds) {
    constexpr uint32_t rate = 48000;
    return zv::test::wavBytes(uint32_t(seconds * rate), rate, 1, zv::test::sine(330, rate, 0.2f));
}

std::set<std::string> filesUnder(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
    return files;
}

class AutotestRenderRun : public EngineRun {
protected:
    void SetUp() override {
        EngineRun::SetUp();
        m_project = m_dir / "projet";
        fs::copy(kSample, m_project, fs::copy_options::recursive);
        const std::string wav = toneWav(4.0);
        zv::writeFileAtomically(m_project / "assets" / "sons" / "tir.wav", wav.data(), wav.size());
        // A sound device nobody hears: ALSA's null output, found through the
        // home folder the run is given.
        fs::create_directories(m_dir / "maison");
        zv::writeTextFile(m_dir / "maison" / ".asoundrc", "pcm.!default { type null }\nctl.!default { type hw card 0 }\n");
    }

    bool windowed() const { return std::getenv("DISPLAY") != nullptr; }

    std::vector<std::string> args(bool headless, int frames) const {
        std::vector<std::string> a = {"--autotest", "--editor", "--project", m_project.string(), "--frames",
                                      std::to_string(frames)};
        if (headless) a.insert(a.begin(), "--headless");
        return a;
    }

    std::string environment() const {
        return "HOME=" + quote((m_dir / "maison").string()) + " XDG_DATA_HOME=" + quote((m_dir / "donnees").string());
    }

    // Runs while `during` waits for a line of the log file, which is written
    // line by line; then `during` acts on the running program.
    RunResult runWhile(const std::vector<std::string>& arguments, const std::string& line,
                       const std::function<void()>& during) {
        fs::remove(m_dir / "Zorvan.log");
        std::future<RunResult> running = std::async(std::launch::async, [&] { return run(arguments, environment()); });
        bool seen = false;
        while (running.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            if (!seen && contains(zv::readFileToString(m_dir / "Zorvan.log"), line)) {
                seen = true;
                during();
            }
        EXPECT_TRUE(seen) << "the run never logged " << line;
        return running.get();
    }

    // Nothing the run wrote stays in the project or beside the executable.
    void expectNoScratchLeft(const std::set<std::string>& projectBefore) {
        EXPECT_EQ(filesUnder(m_project), projectBefore);
        EXPECT_FALSE(fs::exists(m_dir / "autotest.zvscene"));
    }

    fs::path m_project;
};

// The window cases cannot run headless; the sound has no device there.
TEST_F(AutotestRenderRun, HeadlessSkipsTheWindowAndTheSoundAndPassesTheRenderChecks) {
    const std::set<std::string> before = filesUnder(m_project);
    const RunResult r = run(args(true, 391), environment());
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

    EXPECT_EQ(r.exitCode, contains(r.log, "AUTOTEST ÉCHEC") ? 1 : 0);
    expectNoScratchLeft(before);
}

TEST_F(AutotestRenderRun, WindowedResizesGoesFullscreenComesBackAndPlaysTheSound) {
    if (!windowed()) GTEST_SKIP() << "no display: run under tools/xvfb-test.sh (test program.autotest.windowed)";
    const std::set<std::string> before = filesUnder(m_project);
    const RunResult r = run(args(false, 343), environment());
    EXPECT_TRUE(contains(r.log, "] info  AUTOTEST OK     redimensionnement 1280×720\n")) << r.log;
    const std::regex fullscreen(R"(AUTOTEST OK     plein écran ([0-9]+)×([0-9]+))");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.log, m, fullscreen)) << r.log;
    EXPECT_EQ(m[1].str() + "×" + m[2].str(), "1600×900") << "the whole virtual screen";
    EXPECT_TRUE(contains(r.log, "] info  AUTOTEST OK     retour en fenêtre 1280×720\n")) << r.log;
    EXPECT_FALSE(contains(r.log, "sans fenêtre"));
    EXPECT_FALSE(contains(r.log, "aucun périphérique audio")) << "the null sound device opens";
    EXPECT_TRUE(std::regex_search(r.log, std::regex(R"(AUTOTEST OK     son [1-9][0-9]* voix)"))) << r.log;
    expectNoScratchLeft(before);
}

// One thing missing or broken, and the check that uses it fails: the run
// ends with exit code 1.
TEST_F(AutotestRenderRun, WindowedRunWithOneThingMissingOrBrokenFailsItsCheck) {
    if (!windowed()) GTEST_SKIP() << "no display: run under tools/xvfb-test.sh (test program.autotest.windowed)";
    struct Case {
        const char* what;
        std::function<void(const fs::path& project)> before;  // the project, before the run
        std::function<void(const fs::path& dir)> during;      // the executable's folder, after frame 160
        std::function<std::string(const std::string& log)> failure;
        const char* stillPasses;  // the other check, which the broken thing must not touch
    };
    const std::vector<Case> cases = {
        {"sans le son", [](const fs::path& project) { fs::remove(project / "assets" / "sons" / "tir.wav"); },
         nullptr, [](const std::string&) { return std::string("AUTOTEST ÉCHEC  son 0 voix"); },
         "AUTOTEST OK     rechargement des shaders (F5) 10 images rendues après"},
        {"shader abîmé", nullptr,
         [](const fs::path& dir) {
             // No longer SPIR-V: the pipelines built from it keep their old version.
             zv::writeTextFile(dir / "shaders" / "tonemap.ps.spv", "pas du SPIR-V");
         },
         [](const std::string& log) {
             std::smatch m;
             const std::regex warning(R"(Rechargement des shaders : ([0-9]+) pipeline\(s\) en échec)");
             const std::string n = std::regex_search(log, m, warning) ? m[1].str() : std::string("?");
             return "AUTOTEST ÉCHEC  rechargement des shaders (F5) " + n + " pipeline(s) non rechargé(s)";
         },
         "AUTOTEST OK     son "},
    };
    const fs::path shaders = fs::path(ZORVAN_PATH).parent_path() / "shaders";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_project);
        fs::copy(kSample, m_project, fs::copy_options::recursive);
        const std::string wav = toneWav(4.0);
        zv::writeFileAtomically(m_project / "assets" / "sons" / "tir.wav", wav.data(), wav.size());
        fs::remove_all(m_dir / "shaders");
        fs::copy(shaders, m_dir / "shaders", fs::copy_options::recursive);
        if (c.before) c.before(m_project);
        const std::set<std::string> before = filesUnder(m_project);
        const RunResult r = c.during ? runWhile(args(false, 343), "caméra orthographique", [&] { c.during(m_dir); })
                                     : run(args(false, 343), environment());
        const std::string failure = c.failure(r.log);
        EXPECT_TRUE(contains(r.log, "] ERREUR " + failure + "\n")) << failure << "\n" << r.log;
        EXPECT_TRUE(contains(r.log, std::string("] info  ") + c.stillPasses)) << c.stillPasses;
        EXPECT_EQ(r.exitCode, 1);
        expectNoScratchLeft(before);
    }
}

}  // namespace
