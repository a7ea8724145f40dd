// Real engine processes of "Mon jeu" on 127.0.0.1: a playing host or a
// dedicated server, and clients. Avatars stand at the scene's spawn points on
// every side, script messages go where their target says, remote bodies
// neither fall nor take the view nor stay behind, and a client's move the
// host refuses is put back.
#include <algorithm>
#include <string>

#include "NetProcess.h"

namespace zv::testing {
namespace {

constexpr const char* kAvatarScript = R"LUA(
function start(self)
  local x, y, z = self:local_position()
  zv.log('avatar', self:owner(), self:is_mine(), string.format('%.1f %.1f %.1f', x, y, z))
end
)LUA";

// Every process logs what reaches it. Client 3 says when it is in; the
// host then speaks, and client 2 once it has heard the host.
std::string watcherScript(const std::string& role, uint16_t port) {
    return "local role = '" + role + "'\nlocal port = " + std::to_string(port) + R"LUA(
local ready = false
function start(self)
  if role == 'hote' then zv.log('hôte ouvert', zv.net_host(port, 8)) end
end
function update(self)
  if role == 'client3' and not ready and zv.net_status() == 'connecte' then
    ready = true
    zv.net_send('prêt', 0, 1)
  end
end
function on_player_joined(self, id, name) zv.log('arrivé', id) end
function on_net(self, name, value, sender)
  zv.log('reçu', role, name, value, sender)
  if role == 'hote' and name == 'prêt' then
    zv.net_send('h-tous', 3)
    zv.net_send('h-3', 4, 3)
    zv.net_send('h-moi', 5, 1)
  elseif role == 'client2' and name == 'h-tous' then
    zv.net_send('c2-tous', 1)
    zv.net_send('c2-hote', 2, 1)
  end
end
)LUA";
}

// Each entity it runs on holds still where it first stood while this process
// owns it, and logs its height every 60 frames; an owned avatar also logs
// where the view is. At frame `jumpAt` an owned avatar leaps 50 m, then
// takes the place the host puts it back to.
std::string holdingScript(int jumpAt) {
    return "local jumpAt = " + std::to_string(jumpAt) + R"LUA(
local home = nil
local frame = 0
local jumped = false
function update(self)
  frame = frame + 1
  local x, y, z = self:local_position()
  if self:is_mine() then
    if not home then home = {x, y, z} end
    if jumped and math.abs(x - home[1]) > 1 then
      home = {x, y, z}
      jumped = false
      zv.log('ramené', string.format('%.1f %.1f %.1f', x, y, z))
    end
    if frame == jumpAt and zv.net_status() == 'connecte' then
      home[1] = home[1] + 50
      jumped = true
    end
    self:set_position(home[1], home[2], home[3])
    self:set_velocity(0, 0, 0)
  else
    home = nil
  end
  if frame % 60 == 0 then
    zv.log('hauteur', self:name(), self:owner(), self:is_mine(), string.format('%.1f', y))
    if self:is_mine() and self:name() == 'Joueur' then
      local cx, cy, cz = zv.camera()
      zv.log('vue', string.format('%.1f %.1f %.1f', cx, cy, cz))
    end
  end
end
)LUA";
}

// The counts of bodies a process's physics logged, in order (ZV_PHYSICS_TRACE).
std::vector<int> bodyCounts(const std::string& log) {
    std::vector<int> counts;
    for (const std::string& line : lines(log)) {
        int count = 0, step = 0;
        if (std::sscanf(line.c_str(), "info  Physique : %d corps (pas %d)", &count, &step) == 2)
            counts.push_back(count);
    }
    return counts;
}

