// Runs the real executable and reads what it leaves behind: exit code,
// standard output, the log file beside it and the files it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>

#include "core/Files.h"
#include "program/NetProcess.h"
#include "program/RunSupport.h"

namespace {

using namespace zv::testing;

TEST_F(EngineRun, HeadlessRunBringsSystemsUpInOrderAndEndsCleanly) {
    const RunResult r = run({"--project", kSample.string(), "--headless", "--frames", "3"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The file beside the executable holds the same lines as the console.
    EXPECT_EQ(r.log, r.output);
    const auto l = lines(r.log);
    ASSERT_GE(l.size(), 6u) << r.log;
    EXPECT_EQ(l[0], "info  Zorvan 0.6.1 — démarrage");
    EXPECT_TRUE(l[1].starts_with("info  Système de tâches : ") && l[1].ends_with(" threads ouvriers")) << l[1];
    EXPECT_EQ(l.back(), "info  Arrêt propre.");

    const std::vector<std::string> order = {"GPU : ", "Rendu hors écran 1600x900", "Ressources : ",
                                            "Projet : Démo Zorvan 0.1.0", "Scène ouverte : ",
                                            "Image 3 : CPU ", "Arrêt propre."};
    size_t at = 0;
    for (const auto& step : order) {
        const size_t found = r.log.find(step, at);
        ASSERT_NE(found, std::string::npos) << "« " << step << " » missing or out of order in\n" << r.log;
        at = found;
    }
    EXPECT_FALSE(contains(r.log, "Image 2 :")) << "only the last frame logs statistics";
}

TEST_F(EngineRun, PreviousLogIsKeptAndALogInUseGetsANumberedOne) {
    const RunResult first = run({"--project", kSample.string(), "--headless", "--frames", "1"});
    const RunResult second = run({"--project", kSample.string(), "--headless", "--frames", "2"});
    ASSERT_EQ(second.exitCode, 0);
    EXPECT_TRUE(contains(second.log, "Image 2 : CPU ")) << second.log;
    EXPECT_EQ(zv::readFileToString(m_dir / "Zorvan.precedent.log"), first.log);

    // An engine still running from this folder holds the log.
    const int holder = ::open((m_dir / "Zorvan.log").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    const RunResult third = run({"--project", kSample.string(), "--headless", "--frames", "3"});
    ::close(holder);
    EXPECT_EQ(third.exitCode, 0);
    EXPECT_EQ(third.log, second.log) << "the running engine's log is never touched";
    EXPECT_EQ(zv::readFileToString(m_dir / "Zorvan.precedent.log"), first.log);
    const std::string numbered = zv::readFileToString(m_dir / "Zorvan-2.log");
    EXPECT_TRUE(contains(numbered, "Image 3 : CPU ")) << numbered;
    EXPECT_TRUE(contains(numbered, "celui-ci écrit dans " + (m_dir / "Zorvan-2.log").string())) << numbered;
}

TEST_F(EngineRun, ScreenshotIsWrittenAtTheConfiguredSizeOrReported) {
    fs::create_directories(m_dir / "blocker");
    zv::writeFileAtomically(m_dir / "blocker" / "file", "x", 1);
    struct Case {
        std::vector<std::string> extra;
        std::string file;
        uint32_t width, height;
        bool written;
    } cases[] = {
        {{}, "default.png", 1600, 900, true},
        {{"--size", "320x200"}, "sub/small.png", 320, 200, true},
        // A path below a regular file can never be created, even by root.
        {{}, "blocker/file/out.png", 0, 0, false},
    };
    for (const Case& c : cases) {
        const fs::path target = m_dir / c.file;
        std::vector<std::string> args = {"--project", kSample.string(), "--headless", "--frames", "1",
                                         "--screenshot", target.string()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const RunResult r = run(args);
        SCOPED_TRACE(c.file);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(contains(r.log, "Image 1 : CPU ")) << r.log;
        if (c.written) {
            EXPECT_TRUE(contains(r.log, "Capture enregistrée : " + target.string())) << r.log;
            EXPECT_EQ(pngSize(target), std::make_pair(c.width, c.height));
        } else {
            EXPECT_TRUE(contains(r.log, "ERREUR Impossible d'écrire " + target.string())) << r.log;
            EXPECT_FALSE(fs::exists(target));
        }
    }
}

TEST_F(EngineRun, ScreenshotThatCanNeverBeWrittenIsAnnounced) {
    // A dedicated server renders nothing, so its screenshot can never exist.
    const RunResult r = run({"--project", kSample.string(), "--server", "--frames", "2", "--port", std::to_string(freePort()),
                             "--screenshot", "never.png"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(contains(r.log, "warn  --screenshot : un serveur dédié ne rend aucune image")) << r.log;
    EXPECT_FALSE(fs::exists(m_dir / "never.png"));
}

TEST_F(EngineRun, OverridesRefuseUnknownKeysAndUnsafeValues) {
    const RunResult r = run({"--project", kSample.string(), "--headless", "--frames", "1", "--set", "nope=1",
                             "--set", "camera.fov=nan", "--set", "colorblind=9", "--set", "exposure=inf",
                             "--set", "sun.elevation=30"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(contains(r.log, "warn  --set : clé inconnue « nope »")) << r.log;
    for (const char* key : {"camera.fov", "colorblind", "exposure"})
        EXPECT_TRUE(contains(r.log, std::string("pour « ") + key + " »")) << key << "\n" << r.log;
    EXPECT_FALSE(contains(r.log, "« sun.elevation »"));
}

TEST_F(EngineRun, DedicatedServerRunsPacedSilentAndCountsFrames) {
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = run({"--project", kSample.string(), "--server", "--frames", "30", "--port", std::to_string(freePort())});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.exitCode, 0) << r.log;
    EXPECT_TRUE(contains(r.log, "Rendu hors écran")) << "a server never opens a window";
    EXPECT_FALSE(contains(r.log, "Image 30 :")) << "servers log statistics every 3600 frames only";
    EXPECT_TRUE(contains(r.log, "Arrêt propre."));
    // 30 steps at 60 per second cannot end before half a second has passed.
    EXPECT_GE(seconds, 0.45);
}

TEST_F(EngineRun, DedicatedServerUnderSelfTestRunsToItsFrameLimit) {
    const auto start = std::chrono::steady_clock::now();
    const RunResult r =
        run({"--project", kSample.string(), "--server", "--autotest", "--frames", "30", "--port", std::to_string(freePort())});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The demo has none of the suite's sample models, so their checks fail;
    // the exit code says so whether or not the run was cut short.
    EXPECT_TRUE(contains(r.log, "AUTOTEST ÉCHEC  glTF : renard animé")) << r.log;
    EXPECT_EQ(r.exitCode, 1) << r.log;
    // The suite's 901 steps are not reached: a frame limit ends the run without a summary.
    EXPECT_FALSE(contains(r.log, "AUTOTEST terminé")) << r.log;
    EXPECT_TRUE(contains(r.log, "Arrêt propre."));
    // The self-test does not hurry a server: its 30 paced steps all run.
    EXPECT_GE(seconds, 0.45);
}

// Every pass of the sample under the synchronization checks of the
// validation layer: a read of an image still being written is a hazard there,
// even where the software driver happens to hide it.
TEST_F(EngineRun, SampleFramesHaveNoSynchronizationHazard) {
    // The layer's synchronization checker leaves its own allocations behind
    // when it is unloaded, beyond the reach of a leak suppression (no module
    // name is left): leaks are not what this run looks for.
    const RunResult r =
        run({"--project", kSample.string(), "--headless", "--validation", "--frames", "3", "--size", "320x180"},
            "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
            "VK_LAYER_ENABLES=VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT");
    if (contains(r.log, "Couches de validation demandées mais absentes"))
        GTEST_SKIP() << "no Vulkan validation layer (vulkan-validationlayers, installed by tools/setup.sh)";
    EXPECT_EQ(r.exitCode, 0) << r.log;
    EXPECT_TRUE(contains(r.log, "Validation Vulkan active")) << r.log;
    EXPECT_TRUE(contains(r.log, "Image 3 : CPU ")) << r.log;
    EXPECT_FALSE(contains(r.log, "SYNC-HAZARD")) << r.log;
    EXPECT_FALSE(contains(r.log, "[Vulkan]")) << r.log;
}

TEST_F(EngineRun, DedicatedServerThatCannotHostFails) {
    const int sock = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = 0;
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t size = sizeof address;
    ASSERT_EQ(::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));

    const RunResult r = run({"--project", kSample.string(), "--server", "--frames", "600", "--port", port});
    ::close(sock);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(contains(r.log, "ERREUR Serveur dédié")) << r.log;
    EXPECT_TRUE(contains(r.log, "Arrêt propre.")) << "a failed server still shuts down in order";
}

TEST_F(EngineRun, DamagedProjectFileGivesDefaultsAndStaysUntouched) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"truncated", R"({"name": "Jeu", "multiplayer": {"po)", "ERREUR Projet illisible : "},
        {"array", "[1, 2, 3]", "ERREUR Projet illisible : "},
        {"wrong types",
         R"({"name": 5, "startScene": [1], "fullscreen": "oui", "multiplayer": {"port": "a"},
             "collisionLayers": [3, {"mask": "x"}], "startup": {"enabled": 2}, "achievements": [7]})",
         "info  Projet : Mon jeu 0.1.0"},
        {"huge numbers", R"({"multiplayer": {"port": 1e300, "maxPlayers": 123456789012345},
             "collisionLayers": [{"mask": 4294967296}]})",
         "warn  Projet : « mask » hors limites"},
        // Deep enough to run out of stack when copied or walked by recursion.
        {"deeply nested", R"({"multiplayer": {"x": )" + std::string(300000, '[') + std::string(300000, ']') + "}}",
         "ERREUR Projet illisible : "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path project = m_dir / "game";
        fs::remove_all(project);
        fs::create_directories(project / "assets");
        const fs::path file = project / "assets" / "project.zvproject";
        ASSERT_TRUE(zv::writeFileAtomically(file, c.text.data(), c.text.size()));
        const RunResult r = run({"--project", project.string(), "--headless", "--frames", "1"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(contains(r.log, c.expected)) << r.log;
        EXPECT_TRUE(contains(r.log, "Arrêt propre."));
        EXPECT_EQ(zv::readFileToString(file), c.text) << "a run that changed nothing must not rewrite the file";
    }
}

// A missing project used to run an empty world with exit 0 after creating
// the folder tree wherever the value pointed.
TEST_F(EngineRun, ProjectThatIsNotAFolderStopsTheStart) {
    zv::writeFileAtomically(m_dir / "fichier", "x", 1);
    for (const fs::path& project : {m_dir / "absent" / "jeu", m_dir / "fichier"}) {
        SCOPED_TRACE(project.string());
        const RunResult r = run({"--project", project.string(), "--headless", "--frames", "1"});
        EXPECT_NE(r.exitCode, 0);
        const auto l = lines(r.log);
        ASSERT_FALSE(l.empty()) << r.log;
        EXPECT_TRUE(l.back().starts_with("FATAL Projet introuvable : " + project.string())) << r.log;
        EXPECT_FALSE(contains(r.log, "Image 1 :"));
        EXPECT_FALSE(fs::exists(m_dir / "absent"));
        EXPECT_TRUE(fs::is_regular_file(m_dir / "fichier"));
    }
}

// A side past the GPU's largest image aborted the run or reached Vulkan as an invalid extent.
TEST_F(EngineRun, SizePastTheGpuLimitIsClampedWithAWarning) {
    const fs::path shot = m_dir / "large.png";
    const RunResult r = run({"--project", kSample.string(), "--headless", "--frames", "1", "--size", "2147483647x64",
                             "--screenshot", shot.string()});
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_TRUE(contains(r.log, "warn  --size : valeur hors limites « 2147483647x64 », ramenée à ")) << r.log;
    const auto [w, h] = pngSize(shot);
    EXPECT_GE(w, 4096u);
    EXPECT_LT(w, 2147483647u);
    EXPECT_EQ(h, 64u);
    EXPECT_TRUE(contains(r.log, "Rendu hors écran " + std::to_string(w) + "x64")) << r.log;
}

// A size within the GPU's largest side whose targets passed its memory ended
// the first frame with an abort (exit 134) instead of running.
TEST_F(EngineRun, SizePastTheGpuMemoryIsClampedKeepingItsShape) {
    const fs::path empty = m_dir / "vide";
    fs::create_directories(empty);
    const RunResult r = run({"--project", empty.string(), "--headless", "--frames", "3", "--size", "20000x20000"});
    ASSERT_EQ(r.exitCode, 0) << r.log;
    const std::string warning = "warn  --size : valeur hors limites « 20000x20000 », ramenée à ";
    const size_t at = r.log.find(warning);
    ASSERT_NE(at, std::string::npos) << r.log;
    unsigned w = 0, h = 0;
    unsigned long long mib = 0;
    ASSERT_EQ(std::sscanf(r.log.c_str() + at + warning.size(),
                          "%ux%u (mémoire graphique pour les cibles de rendu : %llu Mio)", &w, &h, &mib),
              3)
        << r.log;
    EXPECT_EQ(w, h) << "the shape asked for is kept";
    EXPECT_GE(w, 64u);
    EXPECT_LT(w, 16384u) << "below the largest side: memory bounded it";
    // 107 bytes a pixel in the targets sized like the back buffer.
    EXPECT_LE(uint64_t(w) * h * 107, (mib + 1) << 20);
    EXPECT_TRUE(contains(r.log, "Rendu hors écran " + std::to_string(w) + "x" + std::to_string(h))) << r.log;
    EXPECT_TRUE(contains(r.log, "Image 3 :")) << r.log;
    EXPECT_TRUE(contains(r.log, "Arrêt propre.")) << r.log;
    EXPECT_FALSE(contains(r.log, "FATAL")) << r.log;
}

// A named pipe in place of a scene blocked the engine forever; a screenshot
// replaced whatever stood at its path (a pipe, a link) with a plain file.
TEST_F(EngineRun, SpecialFilesAreNeitherReadNorReplaced) {
    ASSERT_EQ(::mkfifo((m_dir / "tube.zvscene").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((m_dir / "tube.png").c_str(), 0600), 0);
    fs::create_directories(m_dir / "captures");
    fs::create_symlink(m_dir / "captures" / "vraie.png", m_dir / "lien.png");
    for (const char* shot : {"tube.png", "lien.png"}) {
        SCOPED_TRACE(shot);
        const fs::path target = m_dir / shot;
        const RunResult r = run({"--project", kSample.string(), "--headless", "--frames", "1", "--scene",
                                 (m_dir / "tube.zvscene").string(), "--screenshot", target.string()});
        EXPECT_EQ(r.exitCode, 0) << r.log;
        EXPECT_TRUE(contains(r.log, "ERREUR Scène introuvable : " + (m_dir / "tube.zvscene").string())) << r.log;
        EXPECT_TRUE(contains(r.log, "Arrêt propre."));
        if (std::string(shot) == "tube.png") {
            EXPECT_TRUE(contains(r.log, "ERREUR Impossible d'écrire " + target.string())) << r.log;
            EXPECT_TRUE(fs::is_fifo(target));
        } else {
            EXPECT_TRUE(contains(r.log, "Capture enregistrée : " + target.string())) << r.log;
            EXPECT_TRUE(fs::is_symlink(target));
            EXPECT_EQ(pngSize(m_dir / "captures" / "vraie.png"), std::make_pair(1600u, 900u));
        }
    }
}

TEST_F(EngineRun, WindowedRunPresentsUnderVirtualDisplay) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: run under xvfb-run (test program.windowed)";
    const RunResult r = run({"--project", kSample.string(), "--frames", "120"});
    EXPECT_EQ(r.exitCode, 0) << r.log;
    EXPECT_FALSE(contains(r.log, "Rendu hors écran")) << r.log;
    EXPECT_TRUE(contains(r.log, "Image 120 : CPU ")) << r.log;
    EXPECT_TRUE(contains(r.log, " ms · GPU ")) << r.log;
    EXPECT_TRUE(contains(r.log, "Arrêt propre."));
}

size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Without a window manager the window covers the screen by itself: the
// swapchain made for the window is rebuilt once for the screen, and only once.
TEST_F(EngineRun, WindowedFullScreenProjectBuildsItsSwapchainOnce) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: run under xvfb-run (test program.windowed)";
    fs::copy(kSample, m_dir / "game", fs::copy_options::recursive);
    const fs::path file = m_dir / "game" / "assets" / "project.zvproject";
    std::string text = zv::readFileToString(file);
    const size_t at = text.find("\"fullscreen\": false");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 19, "\"fullscreen\": true");
    zv::writeTextFile(file, text);
    const RunResult r = run({"--project", (m_dir / "game").string(), "--frames", "60", "--size", "320x200"},
                            "XDG_DATA_HOME=" + quote((m_dir / "data").string()));
    EXPECT_EQ(r.exitCode, 0) << r.log;
    EXPECT_TRUE(contains(r.log, "Image 60 : CPU ")) << r.log;
    EXPECT_EQ(countOf(r.log, "info  Swapchain "), 2u) << r.log;
    EXPECT_TRUE(contains(r.log, "info  Swapchain 1920x1080, ")) << r.log;
}

// F11 twice, then F12, then Alt+F4, typed on the virtual display. The folder
// beside the executable has a file where the captures folder would go, so the
// capture goes to the user folder instead.
TEST_F(EngineRun, WindowedKeysToggleFullScreenAndCaptureIntoTheUserFolder) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: run under xvfb-run (test program.windowed)";
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool absent (tools/setup.sh)";
    zv::writeTextFile(m_dir / "captures", "not a folder");
    const fs::path data = m_dir / "data";
    // Plain taps, released at once: a key must count even when its release
    // comes within the frame that saw it go down. The keys start once the
    // window shows and the renderer is up, and Alt+F4 waits for the capture:
    // with both in one poll the run would close before drawing it.
    const std::string keys =
        "{ ( waitlog() { timeout 120 sh -c \"until grep -qF '$1' Zorvan.log 2>/dev/null; do sleep 0.1; done\"; };"
        " timeout 120 xdotool search --sync --onlyvisible --name Zorvan >/dev/null; waitlog 'info  Swapchain ';"
        " swapchains() { timeout 120 sh -c \"until [ \\$(grep -c 'info  Swapchain ' Zorvan.log) -ge $1 ]; do sleep 0.1; done\"; };"
        " xdotool key F11; swapchains 2; sleep 1; xdotool key F11; swapchains 3; sleep 1; xdotool key F12;"
        " waitlog 'Capture enregistrée';"
        " xdotool key alt+F4 ) >/dev/null 2>&1 & } ; ";
    // The frame limit only ends a run whose keys never arrived.
    const RunResult r = run({"--project", kSample.string(), "--frames", "3000", "--size", "320x200"},
                            keys + "XDG_DATA_HOME=" + quote(data.string()));
    EXPECT_EQ(r.exitCode, 0) << r.log;
    EXPECT_TRUE(contains(r.log, "Arrêt propre.")) << r.log;
    EXPECT_FALSE(contains(r.log, "Image 3000 :")) << "the keys never reached the window\n" << r.log;
    // One swapchain for the window, one for the screen, one for the window again.
    EXPECT_EQ(countOf(r.log, "info  Swapchain "), 3u) << r.log;
    EXPECT_EQ(countOf(r.log, "info  Swapchain 320x200, "), 2u) << r.log;
    const std::string saved = "Capture enregistrée : " + (data / "Zorvan" / "captures" / "zorvan_").string();
    EXPECT_TRUE(contains(r.log, saved)) << r.log;
    std::error_code ec;
    size_t pictures = 0;
    for (const auto& e : fs::directory_iterator(data / "Zorvan" / "captures", ec))
        pictures += e.path().extension() == ".png" && pngSize(e.path()) == std::make_pair(320u, 200u);
    EXPECT_EQ(pictures, 1u);
}

