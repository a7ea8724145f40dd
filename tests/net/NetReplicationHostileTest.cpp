// What a client may do to networked entities it does not own: nothing. Its
// refused messages are dropped and never reach the other clients, while its
// own spawns, variables and destroys still travel.
#include <cmath>
#include <limits>
#include <string>

#include "NetFixture.h"
#include "core/ProjectSettings.h"
#include "ecs/Components.h"
#include "ecs/World.h"
#include "net/NetReplication.h"
#include "support/LogCapture.h"

namespace zv::test {
namespace {

// Sends hand-built messages to a host with a real World, then checks both that world and what a
// second client was sent. SetUp() joins the attacker first and the recorder second, which fixes
// the ids 2 and 3 used throughout. The helpers build the bytes, sendAndSettle() delivers them and
// waits until their effects can be seen, and the tests compare message counts at the recorder with
// the components in the world.
constexpr const char* kPlayerPrefab = "prefabs/joueur.zvprefab";

// A host with a world, a door placed in its scene, the attacker (player 2)
// and a recording client (player 3), each with an avatar.
class HostileReplication : public HostedGame {
protected:
    // HostedGame's own SetUp() is not called, as the host here needs a context with a world and a
    // project. The door is created before hosting starts, so it belongs to the scene and to no
    // client.
    void SetUp() override {
        project.playerPrefab = kPlayerPrefab;
        door = world.create("Porte");
        world.add<NetworkComponent>(door);
        NetworkContext c = recordingContext(events);
        c.world = &world;
        c.project = &project;
        // The prefab path is ignored and no file is read. A refused path is therefore refused by
        // the host's own checks, not because a file is missing.
        c.instantiatePrefab = [this](const std::string&, Vec3 position, Quat) {
            const Entity e = world.create("Objet", position);
            world.add<NetworkComponent>(e);
            return e;
        };
        // The scripts hear of a join once the newcomer's avatar exists.
        c.raisePlayerJoined = [this](uint32_t id, const std::string&) {
            joinedWithAvatar.push_back(avatarOf(id) != Entity::kNone);
        };
        host = std::make_unique<Network>(std::move(c));
        for (int attempt = 0; attempt < 20 && host->state != NetState::Hosting; ++attempt) {
            port = freeUdpPort();
            host->host(port, 8);
        }
        ASSERT_EQ(host->state, NetState::Hosting);
        attacker = &connect();
        ASSERT_EQ(join(*attacker, "Tricheur"), 2u);
        recorder = &connect();
        ASSERT_EQ(join(*recorder, "Témoin"), 3u);
        attackerAvatar = avatarOf(2);
        recorderAvatar = avatarOf(3);
        ASSERT_NE(recorderAvatar, Entity::kNone);
        // One entry for each join, both true: the avatar was there each time the event was raised.
        ASSERT_EQ(joinedWithAvatar, (std::vector<bool>{true, true}));
    }

    // Matches on owner and prefab, so a crate spawned by the same player is not taken for its
    // avatar. Gives kNone if nothing matches, and the last one visited if several do.
    Entity avatarOf(uint32_t owner) {
        Entity found = Entity::kNone;
        world.each<NetworkComponent>([&](Entity e, NetworkComponent& n) {
            if (n.owner == owner && n.prefab == kPlayerPrefab) found = e;
        });
        return found;
    }
    uint64_t netIdOf(Entity e) { return world.get<NetworkComponent>(e).netId; }
    size_t ownedBy(uint32_t owner) {
        size_t n = 0;
        world.each<NetworkComponent>([&](Entity, NetworkComponent& c) { n += c.owner == owner; });
        return n;
    }