class NetReplicationRun : public NetProcesses {
protected:
    // One project per process: the same scene and prefab, its own watcher.
    fs::path game(const std::string& role, uint16_t port, const std::string& points) {
        const fs::path folder = m_dir / ("jeu-" + role);
        const fs::path assets = folder / "assets";
        EXPECT_TRUE(zv::writeTextFile(assets / "scripts" / "joueur.lua", kAvatarScript));
        EXPECT_TRUE(zv::writeTextFile(assets / "scripts" / "veilleur.lua", watcherScript(role, port)));
        EXPECT_TRUE(zv::writeTextFile(assets / "prefabs" / "joueur.zvprefab",
                                      R"({"materials": [], "entities": [
            {"uid": 7, "name": "Joueur", "parent": 0, "components": {"Transform": {},
              "Network": {}, "Script": {"path": "scripts/joueur.lua"}}}]})"));
        EXPECT_TRUE(zv::writeTextFile(assets / "scenes" / "arene.zvscene",
                                      R"({"format": "zorvan-scene", "version": 1, "entities": [
            {"name": "Veilleur", "uid": 1, "parent": 0, "components": {
              "Transform": {}, "Script": {"path": "scripts/veilleur.lua"}}})" +
                                          points + "]}"));
        EXPECT_TRUE(zv::writeTextFile(assets / "project.zvproject", R"({"name": "Mon jeu",
            "startScene": "scenes/arene.zvscene", "multiplayer": {"playerPrefab": "prefabs/joueur.zvprefab"}})"));
        return folder;
    }

    // A game of bodies: avatars (a dynamic box, at most 5 m/s, with a primary
    // camera 2 m above it) that spawn at A (10, 5, 0) and B (20, 5, 5), and a
    // networked dynamic crate at (0, 5, 0), with no ground under any of them.
    fs::path bodiesGame(const std::string& role, const std::string& watcher, int jumpAt = 0) {
        const fs::path folder = m_dir / ("corps-" + role);
        const fs::path assets = folder / "assets";
        EXPECT_TRUE(zv::writeTextFile(assets / "scripts" / "tenir.lua", holdingScript(jumpAt)));
        EXPECT_TRUE(zv::writeTextFile(assets / "scripts" / "veilleur.lua", watcher));
        EXPECT_TRUE(zv::writeTextFile(assets / "prefabs" / "joueur.zvprefab",
                                      R"({"materials": [], "entities": [
            {"uid": 7, "name": "Joueur", "parent": 0, "components": {"Transform": {},
              "RigidBody": {"type": "dynamic"}, "Collider": {"shape": "box"}, "Network": {"maxSpeed": 5},
              "Script": {"path": "scripts/tenir.lua"}}},
            {"uid": 8, "name": "Vue", "parent": 7, "components": {"Transform": {"position": [0, 2, 0]},
              "Camera": {"primary": true}}}]})"));
        EXPECT_TRUE(zv::writeTextFile(assets / "scenes" / "arene.zvscene",
                                      R"({"format": "zorvan-scene", "version": 1, "entities": [
            {"name": "Veilleur", "uid": 1, "parent": 0, "components": {
              "Transform": {}, "Script": {"path": "scripts/veilleur.lua"}}},
            {"name": "Caisse", "uid": 2, "parent": 0, "components": {"Transform": {"position": [0, 5, 0]},
              "RigidBody": {"type": "dynamic"}, "Collider": {"shape": "box"}, "Network": {},
              "Script": {"path": "scripts/tenir.lua"}}},
            {"name": "Apparition A", "uid": 3, "parent": 0, "components": {"Transform": {"position": [10, 5, 0]}}},
            {"name": "Apparition B", "uid": 4, "parent": 0, "components": {"Transform": {"position": [20, 5, 5]}}}]})"));
        EXPECT_TRUE(zv::writeTextFile(assets / "project.zvproject", R"({"name": "Mon jeu",
            "startScene": "scenes/arene.zvscene", "multiplayer": {"playerPrefab": "prefabs/joueur.zvprefab"}})"));
        return folder;
    }
    std::string hostWatcher(uint16_t port) {
        return "function start(self) zv.log('hôte ouvert', zv.net_host(" + std::to_string(port) + ", 8)) end\n";
    }
};

