// The game export job on temporary projects, with a stand-in player (a shell
// script) and a "shaders" folder in a temporary engine folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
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

// Runs game exports on real folders under the temporary directory and checks the game folder, the
// zip, the status text, the log and everything that must stay untouched. SetUp lays out an engine
// folder with a shell script as player, a small project and an ExportRequest; a test alters these,
// then calls runJob(), which runs the job to its end in the calling thread. One test uses
// startExportJob() instead, to cancel a job while it runs. tree() and snapshot() turn folders into
// values that can be compared before and after an export.
void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // A failed ASSERT leaves this function alone; the calling test records the failure and goes
    // on.
    ASSERT_TRUE(writeTextFile(path, text)) << path;
}

// Every file below `root`, as relative paths.
std::set<std::string> tree(const fs::path& root) {
    std::set<std::string> out;
    std::error_code ec;
    // With the error code form nothing throws: a folder that does not exist gives an empty set.
    // The walk does not descend into linked folders, and is_directory() follows links, so a link
    // to a folder is left out while a link to a file is listed.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (!it->is_directory()) out.insert(it->path().lexically_relative(root).string());
    return out;
}

// Every entry below `root`, links not followed: folders end in '/', a file
// maps to its bytes, a link to where it points.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string relative = it->path().lexically_relative(root).string();
        // Links are tested first, because is_directory() follows them and would record a link to a
        // folder as a plain folder.
        if (it->is_symlink()) out[relative] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory()) out[relative + "/"] = "";
        else out[relative] = readFileToString(it->path());
    }
    return out;
}

bool isUtf8Prefix(const std::string& part, const std::string& whole) {
    // A cut is clean when the first byte left out does not continue a character; continuation
    // bytes have the form 10xxxxxx. For "é", the bytes C3 A9, a part of one byte leaves A9, and A9
    // & C0 is 80, so the cut is refused.
    return whole.rfind(part, 0) == 0 && (part.size() == whole.size() || (static_cast<unsigned char>(whole[part.size()]) & 0xC0) != 0x80);
}

class ExportJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test's name keep test processes running side by side out of each
        // other's folders.
        m_dir = fs::temp_directory_path() / ("zv_export_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_log = m_dir / "test.log";
        openLog(m_log.c_str());
        write(engineFolder() / "shaders" / "mesh.vert.spv", "spv");
        // This file and the shader in the subfolder below are bait: the export takes ".spv" files
        // from the shaders folder itself and must leave both behind.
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
        // The test start is off unless a test asks for it, so most exports never run the player.
        request.verify = false;
    }
    void TearDown() override {
        // Closed before the folder goes, since the log file lies inside it.
        closeLog();
        fs::remove_all(m_dir);
    }

    fs::path engineFolder() const { return m_dir / "moteur"; }
    fs::path project() const { return m_dir / "projet"; }
    // Holds for the request as SetUp leaves it; a test that changes the name or the output folder
    // reads job->gameFolder or builds its own path.
    fs::path game() const { return m_dir / "Exports" / "Jeu"; }

    // The stand-in player: a shell script; what it was started with goes to "args.txt" beside the test.
    void writePlayer(const std::string& body) {
        const fs::path player = engineFolder() / "ZorvanPlayer";
        // The first redirection overwrites args.txt, so it describes the latest start alone: one
        // argument per line, then the working folder. The script also writes Zorvan.log where it
        // runs, as the game would, before the body decides how it ends.
        write(player, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (m_dir / "args.txt").string() + "'\npwd >> '" +
                          (m_dir / "args.txt").string() + "'\necho journal > Zorvan.log\n" + body + "\n");
        // The script has to be executable for the test start to run it.
        fs::permissions(player, fs::perms(0755));
    }

    std::shared_ptr<ExportJob> runJob() {
        auto job = std::make_shared<ExportJob>();
        // Runs in this thread, so the job is finished and its results can be read as soon as the
        // call returns.
        ExportJob::run(request, job);
        EXPECT_TRUE(job->done.load());
        return job;
    }
    std::string logged() const { return readFileToString(m_log); }
    static size_t count(const std::string& text, const std::string& part) {
        size_t n = 0;
        // The search resumes one character further on, so overlapping matches count too.
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }

    fs::path m_dir;
    fs::path m_log;
    // Read afresh by each runJob(), so a test can change it between two exports.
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
    // Characters a file name may not hold become "_", as do ":" and "?" in the first row and "/"
    // in the version "1.0/bêta". Trailing dots and spaces go, while a leading dot stays. A name or
    // version with nothing left becomes "Jeu", hence "Jeu-Jeu.zip" for an empty version. Where the
    // executable would clash with a name the game folder uses, it gets ".x86_64", but the folder
    // and the zip keep the plain name.
    const Case cases[] = {
        {"Mon jeu: démo?", "1.0", "Mon jeu_ démo_", "Mon jeu_ démo_", "Mon jeu_ démo_-1.0.zip"},
        {" . . ", "1.0", "Jeu", "Jeu", "Jeu-1.0.zip"},
        {". jeu", "1.0", ". jeu", ". jeu", ". jeu-1.0.zip"},
        {"Jeu", "1.0/bêta", "Jeu", "Jeu", "Jeu-1.0_bêta.zip"},
        {"Jeu", "", "Jeu", "Jeu", "Jeu-Jeu.zip"},
        // The executable keeps clear of the folders beside it; an option-like name stays a name.
        {"assets", "2", "assets", "assets.x86_64", "assets-2.zip"},
        {".zorvan-export", "2", ".zorvan-export", ".zorvan-export.x86_64", ".zorvan-export-2.zip"},
        {"[a-z] jeu", "2", "[a-z] jeu", "[a-z] jeu", "[a-z] jeu-2.zip"},
        {"Zorvan.precedent.log", "2", "Zorvan.precedent.log", "Zorvan.precedent.log.x86_64",
         "Zorvan.precedent.log-2.zip"},
        {"-rf", "2", "-rf", "-rf", "-rf-2.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        request.settings.name = c.name;
        request.settings.version = c.version;
        const auto job = runJob();
        ASSERT_TRUE(job->succeeded.load()) << job->statusText();
        // A fixed text, the same whatever the game is called.
        EXPECT_EQ(job->statusText(), "Jeu prêt");
        EXPECT_FLOAT_EQ(job->progress.load(), 1.0f);
        const fs::path folder = request.outputFolder / c.folder;
        EXPECT_EQ(job->gameFolder, folder);
        EXPECT_EQ(job->executablePath, folder / c.executable);
        EXPECT_EQ(fs::status(job->executablePath).permissions() & fs::perms::all, fs::perms(0755));
        EXPECT_EQ(job->zipPath, request.outputFolder / c.zip);
        // Only the shaders of the folder itself, and nothing but ".spv".
        EXPECT_EQ(tree(folder / "shaders"), (std::set<std::string>{"mesh.vert.spv"}));
        // The folder keeps its record; the zip, for the players, does not.
        EXPECT_TRUE(fs::is_regular_file(folder / kExportRecordName));
        std::string listing;
        ASSERT_TRUE(detail::runCapturingOutput({"bsdtar", "-tf", job->zipPath.string()}, listing));
        size_t entries = 0;
        // One entry per line: `at` jumps past each line break, and a last line without one ends
        // the loop.
        for (size_t at = 0; at < listing.size();) {
            const size_t end = listing.find('\n', at);
            const std::string entry = listing.substr(at, end - at);
            // Every entry lies under the game's folder, so unpacking the zip creates a single
            // folder.
            EXPECT_EQ(entry.rfind(std::string(c.folder) + "/", 0), 0u) << entry;
            EXPECT_NE(entry, std::string(c.folder) + "/" + kExportRecordName);
            ++entries;
            at = end == std::string::npos ? listing.size() : end + 1;
        }
        // At least the executable, the shader and the project's two files.
        EXPECT_GE(entries, 4u);
        // Each case starts without an earlier export, so none of its files can come from the row
        // before.
        fs::remove_all(request.outputFolder);
    }
}