    // Sends the bytes, then a message to everyone: once the recorder has it,
    // whatever the host passed on before it has arrived as well.
    void sendAndSettle(const NetWriter& w) {
        attacker->send(w);
        // The growing number tells this closing message from those of earlier calls. On the third
        // call only "3" ends the wait, though "1" and "2" are still in the recorder's list.
        attacker->send(scriptMessage("fin", 0, 0, std::to_string(++settled)));
        ASSERT_TRUE(until([&] {
            for (const Bytes& b : recorder->ofKind(MessageKind::ScriptMessage))
                if (readScriptMessage(b).json == std::to_string(settled)) return true;
            return false;
        }));
    }

    World world;
    ProjectSettings project;
    Entity door = Entity::kNone, attackerAvatar = Entity::kNone, recorderAvatar = Entity::kNone;
    TestPeer* attacker = nullptr;
    TestPeer* recorder = nullptr;
    int settled = 0;
    std::vector<bool> joinedWithAvatar;
};

// Id and owner are separate parameters so that a case can make them contradict each other. The
// three zeros and quatW form the rotation, which is the identity unless a case spoils it.
NetWriter spawnOf(uint64_t netId, uint32_t owner, const std::string& prefab, Vec3 at = {1, 0, 0},
                  float quatW = 1.0f) {
    NetWriter w = message(MessageKind::Spawn);
    w.writeU64(netId);
    w.writeU32(owner);
    w.writeString(prefab);
    w.writeVec3(at);
    w.writeF32(0);
    w.writeF32(0);
    w.writeF32(0);
    w.writeF32(quatW);
    w.writeString("{\"pv\":3}");
    return w;
}

NetWriter setVarOf(uint64_t netId) {
    NetWriter w = message(MessageKind::SetVar);
    w.writeU64(netId);
    w.writeString("pv");
    w.writeString("99");
    return w;
}

NetWriter destroyOf(uint64_t netId) {
    NetWriter w = message(MessageKind::Destroy);
    w.writeU64(netId);
    return w;
}

// The announced count is independent of the records really written, so a message can promise 2^32
// of them and carry three.
NetWriter snapshotOf(uint64_t netId, uint64_t count, int records) {
    NetWriter w = message(MessageKind::Snapshot);
    w.writeVarint(count);
    for (int i = 0; i < records; ++i) {
        w.writeVarint(netId);
        w.writePosition({0.1f * static_cast<float>(i), 0, 0});
        w.writePackedQuat(Quat{});
    }
    return w;
}

TEST_F(HostileReplication, RefusedMessagesAreDroppedAndNotPassedOn) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const uint64_t mine = spawnedNetId(2, 500);
    const uint64_t recorders = netIdOf(recorderAvatar);
    struct Case {
        const char* what;
        NetWriter bytes;
    };
    // Each spawn case breaks one rule and keeps the rest plausible, so that this rule is what
    // refuses it. For example, the id range case uses 3 for both id and owner, while the next
    // keeps player 2's id and changes only the owner. Clearing kSpawnedBit turns the same id into
    // a scene one.
    const std::vector<Case> cases = {
        {"variable of a scene entity", setVarOf(netIdOf(door))},
        {"variable of another's avatar", setVarOf(recorders)},
        {"spawn in another's id range", spawnOf(spawnedNetId(3, 500), 3, kPlayerPrefab)},
        {"spawn owned by another in its own range", spawnOf(mine, 3, kPlayerPrefab)},
        {"spawn with a scene id", spawnOf(mine & ~kSpawnedBit, 2, kPlayerPrefab)},
        {"spawn of /etc/passwd", spawnOf(mine, 2, "/etc/passwd")},
        {"spawn above the asset root", spawnOf(mine, 2, "../x.zvprefab")},
        {"spawn at a NaN position", spawnOf(mine, 2, kPlayerPrefab, {nan, 0, 0})},
        {"spawn with a NaN rotation", spawnOf(mine, 2, kPlayerPrefab, {1, 0, 0}, nan)},
        {"destroy of another's avatar", destroyOf(recorders)},
        {"destroy of an unknown id", destroyOf(spawnedNetId(2, 777))},
        {"snapshot of another's avatar", snapshotOf(recorders, 1, 1)},
        {"snapshot counting 2^32 with three records", snapshotOf(recorders, uint64_t{1} << 32, 3)},
    };
    const size_t entitiesBefore = world.pool<NetworkComponent>().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The recorder's messages pile up from the joins onwards, so each case is compared with
        // the counts taken just before it.
        const size_t spawns = recorder->countOf(MessageKind::Spawn);
        const size_t vars = recorder->countOf(MessageKind::SetVar);
        const size_t destroys = recorder->countOf(MessageKind::Destroy);
        const size_t snapshots = recorder->countOf(MessageKind::Snapshot);
        sendAndSettle(c.bytes);
        EXPECT_EQ(recorder->countOf(MessageKind::Spawn), spawns);
        EXPECT_EQ(recorder->countOf(MessageKind::SetVar), vars);
        EXPECT_EQ(recorder->countOf(MessageKind::Destroy), destroys);
        EXPECT_EQ(recorder->countOf(MessageKind::Snapshot), snapshots);
    }
    // An accepted spawn and an accepted destroy could cancel out in this size, so the avatar is
    // also checked to be alive.
    EXPECT_EQ(world.pool<NetworkComponent>().size(), entitiesBefore);
    EXPECT_TRUE(world.alive(recorderAvatar));
    EXPECT_TRUE(world.get<NetworkComponent>(door).vars.empty());
    EXPECT_TRUE(world.get<NetworkComponent>(recorderAvatar).vars.empty());
    // Covers both snapshot cases: not even the three complete records behind the false count were
    // taken.
    EXPECT_TRUE(world.get<NetworkComponent>(recorderAvatar).snapshots.empty());
    EXPECT_EQ(host->state, NetState::Hosting);
}