TEST_F(NetReplicationRun, AvatarsStandAtSpawnPointsAndMessagesGoWhereTheyAreSent) {
    const uint16_t port = freePort();
    const std::string p = std::to_string(port);
    // "MySpawn" is no spawn point; the two others are, in this order.
    const std::string points = R"(,
        {"name": "MySpawn", "uid": 2, "parent": 0, "components": {"Transform": {"position": [50, 0, 0]}}},
        {"name": "Apparition nord", "uid": 3, "parent": 0, "components": {"Transform": {"position": [10, 0, 0]}}},
        {"name": "SpawnB", "uid": 4, "parent": 0, "components": {"Transform": {"position": [20, 0, 5]}}})";
    auto host = start(copy("hote"), {"--project", game("hote", port, points).string(), "--frames", "1000000"}, 120);
    ASSERT_TRUE(host->waitFor("[lua] hôte ouvert  true")) << host->log();
    auto second = start(copy("client2"), {"--project", game("client2", port, points).string(), "--join",
                                          "127.0.0.1:" + p, "--frames", "1000000"}, 120);
    ASSERT_TRUE(second->waitFor("Réseau : connecté (joueur 2)")) << second->log();
    ASSERT_TRUE(host->waitFor("[lua] arrivé  2")) << host->log();
    auto third = start(copy("client3"), {"--project", game("client3", port, points).string(), "--join",
                                         "127.0.0.1:" + p, "--frames", "1000000"}, 120);
    ASSERT_TRUE(third->waitFor("Réseau : connecté (joueur 3)")) << third->log();

    // Player 1 at the first point, 2 at the second, 3 back at the first.
    EXPECT_TRUE(host->waitFor("[lua] avatar  1  true  10.0 0.0 0.0")) << host->log();
    EXPECT_TRUE(host->waitFor("[lua] avatar  2  false  20.0 0.0 5.0")) << host->log();
    EXPECT_TRUE(host->waitFor("[lua] avatar  3  false  10.0 0.0 0.0")) << host->log();
    EXPECT_TRUE(second->waitFor("[lua] avatar  2  true  20.0 0.0 5.0")) << second->log();
    EXPECT_TRUE(second->waitFor("[lua] avatar  1  false  10.0 0.0 0.0")) << second->log();
    EXPECT_TRUE(third->waitFor("[lua] avatar  3  true  10.0 0.0 0.0")) << third->log();

    // Delivered: each line as it must appear.
    EXPECT_TRUE(host->waitFor("[lua] reçu  hote  c2-tous  1  2")) << host->log();
    EXPECT_TRUE(host->waitFor("[lua] reçu  hote  c2-hote  2  2")) << host->log();
    EXPECT_TRUE(host->waitFor("[lua] reçu  hote  h-moi  5  1")) << host->log();
    EXPECT_TRUE(third->waitFor("[lua] reçu  client3  c2-tous  1  2")) << third->log();
    EXPECT_TRUE(third->waitFor("[lua] reçu  client3  h-tous  3  1")) << third->log();
    EXPECT_TRUE(third->waitFor("[lua] reçu  client3  h-3  4  1")) << third->log();
    EXPECT_TRUE(second->waitFor("[lua] reçu  client2  h-tous  3  1")) << second->log();
    // Reliable and ordered from the host: once client 3 has the last message
    // meant for it, whatever else the host sent it has arrived.
    EXPECT_FALSE(contains(host->log(), "h-tous")) << host->log();
    EXPECT_FALSE(contains(host->log(), "reçu  hote  h-3")) << host->log();
    EXPECT_FALSE(contains(second->log(), "c2-tous")) << second->log();
    EXPECT_FALSE(contains(second->log(), "c2-hote")) << second->log();
    EXPECT_FALSE(contains(second->log(), "h-3")) << second->log();
    EXPECT_FALSE(contains(third->log(), "c2-hote")) << third->log();
    EXPECT_FALSE(contains(third->log(), "h-moi")) << third->log();
    EXPECT_FALSE(contains(host->log(), "ERREUR")) << host->log();
}

