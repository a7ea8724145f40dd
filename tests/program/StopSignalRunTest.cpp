// SIGINT and SIGTERM sent to real engine processes: each ends as on a quit,
// its shutdown complete, and takes with it what it started.
#include <sys/stat.h>

#include <sstream>
#include <string>

#include "NetProcess.h"

namespace zv::testing {
namespace {

// Each test starts real processes, waits for a log line or file showing that the state under test
// is reached, signals one process, then reads its exit code and last log line. The huge frame
// counts keep a run from ending by itself before the signal arrives.
class StopSignalRun : public NetProcesses {
protected:
    // A failed write is only recorded, since gtest's ASSERT macros cannot be used in a function
    // that returns a value.
    fs::path smallGame(const std::string& name) {
        const fs::path folder = m_dir / name;
        EXPECT_TRUE(zv::writeTextFile(folder / "assets" / "project.zvproject", R"({"name": "Arrêt"})"));
        return folder;
    }
};

// Skips empty lines, so trailing newlines don't hide the last message; a log without text gives an
// empty string.
std::string lastLine(const std::string& log) {
    std::string line, last;
    std::istringstream in(log);
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return last;
}

// Gone, or a zombie waiting for whoever inherited it.
bool processGone(int pid) {
    const std::string stat = zv::readFileToString("/proc/" + std::to_string(pid) + "/stat");
    // The process name sits in parentheses and may itself contain one, hence the search from the
    // end. In "123 (sh) Z 1" the last ')' is at 7, so the state letter is at 9.
    const size_t close = stat.rfind(')');
    return stat.empty() || (close != std::string::npos && stat.compare(close + 2, 1, "Z") == 0);
}

TEST_F(StopSignalRun, EitherSignalEndsAGameAsAQuit) {
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        const fs::path dir = copy("jeu" + std::to_string(sig));
        auto game = start(dir, {"--project", smallGame("partie").string(), "--frames", "1000000", "--size", "320x180"});
        ASSERT_TRUE(game->waitFor("▶ Lecture")) << game->log();
        game->kill(sig);
        EXPECT_EQ(game->wait(), 0) << game->log();
        const std::string log = game->log();
        EXPECT_TRUE(contains(log, sig == SIGINT ? "Arrêt demandé (SIGINT)." : "Arrêt demandé (SIGTERM).")) << log;
        // Cuts the prefix up to the first ']' and the space after it, leaving the level and
        // message.
        EXPECT_EQ(lastLine(log).substr(lastLine(log).find(']') + 2), "info  Arrêt propre.") << log;
    }
}

// The export's test start runs a player that never ends: SIGTERM to the
// editor stops the export, the player and what the player started.
TEST_F(StopSignalRun, TheEditorStoppedDuringTheExportsTestStartLeavesNoGameRunning) {
    const fs::path dir = copy("editeur");
    const fs::path pids = m_dir / "pids.txt";
    // The script writes its own pid and that of its background sleep, then renames the file into
    // place, so the poll below never sees it half written. The final wait keeps the shell alive as
    // long as its child.
    ASSERT_TRUE(zv::writeTextFile(dir / "ZorvanPlayer", "#!/bin/sh\nexec >/dev/null 2>&1\nsleep 600 &\necho $$ $! > '" +
                                                            pids.string() + ".tmp'\nmv '" + pids.string() + ".tmp' '" +
                                                            pids.string() + "'\nwait\n"));
    fs::permissions(dir / "ZorvanPlayer", fs::perms(0755));
    auto editor = start(dir, {"--editor", "--project", smallGame("projet").string(), "--frames", "1000000", "--size", "640x360"}, 300,
                        {"ZV_TEST_KEYS=10:ctrl+shift+e"});
    editor->waitUntil([&](const std::string&) { return fs::exists(pids); });
    ASSERT_TRUE(fs::exists(pids)) << editor->log();
    editor->kill(SIGTERM);
    EXPECT_EQ(editor->wait(), 0) << editor->log();
    const std::string log = editor->log();
    EXPECT_TRUE(contains(log, "Export : Export interrompu")) << log;
    EXPECT_EQ(lastLine(log).substr(lastLine(log).find(']') + 2), "info  Arrêt propre.") << log;
    std::istringstream in(zv::readFileToString(pids));
    int count = 0;
    // Checked straight after the editor's exit with no grace period: both processes must already
    // be dead by then.
    for (int pid = 0; in >> pid; ++count) EXPECT_TRUE(processGone(pid)) << pid;
    // Without this count, an empty pid file would let the loop above pass without checking
    // anything.
    EXPECT_EQ(count, 2);
}

// A dedicated server so stopped says goodbye: its client hears it leave.
TEST_F(StopSignalRun, AStoppedServerTellsItsClientItLeaves) {
    const std::string port = std::to_string(freePort());
    const std::string game = smallGame("reseau").string();
    auto server = start(copy("serveur"), {"--project", game, "--server", "--port", port, "--frames", "1000000"});
    ASSERT_TRUE(server->waitFor("Serveur dédié : en ligne")) << server->log();
    auto client = start(copy("client"), {"--project", game, "--join", "127.0.0.1:" + port, "--frames", "1000000"}, 180);
    // The signal must wait for this connection, or there would be no client to tell.
    ASSERT_TRUE(client->waitFor("Réseau : connecté (joueur 2)")) << client->log();
    server->kill(SIGTERM);
    EXPECT_EQ(server->wait(), 0) << server->log();
    EXPECT_EQ(lastLine(server->log()).substr(lastLine(server->log()).find(']') + 2), "info  Arrêt propre.");
    EXPECT_TRUE(client->waitFor("Réseau : Déconnecté de l'hôte")) << client->log();
}

}  // namespace
}  // namespace zv::testing
