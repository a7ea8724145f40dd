// Networked entities in one process: ids, avatars at spawn points, the
// host's move check and the interpolation of received samples, each with a
// clock the test steps itself.
#include <cmath>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "NetFixture.h"
#include "core/ProjectSettings.h"
#include "ecs/Components.h"
#include "ecs/World.h"
#include "net/NetReplication.h"
#include "net/NetworkImpl.h"

namespace zv::test {
namespace {

constexpr const char* kPlayerPrefab = "prefabs/joueur.zvprefab";

// A world whose prefabs are one named entity with a NetworkComponent; a
// path containing "absent" names no prefab.
struct ReplicatedWorld {
    World world;
    ProjectSettings project;
    Recorded events;

    NetworkContext context() {
        NetworkContext c = recordingContext(events);
        c.world = &world;
        c.project = &project;
        // The lambda and the two pointers above it refer to this object, so it must stay in place
        // and outlive every Network built from the context.
        c.instantiatePrefab = [this](const std::string& prefab, Vec3 position, Quat) {
            if (prefab.find("absent") != std::string::npos) return Entity::kNone;
            const Entity e = world.create("Avatar", position);
            world.add<NetworkComponent>(e);
            return e;
        };
        return c;
    }
};

class Replication : public ::testing::Test {
protected:
    void SetUp() override {
        scene.project.playerPrefab = kPlayerPrefab;
        net = std::make_unique<Network>(scene.context());
    }
    Network::Impl& impl() { return net->internals(); }