// A playing host (player 1 at A) and a client (player 2 at B), each tracing
// its bodies. On each side the other's avatar and, on the client, the host's
// crate stand still although nothing holds them there but the snapshots;
// each side's view is its own avatar's camera; the crate the client had
// built a dynamic body for leaves no body behind once it follows the host.
TEST_F(NetReplicationRun, RemoteBodiesNeitherFallNorTakeTheViewNorStayBehind) {
    const uint16_t port = freePort();
    const std::vector<std::string> trace = {"ZV_PHYSICS_TRACE="};
    auto host = start(copy("hote"), {"--project", bodiesGame("hote", hostWatcher(port)).string(), "--frames",
                                     "1000000", "--size", "320x180"}, 120, trace);
    ASSERT_TRUE(host->waitFor("[lua] hôte ouvert  true")) << host->log();
    auto client = start(copy("client"), {"--project", bodiesGame("client", "").string(), "--join",
                                         "127.0.0.1:" + std::to_string(port), "--frames", "1000000", "--size",
                                         "320x180"}, 120, trace);
    ASSERT_TRUE(client->waitFor("Réseau : connecté (joueur 2)")) << client->log();

    // Owned: held by its script; remote: only where the owner's snapshots put it.
    EXPECT_TRUE(client->waitFor("[lua] hauteur  Joueur  2  true  5.0")) << client->log();
    EXPECT_TRUE(client->waitFor("[lua] hauteur  Joueur  1  false  5.0")) << client->log();
    EXPECT_TRUE(client->waitFor("[lua] hauteur  Caisse  1  false  5.0")) << client->log();
    EXPECT_TRUE(host->waitFor("[lua] hauteur  Joueur  2  false  5.0")) << host->log();
    EXPECT_TRUE(client->waitFor("[lua] vue  20.0 7.0 5.0")) << client->log();
    EXPECT_TRUE(host->waitFor("[lua] vue  10.0 7.0 0.0")) << host->log();
    // A few more seconds of the client's frames, with the crate long remote.
    const std::string crate = "[lua] hauteur  Caisse  1  false";
    EXPECT_TRUE(client->waitFor(crate, countOf(client->log(), crate) + 3)) << client->log();
    // The crate is the client's own dynamic body until the host's first
    // snapshot of it; from then on it stays where the host holds it.
    const std::string clientLog = client->log();
    bool crateFollows = false;
    for (const std::string& line : lines(clientLog)) {
        const bool avatar = line.starts_with("info  [lua] hauteur  Joueur  ");
        crateFollows |= line == "info  [lua] hauteur  Caisse  1  false  5.0";
        const bool crate = crateFollows && line.starts_with("info  [lua] hauteur  Caisse  ");
        EXPECT_TRUE(!(avatar || crate) || line.ends_with("  5.0")) << line;
        EXPECT_FALSE(line.starts_with("info  [lua] vue  ") && line != "info  [lua] vue  20.0 7.0 5.0") << line;
    }
    const std::vector<int> counts = bodyCounts(clientLog);
    ASSERT_FALSE(counts.empty()) << clientLog;
    EXPECT_EQ(counts.back(), 3) << "the crate and two avatars" << clientLog;
    EXPECT_LE(*std::max_element(counts.begin(), counts.end()), 3) << clientLog;
    EXPECT_FALSE(contains(clientLog, "ERREUR")) << clientLog;
}