TEST_F(ExportJobTest, AssetsLeaveOutDotFilesDotFoldersIniFilesAndSaveTemporaries) {
    for (const char* file :
         {".secret", ".cache/textures/a.ktx", "models/.cache/b.bin", "réglages.ini", "models/c.ini", "EDITEUR.INI",
          "x.ini.bak", "models/arbre.glb", ".git/config",
          // What saves cut short leave, in today's form and in the older one.
          ".demo.zvscene.zvtmp-999-0", "demo.zvscene.tmp999.0", "scenes/main.zvscene.tmp12.345",
          // Names that only look like them.
          "notes.tmp.1", "carte.tmp1a.2", "carte.tmp3.", "tmp4.5"})
        write(project() / file, "x");
    // The link's own name would be shipped, but its target is a save's temporary file, so the link
    // stays out as well.
    fs::create_symlink("demo.zvscene.tmp999.0", project() / "lien.zvscene");
    const auto job = runJob();
    ASSERT_TRUE(job->succeeded.load()) << job->statusText();
    // What ships marks the edges of the rules: ".ini" is matched in lower case and at the end
    // only, and a save's temporary needs ".tmp", digits, a dot and digits again. "carte.tmp1a.2"
    // has a letter among the digits, "carte.tmp3." has no last number and "tmp4.5" has no dot in
    // front.
    const std::set<std::string> assets = {"project.zvproject", "scenes/main.zvscene", "EDITEUR.INI", "x.ini.bak",
                                          "models/arbre.glb", "notes.tmp.1", "carte.tmp1a.2", "carte.tmp3.", "tmp4.5"};
    EXPECT_EQ(tree(game() / "assets"), assets);
    std::set<std::string> all = {"Jeu", "shaders/mesh.vert.spv", kExportRecordName};
    for (const std::string& a : assets) all.insert("assets/" + a);
    // The whole folder is compared, so a log, an icon or a second shader slipping in would fail
    // here.
    EXPECT_EQ(tree(game()), all);
}

