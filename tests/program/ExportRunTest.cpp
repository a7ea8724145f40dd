// The game export in the real editor, started by Ctrl+Shift+E, and the
// exported game run on its own, far from the build tree and the editor.
#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "RunSupport.h"
#include "core/Files.h"
#include "platform/Process.h"

namespace zv::testing {
namespace {

const char* const kExportKeys = "ZV_TEST_KEYS=10:ctrl+shift+e";

std::set<std::string> tree(const fs::path& root) {
    std::set<std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        out.insert(it->path().lexically_relative(root).string() + (it->is_directory() ? "/" : ""));
    return out;
}

// Every entry below `root`, links not followed: folders end in '/', a file maps to its bytes.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string relative = it->path().lexically_relative(root).string();
        if (it->is_directory() && !it->is_symlink()) out[relative + "/"] = "";
        else out[relative] = readFileToString(it->path());
    }
    return out;
}

class ExportRun : public EngineRun {
protected:
    void SetUp() override {
        EngineRun::SetUp();
        fs::copy_file(ZORVAN_PLAYER_PATH, m_dir / "ZorvanPlayer");
        fs::create_directories(m_dir / "jeux");
        fs::copy(kSample, project().parent_path(), fs::copy_options::recursive);
        m_clean = fs::temp_directory_path() / ("zv_export_alone_" + std::to_string(::getpid()));
        fs::remove_all(m_clean);
    }
    void TearDown() override {
        fs::remove_all(m_clean);
        EngineRun::TearDown();
    }
    fs::path project() const { return m_dir / "jeux" / "demo" / "assets"; }
    fs::path exports() const { return m_dir / "jeux" / "demo" / "Exports"; }

    // The exported game started from wherever it lies now, as a player would.
    void runAlone(const fs::path& folder) {
        SCOPED_TRACE(folder.string());
        const fs::path executable = folder / "Démo Zorvan";
        ASSERT_TRUE(fs::is_regular_file(executable));
        EXPECT_EQ(runProcessAndWait({executable.string(), "--headless", "--frames", "30"}, folder, 300000), 0)
            << readFileToString(folder / "Zorvan.log");
        EXPECT_TRUE(contains(readFileToString(folder / "Zorvan.log"), "Ressources : " + (folder / "assets").string()));
        std::string libraries;
        ASSERT_TRUE(detail::runCapturingOutput({"ldd", executable.string()}, libraries));
        EXPECT_FALSE(contains(libraries, ZV_SOURCE_DIR)) << libraries;
        EXPECT_FALSE(contains(libraries, "not found")) << libraries;
    }

    fs::path m_clean;
};

// The longest run of one bluish colour in the picture: the progress bar's fill.
struct Span {
    int y = -1, x0 = 0, x1 = 0;
};
Span longestFill(const Shot& s) {
    Span best;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w;) {
            const auto c = s.at(x, y);
            int end = x + 1;
            while (end < s.w && s.at(end, y) == c) ++end;
            if (c[2] > c[0] + 60 && end - x > best.x1 - best.x0) best = {y, x, end};
            x = end;
        }
    return best;
}

// Below the bar: the most runs of 40 pixels or more of one colour other than
// the window's background on one row, the buttons' faces.
int buttonFaces(const Shot& s, const Span& bar) {
    const auto background = s.at(bar.x0 - 3, bar.y);
    int most = 0;
    for (int y = bar.y + 10; y < s.h; ++y) {
        std::map<std::array<int, 3>, int> faces;
        for (int x = bar.x0; x < bar.x1;) {
            const auto c = s.at(x, y);
            int end = x + 1;
            while (end < bar.x1 && s.at(end, y) == c) ++end;
            if (end - x >= 40 && c != background) ++faces[c];
            x = end;
        }
        for (const auto& [colour, n] : faces) most = std::max(most, n);
    }
    return most;
}

TEST_F(ExportRun, CtrlShiftEExportsAGameThatRunsAlone) {
    const fs::path shot = m_dir / "export.png";
    // The second E comes while the export runs: it starts nothing.
    Shot s;
    s.run = run({"--editor", "--headless", "--project", project().parent_path().string(), "--frames", "900", "--size",
                 "640x360", "--screenshot", shot.string()},
                std::string(kExportKeys) + ",30:ctrl+shift+e");
    s.load(shot);
    ASSERT_TRUE(s.ok) << s.run.log;
    const std::string& log = s.run.log;
    EXPECT_EQ(countOf(log, "Export de « Démo Zorvan » vers " + exports().string() + "\n"), 1u) << log;
    const size_t finished = log.find("Export terminé : " + (exports() / "Démo Zorvan" / "Démo Zorvan").string());
    ASSERT_NE(finished, std::string::npos) << "the export did not end within the run\n" << log;
    EXPECT_LT(log.find("Export de"), finished);

    // The window in the middle, the bar full, three buttons.
    const Span bar = longestFill(s);
    ASSERT_GE(bar.y, 0);
    EXPECT_GE(bar.x1 - bar.x0, 480) << bar.x0 << ".." << bar.x1;
    EXPECT_LE(std::abs((bar.x0 + bar.x1) - s.w), 4) << bar.x0 << ".." << bar.x1;
    EXPECT_EQ(buttonFaces(s, bar), 3);

    const fs::path game = exports() / "Démo Zorvan";
    const fs::path zip = exports() / "Démo Zorvan-0.1.0.zip";
    ASSERT_TRUE(fs::is_directory(game));
    ASSERT_TRUE(fs::is_regular_file(zip));
    EXPECT_FALSE(fs::exists(game / "Zorvan.log"));  // the test start went well

    fs::create_directories(m_clean / "copie");
    fs::copy(game, m_clean / "copie" / "Démo Zorvan", fs::copy_options::recursive);
    runAlone(m_clean / "copie" / "Démo Zorvan");
    fs::create_directories(m_clean / "zip");
    ASSERT_EQ(runProcessAndWait({"bsdtar", "-xf", zip.string(), "-C", (m_clean / "zip").string()}, {}, 300000), 0);
    runAlone(m_clean / "zip" / "Démo Zorvan");
}