// The client's avatar leaps 50 m in one frame, far past what 5 m/s allows
// in any time since its last accepted place: the host refuses the move and
// says so, and the client logs the correction and stands where it was.
TEST_F(NetReplicationRun, AMoveTheHostRefusesPutsTheClientBack) {
    const uint16_t port = freePort();
    auto host = start(copy("hote"), {"--project", bodiesGame("hote", hostWatcher(port)).string(), "--frames",
                                     "1000000", "--size", "320x180"}, 120);
    ASSERT_TRUE(host->waitFor("[lua] hôte ouvert  true")) << host->log();
    auto client = start(copy("client"), {"--project", bodiesGame("client", "", 120).string(), "--join",
                                         "127.0.0.1:" + std::to_string(port), "--frames", "1000000", "--size",
                                         "320x180"}, 120);
    ASSERT_TRUE(client->waitFor("Réseau : connecté (joueur 2)")) << client->log();
    EXPECT_TRUE(host->waitFor("warn  Réseau : déplacement refusé (Joueur : 50.0 m en ")) << host->log();
    EXPECT_TRUE(client->waitFor("warn  Réseau : position corrigée par l'hôte (Joueur)")) << client->log();
    EXPECT_TRUE(client->waitFor("[lua] ramené  20.0 5.0 5.0")) << client->log();
    // Back where the host last accepted it, on both sides.
    const std::string mine = "[lua] hauteur  Joueur  2  true  5.0";
    EXPECT_TRUE(client->waitFor(mine, countOf(client->log(), mine) + 1)) << client->log();
    const std::string theirs = "[lua] hauteur  Joueur  2  false  5.0";
    EXPECT_TRUE(host->waitFor(theirs, countOf(host->log(), theirs) + 1)) << host->log();
    EXPECT_FALSE(contains(host->log(), "(Joueur : 0.")) << "the place it was put back to passes" << host->log();
}

// A dedicated server that a real client joins and leaves ten times: the
// client's avatar is the only body that comes and goes. The server's script
// sends "au revoir" one frame after each join, so every avatar lives through
// at least one physics step; the client then leaves and quits.
TEST_F(NetReplicationRun, TenJoinsAndLeavesLeaveTheServersBodiesAsOneDid) {
    const uint16_t port = freePort();
    const std::string p = std::to_string(port);
    const std::string server = R"LUA(
local pending = nil
function on_player_joined(self, id, name) pending = id end
function update(self)
  if pending then
    zv.net_send('au revoir', 0, pending)
    pending = nil
  end
end
)LUA";
    const std::string client = R"LUA(
function on_net(self, name)
  if name == 'au revoir' then
    zv.net_leave()
    zv.quit()
  end
end
)LUA";
    auto host = start(copy("serveur"), {"--server", "--port", p, "--project", bodiesGame("serveur", server).string(),
                                        "--frames", "1000000"}, 150, {"ZV_PHYSICS_TRACE="});
    ASSERT_TRUE(host->waitFor("Serveur dédié : en ligne")) << host->log();
    const fs::path dir = copy("client");
    const fs::path game = bodiesGame("client", client);
    for (int round = 1; round <= 10; ++round) {
        SCOPED_TRACE(round);
        fs::remove(dir / "Zorvan.log");
        auto visitor = start(dir, {"--project", game.string(), "--join", "127.0.0.1:" + p, "--frames", "100000",
                                   "--size", "320x180"}, 60);
        EXPECT_EQ(visitor->wait(), 0) << visitor->log();
        EXPECT_TRUE(contains(visitor->log(), "Réseau : connecté (joueur 2)")) << visitor->log();
        ASSERT_TRUE(host->waitFor("Réseau : joueur 2 parti", static_cast<size_t>(round))) << host->log();
    }
    // The leaver's body goes at the step after it left: a few frames more.
    const std::string crate = "[lua] hauteur  Caisse";
    ASSERT_TRUE(host->waitFor(crate, countOf(host->log(), crate) + 2)) << host->log();
    const std::string log = host->log();
    EXPECT_EQ(countOf(log, "a rejoint la partie (joueur 2)"), 10u) << log;
    // The crate alone, then one more body for each visit and back.
    std::vector<int> expected = {1};
    for (int round = 0; round < 10; ++round) expected.insert(expected.end(), {2, 1});
    EXPECT_EQ(bodyCounts(log), expected) << log;
    EXPECT_FALSE(contains(log, "ERREUR")) << log;
}

}  // namespace
}  // namespace zv::testing
