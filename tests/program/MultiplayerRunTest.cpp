// The "Multijoueur" window and the network section in the real executable:
// rows typed into, read back from the project and scene files; a test game
// hosted while playing, joined by a second process and left.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "program/EditorMenuRun.h"
#include "program/NetProcess.h"

namespace zv::testing {
namespace {

using nlohmann::json;

class MultiplayerRun : public EditorMenuRun {
protected:
    void SetUp() override {
        EditorMenuRun::SetUp();
        // Tall enough that the players list, which scrolls within what is left, shows its rows.
        placeWindow("Multijoueur", 600, 60, 400, 560);
        m_projectFile = m_project / "assets" / "project.zvproject";
        json scene = sampleScene();
        scene["entities"] = json::array();
        ASSERT_TRUE(zv::writeTextFile(m_scene, scene.dump(2)));
        const RunResult bar = runEditor("", 3);
        const Place file = textAt(bar.log, "Fichier");
        ASSERT_GE(file.first, 0) << bar.log;
        const RunResult menu = runEditor(eventAt(2, "click", file), 5);
        const Place item = textAt(menu.log, "Multijoueur…");
        ASSERT_GE(item.first, 0) << menu.log;
        m_open = eventAt(2, "click", file) + "," + eventAt(4, "click", item);
        m_window = runEditor(m_open, 7);
        ASSERT_GE(textAt(m_window.log, "Port").first, 0) << m_window.log;
    }
    // A click in the value column of the window's row; the label column cuts long labels.
    std::string clickRow(int frame, const char* label) const {
        const Place p = textAt(m_window.log, label, TextMatch::Prefix);
        return std::to_string(frame) + ":click:" + std::to_string(p.first + 220) + ":" + std::to_string(p.second + 7);
    }
    json multiplayer() const { return readJsonFile(m_projectFile)["multiplayer"]; }

    fs::path m_projectFile;
    std::string m_open;  // keys opening the window by frame 6
    RunResult m_window;
};

std::string typed(const std::string& text) {
    // Commas of typed text are escaped in the replay list.
    std::string out;
    for (char c : text) out += c == ',' ? std::string("\\,") : std::string(1, c);
    return out;
}

TEST_F(MultiplayerRun, RowsAreSavedAsTheyChangeClampedAndAFailedSaveIsShown) {
    struct Case {
        const char* row;
        const char* text;  // replaces the field's text; then Enter
        const char* key;
        json stored;
    } cases[] = {
        {"Port", "70000", "port", 65534},
        {"Port", "80", "port", 1024},
        {"Relais", "relais.example.org:27970", "relay", "relais.example.org:27970"},
        {"Relais", "", "relay", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.row) + " " + c.text);
        std::string keys = m_open + "," + clickRow(7, c.row) + ",9:ctrl+a,10:backspace";
        if (*c.text) keys += std::string(",11:text:") + typed(c.text);
        const RunResult r = runEditor(keys + ",13:enter", 14);
        ASSERT_EQ(r.exitCode, 0) << r.log;
        EXPECT_EQ(multiplayer()[c.key], c.stored) << zv::readFileToString(m_projectFile);
        EXPECT_EQ(textAt(r.log, "Impossible d'enregistrer le projet").first, -1);
    }
    // Once the relay was typed and cleared, it is empty again: the last case.
    EXPECT_EQ(multiplayer()["port"], 1024);

