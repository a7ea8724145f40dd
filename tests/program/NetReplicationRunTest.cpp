// Three real engine processes on 127.0.0.1: a playing host and two clients
// of "Mon jeu". Avatars stand at the scene's spawn points on every side,
// and script messages go where their target says.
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

}  // namespace
}  // namespace zv::testing