TEST_F(HostileReplication, OwnSpawnsVariablesAndDestroysStillTravel) {
    const uint64_t id = spawnedNetId(2, 500);
    const size_t spawns = recorder->countOf(MessageKind::Spawn);
    sendAndSettle(spawnOf(id, 2, "prefabs/caisse.zvprefab"));
    ASSERT_EQ(recorder->countOf(MessageKind::Spawn), spawns + 1);
    // Kept in a local because the reader is given only a pointer and a size.
    const Bytes passed = recorder->ofKind(MessageKind::Spawn).back();
    NetReader spawn(passed.data(), passed.size());
    // Skips the kind byte; id and owner follow in the order spawnOf() writes them.
    spawn.readU8();
    EXPECT_EQ(spawn.readU64(), id);
    EXPECT_EQ(spawn.readU32(), 2u);

    // Variable and destroy both name the crate spawned above, so the destroy has to come last.
    sendAndSettle(setVarOf(id));
    EXPECT_EQ(recorder->countOf(MessageKind::SetVar), 1u);
    NetWriter own = snapshotOf(netIdOf(attackerAvatar), 1, 1);
    sendAndSettle(own);
    EXPECT_EQ(world.get<NetworkComponent>(attackerAvatar).snapshots.size(), 1u);

    sendAndSettle(destroyOf(id));
    EXPECT_EQ(recorder->countOf(MessageKind::Destroy), 1u);
    // The crate is gone and only the avatar is left.
    EXPECT_EQ(ownedBy(2), 1u);
}

