// The game export job on temporary projects, with a stand-in player (a shell
// script) and a "shaders" folder in a temporary engine folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include "assets/Image.h"
#include "core/Files.h"
#include "core/Log.h"
#include "editor/export/ExportJob.h"
#include "platform/Process.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(writeTextFile(path, text)) << path;
}

// Every file below `root`, as relative paths.
std::set<std::string> tree(const fs::path& root) {
    std::set<std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (!it->is_directory()) out.insert(it->path().lexically_relative(root).string());
    return out;
}

class ExportJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::temp_directory_path() / ("zv_export_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_log = m_dir / "test.log";
        openLog(m_log.c_str());
        write(engineFolder() / "shaders" / "mesh.vert.spv", "spv");
        write(engineFolder() / "shaders" / "notes.txt", "not a shader");
        write(engineFolder() / "shaders" / "old" / "gone.frag.spv", "spv");
        writePlayer("exit 0");
        write(project() / "project.zvproject", "{}");
        write(project() / "scenes" / "main.zvscene", "{}");
        request.projectFolder = project();
        request.outputFolder = m_dir / "Exports";
        request.engineFolder = engineFolder();
        request.settings.name = "Jeu";
        request.settings.version = "1.0";
        request.verify = false;
    }
    void TearDown() override {
        closeLog();
        fs::remove_all(m_dir);
    }

    fs::path engineFolder() const { return m_dir / "moteur"; }
    fs::path project() const { return m_dir / "projet"; }
    fs::path game() const { return m_dir / "Exports" / "Jeu"; }

    // The stand-in player: a shell script; what it was started with goes to "args.txt" beside the test.
    void writePlayer(const std::string& body) {
        const fs::path player = engineFolder() / "ZorvanPlayer";
        write(player, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (m_dir / "args.txt").string() + "'\npwd >> '" +
                          (m_dir / "args.txt").string() + "'\necho journal > Zorvan.log\n" + body + "\n");
        fs::permissions(player, fs::perms(0755));
    }

    std::shared_ptr<ExportJob> runJob() {
        auto job = std::make_shared<ExportJob>();
        ExportJob::run(request, job);
        EXPECT_TRUE(job->done.load());
        return job;
    }
    std::string logged() const { return readFileToString(m_log); }
    static size_t count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }

    fs::path m_dir;
    fs::path m_log;
    ExportRequest request;
};