TEST_F(ExportJobTest, ProgressRisesPerFileAndAFailedCopyNamesTheFile) {
    // SetUp's project files go, so that exactly four files share the progress.
    fs::remove_all(project());
    for (const char* file : {"a", "b", "c", "d"}) write(project() / file, file);
    // A directory has no fixed order, so the order is read from the same folder instead of being
    // assumed alphabetical.
    std::vector<fs::path> order;
    for (const fs::directory_entry& e : fs::directory_iterator(project())) order.push_back(e.path());
    // Four files share the span from 0.1 to 0.6, so each adds 0.5 / 4 = 0.125: 0.225 after the
    // first, 0.6 after the last.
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
        // Progress stays at the last file copied. With the very first copy failing it is still the
        // 0.1 it started from; with the third failing it is 0.35.
        EXPECT_FLOAT_EQ(job.progress.load(), copied == 0 ? 0.1f : expected[copied - 1]);
        if (copied < 4) {
            // Compared up to the opening bracket, because the reason behind it is the system's own
            // wording.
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
    // A player that ends with 0, one that fails with code 3, and one that outlasts its 300 ms.
    // "exec" makes the sleep replace the shell, so the process that is stopped is the sleep
    // itself.
    const Case cases[] = {
        {"exit 0", 120000, true, "Jeu prêt", false},
        {"exit 3", 120000, false, "Le jeu exporté ne démarre pas (code 3) : voir " + logPath, true},
        {"exec sleep 30", 300, false, "Le jeu exporté n'a pas pu être lancé pour vérification.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.player);
        // A previous export shipped a file the project no longer has, and its zip.
        write(project() / "vieux" / "ancien.txt", "export précédent");
        // The earlier export is made with a working player and no test start, so it succeeds
        // whatever the case is about.
        writePlayer("exit 0");
        request.verify = false;
        ASSERT_TRUE(runJob()->succeeded.load());
        ASSERT_TRUE(fs::exists(game() / "assets" / "vieux" / "ancien.txt"));
        ASSERT_TRUE(fs::exists(request.outputFolder / "Jeu-1.0.zip"));
        fs::remove_all(project() / "vieux");
        writePlayer(c.player);
        request.verify = true;
        request.verifyTimeoutMs = c.timeoutMs;
        const auto job = runJob();
        EXPECT_EQ(job->succeeded.load(), c.succeeded);
        EXPECT_EQ(job->statusText(), c.status);
        // On success the log of the test start is removed from the game folder; on failure it
        // stays, since the status points the user to it.
        EXPECT_EQ(fs::exists(game() / "Zorvan.log"), c.logKept);
        EXPECT_FALSE(fs::exists(game() / "assets" / "vieux"));  // the file and the folder it alone held
        // A new zip once the game is found to start; the previous one stays until then.
        EXPECT_TRUE(fs::exists(request.outputFolder / "Jeu-1.0.zip"));
        // The zip on disk after a failure is the one from the earlier export, so the job must not
        // offer it as its own result.
        EXPECT_EQ(job->zipPath.empty(), !c.succeeded);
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
    // Copied into a string, because the pointer from getenv() may not survive the setenv() below.
    const std::string savedPath = path ? path : "";
    fs::create_directories(m_dir / "vide");
    // An empty folder as the whole search path: no archiver can be found by name. The old path
    // returns right after the run, before any check, so the later exports can make zips again.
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
    // The icon is a wish and not a condition: the export succeeds, logs one line and makes neither
    // the picture nor the launcher.
    EXPECT_EQ(count(logged(), "Export : icône illisible (icone.png), icône d'Zorvan gardée"), 1u);
    EXPECT_FALSE(fs::exists(game() / "Jeu.png"));
    EXPECT_FALSE(fs::exists(game() / "Jeu.desktop"));
    // 8 by 8 pixels of four bytes each, the smallest thing the test needs as a readable image.
    const std::vector<unsigned char> red(8 * 8 * 4, 200);
    ASSERT_TRUE(writePng(project() / "icone.png", 8, 8, red.data()));
    job = runJob();
    EXPECT_TRUE(job->succeeded.load());
    EXPECT_TRUE(fs::exists(game() / "Jeu.png"));
    EXPECT_TRUE(fs::exists(game() / "Jeu.desktop"));

    // Unlike the archiver and the icon, the player is required: without it there is no game, and
    // the job fails.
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
    // Quotes, a dollar sign and spaces, which a shell would interpret, must come through copying
    // and zipping unchanged.
    write(project() / "a \"b\" $HOME" / "c d.txt", "nom hostile");
    fs::create_symlink(project() / "textures" / "pierre.png", project() / "lien-pierre.png");
    fs::create_symlink("../textures", project() / "scenes" / "lien-textures");
    // A link back to the project: following it would walk the same folders again without end.
    fs::create_symlink(project(), project() / "boucle");
    fs::create_symlink(outside / "privé.txt", project() / "fuite.txt");
    fs::create_symlink(outside / "dossier", project() / "fuite");
    fs::create_symlink(project() / "absent", project() / "cassé");
    // Taken before the export, to show later that the links did not lead it to change the folder
    // they point to.
    const std::set<std::string> outsideBefore = tree(outside);
    request.verify = true;
    const auto job = runJob();
    ASSERT_TRUE(job->succeeded.load()) << job->statusText();
    // The link to a file of the project ships under its own name. Linked folders are not entered,
    // so pierre.png does not appear a second time below scenes.
    EXPECT_EQ(tree(game() / "assets"),
              (std::set<std::string>{"project.zvproject", "scenes/main.zvscene", "textures/pierre.png",
                                     "lien-pierre.png", "a \"b\" $HOME/c d.txt"}));
    // A real file with the target's bytes is needed, as a link would point into the project, which
    // the players do not have.
    EXPECT_FALSE(fs::is_symlink(game() / "assets" / "lien-pierre.png"));
    EXPECT_EQ(readFileToString(game() / "assets" / "lien-pierre.png"), "png");
    const std::string log = logged();
    // One line for each link whose target lies outside the project or does not exist.
    for (const char* link : {"fuite.txt", "fuite", "cassé"})
        EXPECT_EQ(count(log, "Export : lien ignoré, sa cible n'est pas un fichier du projet : " +
                                 (project() / link).string() + "\n"),
                  1u)
            << link;
    EXPECT_EQ(tree(outside), outsideBefore);
    // The test folder holds nothing but what the test and the export are known to make, so a name
    // misread as another path would show up here.
    for (const fs::path& p : fs::directory_iterator(m_dir))
        EXPECT_TRUE(std::set<std::string>({"moteur", "projet", "ailleurs", "Exports", "test.log", "args.txt"})
                        .count(p.filename().string()))
            << p;
}

TEST_F(ExportJobTest, WhatNoExportMadeStopsTheExportAndChangesNothing) {
    // The beginning shared by most of the statuses; each case adds the names the job should list.
    const std::string refusal = "Le dossier du jeu contient des fichiers qui ne viennent pas d'un export : ";
    const fs::path outside = m_dir / "ailleurs";
    struct Case {
        const char* what;
        std::function<void()> plant;  // after a first export
        std::string status;
    };
    // Each case spoils a finished export in one way. The next export must then stop before it
    // deletes or writes anything, naming what stands in its way.
    const Case cases[] = {
        {"notes beside the game", [&] { write(game() / "mes-notes.txt", "à garder"); }, refusal + "mes-notes.txt"},
        {"a hidden file deep inside",
         [&] {
             // Five foreign files, of which the status names the first three in sorted order and
             // counts the rest: shaders/c.txt and z/d.txt make "et 2 autres".
             for (const char* f : {"assets/scenes/.brouillon", "b.txt", "assets/a.txt", "shaders/c.txt", "z/d.txt"})
                 write(game() / f, "à moi");
         },
         refusal + "assets/a.txt, assets/scenes/.brouillon, b.txt et 2 autres"},
        {"an empty folder of the user's", [&] { fs::create_directories(game() / "vide"); }, refusal + "vide"},
        {"a folder from an export that kept no record", [&] { fs::remove(game() / kExportRecordName); },
         refusal + "Jeu, assets, shaders"},
        {"a record naming what lies outside",
         [&] {
             write(outside / "x.txt", "hors du jeu");
             // One entry leading out of the folder discredits the whole record. The export then
             // treats the folder as if it had none, so the status is the same as in the case
             // before.
             write(game() / kExportRecordName, readFileToString(game() / kExportRecordName) + "f ../ailleurs/x.txt\n");
         },
         refusal + "Jeu, assets, shaders"},
        {"a folder of the game turned into a link",
         [&] {
             write(outside / "x.txt", "hors du jeu");
             fs::remove_all(game() / "assets");
             // Clearing the old assets through this link would delete the files in the folder it
             // points to.
             fs::create_symlink(outside, game() / "assets");
         },
         refusal + "assets"},
        {"a file where the folder goes",
         [&] {
             fs::remove_all(game());
             write(game(), "un fichier");
         },
         "Un fichier qui ne vient pas d'un export occupe la place du dossier du jeu : " + game().string()},
        {"a file of the zip's name",
         [&] {
             // The game folder goes, so the file with the zip's name is the sole obstacle left.
             fs::remove_all(game());
             write(request.outputFolder / "Jeu-1.0.zip", "pas un export");
         },
         "Un fichier qui ne vient pas d'un export porte le nom du zip : " +
             (request.outputFolder / "Jeu-1.0.zip").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(request.outputFolder);
        fs::remove_all(outside);
        ASSERT_TRUE(runJob()->succeeded.load());
        c.plant();
        // snapshot() and not tree(): file contents, empty folders and link targets have to stay
        // the same too.
        const auto exportsBefore = snapshot(request.outputFolder);
        const auto outsideBefore = snapshot(outside);
        // The log runs on through all cases, and two of them share a status, so the line is
        // counted before and after instead of being expected once.
        const size_t linesBefore = count(logged(), "Export : " + c.status + "\n");
        const auto job = runJob();
        EXPECT_FALSE(job->succeeded.load());
        EXPECT_EQ(job->statusText(), c.status);
        EXPECT_EQ(count(logged(), "Export : " + c.status + "\n"), linesBefore + 1);
        EXPECT_EQ(snapshot(request.outputFolder), exportsBefore);
        EXPECT_EQ(snapshot(outside), outsideBefore);
    }
}

TEST_F(ExportJobTest, ASecondExportLeavesTheFolderAsTheFirstDid) {
    // The test start leaves files of its own beside the game, in a folder of its own too.
    writePlayer("mkdir -p cache && echo état > cache/état.bin && echo avant > Zorvan.precedent.log");
    request.verify = true;
    write(project() / "niveaux" / "bonus" / "b.zvscene", "{}");
    ASSERT_TRUE(runJob()->succeeded.load());
    const auto first = snapshot(game());
    ASSERT_TRUE(first.count("cache/état.bin"));
    // The log of a successful test start is removed, so it is not part of what the second export
    // must reproduce.
    ASSERT_FALSE(first.count("Zorvan.log"));

    // The user started the game meanwhile: its log is the game's, not the user's.
    write(game() / "Zorvan.log", "une partie");
    auto job = runJob();
    ASSERT_TRUE(job->succeeded.load()) << job->statusText();
    // Equal in every byte, the export's record included.
    EXPECT_EQ(snapshot(game()), first);
    EXPECT_EQ(tree(request.outputFolder).count("Jeu-1.0.zip"), 1u);

    // What the project no longer has goes, with the folders only it filled.
    fs::remove_all(project() / "niveaux");
    job = runJob();
    ASSERT_TRUE(job->succeeded.load()) << job->statusText();
    auto expected = first;
    // Folder keys end in "/" in a snapshot. Each erase must find its entry, which proves that the
    // first export had shipped it.
    for (const char* gone : {"assets/niveaux/", "assets/niveaux/bonus/", "assets/niveaux/bonus/b.zvscene"})
        ASSERT_EQ(expected.erase(gone), 1u) << gone;
    auto now = snapshot(game());
    EXPECT_EQ(now[kExportRecordName].find("niveaux"), std::string::npos);
    // The records differ by the entries of the folder that went, so they are checked apart and
    // taken out on both sides; everything else must match.
    now.erase(kExportRecordName);
    expected.erase(kExportRecordName);
    EXPECT_EQ(now, expected);
}

TEST_F(ExportJobTest, AGameNameTooLongForOneFileNameIsShortened) {
    std::string accents;
    for (int k = 0; k < 150; ++k) accents += "é";  // 300 bytes, a cut at an odd byte would split one
    struct Case {
        std::string name;
        std::string version;
    };
    // Each name is longer than the 255 bytes a file name may have: 150 times "é" makes 300 bytes,
    // and the last row has 245 + 3 + 20 = 268. The second row has an overlong version as well, so
    // both parts of the zip's name must be shortened.
    const Case cases[] = {
        {accents, "1.0"},
        {std::string(300, 'a'), std::string(300, 'v')},
        // Cut after " .", which a file name may not end with.
        {std::string(245, 'a') + " . " + std::string(20, 'b'), "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 8) + " " + std::to_string(c.name.size()));
        request.settings.name = c.name;
        request.settings.version = c.version;
        request.verify = true;
        const auto job = runJob();
        ASSERT_TRUE(job->succeeded.load()) << job->statusText();
        const std::string folder = job->gameFolder.filename().string();
        const std::string zip = job->zipPath.filename().string();
        EXPECT_TRUE(isUtf8Prefix(folder, c.name)) << folder;
        // A lower bound, so that a long name is trimmed and not cut down to a stub, even when a
        // long version competes for the room.
        EXPECT_GE(folder.size(), 128u);
        EXPECT_NE(folder.back(), ' ');
        EXPECT_NE(folder.back(), '.');
        EXPECT_EQ(job->executablePath, job->gameFolder / folder);
        // What stands between the folder's name and ".zip": one byte for the "-" and four for the
        // ending make the 5 taken off. The next check puts the name together again, which proves
        // that the separator and the ending are where they should be.
        const std::string versionPart = zip.substr(folder.size() + 1, zip.size() - folder.size() - 5);
        EXPECT_EQ(zip, folder + "-" + versionPart + ".zip");
        EXPECT_TRUE(isUtf8Prefix(versionPart, c.version)) << versionPart;
        // 255 bytes is the usual limit for one file name on Linux file systems.
        EXPECT_LE(zip.size(), 255u);
        EXPECT_TRUE(fs::is_regular_file(job->zipPath));
        EXPECT_TRUE(fs::is_regular_file(job->gameFolder / "assets" / "project.zvproject"));
        // Exported again, the shortened folder is the same one, known as the export's own.
        ASSERT_TRUE(runJob()->succeeded.load());
        fs::remove_all(request.outputFolder);
    }
    // The icon's files beside the executable fit as well.
    const std::vector<unsigned char> red(8 * 8 * 4, 200);
    ASSERT_TRUE(writePng(project() / "icone.png", 8, 8, red.data()));
    request.settings.icon = "icone.png";
    request.settings.name = std::string(300, 'i');
    const auto job = runJob();
    ASSERT_TRUE(job->succeeded.load()) << job->statusText();
    EXPECT_EQ(count(logged(), "Export : icône non appliquée"), 0u);
    // ".desktop" adds 8 bytes to the name, more than ".png", so the shortened name must leave room
    // for it.
    EXPECT_TRUE(fs::exists(job->gameFolder / (job->gameFolder.filename().string() + ".desktop")));
}

TEST_F(ExportJobTest, AGameFolderOverTheProjectDeletesNothing) {
    struct Case {
        fs::path projectFolder;
        fs::path outputFolder;
        std::string name;
    };
    // Exporting clears and fills the game folder, so it may not be the project, hold it or lie
    // inside it. In the last row "projet/scenes/.." is the project again, which makes the game
    // folder its own "scenes".
    const Case cases[] = {
        {m_dir / "Exports" / "Jeu", m_dir / "Exports", "Jeu"},              // the project itself
        {m_dir / "Exports" / "Jeu" / "projet", m_dir / "Exports", "Jeu"},   // a folder holding it
        {m_dir / "projet", m_dir / "projet" / "Exports", "Jeu"},             // inside it
        {m_dir / "projet", m_dir / "projet" / "scenes" / "..", "scenes"},  // by another spelling
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.projectFolder.string());
        write(c.projectFolder / "project.zvproject", "{}");
        // Taken once the project file of this case is written, so any difference afterwards comes
        // from the export.
        const std::set<std::string> before = tree(m_dir);
        request.projectFolder = c.projectFolder;
        request.outputFolder = c.outputFolder;
        request.settings.name = c.name;
        const auto job = runJob();
        EXPECT_FALSE(job->succeeded.load());
        // The status keeps the path as it was given, with its "..", although the comparison sees
        // through it.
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
    // The shell creates the file before it writes the number, so the test also waits for it to
    // have content.
    while (!fs::exists(m_dir / "pid.txt") || readFileToString(m_dir / "pid.txt").empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const pid_t child = std::stoi(readFileToString(m_dir / "pid.txt"));
    // Returns once the job has ended, so the results below can be read without waiting.
    job->cancelAndWait();
    EXPECT_TRUE(job->done.load());
    EXPECT_FALSE(job->succeeded.load());
    EXPECT_EQ(job->statusText(), "Export interrompu");
    // Signal 0 sends nothing and only asks whether the process exists. An ended child that nobody
    // has waited for still exists, so a failure here means it was reaped too.
    EXPECT_NE(::kill(child, 0), 0);  // gone, and reaped
    // Longer than the 3 second sleeps, so a surviving process would have written its file by now.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    EXPECT_FALSE(fs::exists(m_dir / "fini.txt"));  // neither it nor what it started went on
    // The zip is made after the test start, which this job never got past.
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
    // The slash at the end matters: the parent of "/jeux/demo/" is "/jeux/demo" itself, so unless
    // the slash is dropped first the exports would land inside the project, where the job refuses
    // to write.
    const ExportRequest r = makeExportRequest("/jeux/demo/", unnamed);
    EXPECT_EQ(r.projectFolder, fs::path("/jeux/demo"));
    EXPECT_EQ(r.outputFolder, fs::path("/jeux/Exports"));
    // An empty project name is filled in here, before the job derives any file names from it.
    EXPECT_EQ(r.settings.name, "Mon jeu");
    EXPECT_TRUE(r.makeZip);
    EXPECT_TRUE(r.verify);
    EXPECT_EQ(r.verifyTimeoutMs, 120000);
    EXPECT_EQ(r.zipTimeoutMs, 300000);
}

}  // namespace
}  // namespace zv