TEST_F(HostileReplication, AJumpBeyondTheSpeedLimitIsRefusedAndCorrected) {
    NetworkComponent& n = world.get<NetworkComponent>(attackerAvatar);
    n.maxSpeed = 5.0f;
    const Vec3 start = world.get<TransformComponent>(attackerAvatar).position;
    LogCapture log;
    NetWriter near = message(MessageKind::Snapshot);
    near.writeVarint(1);
    near.writeVarint(n.netId);
    // A step of 0.3 m is accepted and becomes the position that the next sample is measured from.
    near.writePosition(start + Vec3{0.3f, 0, 0});
    near.writePackedQuat(Quat{});
    sendAndSettle(near);
    EXPECT_EQ(n.snapshots.size(), 1u);
    EXPECT_EQ(attacker->countOf(MessageKind::Correction), 0u);

    const size_t passed = recorder->countOf(MessageKind::Snapshot);
    NetWriter jump = message(MessageKind::Snapshot);
    jump.writeVarint(1);
    jump.writeVarint(n.netId);
    // From 0.3 to 3.3 is 3.0 m, which takes 0.6 s at 5 m/s, so it is too far for a sample that
    // follows at once. The 3.0 in the log shows that the distance runs from the last accepted
    // sample; from the start it would be 3.3.
    jump.writePosition(start + Vec3{3.3f, 0, 0});
    jump.writePackedQuat(Quat{});
    sendAndSettle(jump);
    // sendAndSettle() waits for the recorder only. The correction travels to the attacker, so it
    // needs a wait of its own.
    ASSERT_TRUE(until([&] { return attacker->countOf(MessageKind::Correction) == 1; }));
    EXPECT_EQ(n.snapshots.size(), 1u);
    EXPECT_EQ(n.corrections, 1u);
    EXPECT_TRUE(log.contains("Réseau : déplacement refusé (Objet : 3.0 m en ")) << log.text();
    const Bytes correction = attacker->ofKind(MessageKind::Correction)[0];
    NetReader r(correction.data() + 1, correction.size() - 1);
    EXPECT_EQ(r.readVarint(), n.netId);
    const Vec3 back = r.readPosition();
    // The client is sent back to the last accepted position, 0.3 m from the start, and not to the
    // start itself.
    EXPECT_NEAR(back.x, start.x + 0.3f, 0.01f);
    EXPECT_EQ(recorder->countOf(MessageKind::Snapshot) - passed, 0u) << "the refused sample is not passed on";
}

TEST_F(HostileReplication, AClientHoldsAtMostItsShareOfSpawnedEntities) {
    LogCapture log;
    const size_t spawns = recorder->countOf(MessageKind::Spawn);
    // Every id is new and in player 2's range, so no spawn can be refused as a duplicate or as
    // another player's.
    for (uint64_t i = 0; i < 300; ++i) attacker->send(spawnOf(spawnedNetId(2, 1000 + i), 2, kPlayerPrefab));
    // A harmless message on the attacker's own avatar, sent to make sure that the 300 spawns
    // before it have been handled.
    sendAndSettle(setVarOf(netIdOf(attackerAvatar)));
    EXPECT_EQ(ownedBy(2), kMaxSpawnedPerClient);
    // The avatar counts towards the share but was announced before spawns was read, hence one
    // fewer new spawn than the limit.
    EXPECT_EQ(recorder->countOf(MessageKind::Spawn), spawns + kMaxSpawnedPerClient - 1);
    // Many spawns are refused, but the log must not get a line for each.
    EXPECT_LE(log.count("Réseau : apparition refusée (trop d'entités)"), 1u);
}

TEST_F(HostileReplication, ALeaversEntitiesGoEverywhereBeforeItsLeaveIsRaised) {
    // Gives the leaver a second entity besides its avatar, which makes the two destroys expected
    // at the recorder.
    sendAndSettle(spawnOf(spawnedNetId(2, 500), 2, "prefabs/caisse.zvprefab"));
    attacker->disconnect();
    ASSERT_TRUE(until([&] { return !events.left.empty(); }));
    EXPECT_EQ(events.left, std::vector<uint32_t>{2});
    // Checked with no further step after the leave was seen, so the entities must already be gone
    // by then.
    EXPECT_EQ(ownedBy(2), 0u);
    ASSERT_TRUE(until([&] { return recorder->countOf(MessageKind::Destroy) == 2; }));
    EXPECT_TRUE(world.alive(recorderAvatar));
}

}  // namespace
}  // namespace zv::test