TEST_F(ExportJobTest, NamesGiveTheGameFolderTheExecutableAndTheZip) {
    struct Case {
        const char* name;
        const char* version;
        const char* folder;
        const char* executable;
        const char* zip;
    };
    const Case cases[] = {
        {"Mon jeu: démo?", "1.0", "Mon jeu_ démo_", "Mon jeu_ démo_", "Mon jeu_ démo_-1.0.zip"},
        {" . . ", "1.0", "Jeu", "Jeu", "Jeu-1.0.zip"},
        {". jeu", "1.0", ". jeu", ". jeu", ". jeu-1.0.zip"},
        {"Jeu", "1.0/bêta", "Jeu", "Jeu", "Jeu-1.0_bêta.zip"},
        {"Jeu", "", "Jeu", "Jeu", "Jeu-Jeu.zip"},
        // The executable keeps clear of the folders beside it; an option-like name stays a name.
        {"assets", "2", "assets", "assets.x86_64", "assets-2.zip"},
        {"-rf", "2", "-rf", "-rf", "-rf-2.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        request.settings.name = c.name;
        request.settings.version = c.version;
        const auto job = runJob();
        ASSERT_TRUE(job->succeeded.load()) << job->statusText();
        EXPECT_EQ(job->statusText(), "Jeu prêt");
        EXPECT_FLOAT_EQ(job->progress.load(), 1.0f);
        const fs::path folder = request.outputFolder / c.folder;
        EXPECT_EQ(job->gameFolder, folder);
        EXPECT_EQ(job->executablePath, folder / c.executable);
        EXPECT_EQ(fs::status(job->executablePath).permissions() & fs::perms::all, fs::perms(0755));
        EXPECT_EQ(job->zipPath, request.outputFolder / c.zip);
        // Only the shaders of the folder itself, and nothing but ".spv".
        EXPECT_EQ(tree(folder / "shaders"), (std::set<std::string>{"mesh.vert.spv"}));
        std::string listing;
        ASSERT_TRUE(detail::runCapturingOutput({"bsdtar", "-tf", job->zipPath.string()}, listing));
        size_t entries = 0;
        for (size_t at = 0; at < listing.size();) {
            const size_t end = listing.find('\n', at);
            const std::string entry = listing.substr(at, end - at);
            EXPECT_EQ(entry.rfind(std::string(c.folder) + "/", 0), 0u) << entry;
            ++entries;
            at = end == std::string::npos ? listing.size() : end + 1;
        }
        EXPECT_GE(entries, 4u);
        fs::remove_all(request.outputFolder);
    }
}

TEST_F(ExportJobTest, AssetsLeaveOutDotFilesDotFoldersAndIniFiles) {
    for (const char* file : {".secret", ".cache/textures/a.ktx", "models/.cache/b.bin", "réglages.ini",
                             "models/c.ini", "EDITEUR.INI", "x.ini.bak", "models/arbre.glb", ".git/config"})
        write(project() / file, "x");
    const auto job = runJob();
    ASSERT_TRUE(job->succeeded.load()) << job->statusText();
    EXPECT_EQ(tree(game() / "assets"), (std::set<std::string>{"project.zvproject", "scenes/main.zvscene", "EDITEUR.INI",
                                                               "x.ini.bak", "models/arbre.glb"}));
    EXPECT_EQ(tree(game()), (std::set<std::string>{"Jeu", "shaders/mesh.vert.spv", "assets/project.zvproject",
                                                    "assets/scenes/main.zvscene", "assets/EDITEUR.INI",
                                                    "assets/x.ini.bak", "assets/models/arbre.glb"}));
}

TEST_F(ExportJobTest, ProgressRisesPerFileAndAFailedCopyNamesTheFile) {
    fs::remove_all(project());
    for (const char* file : {"a", "b", "c", "d"}) write(project() / file, file);
    std::vector<fs::path> order;
    for (const fs::directory_entry& e : fs::directory_iterator(project())) order.push_back(e.path());
    const float expected[] = {0.225f, 0.35f, 0.475f, 0.6f};
    for (size_t copied = 0; copied <= 4; ++copied) {
        SCOPED_TRACE(copied);
        const fs::path destination = m_dir / ("dest" + std::to_string(copied));
        // A folder where the next file should go makes its copy fail.
        if (copied < 4) fs::create_directories(destination / order[copied].filename());
        ExportJob job;
        job.progress = 0.1f;
        const bool ok = copyAssetTree(project(), destination, job, 0.1f, 0.6f);
        EXPECT_EQ(ok, copied == 4);
        EXPECT_FLOAT_EQ(job.progress.load(), copied == 0 ? 0.1f : expected[copied - 1]);
        if (copied < 4) {
            EXPECT_EQ(job.statusText().rfind("Copie impossible : " + order[copied].string() + " (", 0), 0u)
                << job.statusText();
        }
    }
}

TEST_F(ExportJobTest, TheTestStartDecidesAndAPreviousExportIsGoneEvenOnFailure) {
    struct Case {
        const char* player;
        int timeoutMs;
        bool succeeded;
        std::string status;
        bool logKept;
    };
    const std::string logPath = (game() / "Zorvan.log").string();
    const Case cases[] = {
        {"exit 0", 120000, true, "Jeu prêt", false},
        {"exit 3", 120000, false, "Le jeu exporté ne démarre pas (code 3) : voir " + logPath, true},
        {"exec sleep 30", 300, false, "Le jeu exporté n'a pas pu être lancé pour vérification.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.player);
        write(game() / "ancien.txt", "export précédent");
        fs::remove(request.outputFolder / "Jeu-1.0.zip");
        writePlayer(c.player);
        request.verify = true;
        request.verifyTimeoutMs = c.timeoutMs;
        const auto job = runJob();
        EXPECT_EQ(job->succeeded.load(), c.succeeded);
        EXPECT_EQ(job->statusText(), c.status);
        EXPECT_EQ(fs::exists(game() / "Zorvan.log"), c.logKept);
        EXPECT_FALSE(fs::exists(game() / "ancien.txt"));
        EXPECT_EQ(fs::exists(request.outputFolder / "Jeu-1.0.zip"), c.succeeded);
        if (!c.succeeded) {
            EXPECT_NE(logged().find("Export : " + c.status), std::string::npos);
        }
        // The game runs in its own folder, headless, for 90 frames, without sound.
        EXPECT_EQ(readFileToString(m_dir / "args.txt"),
                  "--headless\n--frames\n90\n--mute\n" + fs::canonical(game()).string() + "\n");
    }
}

TEST_F(ExportJobTest, MissingPiecesFailOrWarn) {
    // Without an archiver the game is still ready, with no zip to send.
    const char* path = std::getenv("PATH");
    const std::string savedPath = path ? path : "";
    fs::create_directories(m_dir / "vide");
    setenv("PATH", (m_dir / "vide").c_str(), 1);
    auto job = runJob();
    setenv("PATH", savedPath.c_str(), 1);
    EXPECT_TRUE(job->succeeded.load());
    EXPECT_EQ(job->statusText(), "Jeu prêt");
    EXPECT_TRUE(job->zipPath.empty());
    EXPECT_FALSE(fs::exists(request.outputFolder / "Jeu-1.0.zip"));
    EXPECT_EQ(count(logged(), "Export : zip impossible (tar code -1), le dossier reste utilisable"), 1u);

    // An unreadable icon keeps the player's look; a readable one gives the icon and the launcher.
    write(project() / "icone.png", "pas une image");
    request.settings.icon = "icone.png";
    job = runJob();
    EXPECT_TRUE(job->succeeded.load());
    EXPECT_EQ(count(logged(), "Export : icône illisible (icone.png), icône d'Zorvan gardée"), 1u);
    EXPECT_FALSE(fs::exists(game() / "Jeu.png"));
    EXPECT_FALSE(fs::exists(game() / "Jeu.desktop"));
    const std::vector<unsigned char> red(8 * 8 * 4, 200);
    ASSERT_TRUE(writePng(project() / "icone.png", 8, 8, red.data()));
    job = runJob();
    EXPECT_TRUE(job->succeeded.load());
    EXPECT_TRUE(fs::exists(game() / "Jeu.png"));
    EXPECT_TRUE(fs::exists(game() / "Jeu.desktop"));

    fs::remove(engineFolder() / "ZorvanPlayer");
    job = runJob();
    EXPECT_FALSE(job->succeeded.load());
    EXPECT_EQ(job->statusText(), "ZorvanPlayer.exe est introuvable à côté d'Zorvan.exe : réinstallez Zorvan.");
}

TEST_F(ExportJobTest, LinksShipOnlyFilesOfTheProject) {
    const fs::path outside = m_dir / "ailleurs";
    write(outside / "privé.txt", "hors du projet");
    write(outside / "dossier" / "clé.txt", "hors du projet");
    write(project() / "textures" / "pierre.png", "png");
    write(project() / "a \"b\" $HOME" / "c d.txt", "nom hostile");
    fs::create_symlink(project() / "textures" / "pierre.png", project() / "lien-pierre.png");
    fs::create_symlink("../textures", project() / "scenes" / "lien-textures");
    fs::create_symlink(project(), project() / "boucle");
    fs::create_symlink(outside / "privé.txt", project() / "fuite.txt");
    fs::create_symlink(outside / "dossier", project() / "fuite");
    fs::create_symlink(project() / "absent", project() / "cassé");
    const std::set<std::string> outsideBefore = tree(outside);
    request.verify = true;
    const auto job = runJob();
    ASSERT_TRUE(job->succeeded.load()) << job->statusText();
    EXPECT_EQ(tree(game() / "assets"),
              (std::set<std::string>{"project.zvproject", "scenes/main.zvscene", "textures/pierre.png",
                                     "lien-pierre.png", "a \"b\" $HOME/c d.txt"}));
    EXPECT_FALSE(fs::is_symlink(game() / "assets" / "lien-pierre.png"));
    EXPECT_EQ(readFileToString(game() / "assets" / "lien-pierre.png"), "png");
    const std::string log = logged();
    for (const char* link : {"fuite.txt", "fuite", "cassé"})
        EXPECT_EQ(count(log, "Export : lien ignoré, sa cible n'est pas un fichier du projet : " +
                                 (project() / link).string() + "\n"),
                  1u)
            << link;
    EXPECT_EQ(tree(outside), outsideBefore);
    for (const fs::path& p : fs::directory_iterator(m_dir))
        EXPECT_TRUE(std::set<std::string>({"moteur", "projet", "ailleurs", "Exports", "test.log", "args.txt"})
                        .count(p.filename().string()))
            << p;
}

TEST_F(ExportJobTest, AGameFolderOverTheProjectDeletesNothing) {
    struct Case {
        fs::path projectFolder;
        fs::path outputFolder;
        std::string name;
    };
    const Case cases[] = {
        {m_dir / "Exports" / "Jeu", m_dir / "Exports", "Jeu"},              // the project itself
        {m_dir / "Exports" / "Jeu" / "projet", m_dir / "Exports", "Jeu"},   // a folder holding it
        {m_dir / "projet", m_dir / "projet" / "Exports", "Jeu"},             // inside it
        {m_dir / "projet", m_dir / "projet" / "scenes" / "..", "scenes"},  // by another spelling
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.projectFolder.string());
        write(c.projectFolder / "project.zvproject", "{}");
        const std::set<std::string> before = tree(m_dir);
        request.projectFolder = c.projectFolder;
        request.outputFolder = c.outputFolder;
        request.settings.name = c.name;
        const auto job = runJob();
        EXPECT_FALSE(job->succeeded.load());
        EXPECT_EQ(job->statusText(),
                  "Le dossier du jeu recouvre le projet : " + (c.outputFolder / c.name).string());
        EXPECT_EQ(tree(m_dir), before);
    }
}

TEST_F(ExportJobTest, CancellingStopsTheChildAndEndsTheJob) {
    // Its own child outlives it only when the kill misses the group.
    writePlayer("echo $$ > '" + (m_dir / "pid.txt").string() + "'\n(sleep 3; echo fin > '" +
                (m_dir / "fini.txt").string() + "') &\nsleep 3\necho fin > '" + (m_dir / "fini.txt").string() + "'");
    request.verify = true;
    auto job = startExportJob(request);
    while (!fs::exists(m_dir / "pid.txt") || readFileToString(m_dir / "pid.txt").empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const pid_t child = std::stoi(readFileToString(m_dir / "pid.txt"));
    job->cancelAndWait();
    EXPECT_TRUE(job->done.load());
    EXPECT_FALSE(job->succeeded.load());
    EXPECT_EQ(job->statusText(), "Export interrompu");
    EXPECT_NE(::kill(child, 0), 0);  // gone, and reaped
    std::this_thread::sleep_for(std::chrono::seconds(4));
    EXPECT_FALSE(fs::exists(m_dir / "fini.txt"));  // neither it nor what it started went on
    EXPECT_FALSE(fs::exists(request.outputFolder / "Jeu-1.0.zip"));
    EXPECT_EQ(count(logged(), "Export de « Jeu » vers " + request.outputFolder.string()), 1u);
    EXPECT_EQ(count(logged(), "Export : Export interrompu"), 1u);
    // Done is final: a finished job stays as it ended.
    job->cancelAndWait();
    EXPECT_EQ(job->statusText(), "Export interrompu");
}

TEST(ExportRequest, EditorRequestGoesBesideTheProject) {
    ProjectSettings unnamed;
    unnamed.name = "";
    const ExportRequest r = makeExportRequest("/jeux/demo/", unnamed);
    EXPECT_EQ(r.projectFolder, fs::path("/jeux/demo"));
    EXPECT_EQ(r.outputFolder, fs::path("/jeux/Exports"));
    EXPECT_EQ(r.settings.name, "Mon jeu");
    EXPECT_TRUE(r.makeZip);
    EXPECT_TRUE(r.verify);
    EXPECT_EQ(r.verifyTimeoutMs, 120000);
    EXPECT_EQ(r.zipTimeoutMs, 300000);
}

}  // namespace
}  // namespace zv