// The folder of the report: a game folder of the same name holding the user's notes.
TEST_F(ExportRun, AFileOfTheUsersInTheGameFolderStopsTheExport) {
    ASSERT_TRUE(writeTextFile(exports() / "Démo Zorvan" / "mes-notes.txt", "à garder"));
    const auto before = snapshot(exports());
    const RunResult r =
        run({"--editor", "--headless", "--project", project().parent_path().string(), "--frames", "60"}, kExportKeys);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(countOf(r.log, "ERREUR Export : Le dossier du jeu contient des fichiers qui ne viennent pas d'un "
                             "export : mes-notes.txt\n"),
              1u)
        << r.log;
    EXPECT_FALSE(contains(r.log, "Export terminé"));
    EXPECT_EQ(snapshot(exports()), before);
}

TEST_F(ExportRun, WithoutThePlayerTheShortcutDoesNothing) {
    fs::remove(m_dir / "ZorvanPlayer");
    const RunResult r =
        run({"--editor", "--headless", "--project", project().parent_path().string(), "--frames", "30"}, kExportKeys);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_TRUE(contains(r.log, "Entrées de test : ")) << r.log;  // the keys were replayed
    EXPECT_FALSE(contains(r.log, "Export")) << r.log;
    EXPECT_FALSE(fs::exists(exports()));
}

// After a project file was refused at load, the export's save wrote the defaults ("Mon jeu") over it.
TEST_F(ExportRun, AProjectFileRefusedAtLoadIsNeitherSavedOverNorExported) {
    const fs::path file = project() / "project.zvproject";
    struct Case {
        const char* name;
        std::string text;
        const char* refusal;
    } cases[] = {
        {"garbage", std::string("\x00\xff\xfe{\"name\": \x01", 10), "JSON invalide"},
        {"300 levels", R"({"name": "Démo", "startup": {"x": )" + std::string(300, '[') + std::string(300, ']') + "}}",
         "plus de 256 niveaux d'imbrication"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFileAtomically(file, c.text.data(), c.text.size()));
        // Ctrl+S saves the scene; Ctrl+Shift+E would save the project before exporting it.
        const RunResult r = run({"--editor", "--headless", "--project", project().parent_path().string(), "--scene",
                                 (project() / "scenes" / "demo.zvscene").string(), "--frames", "16"},
                                "ZV_TEST_TEXTS=1 ZV_TEST_KEYS=5:ctrl+s,10:ctrl+shift+e");
        ASSERT_EQ(r.exitCode, 0) << r.log;
        EXPECT_EQ(readFileToString(file), c.text) << "not a byte of the refused file changed";
        EXPECT_TRUE(contains(r.log, "ERREUR Projet illisible : " + file.string())) << r.log;
        EXPECT_GE(textAt(r.log, "Scène enregistrée").first, 0) << "the keys were replayed\n" << r.log;
        const std::string status = "Export non lancé. Impossible d'enregistrer le projet : refusé au chargement (" +
                                   std::string(c.refusal) + "), il reste intact";
        EXPECT_TRUE(contains(r.log, "ERREUR " + status)) << r.log;
        // The status line, as far as the drawn-text log keeps it.
        EXPECT_GE(textAt(r.log, "Export non lancé. Impossible d'enregistrer le projet", TextMatch::Prefix).first, 0)
            << r.log;
        EXPECT_FALSE(contains(r.log, "Export de ")) << r.log;
        EXPECT_FALSE(fs::exists(exports()));
    }
}

// A player that never ends its test start: the run ends first, and takes the export with it.
TEST_F(ExportRun, EndingTheRunInterruptsTheExport) {
    const fs::path pids = m_dir / "pids.txt";
    ASSERT_TRUE(writeTextFile(m_dir / "ZorvanPlayer", "#!/bin/sh\nexec >/dev/null 2>&1\nsleep 600 &\necho $$ $! > '" + pids.string() +
                                                          "'\nwait\n"));
    fs::permissions(m_dir / "ZorvanPlayer", fs::perms(0755));
    const RunResult r =
        run({"--editor", "--headless", "--project", project().parent_path().string(), "--frames", "60"}, kExportKeys);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_TRUE(contains(r.log, "ERREUR Export : Export interrompu")) << r.log;
    EXPECT_FALSE(contains(r.log, "Export terminé"));
    const std::set<std::string> left = tree(exports());
    if (fs::exists(pids)) {
        std::istringstream in(readFileToString(pids));
        for (int pid = 0; in >> pid;) {
            // Gone, or a zombie waiting for whoever inherited it.
            const std::string stat = readFileToString("/proc/" + std::to_string(pid) + "/stat");
            const size_t close = stat.rfind(')');
            EXPECT_TRUE(stat.empty() || (close != std::string::npos && stat.compare(close + 2, 1, "Z") == 0))
                << pid << ": " << stat;
        }
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(tree(exports()), left);  // nothing is written once the editor is gone
    EXPECT_FALSE(fs::exists(exports() / "Démo Zorvan-0.1.0.zip"));
}

}  // namespace
}  // namespace zv::testing