// A window past the windowing limit ended in FATAL at its creation.
TEST_F(EngineRun, WindowedSizePastTheLimitIsClamped) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: run under xvfb-run (test program.windowed)";
    const RunResult r = run({"--project", kSample.string(), "--frames", "2", "--size", "100000x64"});
    EXPECT_EQ(r.exitCode, 0) << r.log;
    EXPECT_TRUE(contains(r.log, "warn  --size : valeur hors limites « 100000x64 », ramenée à ")) << r.log;
    EXPECT_TRUE(contains(r.log, "Image 2 : CPU ")) << r.log;
    EXPECT_TRUE(contains(r.log, "Arrêt propre."));
}

TEST_F(EngineRun, DamagedSceneFilesGiveTheirLineAndAUsableScene) {
    std::string huge = R"({"format":"zorvan-scene","version":1,"entities":[)";
    for (int i = 0; i < 3000; ++i)
        huge += std::string(i ? "," : "") + R"({"uid":)" + std::to_string(i + 1) + R"(,"components":{"Cinematic":{"keys":[)" +
                (i == 0 ? std::string(R"({"t":1},{"t":2},{"t":3})") : std::string()) + "]}}}";
    huge += "]}";
    struct Case {
        std::string file;
        std::string text;  // none: the file does not exist
        std::string expected;
    } cases[] = {
        {"absente.zvscene", "", "ERREUR Scène introuvable : "},
        {"casse.zvscene", R"({"format": "zorvan-scene", "entities": [)", "ERREUR Scène illisible (JSON invalide) : "},
        {"autre.zvscene", R"({"format": "autre", "entities": []})", "ERREUR Ce fichier n'est pas une scène Zorvan"},
        {"types.zvscene",
         R"({"format":"zorvan-scene","entities":[{"uid":"x","name":4,"parent":[],"components":{"Transform":{"position":"a","rotation":{}},"RigidBody":{"mass":"lourd","layer":1e300},"Camera":{"fov":"large"}}}],"settings":{"exposure":"fort"},"camera":[]})",
         "valeur(s) d'un type inattendu ignorée(s)"},
        {"cycle.zvscene",
         R"({"format":"zorvan-scene","entities":[{"uid":1,"name":"A","parent":2},{"uid":2,"name":"B","parent":1},{"uid":3,"name":"C","parent":3}]})",
         "Scène ouverte : "},
        {"inconnus.zvscene",
         R"({"format":"zorvan-scene","entities":[{"uid":1,"name":"A","components":{"Fantôme":{"x":1},"Transform":{"position":[1,2,3]}}}]})",
         "Scène ouverte : "},
        {"grande.zvscene", huge, "Scène ouverte : "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path file = m_dir / c.file;
        if (!c.text.empty()) {
            FILE* f = std::fopen(file.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(c.text.data(), 1, c.text.size(), f);
            std::fclose(f);
        }
        const RunResult r = run({"--project", kSample.string(), "--headless", "--frames", "2", "--scene", file.string()});
        EXPECT_EQ(r.exitCode, 0) << r.log;
        EXPECT_TRUE(contains(r.log, c.expected)) << r.log;
        EXPECT_TRUE(contains(r.log, "Image 2 : CPU ")) << r.log;
        EXPECT_TRUE(contains(r.log, "Arrêt propre.")) << r.log;
        if (!c.text.empty()) {
            EXPECT_EQ(zv::readFileToString(file), c.text) << "a run must never rewrite the scene";
        }
    }
}

// A scene with two meshes in front of the camera and one behind it: where the
// visible ones project, the screenshot shows them instead of the sky.
TEST_F(EngineRun, ScreenshotShowsTheSceneMeshes) {
    const fs::path scene = fs::path(ZV_SOURCE_DIR) / "tests" / "render" / "data" / "meshes.zvscene";
    const fs::path shot = m_dir / "meshes.png";
    const RunResult r = run({"--project", kSample.string(), "--headless", "--validation", "--frames", "3", "--size",
                             "320x180", "--scene", scene.string(), "--screenshot", shot.string()});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(contains(r.log, "Arrêt propre.")) << r.log;
    EXPECT_FALSE(contains(r.log, "[Vulkan]")) << r.log;
    EXPECT_FALSE(contains(r.log, "introuvable")) << r.log;
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = stbi_load(shot.string().c_str(), &w, &h, &channels, 3);
    ASSERT_NE(pixels, nullptr) << r.log;
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 180);
    // The file's camera: at (0, 0.5, 6) looking down -Z, 60° vertical field.
    const float tanHalf = std::tan(1.0471976f * 0.5f), aspect = 320.0f / 180.0f;
    const auto at = [&](float x, float y, float z) {
        const float d = 6.0f - z;
        const int px = int((x / d / (tanHalf * aspect) * 0.5f + 0.5f) * float(w));
        const int py = int((0.5f - (y - 0.5f) / d / tanHalf * 0.5f) * float(h));
        const stbi_uc* p = pixels + (size_t(py) * size_t(w) + size_t(px)) * 3;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const auto differs = [](std::array<int, 3> a, std::array<int, 3> b) {
        return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 30;
    };
    // Sky at the same height, at the left edge of the picture.
    const auto skyAt = [&](float y) {
        const int py = int((0.5f - (y - 0.5f) / 6.0f / tanHalf * 0.5f) * float(h));
        const stbi_uc* p = pixels + size_t(py) * size_t(w) * 3 + 3 * 4;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const std::array<int, 3> cube = at(-1.5f, 0.5f, 0.5f), sphere = at(1.5f, 0.5f, 0.5f);
    EXPECT_TRUE(differs(cube, skyAt(0.5f)));
    EXPECT_TRUE(differs(sphere, skyAt(0.5f)));
    EXPECT_GT(cube[0], cube[2] + 40);    // the red material
    EXPECT_GT(sphere[2], sphere[0] + 10);  // the blue one
    EXPECT_FALSE(differs(at(0.0f, 1.7f, 0.0f), skyAt(1.7f)));  // open sky between them
    stbi_image_free(pixels);
}

// The shadow test scene: a ground plane, two cubes, a sun from +X at 45°
// and two point lights (one shadowed). Each check compares pixels of real
// screenshots against each other, never against a stored image.
class ShadowSceneRun : public EngineRun {
protected:
    Shot shoot(const std::string& name, const std::vector<std::string>& sets, const char* frames = "3") {
        const fs::path scene = fs::path(ZV_SOURCE_DIR) / "tests" / "render" / "data" / "shadows.zvscene";
        const fs::path file = m_dir / (name + ".png");
        std::vector<std::string> args = {"--project", kSample.string(), "--headless", "--validation", "--frames",
                                         frames,      "--size",          "320x180",    "--scene",      scene.string(),
                                         "--screenshot", file.string()};
        for (const std::string& s : sets) args.insert(args.end(), {"--set", s});
        Shot shot;
        shot.run = run(args);
        shot.load(file);
        return shot;
    }

    // Luminance at the pixel where a world point projects; the file's camera
    // sits at (0, 4, 7), pitched 20° down, 60° vertical field.
    static float lumaAt(const Shot& s, float x, float y, float z) {
        const float pitch = -0.34906584f, tanHalf = std::tan(1.0471976f * 0.5f);
        const float aspect = float(s.w) / float(s.h);
        const float dx = x, dy = y - 4.0f, dz = z - 7.0f;
        const float fwd = dy * std::sin(pitch) - dz * std::cos(pitch);
        const float up = dy * std::cos(pitch) + dz * std::sin(pitch);
        const int px = int((dx / fwd / (tanHalf * aspect) * 0.5f + 0.5f) * float(s.w));
        const int py = int((0.5f - up / fwd / tanHalf * 0.5f) * float(s.h));
        return luma(s, px, py);
    }
    static float meanLuma(const Shot& s) {
        double sum = 0;
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) sum += double(luma(s, x, y));
        return float(sum / double(s.w * s.h));
    }
    // A pass named in the statistics line's GPU timings: "name 12.34".
    static bool hasScope(const std::string& log, const std::string& name) {
        for (size_t at = log.find(name + " "); at != std::string::npos; at = log.find(name + " ", at + 1)) {
            const size_t next = at + name.size() + 1;
            if (next < log.size() && std::isdigit(static_cast<unsigned char>(log[next]))) return true;
        }
        return false;
    }
    static void expectClean(const Shot& s) {
        EXPECT_TRUE(contains(s.run.log, "Arrêt propre.")) << s.run.log;
        EXPECT_FALSE(contains(s.run.log, "[Vulkan]")) << s.run.log;
    }
};

TEST_F(ShadowSceneRun, CubeShadowDarkensTheGroundUnlessShadowsAreOff) {
    const Shot lit = shoot("ombres", {});
    ASSERT_TRUE(lit.ok) << lit.run.log;
    expectClean(lit);
    float lo = 255, hi = 0;
    for (int y = 0; y < lit.h; y += 4)
        for (int x = 0; x < lit.w; x += 4) {
            lo = std::min(lo, luma(lit, x, y));
            hi = std::max(hi, luma(lit, x, y));
        }
    EXPECT_GT(hi - lo, 40.0f) << "the picture is not uniform";
    // The sun comes from +X: the cube at the origin throws its shadow over
    // x in [-1.5, -0.5]; the ground beyond the cube's depth stays lit.
    const float shadowed = lumaAt(lit, -1.2f, 0, 0), open = lumaAt(lit, -1.2f, 0, 1.6f);
    EXPECT_LT(shadowed + 25.0f, open);
    for (const char* name : {"Ciel", "Ombres", "Ombres des lampes", "Pré-passe", "SSAO", "Scène", "Bloom", "Tonemap"})
        EXPECT_TRUE(hasScope(lit.run.log, name)) << name << "\n" << lit.run.log;

    const Shot flat = shoot("sans_ombres", {"shadows=0"});
    ASSERT_TRUE(flat.ok) << flat.run.log;
    expectClean(flat);
    EXPECT_LT(std::abs(lumaAt(flat, -1.2f, 0, 0) - lumaAt(flat, -1.2f, 0, 1.6f)), 10.0f);
    EXPECT_FALSE(hasScope(flat.run.log, "Ombres")) << flat.run.log;
}

TEST_F(ShadowSceneRun, ExposureBrightensAndANightSunDarkensTheSky) {
    float previous = -1;
    for (const char* exposure : {"exposure=0.4", "exposure=1", "exposure=2.5"}) {
        // Motion blur with a still camera changes nothing but runs the
        // camera-effects pass from the second frame on; the statistics of the
        // last frame time the frame two before it.
        const Shot s = shoot(std::string("exposition_") + exposure, {exposure, "motion.blur=1"}, "4");
        ASSERT_TRUE(s.ok) << s.run.log;
        expectClean(s);
        EXPECT_TRUE(hasScope(s.run.log, "Effets de caméra")) << s.run.log;
        const float mean = meanLuma(s);
        EXPECT_GT(mean, previous + 5.0f) << exposure;
        previous = mean;
    }
    const Shot day = shoot("jour", {});
    // Exposed for the night, as a photographer would: at exposure 1 the
    // lamps' pools fade into the curve's toe well before their radius.
    const Shot night = shoot("nuit", {"sun.elevation=-10", "exposure=2.5"});
    ASSERT_TRUE(day.ok && night.ok) << night.run.log;
    expectClean(night);
    // The top rows look above the horizon.
    float daySky = 0, nightSky = 0;
    for (int x = 20; x < day.w - 20; x += 10) {
        daySky += luma(day, x, 4);
        nightSky += luma(night, x, 4);
    }
    EXPECT_LT(nightSky * 2.0f, daySky);
    // At night the point lights show: the ground under the blue one is lit,
    // and the cube in front of the shadowed orange one hides part of its light.
    const float underLamp = lumaAt(night, -4.5f, 0, -3.5f), away = lumaAt(night, 0, 0, 3.0f);
    EXPECT_GT(underLamp, away + 30.0f);
    const float behindCube = lumaAt(night, 2.25f, 0, -1.25f), mirrored = lumaAt(night, 6.75f, 0, -5.75f);
    EXPECT_LT(behindCube + 8.0f, mirrored);  // same distance from the lamp, no cube between
}

// The language a game starts in: the player's choice when the table offers it,
// else the locale's (LC_ALL, LC_MESSAGES, LANG), else the table's first.
TEST_F(EngineRun, LanguageFollowsSettingsThenLocaleThenTable) {
    struct Case {
        const char* name;
        const char* csv;       // nullptr: no translation file
        const char* settings;  // nullptr: no settings file
        const char* env;
        const char* expected;
    } cases[] = {
        {"locale", "cle;fr;en;de\r\nCoffre;Coffre;Chest;Truhe\r\n", nullptr, "LANG=de_DE.UTF-8", "Langue : de"},
        {"C is French", "cle;fr;en;de\r\n", nullptr, "LANG=C", "Langue : fr"},
        {"LC_ALL first", nullptr, nullptr, "LANG=de_DE.UTF-8 LC_ALL=it_IT.UTF-8", "Langue : it"},
        {"built-in languages", nullptr, nullptr, "LANG=pt_BR.UTF-8", "Langue : pt"},
        {"table's first", "cle;en;de\n", nullptr, "LANG=ja_JP.UTF-8", "Langue : en"},
        {"player's choice", "cle;fr;en;de\n", R"({"language": "en"})", "LANG=de_DE.UTF-8", "Langue : en"},
        {"player's choice not offered", "cle;fr;de\n", R"({"language": "en"})", "LANG=de_DE.UTF-8",
         "Langue : de"},
        {"damaged settings", nullptr, "{\"language\": ", "LANG=es_ES.UTF-8", "Langue : es"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path project = m_dir / "game";
        const fs::path data = m_dir / "data";
        fs::remove_all(project);
        fs::remove_all(data);
        fs::create_directories(project / "assets" / "langues");
        ASSERT_TRUE(zv::writeTextFile(project / "assets" / "project.zvproject", R"({"name": "Langues"})"));
        if (c.csv) ASSERT_TRUE(zv::writeTextFile(project / "assets" / "langues" / "textes.csv", c.csv));
        const fs::path settings = data / "Langues" / "parametres.json";
        if (c.settings) {
            fs::create_directories(settings.parent_path());
            ASSERT_TRUE(zv::writeTextFile(settings, c.settings));
        }
        const RunResult r = run({"--project", project.string(), "--headless", "--frames", "1"},
                                "env -u LC_ALL -u LC_MESSAGES -u LANG XDG_DATA_HOME=" + quote(data.string()) + " " +
                                    c.env);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(contains(r.log, c.expected)) << r.log;
        if (c.csv && std::string(c.csv).find("Coffre") != std::string::npos)
            EXPECT_TRUE(contains(r.log, "info  Traductions : 1 textes, 3 langue(s)")) << r.log;
        if (c.settings && std::string(c.settings).find('}') == std::string::npos) {
            EXPECT_TRUE(contains(r.log, "warn  Paramètres illisibles, valeurs par défaut : ")) << r.log;
            EXPECT_EQ(zv::readFileToString(settings.string() + ".bak"), c.settings);
        }
    }
}

}  // namespace
