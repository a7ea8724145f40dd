// Runs the real executable and reads what it leaves behind: exit code,
// standard output, the log file beside it and the files it writes.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>

#include "core/Files.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSample = fs::path(ZV_SOURCE_DIR) / "samples" / "demo";

std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct RunResult {
    int exitCode = -1;
    std::string output;  // standard output
    std::string log;     // the log file beside the executable
};

// Each test gets its own copy of the executable, so that parallel runs never
// share the log file that lives beside it.
class EngineRun : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::temp_directory_path() /
                ("zv_run_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        const fs::path exe = ZORVAN_PATH;
        fs::copy_file(exe, m_dir / "zorvan");
        if (fs::exists(exe.parent_path() / "shaders"))
            fs::copy(exe.parent_path() / "shaders", m_dir / "shaders", fs::copy_options::recursive);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    RunResult run(const std::vector<std::string>& args, const std::string& prefix = "") {
        std::string cmd = "cd ";
        cmd.append(quote(m_dir.string())).append(" && ").append(prefix).append(" ./zorvan");
        for (const auto& a : args) cmd.append(" ").append(quote(a));
        cmd += " 2>/dev/null";
        RunResult r;
        FILE* pipe = ::popen(cmd.c_str(), "r");
        if (!pipe) return r;
        std::array<char, 4096> buffer{};
        size_t n = 0;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) r.output.append(buffer.data(), n);
        const int status = ::pclose(pipe);
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.log = zv::readFileToString(m_dir / "Zorvan.log");
        return r;
    }

    fs::path m_dir;
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // Drop the "[   0.123] level " prefix.
        std::string line = text.substr(start, end - start);
        const size_t close = line.find("] ");
        out.push_back(close == std::string::npos ? line : line.substr(close + 2));
        start = end + 1;
    }
    return out;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Width and height from a PNG's header chunk.
std::pair<uint32_t, uint32_t> pngSize(const fs::path& path) {
    const std::string bytes = zv::readFileToString(path);
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
    auto be32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
               uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
    };
    return {be32(16), be32(20)};
}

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
    const RunResult r = run({"--project", kSample.string(), "--server", "--frames", "2", "--port", "27962",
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
    const RunResult r = run({"--project", kSample.string(), "--server", "--frames", "30", "--port", "27961"});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.exitCode, 0) << r.log;
    EXPECT_TRUE(contains(r.log, "Rendu hors écran")) << "a server never opens a window";
    EXPECT_FALSE(contains(r.log, "Image 30 :")) << "servers log statistics every 3600 frames only";
    EXPECT_TRUE(contains(r.log, "Arrêt propre."));
    // 30 steps at 60 per second cannot end before half a second has passed.
    EXPECT_GE(seconds, 0.45);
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

TEST_F(EngineRun, WindowedRunPresentsUnderVirtualDisplay) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    const RunResult r = run({"--project", kSample.string(), "--frames", "120"},
                            "xvfb-run -a -s '-screen 0 1920x1080x24'");
    EXPECT_EQ(r.exitCode, 0) << r.log;
    EXPECT_FALSE(contains(r.log, "Rendu hors écran")) << r.log;
    EXPECT_TRUE(contains(r.log, "Image 120 : CPU ")) << r.log;
    EXPECT_TRUE(contains(r.log, " ms · GPU ")) << r.log;
    EXPECT_TRUE(contains(r.log, "Arrêt propre."));
}

}  // namespace
