// The self-test's Lua, dialogue, achievement, cinematic, game-flow,
// translation and network checks in the real executable. What every run
// leaves behind (scratch files, the player's own files) is checked by the
// fixture after each run; what a healthy run logs of these checks is checked
// on the whole run (AutotestGameLines.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "core/Files.h"
#include "program/AutotestRun.h"

namespace {

using namespace zv::testing;

constexpr const char* kNetworkFailed = "AUTOTEST ÉCHEC  réseau : héberger / quitter ";
const std::string kDialogueFailed = "AUTOTEST ÉCHEC  dialogue : conditions, choix, action ";

// Position of the first log line (prefix and all) that holds `text`, or npos.
size_t logLineWith(const std::string& log, const std::string& text) {
    const std::vector<std::string> all = lines(log);
    for (size_t i = 0; i < all.size(); ++i)
        if (contains(all[i], text)) return i;
    return std::string::npos;
}

class AutotestGameRun : public AutotestRun {
protected:
    // The command the run's own network starts the engine with, put before
    // the engine's command line; false when the system gives the run no
    // network of its own (the case needs one and is skipped).
    bool launchThrough(const std::string& launcher) {
        if (!m_ownNetwork) return false;
        const fs::path script = m_dir / "reseau-local.sh";
        zv::writeTextFile(script, "#!/bin/sh\nip link set lo up >/dev/null 2>&1\nexec " + launcher + " \"$@\"\n");
        ::chmod(script.c_str(), 0755);
        return true;
    }

    // A holder that binds UDP `port`, runs the engine, and once the engine is
    // gone writes into "ports-libres.txt" which of the port and the
    // discovery port can be bound again.
    bool holdPort(int port) {
        zv::writeTextFile(m_dir / "tenir_port.py",
                          "import socket, subprocess, sys\n"
                          "port = int(sys.argv[1])\n"
                          "held = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                          "held.bind(('', port))\n"
                          "code = subprocess.call(sys.argv[2:])\n"
                          "held.close()\n"
                          "free = []\n"
                          "for p in (port, 28000):\n"
                          "    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                          "    try:\n"
                          "        probe.bind(('', p))\n"
                          "        free.append(str(p))\n"
                          "    except OSError:\n"
                          "        pass\n"
                          "    probe.close()\n"
                          "open('ports-libres.txt', 'w').write(' '.join(free))\n"
                          "sys.exit(code)\n");
        return launchThrough("python3 ./tenir_port.py " + std::to_string(port));
    }

    // The asset folder read-only for the engine, in a mount table of the run's own.
    bool readOnlyAssets() {
        return launchThrough("unshare -m sh -c 'mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" \"$0\" && "
                             "exec \"$@\"' " +
                             quote(m_assets.string()));
    }
};

// Cut between the start-up checks and the frame that puts the project's
// start-up settings back: the project file is untouched, and the player's
// save, progress and settings (checked by the fixture) too, although the
// achievements were reset and the save written and deleted.
TEST_F(AutotestGameRun, RunCutInsideTheWholeGameLeavesProjectAndPlayerFiles) {
    const fs::path projectFile = m_assets / "project.zvproject";
    const std::string projectBefore = zv::readFileToString(projectFile);
    const RunResult r = autotest(500, {"--editor"});
    const std::vector<std::string> got = autotestLines(r.log);
    EXPECT_TRUE(hasLine(got, "AUTOTEST OK     succès : débloqués et paliers ")) << r.log;
    EXPECT_TRUE(hasLine(got, "AUTOTEST OK     Lua : sauvegarde / chargement ")) << r.log;
    EXPECT_TRUE(hasLine(got, "AUTOTEST OK     démarrage : logo Zorvan ")) << r.log;
    EXPECT_TRUE(lineStarting(got, "AUTOTEST OK     démarrage : menu principal").empty());
    EXPECT_EQ(zv::readFileToString(projectFile), projectBefore);
}

// The port held for the whole run, and a translation table whose English
// for "Jouer" is another text: each check fails with its own words, the
// network one still last and still leaving, and both ports are free again
// once the engine is gone.
TEST_F(AutotestGameRun, HeldPortAndForeignTranslationFailTheirChecks) {
    if (!holdPort(27999)) GTEST_SKIP() << "no network of its own for the run: the port would be held for others";
    ASSERT_TRUE(zv::writeTextFile(m_assets / "langues" / "textes.csv", "cle;fr;en\nJouer;Jouer;Lancer\n"));
    const RunResult r = autotest(881, {"--editor"});
    const std::vector<std::string> got = autotestLines(r.log);
    ASSERT_FALSE(got.empty()) << r.log;
    EXPECT_EQ(got.back(), kNetworkFailed) << r.log;
    const size_t refused = logLineWith(r.log, "Réseau : Impossible d'ouvrir le port 27999 (déjà utilisé ?)");
    ASSERT_NE(refused, std::string::npos) << r.log;
    EXPECT_LT(refused, logLineWith(r.log, kNetworkFailed));
    EXPECT_TRUE(hasLine(got, "AUTOTEST ÉCHEC  traduction : textes du moteur Lancer")) << r.log;
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(zv::readFileToString(m_dir / "ports-libres.txt"), "27999 28000");
}

// A test dialogue that cannot be run fails its check with what it saw; the
// achievements after it still run, and no dialogue file is left behind
// (the fixture checks the scratch path; the temporary names are checked here).
TEST_F(AutotestGameRun, DialogueThatCannotRunFailsAndLeavesNothing) {
    const fs::path own = m_assets / "autotest_dialogue.zvdialog";
    struct Case {
        const char* what;
        bool readOnly;  // else the project holds a file of its own at the path
        std::string detail;
    };
    const Case cases[] = {
        {"read-only asset folder", true, "0 choix visible(s), action non exécutée"},
        {"the project's own file there", false, "fichier existant : " + zv::pathToUtf8(own)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.readOnly && !readOnlyAssets()) {
            std::printf("skipped: %s needs a mount table of its own\n", c.what);
            continue;
        }
        if (!c.readOnly) {
            launchThrough("");
            placeOwn(own, "{\"start\": \"garde\", \"lines\": []}\n");
        }
        const RunResult r = autotest(177, {"--editor"});
        const std::vector<std::string> got = autotestLines(r.log);
        EXPECT_TRUE(hasLine(got, kDialogueFailed + c.detail)) << r.log;
        EXPECT_TRUE(hasLine(got, "AUTOTEST OK     succès : débloqués et paliers ")) << r.log;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_assets))
            EXPECT_FALSE(entry.path().filename().string().starts_with("autotest_dialogue.zvdialog.")) << entry.path();
    }
}

}  // namespace