    // A folder nothing can be written in: not even a file beside the project's.
    const std::string before = zv::readFileToString(m_projectFile);
    const fs::path folder = m_projectFile.parent_path();
    ::chmod(folder.c_str(), 0555);
    // Permission bits do not hold back the superuser; the immutable flag does.
    const bool root = ::geteuid() == 0;
    if (root) std::system(("chattr +i " + quote(folder.string()) + " 2>/dev/null").c_str());
    const bool locked = !zv::writeTextFile(folder / "essai.txt", "x");
    RunResult r;
    if (locked) r = runEditor(m_open + "," + clickRow(7, "Port") + ",9:ctrl+a,10:backspace,11:text:30000,13:enter", 16);
    if (root) std::system(("chattr -i " + quote(folder.string()) + " 2>/dev/null").c_str());
    ::chmod(folder.c_str(), 0755);
    if (!locked) GTEST_SKIP() << "no way to make a folder read-only here";
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_GE(textAt(r.log, "Impossible d'enregistrer le projet").first, 0) << r.log;
    EXPECT_EQ(zv::readFileToString(m_projectFile), before);
}

// The window beside an inspector showing "Objet", a networked entity, while
// the project's game port is one nobody holds.
class MultiplayerGameRun : public MultiplayerRun {
protected:
    void SetUp() override {
        MultiplayerRun::SetUp();
        placeWindow("Hiérarchie", 10, 30, 300, 300);
        placeWindow("Inspecteur", 1010, 30, 580, 500);
        json scene = readJsonFile(m_scene);
        scene["entities"] = {{{"uid", 7},
                              {"name", "Objet"},
                              {"components", {{"Transform", {{"position", {0, 1, 0}}}}, {"Network", {{"relevance", 0}}}}}}};
        ASSERT_TRUE(zv::writeTextFile(m_scene, scene.dump(2)));
        setPort(freePort());
        // Twice: the first save writes the scene the engine's way, the second keeps it.
        for (int i = 0; i < 2; ++i) ASSERT_EQ(runEditor("2:ctrl+s", 4).exitCode, 0);
        m_fixture = zv::readFileToString(m_scene);
        const RunResult shown = runEditor(m_open, 7);
        const Place row = textAt(shown.log, "Objet");
        ASSERT_GE(row.first, 0) << shown.log;
        m_select = eventAt(6, "click", row);
        // Playing and offline: where "Héberger" is, and the window as it then looks.
        // F1 brings the windows, folded in play, over the game.
        m_offline.run = runEditor(m_open + "," + m_select + ",8:ctrl+p,9:f1", 14, "", m_dir / "horsligne.png");
        m_offline.load(m_dir / "horsligne.png");
        ASSERT_TRUE(m_offline.ok) << m_offline.run.log;
        m_hostButton = textAt(m_offline.run.log, "Héberger");
        m_stateLine = textAt(m_offline.run.log, "État : Hors ligne");
        ASSERT_GE(m_hostButton.first, 0) << m_offline.run.log;
    }
    void setPort(uint16_t port) {
        json project = readJsonFile(m_projectFile);
        project["multiplayer"]["port"] = port;
        ASSERT_TRUE(zv::writeTextFile(m_projectFile, project.dump(2)));
        m_port = port;
    }
    std::string hostKeys() const {
        return m_open + "," + m_select + ",8:ctrl+p,9:f1," + eventAt(11, "click", m_hostButton);
    }

    uint16_t m_port = 0;
    std::string m_fixture, m_select;
    Shot m_offline;
    Place m_hostButton, m_stateLine;
};

TEST_F(MultiplayerGameRun, HostedGameListsBothPlayersMarksTheEntityAndLeavesOffline) {
    // The editor hosting beside the test, a second process joining it.
    const std::string keys = hostKeys();
    ::setenv("ZV_TEST_TEXTS", "1", 1);
    ::setenv("ZV_TEST_KEYS", keys.c_str(), 1);
    writeLayout();
    Process host(m_dir, {"--headless", "--project", m_project.string(), "--scene", m_scene.string(), "--editor",
                         "--mute", "--size", "1600x900", "--frames", "100000"},
                 120);
    ::unsetenv("ZV_TEST_TEXTS");
    ::unsetenv("ZV_TEST_KEYS");
    ASSERT_TRUE(host.waitFor("Réseau : partie ouverte sur le port " + std::to_string(m_port))) << host.log();
    ASSERT_TRUE(host.waitFor("État : Hébergement")) << host.log();
    ASSERT_TRUE(host.waitFor(" (à vous)")) << host.log();

    const fs::path second = m_dir / "second";
    fs::create_directories(second);
    fs::copy_file(m_dir / "zorvan", second / "zorvan");
    if (fs::exists(m_dir / "shaders")) fs::copy(m_dir / "shaders", second / "shaders", fs::copy_options::recursive);
    Process guest(second, {"--headless", "--join", "127.0.0.1:" + std::to_string(m_port), "--frames", "100000"}, 120);
    ASSERT_TRUE(guest.waitFor("Réseau : connecté (joueur 2)")) << guest.log();
    ASSERT_TRUE(host.waitFor("Texte affiché à ") && host.waitFor(" : Joueur\n")) << host.log();
    const std::string log = host.log();
    // Ended before the next run, which must find the log beside the executable free.
    host.kill(SIGKILL);
    guest.kill(SIGKILL);
    host.wait();
    guest.wait();

    // The local player marked, the guest below it; the entity numbered and the host's.
    const Place me = textAt(log, "Joueur  (vous)"), guestRow = textAt(log, "Joueur");
    ASSERT_GE(me.first, 0) << log;
    EXPECT_GT(guestRow.second, me.second) << log;
    EXPECT_EQ(guestRow.first, me.first);
    const Place numbered = textAt(log, "N° réseau ", TextMatch::Prefix);
    ASSERT_GE(numbered.first, 0) << log;
    std::string line;
    for (const DrawnText& d : drawnTextLines(log))
        if (d.text.starts_with("N° réseau ")) line = d.text;
    EXPECT_TRUE(line.ends_with(" · joueur 1 (à vous)")) << line;
    EXPECT_GE(textAt(log, "toujours").first, 0) << "interest distance 0";
    const Place quit = textAt(log, "Quitter la partie en ligne");
    ASSERT_GE(quit.first, 0) << log;

    // Left again: the window as it was before hosting.
    Shot left;
    // The pointer then leaves "Héberger", which stands where the button was.
    left.run = runEditor(hostKeys() + "," + eventAt(15, "click", quit) + ",17:move:300:700", 22, "", m_dir / "quitte.png");
    left.load(m_dir / "quitte.png");
    ASSERT_TRUE(left.ok) << left.run.log;
    EXPECT_TRUE(contains(left.run.log, "Réseau : hors ligne")) << left.run.log;
    int worst = 0;
    for (int y = m_stateLine.second - 2; y < m_hostButton.second + 20; ++y)
        for (int x = m_stateLine.first; x < m_stateLine.first + 380; ++x)
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(left.at(x, y)[c] - m_offline.at(x, y)[c]));
    EXPECT_LE(worst, 8) << "the state line and the offline buttons";
}