    // Declared before net and therefore destroyed after it, since net's context points into this
    // world and project.
    ReplicatedWorld scene;
    std::unique_ptr<Network> net;
};

void expectNear(Vec3 a, Vec3 b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST_F(Replication, SceneEntitiesTakeTheirUidAndSpawnedOnesTheOwnersRange) {
    World& w = scene.world;
    const Entity placed = w.create("Porte");
    w.add<NetworkComponent>(placed).owner = 4;
    // The bit that marks spawned ids is set on purpose. Registration has to clear it, or a scene
    // entity's id could fall into the range of spawned ones.
    w.get<NameComponent>(placed).uid |= kSpawnedBit;
    const Entity nameless = w.create("Sans uid");
    w.add<NetworkComponent>(nameless);
    // With uid 0 there is nothing to derive an id from: the entity keeps netId 0 and stays out of
    // the entities index, whose size is therefore 1 below.
    w.get<NameComponent>(nameless).uid = 0;
    impl().registerSceneEntities();

    const NetworkComponent& n = w.get<NetworkComponent>(placed);
    EXPECT_EQ(n.netId, w.uid(placed) & ~kSpawnedBit);
    // The owner 4 set above does not survive registration; a scene entity belongs to player 1.
    EXPECT_EQ(n.owner, 1u);
    EXPECT_EQ(impl().findEntity(n.netId), placed);
    EXPECT_EQ(w.get<NetworkComponent>(nameless).netId, 0u);
    EXPECT_EQ(impl().entities.size(), 1u);

    const Entity first = net->spawn(kPlayerPrefab, {}, 5);
    const Entity second = net->spawn(kPlayerPrefab, {}, 5);
    // The owner sits above bit 40 with 0x800000 added, which becomes bit 63 of the id, and a
    // counter starting at 1 fills the low bits. Owner 5 gives 0x8000050000000001, then
    // 0x8000050000000002.
    EXPECT_EQ(w.get<NetworkComponent>(first).netId, (uint64_t{5 | 0x800000} << 40) | 1);
    EXPECT_EQ(w.get<NetworkComponent>(second).netId, (uint64_t{5 | 0x800000} << 40) | 2);
    EXPECT_EQ(w.get<NetworkComponent>(second).prefab, kPlayerPrefab);

    LogCapture log;
    EXPECT_EQ(net->spawn("prefabs/absent.zvprefab", {}, 1), Entity::kNone);
    EXPECT_TRUE(log.contains("Réseau : préfabriqué « prefabs/absent.zvprefab » introuvable"));
}

TEST_F(Replication, AvatarsStandAtSpawnPointsInPoolOrder) {
    struct Case {
        std::vector<std::pair<std::string, Vec3>> points;
        uint32_t player;
        Vec3 expected;
    };
    // The expected points fit index (player - 1) % count: with two points, player 2 gets index 1
    // and player 3 wraps to index 0. The match is case-sensitive: were "apparition" counted,
    // player 2 would stand at (9, 9, 9). Without any point, player 3 still gets an avatar, at (4,
    // 1, 0).
    const std::vector<Case> cases = {
        {{{"Apparition 1", {10, 0, 0}}, {"Apparition 2", {20, 0, 5}}}, 2, {20, 0, 5}},
        {{{"Apparition 1", {10, 0, 0}}, {"Apparition 2", {20, 0, 5}}}, 3, {10, 0, 0}},
        {{{"Apparition", {-3, 2, 1}}}, 3, {-3, 2, 1}},
        {{}, 3, {4, 1, 0}},
        {{{"Apparition", {-3, 2, 1}}, {"apparition", {9, 9, 9}}}, 2, {-3, 2, 1}},
        {{{"MySpawn", {5, 0, 0}}, {"SpawnA", {7, 0, 0}}}, 2, {7, 0, 0}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // Points and avatars of the previous case would otherwise join this one's pool and the
        // search by owner below.
        scene.world.clear();
        const Quat turned = quatFromAxisAngle({0, 1, 0}, 1.0f);
        for (const auto& [name, at] : cases[i].points) scene.world.create(name, at, turned);
        impl().spawnAvatar(cases[i].player);
        Entity avatar = Entity::kNone;
        scene.world.each<NetworkComponent>([&](Entity e, NetworkComponent& n) {
            if (n.owner == cases[i].player) avatar = e;
        });
        ASSERT_NE(avatar, Entity::kNone);
        expectNear(scene.world.get<TransformComponent>(avatar).position, cases[i].expected);
        const Quat rotation = scene.world.get<TransformComponent>(avatar).rotation;
        // The avatar takes the point's orientation as well as its position. With no point it must
        // not have the turned rotation, which shows that the value comes from the point.
        EXPECT_EQ(rotation == turned, !cases[i].points.empty());
    }
}

TEST_F(Replication, NoAvatarForTheDedicatedHostOrWithoutPlayerPrefab) {
    net->dedicated = true;
    impl().spawnAvatar(1);
    EXPECT_EQ(scene.world.pool<NetworkComponent>().size(), 0u);
    // Hosting with an avatar is allowed again, so the second half depends on the empty
    // playerPrefab alone.
    net->dedicated = false;
    scene.project.playerPrefab.clear();
    impl().spawnAvatar(2);
    EXPECT_EQ(scene.world.pool<NetworkComponent>().size(), 0u);
}

// A client-owned avatar with maxSpeed 5, spawned at the origin at clock 10.
class MoveCheck : public Replication {
protected:
    void SetUp() override {
        Replication::SetUp();
        // The clock is set before the spawn because the first move is judged from the spawn
        // position and the time that has passed since.
        impl().clock = 10.0;
        avatar = impl().spawnPrefab(spawnedNetId(2, 1), 2, kPlayerPrefab, {0, 0, 0}, {}, {});
        scene.world.get<NetworkComponent>(avatar).maxSpeed = 5.0f;
    }
    // Steps the clock, then asks for a verdict on a move to an absolute position. An after of 0 is
    // a second sample within the same frame.
    bool move(double after, Vec3 to) {
        impl().clock += after;
        return impl().checkMove(avatar, scene.world.get<NetworkComponent>(avatar), to, 0);
    }
    Entity avatar = Entity::kNone;
};

TEST_F(MoveCheck, MovesFasterThanTheLimitAreRefusedFromTheSpawnPointOn) {
    struct Case {
        const char* what;
        std::vector<std::pair<double, float>> moves;  // (seconds after the last, x)
        std::vector<bool> accepted;
    };
    const double tick = 1.0 / 30.0;
    // The outcomes fit an allowance of 1.5 * maxSpeed * time + 0.5 m: 0.75 m for a tick of 1/30 s,
    // which splits 0.7 from 0.8. A second sample in the same frame counts as 1/60 s, giving 0.625
    // m: from 0.5, a move to 1.12 covers 0.62 and passes, one to 1.13 covers 0.63 and fails. In
    // the last case 0.7 passes because it is measured from the origin; from the refused 3.0 it
    // would be 2.3 m.
    const std::vector<Case> cases = {
        {"first sample judged from the spawn point", {{tick, 3.0f}}, {false}},
        {"0.8 m in a tick", {{tick, 0.8f}}, {false}},
        {"0.7 m in a tick", {{tick, 0.7f}}, {true}},
        {"same frame: 1/60 s", {{tick, 0.5f}, {0.0, 1.13f}}, {true, false}},
        {"same frame within 0.625 m", {{tick, 0.5f}, {0.0, 1.12f}}, {true, true}},
        {"refused moves keep the reference", {{tick, 3.0f}, {tick, 0.7f}}, {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Builds a new Network and avatar with the clock back at 10, so that no case inherits the
        // reference position or time of the one before.
        SetUp();
        for (size_t i = 0; i < c.moves.size(); ++i)
            EXPECT_EQ(move(c.moves[i].first, {c.moves[i].second, 0, 0}), c.accepted[i]) << i;
    }
}

TEST_F(MoveCheck, RefusalSaysDistanceAndTimeOncePerSecondAndCountsEach) {
    LogCapture log;
    EXPECT_FALSE(move(1.0 / 30.0, {0.8f, 0, 0}));
    EXPECT_TRUE(log.contains("Réseau : déplacement refusé (Avatar : 0.8 m en 0.03 s)"));
    // These two refusals come within 0.2 s of the logged one: they raise the corrections counter
    // to 3 but add no line to the log.
    EXPECT_FALSE(move(0.1, {3, 0, 0}));
    EXPECT_FALSE(move(0.1, {3, 0, 0}));
    EXPECT_EQ(log.count("Réseau : déplacement refusé"), 1u);
    EXPECT_EQ(scene.world.get<NetworkComponent>(avatar).corrections, 3u);
    // A full second later the log speaks again. The target is 30 m because after that long a move
    // of 3 m would be within 5 m/s and pass.
    EXPECT_FALSE(move(1.0, {30, 0, 0}));
    EXPECT_EQ(log.count("Réseau : déplacement refusé"), 2u);
}

TEST_F(MoveCheck, NoLimitMeansNoCheck) {
    scene.world.get<NetworkComponent>(avatar).maxSpeed = 0.0f;
    // A maxSpeed of 0 switches the check off, so even 1000 m in no time is accepted.
    EXPECT_TRUE(move(0.0, {1000, 0, 0}));
}

// Samples at clock 1.0, 1.1 and 1.2, x 0, 1 and 2, turning a quarter about y.
TEST_F(Replication, RemoteEntitiesShowTheirSamplesATenthOfASecondLate) {
    const Quat quarter = quatFromAxisAngle({0, 1, 0}, 1.5707964f);
    struct Case {
        double clock;
        bool interpolate;
        float x;
        Quat rotation;
    };
    // The time shown is the clock minus 0.1. At 1.25 that is 1.15, halfway between the samples at
    // 1.1 and 1.2, hence x 1.5 and half of the quarter turn. At 1.15 it is 1.05, between two
    // unturned samples. With interpolate off the newest sample shows at once, without the delay.
    const std::vector<Case> cases = {
        {1.25, true, 1.5f, slerp(Quat{}, quarter, 0.5f)},
        {1.15, true, 0.5f, Quat{}},
        {1.05, true, 0.0f, Quat{}},   // older than every sample: the oldest
        {2.50, true, 2.0f, quarter},  // newer than every sample: the newest, not beyond
        {1.25, false, 2.0f, quarter},
    };
    const Entity e = impl().spawnPrefab(spawnedNetId(2, 1), 2, kPlayerPrefab, {}, {}, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        NetworkComponent& n = scene.world.get<NetworkComponent>(e);
        n.interpolate = c.interpolate;
        // Refilled for each case, so the result does not depend on what the previous interpolate()
        // left in the list.
        n.snapshots = {{1.0, {0, 0, 0}, Quat{}}, {1.1, {1, 0, 0}, Quat{}}, {1.2, {2, 0, 0}, quarter}};
        impl().clock = c.clock;
        impl().interpolate();
        const TransformComponent& t = scene.world.get<TransformComponent>(e);
        expectNear(t.position, {c.x, 0, 0});
        // The absolute dot product of two unit quaternions is 1 when they are the same rotation.
        // Comparing components would fail for q and -q, which turn alike.
        EXPECT_NEAR(std::abs(t.rotation.x * c.rotation.x + t.rotation.y * c.rotation.y +
                             t.rotation.z * c.rotation.z + t.rotation.w * c.rotation.w),
                    1.0f, 1e-4f);
    }
    EXPECT_EQ(net->netEntityCount, 1u);
}

// The count is written as given and not taken from records, so a message can announce more than it
// carries. Each record is id, position, rotation, in the order the receiver reads them.
NetWriter snapshotOf(const std::vector<std::pair<uint64_t, Vec3>>& records, uint64_t count) {
    NetWriter w = message(MessageKind::Snapshot);
    w.writeVarint(count);
    for (const auto& [id, at] : records) {
        w.writeVarint(id);
        w.writePosition(at);
        w.writePackedQuat(Quat{});
    }
    return w;
}

TEST_F(Replication, AtMostEightSamplesAndOverlongCountsStopAtTheEnd) {
    const uint64_t id = spawnedNetId(2, 1);
    const Entity e = impl().spawnPrefab(id, 2, kPlayerPrefab, {}, {}, {});
    for (int i = 0; i < 9; ++i) {
        impl().clock += 0.05;
        const NetWriter w = snapshotOf({{id, {static_cast<float>(i), 0, 0}}}, 1);
        // This reader starts at the kind byte, which receive() needs to pick the handler.
        NetReader r(w.bytes().data(), w.size());
        impl().receive(0, r);
    }
    const NetworkComponent& n = scene.world.get<NetworkComponent>(e);
    ASSERT_EQ(n.snapshots.size(), 8u);
    // Nine samples with x 0 to 8 arrived and eight are kept, so the oldest was dropped and x 1 is
    // now in front.
    EXPECT_FLOAT_EQ(n.snapshots.front().position.x, 1.0f);

    // 2^32 announced, three there: one unknown, two for the entity.
    const NetWriter w = snapshotOf({{id + 1, {50, 0, 0}}, {id, {20, 0, 0}}, {id, {21, 0, 0}}}, uint64_t{1} << 32);
    NetReader r(w.bytes().data(), w.size());
    // The unknown id comes first: its position and rotation must still be read past, or the next
    // two records would be misaligned. Reading then has to end with the bytes, not with the
    // announced count.
    impl().receive(0, r);
    ASSERT_EQ(n.snapshots.size(), 8u);
    EXPECT_FLOAT_EQ(n.snapshots.back().position.x, 21.0f);

    // Snapshots that stop: the newest stays shown.
    impl().clock += 30.0;
    impl().interpolate();
    EXPECT_FLOAT_EQ(scene.world.get<TransformComponent>(e).position.x, 21.0f);
}

TEST_F(Replication, OwnershipFollowsTheNearestNetworkedAncestor) {
    World& w = scene.world;
    const Entity avatar = impl().spawnPrefab(spawnedNetId(3, 1), 3, kPlayerPrefab, {}, {}, {});
    const Entity hand = w.create("Main");
    w.setParent(hand, avatar);
    const Entity loose = w.create("Caillou");
    const Entity door = w.create("Porte");
    w.add<NetworkComponent>(door);
    // Gives the door its owner 1. The avatar was spawned before this call and must keep owner 3,
    // as the checks below show.
    impl().registerSceneEntities();

    EXPECT_TRUE(net->isMine(hand));  // offline everything is mine
    // The hand has no NetworkComponent of its own, so the answer comes from its parent. The stone
    // has no networked ancestor at all and falls to player 1.
    EXPECT_EQ(net->owner(hand), 3u);
    EXPECT_EQ(net->owner(door), 1u);
    EXPECT_EQ(net->owner(loose), 1u);

    struct Case {
        NetState state;
        uint32_t localId;
        bool hand, loose, door;
    };
    // The host holds what belongs to player 1, including entities that are not networked. A client
    // holds its own avatar's subtree and nothing else here; player 2, who owns none of the three,
    // holds nothing.
    for (const Case c : {Case{NetState::Hosting, 1, false, true, true}, Case{NetState::Connected, 3, true, false, false},
                         Case{NetState::Connected, 2, false, false, false}}) {
        SCOPED_TRACE(c.localId);
        net->state = c.state;
        net->localId = c.localId;
        EXPECT_EQ(net->isMine(hand), c.hand);
        EXPECT_EQ(net->isMine(loose), c.loose);
        EXPECT_EQ(net->isMine(door), c.door);
    }
    // The states above were set by hand without any connection, so the Network returns to its
    // offline values before the fixture destroys it.
    net->state = NetState::Offline;
    net->localId = 1;
}

TEST_F(Replication, RemoteEntitiesGoKinematicAndGiveUpTheView) {
    World& w = scene.world;
    scene.project.playerPrefab.clear();
    NetworkContext c = scene.context();
    c.instantiatePrefab = [&w](const std::string&, Vec3 position, Quat) {
        const Entity e = w.create("Avatar", position);
        w.add<NetworkComponent>(e);
        // Gives the body a handle, so that the check for kNoHandle below can tell that the remote
        // copy let go of it.
        w.add<RigidBodyComponent>(e).body = 7;
        const Entity head = w.create("Tête");
        w.add<CameraComponent>(head).primary = true;
        // The camera hangs on a child, so giving up the view has to reach below the spawned root.
        w.setParent(head, e);
        return e;
    };
    // Replaces the Network from SetUp, because the prefab callback is handed over at construction.
    net = std::make_unique<Network>(std::move(c));
    const Entity mine = net->spawn(kPlayerPrefab, {}, 1);
    const Entity theirs = net->spawn(kPlayerPrefab, {}, 2);
    EXPECT_EQ(w.get<RigidBodyComponent>(mine).type, 1);
    EXPECT_EQ(w.get<RigidBodyComponent>(theirs).type, 2);
    EXPECT_EQ(w.get<RigidBodyComponent>(theirs).body, kNoHandle);
    EXPECT_TRUE(w.get<CameraComponent>(w.children(mine)[0]).primary);
    EXPECT_FALSE(w.get<CameraComponent>(w.children(theirs)[0]).primary);
}

TEST_F(Replication, OfflineVariablesAndDestroysStayHere) {
    World& w = scene.world;
    const Entity e = w.create("Coffre");
    EXPECT_EQ(net->findVar(e, "or"), nullptr);
    net->setVar(e, "or", 12);
    ASSERT_NE(net->findVar(e, "or"), nullptr);
    EXPECT_EQ(*net->findVar(e, "or"), 12);
    net->destroyEntity(e);
    EXPECT_FALSE(w.alive(e));

    // Although 7 is passed as the last argument, the message is delivered here at once and
    // recorded with 1.
    net->sendMessage("ping", 5, 7);
    ASSERT_EQ(scene.events.messages.size(), 1u);
    EXPECT_EQ(scene.events.messages[0], std::make_tuple(std::string("ping"), nlohmann::json(5), 1u));
}

// A Network joined as player 2 to a test peer acting as host, which has
// given it an avatar; the client's clock moves only as the test steps it.
class ClientOfTestHost : public ::testing::Test {
protected:
    void SetUp() override {
        // freeUdpPort() lets go of the port it probed, so another process can take it before the
        // server binds. A failed bind tries the next port.
        for (int attempt = 0; attempt < 20 && !server; ++attempt) {
            port = freeUdpPort();
            server = std::make_unique<TestServer>(port);
            if (!server->open()) server.reset();
        }
        ASSERT_TRUE(server);
        client = std::make_unique<Network>(scene.context());
        ASSERT_TRUE(client->join("127.0.0.1", port));
        // The first packet from the client proves that the server has seen it connect. Before
        // that, server->send() has no peer and does nothing.
        ASSERT_TRUE(pump([&] { return !server->received.empty(); }));
        NetWriter welcome = message(MessageKind::Welcome);
        welcome.writeU32(2);
        welcome.writeString("");
        welcome.writeU32(0);
        welcome.writeU32(0);
        server->send(welcome);
        NetWriter spawn = message(MessageKind::Spawn);
        spawn.writeU64(avatarId);
        spawn.writeU32(2);
        spawn.writeString(kPlayerPrefab);
        spawn.writeVec3({1, 0, 0});
        spawn.writeQuat(Quat{});
        spawn.writeString("{}");
        server->send(spawn);
        ASSERT_TRUE(pump([&] { return client->internals().findEntity(avatarId) != Entity::kNone; }));
        avatar = client->internals().findEntity(avatarId);
        // Drops the packets of the handshake. Both lists are cleared together because arrivals[i]
        // describes received[i].
        server->received.clear();
        server->arrivals.clear();
    }
    bool pump(const std::function<bool()>& done) {
        // A step of 0 leaves the client's clock still while packets travel, so waiting in real
        // time triggers no periodic sending.
        return pumpUntil([&] { client->update(0.0f); server->service(); }, done);
    }
    // Steps the client's clock tick by tick, moving the avatar each tick.
    void run(int ticks, float step) {
        for (int i = 0; i < ticks; ++i) {
            scene.world.get<TransformComponent>(avatar).position.x += step;
            client->update(1.0f / 30.0f);
            server->service();
        }
        // Loopback delivers at once; a short bounded wait takes in the last packets.
        pumpUntil([&] { server->service(); }, [] { return false; }, 0.3);
    }
    size_t snapshots() const {
        size_t n = 0;
        for (const Bytes& b : server->received) n += !b.empty() && b[0] == static_cast<uint8_t>(MessageKind::Snapshot);
        return n;
    }

    const uint64_t avatarId = spawnedNetId(2, 1);
    ReplicatedWorld scene;
    uint16_t port = 0;
    std::unique_ptr<TestServer> server;
    // Declared after scene and server and so destroyed before them, while the world its context
    // points to still exists.
    std::unique_ptr<Network> client;
    Entity avatar = Entity::kNone;
};

TEST_F(ClientOfTestHost, OwnEntitiesAreSentWhenMovedOrOnceASecond) {
    struct Case {
        const char* what;
        float step;
        size_t fewest, most;
    };
    // In 150 ticks of 1/30 s, sending once a second gives about five snapshots. Steps of 0.5 mm
    // add up to 15 mm a second and still do not count as movement, so a slow drift waits for the
    // periodic send. Steps of 1 cm go out on practically every tick; the ranges leave room for the
    // timing at both ends.
    const std::vector<Case> cases = {
        {"idle", 0.0f, 4, 6},
        {"0.5 mm a tick", 0.0005f, 4, 6},
        {"1 cm a tick", 0.01f, 148, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server->received.clear();
        server->arrivals.clear();
        run(150, c.step);  // five seconds
        EXPECT_GE(snapshots(), c.fewest);
        EXPECT_LE(snapshots(), c.most);
        for (size_t i = 0; i < server->received.size(); ++i) {
            const Bytes& b = server->received[i];
            if (b.empty() || b[0] != static_cast<uint8_t>(MessageKind::Snapshot)) continue;
            EXPECT_EQ(server->arrivals[i].channel, kSnapshotChannel);
            EXPECT_FALSE(server->arrivals[i].reliable);
            // The id takes 10 bytes because its top bit is set: a varint holds 7 bits per byte,
            // and 64 bits need ten of them.
            ASSERT_EQ(b.size(), 2u + 10 + 9 + 4);  // kind, count 1, then id, position and rotation
            NetReader r(b.data() + 1, b.size() - 1);
            EXPECT_EQ(r.readVarint(), 1u);
            EXPECT_EQ(r.readVarint(), avatarId);
        }
    }
}

TEST_F(ClientOfTestHost, ACorrectionMovesTheAvatarBackAndIsSentAgain) {
    run(30, 0.0f);
    LogCapture log;
    NetWriter w = message(MessageKind::Correction);
    w.writeVarint(avatarId);
    w.writePosition({-4, 2, 0});
    server->send(w);
    ASSERT_TRUE(pump([&] { return log.contains("Réseau : position corrigée par l'hôte (Avatar)"); }));
    expectNear(scene.world.get<TransformComponent>(avatar).position, {-4, 2, 0});
    EXPECT_EQ(scene.world.get<NetworkComponent>(avatar).corrections, 1u);
    server->received.clear();
    // The avatar does not move in this tick and no second has passed, so the one snapshot expected
    // is due to the correction.
    run(1, 0.0f);
    ASSERT_EQ(snapshots(), 1u);
    NetReader r(server->received.back().data() + 1, server->received.back().size() - 1);
    // Skips the count and the id to reach the position. The tolerance is wider than elsewhere
    // because the position travels packed into 9 bytes.
    r.readVarint();
    r.readVarint();
    expectNear(r.readPosition(), {-4, 2, 0}, 0.01f);

    // Someone else's entity is not this side's to correct.
    w = message(MessageKind::Correction);
    w.writeVarint(spawnedNetId(3, 1));
    w.writePosition({0, 0, 0});
    server->send(w);
    run(3, 0.0f);
    // The capture covers the whole test, so the one line counted is that of the first correction.
    EXPECT_EQ(log.count("position corrigée"), 1u);
}

}  // namespace
}  // namespace zv::test