TEST_F(MultiplayerGameRun, APortAlreadyTakenShowsTheNetworksErrorInTheErrorColour) {
    // Held by this test for the whole run.
    const int held = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(m_port);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    Shot s;
    s.run = runEditor(hostKeys(), 16, "", m_dir / "pris.png");
    ::close(held);
    s.load(m_dir / "pris.png");
    ASSERT_TRUE(s.ok) << s.run.log;
    const std::string text = "Impossible d'ouvrir le port " + std::to_string(m_port) + " (déjà utilisé ?)";
    const Place error = textAt(s.run.log, text);
    ASSERT_GE(error.first, 0) << s.run.log;
    EXPECT_EQ(error.first, m_stateLine.first);
    EXPECT_GT(error.second, m_stateLine.second) << "under the state line";
    // The glyphs of the line: some pixels in (1.0, 0.5, 0.4).
    int coloured = 0;
    for (int y = error.second; y < error.second + 14; ++y)
        for (int x = error.first; x < error.first + 120; ++x) {
            const auto p = s.at(x, y);
            coloured += std::abs(p[0] - 255) < 20 && std::abs(p[1] - 128) < 20 && std::abs(p[2] - 102) < 20;
        }
    EXPECT_GT(coloured, 20) << "in the error colour";
}

TEST_F(MultiplayerGameRun, RemovingTheSectionIsOneUndoFromTheSameFile) {
    const RunResult shown = runEditor(m_select, 9);
    const Place header = textAt(shown.log, "Réseau (multijoueur)");
    ASSERT_GE(header.first, 0) << shown.log;
    // The header's close box, at the inspector's right edge.
    const std::string close = m_select + ",8:click:" + std::to_string(1010 + 580 - 23) + ":" + std::to_string(header.second + 7);
    const RunResult removed = runEditor(close + ",11:ctrl+s", 14);
    ASSERT_EQ(removed.exitCode, 0) << removed.log;
    const json object = readJsonFile(m_scene)["entities"][0];
    EXPECT_FALSE(object["components"].contains("Network")) << object.dump(1);
    EXPECT_TRUE(object["components"].contains("Transform"));

    ASSERT_TRUE(zv::writeTextFile(m_scene, m_fixture));
    const RunResult undone = runEditor(close + ",11:ctrl+z,13:ctrl+s", 16);
    ASSERT_EQ(undone.exitCode, 0) << undone.log;
    EXPECT_EQ(zv::readFileToString(m_scene), m_fixture);
}

}  // namespace
}  // namespace zv::testing
