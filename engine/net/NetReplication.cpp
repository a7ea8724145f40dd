// Networked entities: their ids, avatars, spawns and destroys, replicated
// variables, snapshots and their interpolation, and the host's checks of
// what a client claims about the entities it owns.
#include <algorithm>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "core/Files.h"
#include "core/Log.h"
#include "core/ProjectSettings.h"
#include "ecs/Components.h"
#include "ecs/World.h"
#include "net/NetMessages.h"
#include "net/NetSafety.h"
#include "net/NetworkImpl.h"

namespace zv {
namespace {

// Keeps networked entities alike on all machines, each entity moved by its owner and known by a
// netId. Local calls such as spawn(), setVar() and destroyEntity() act here first and then
// broadcast; from a client that reaches the host, which checks ownership and passes the change on.
// Movement takes another path: sendOwnSnapshots() sends what moved, onSnapshot() stores timed
// samples, and interpolate() shows them slightly in the past. The table from netId to entity ties
// these together, and registerSceneEntities() has to fill it before messages can find a scene's
// entities.
constexpr float kFarAway = 1e30f;

NetWriter message(MessageKind kind) {
    NetWriter w;
    w.writeU8(static_cast<uint8_t>(kind));
    return w;
}

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

float quatDot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

float distanceSquared(Vec3 a, Vec3 b) {
    const Vec3 d = a - b;
    return dot(d, d);
}

// The replace handler turns invalid UTF-8 into a substitute character; by default dump() would
// throw on it. No variables gives "{}".
std::string compactVars(const std::map<std::string, nlohmann::json>& vars) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [name, value] : vars) object[name] = value;
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Merges into the present variables: names missing from the object keep their values.
void storeVars(NetworkComponent& n, const nlohmann::json& object) {
    if (!object.is_object()) return;
    for (const auto& [name, value] : object.items()) n.vars[name] = value;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Spawn points in name-pool order.
std::vector<Entity> findSpawnPoints(World& world) {
    std::vector<Entity> points;
    for (const Entity e : world.entitiesOf(&world.pool<NameComponent>())) {
        const std::string_view name = world.get<NameComponent>(e).name;
        if (startsWith(name, "Apparition") || startsWith(name, "Spawn")) points.push_back(e);
    }
    return points;
}

}  // namespace

// An entity can die without its table entry being removed, so a hit counts only while the world
// still has it alive. A result other than kNone therefore also means that ctx.world is set.
Entity Network::Impl::findEntity(uint64_t netId) const {
    const auto it = entities.find(netId);
    return it != entities.end() && ctx.world && ctx.world->alive(it->second) ? it->second : Entity::kNone;
}

NetworkComponent* Network::Impl::componentOf(Entity e) const {
    return ctx.world && ctx.world->alive(e) ? ctx.world->tryGet<NetworkComponent>(e) : nullptr;
}

// Rebuilds the table from the components. A scene entity without an id gets one computed from its
// uid and belongs to the host, so machines with the same uids agree without exchanging anything.
// Ids already given, such as those of spawned entities, are kept.
void Network::Impl::registerSceneEntities() {
    entities.clear();
    if (!ctx.world) return;
    World& world = *ctx.world;
    for (const Entity e : world.entitiesOf(&world.pool<NetworkComponent>())) {
        NetworkComponent& n = world.get<NetworkComponent>(e);
        if (n.netId == 0) {
            n.netId = sceneNetId(world.uid(e));
            n.owner = 1;
        }
        if (n.netId != 0) entities[n.netId] = e;
    }
}

void Network::onSceneLoaded() {
    Impl& m = *m_impl;
    m.registerSceneEntities();
    if (state != NetState::Hosting) return;
    // LoadScene goes out before the avatars' Spawn messages, so a client changes scene first and
    // does not receive avatars into the old one.
    NetWriter w = message(MessageKind::LoadScene);
    w.writeString(m.ctx.sceneAssetPath ? m.ctx.sceneAssetPath() : std::string());
    m.broadcast(w, 0);
    // Spawning calls out through hooks; the copy keeps this loop valid if one of them changes the
    // player list.
    const std::vector<PlayerInfo> everyone = players;
    for (const PlayerInfo& p : everyone) m.spawnAvatar(p.id);
}

// Ids start at 1; an id of 0 would wrap around in the subtractions below. A dedicated host gets no
// avatar for player 1.
void Network::Impl::spawnAvatar(uint32_t id) {
    if ((id == 1 && net.dedicated) || !ctx.project || ctx.project->playerPrefab.empty() || !ctx.world) return;
    World& world = *ctx.world;
    // Used when the scene has no spawn point: players stand 2 units apart along x, so player 3
    // appears at (4, 1, 0).
    Vec3 position{2.0f * static_cast<float>(id - 1), 1.0f, 0.0f};
    Quat rotation;
    const std::vector<Entity> points = findSpawnPoints(world);
    if (!points.empty()) {
        // Players take the points in turn: with two points, players 1 and 3 share the first and
        // player 2 has the second.
        const Entity point = points[(id - 1) % points.size()];
        world.updateTransforms();
        position = world.worldMatrix(point).translation();
        if (const TransformComponent* t = world.tryGet<TransformComponent>(point)) rotation = t->rotation;
    }
    net.spawn(ctx.project->playerPrefab, position, id, rotation);
}

Entity Network::spawn(const std::string& prefab, Vec3 position, uint32_t owner, Quat rotation) {
    Impl& m = *m_impl;
    // The owner is part of the id, so clients can number their spawns without asking the host,
    // which checks the owner part in onSpawn().
    const uint64_t netId = spawnedNetId(owner, m.nextSpawnId++);
    const Entity e = m.spawnPrefab(netId, owner, prefab, position, rotation, {});
    if (e == Entity::kNone || !online()) return e;
    // The message is built from the finished component, so variables that came with the prefab are
    // sent too.
    if (const NetworkComponent* n = m.componentOf(e)) m.broadcast(m.spawnMessage(e, *n), 0);
    return e;
}

Entity Network::Impl::spawnPrefab(uint64_t netId, uint32_t owner, const std::string& prefab, Vec3 position,
                                  Quat rotation, const std::string& vars) {
    // A repeated Spawn for a known id returns the existing entity and creates no twin.
    if (const Entity known = findEntity(netId); known != Entity::kNone) return known;
    const Entity e = ctx.world && ctx.instantiatePrefab ? ctx.instantiatePrefab(prefab, position, rotation)
                                                        : Entity::kNone;
    if (e == Entity::kNone || !ctx.world->alive(e)) {
        log(LogLevel::Warn, "Réseau : préfabriqué « {} » introuvable", cleanWireText(prefab));
        return Entity::kNone;
    }
    World& world = *ctx.world;
    if (TransformComponent* t = world.tryGet<TransformComponent>(e)) t->rotation = rotation;
    NetworkComponent* found = world.tryGet<NetworkComponent>(e);
    NetworkComponent& n = found ? *found : world.add<NetworkComponent>(e);
    n.netId = netId;
    n.owner = owner;
    n.prefab = prefab;
    n.snapshots.clear();
    // The host judges a client's first sample against where the entity appeared.
    n.acceptedPosition = position;
    n.acceptedTime = clock;
    if (!vars.empty()) {
        nlohmann::json object;
        if (parseWireJson(vars, object)) storeVars(n, object);
    }
    entities[netId] = e;
    // Runs last because makeRemote() changes the body and cameras of entities that another player
    // drives.
    if (owner != localPlayer()) makeRemote(e, n);
    return e;
}

NetWriter Network::Impl::spawnMessage(Entity e, const NetworkComponent& n) {
    NetWriter w = message(MessageKind::Spawn);
    const TransformComponent* t = ctx.world->tryGet<TransformComponent>(e);
    w.writeU64(n.netId);
    w.writeU32(n.owner);
    w.writeString(n.prefab);
    w.writeVec3(t ? t->position : Vec3{});
    w.writeQuat(t ? t->rotation : Quat{});
    w.writeString(compactVars(n.vars));
    return w;
}

// Hands an entity over to network control, once per component thanks to remotePrepared.
// interpolate() calls it as well, which covers scene entities that never pass through
// spawnPrefab().
void Network::Impl::makeRemote(Entity e, NetworkComponent& n) {
    if (n.remotePrepared || !ctx.world) return;
    n.remotePrepared = true;
    World& world = *ctx.world;
    if (RigidBodyComponent* rb = world.tryGet<RigidBodyComponent>(e); rb && rb->type == 1) {
        // The physics step releases a body its component no longer names and
        // builds the kinematic one in its place.
        rb->type = 2;
        rb->body = kNoHandle;
    }
    std::vector<Entity> subtree;
    world.collectSubtree(e, subtree);
    // A remote avatar brings its prefab's cameras along; left primary, one of them could take over
    // the local view.
    for (const Entity s : subtree)
        if (CameraComponent* camera = world.tryGet<CameraComponent>(s)) camera->primary = false;
}

void Network::destroyEntity(Entity e) {
    Impl& m = *m_impl;
    if (!m.ctx.world || !m.ctx.world->alive(e)) return;
    if (const NetworkComponent* n = m.ctx.world->tryGet<NetworkComponent>(e); n && online()) {
        // The message is written before the entity is destroyed, while its component can still be
        // read.
        NetWriter w = message(MessageKind::Destroy);
        w.writeU64(n->netId);
        m.broadcast(w, 0);
        m.entities.erase(n->netId);
    }
    m.ctx.world->destroy(e);
}

// The first NetworkComponent up the parent chain; null when the walk ends without one.
static const NetworkComponent* ownerRecord(const World& world, Entity e) {
    // The depth limit ends the walk even if parent links form a loop.
    for (uint32_t depth = 0; world.alive(e) && depth <= World::kMaxEntities; ++depth) {
        if (const NetworkComponent* n = world.tryGet<NetworkComponent>(e)) return n;
        const TransformComponent* t = world.tryGet<TransformComponent>(e);
        if (!t) break;
        e = t->parent;
    }
    return nullptr;
}

// Offline, everything is the local player's. Online, an entity with no NetworkComponent on itself
// or an ancestor belongs to the host, which matches owner() returning 1.
bool Network::isMine(Entity e) const {
    if (!online()) return true;
    const NetworkComponent* n = m_impl->ctx.world ? ownerRecord(*m_impl->ctx.world, e) : nullptr;
    return n ? n->owner == localId : state == NetState::Hosting;
}

uint32_t Network::owner(Entity e) const {
    const NetworkComponent* n = m_impl->ctx.world ? ownerRecord(*m_impl->ctx.world, e) : nullptr;
    return n ? n->owner : 1;
}

void Network::setVar(Entity e, const std::string& name, const nlohmann::json& value) {
    Impl& m = *m_impl;
    if (!m.ctx.world || !m.ctx.world->alive(e)) return;
    NetworkComponent* found = m.ctx.world->tryGet<NetworkComponent>(e);
    NetworkComponent* n = found ? found : &m.ctx.world->add<NetworkComponent>(e);
    n->vars[name] = value;
    if (!online()) return;
    // A component without an id, perhaps just added above, cannot be named in a message;
    // registering derives the id from the entity's uid.
    if (n->netId == 0) {
        m.registerSceneEntities();
        n = m.componentOf(e);
        if (!n) return;
    }
    NetWriter w = message(MessageKind::SetVar);
    w.writeU64(n->netId);
    w.writeString(name);
    w.writeString(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    m.broadcast(w, 0);
}

// The pointer leads into the component's own map, so it must not be kept beyond the entity's life.
// Null means no component or no such variable.
const nlohmann::json* Network::findVar(Entity e, const std::string& name) const {
    const NetworkComponent* n = m_impl->componentOf(e);
    if (!n) return nullptr;
    const auto it = n->vars.find(name);
    return it == n->vars.end() ? nullptr : &it->second;
}

void Network::sendMessage(const std::string& name, const nlohmann::json& value, uint32_t target) {
    Impl& m = *m_impl;
    // Offline, and the host's message to itself: its own scripts get it from player 1.
    if (!online() || (state == NetState::Hosting && target == 1)) {
        if (m.ctx.raiseNetMessage) m.ctx.raiseNetMessage(name, value, 1);
        return;
    }
    NetWriter w = message(MessageKind::ScriptMessage);
    w.writeString(name);
    // The host replaces this id with the one it knows for the connection, so it matters only when
    // the host itself sends.
    w.writeU32(localId);
    w.writeU32(target);
    w.writeString(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    // A client always goes through the host, which reads the target and forwards. The host sends
    // directly to a single player, and nothing leaves if that id is unknown.
    if (state != NetState::Hosting || target == 0) m.broadcast(w, 0);
    else m.sendTo(m.peerOfPlayer(target), w);
}

// Describes the present state to a newcomer, in the order onWelcome() reads it. Spawned entities
// go as complete Spawn messages, each preceded by its length, variables included. Scene entities
// exist on the client already, so they send their id and variables, and those without variables
// are left out.
void Network::Impl::writeWelcomeRecords(NetWriter& w) {
    std::vector<Entity> spawned, withVars;
    if (ctx.world)
        for (const Entity e : ctx.world->entitiesOf(&ctx.world->pool<NetworkComponent>())) {
            const NetworkComponent& n = ctx.world->get<NetworkComponent>(e);
            if (!n.prefab.empty()) spawned.push_back(e);
            else if (!n.vars.empty()) withVars.push_back(e);
        }
    w.writeU32(static_cast<uint32_t>(spawned.size()));
    for (const Entity e : spawned) {
        const NetWriter record = spawnMessage(e, ctx.world->get<NetworkComponent>(e));
        w.writeU32(static_cast<uint32_t>(record.size()));
        w.writeBytes(record.bytes().data(), record.size());
    }
    w.writeU32(static_cast<uint32_t>(withVars.size()));
    for (const Entity e : withVars) {
        const NetworkComponent& n = ctx.world->get<NetworkComponent>(e);
        w.writeU64(n.netId);
        w.writeString(compactVars(n.vars));
    }
}

void Network::Impl::applyWelcomeVars(uint64_t netId, const nlohmann::json& vars) {
    // An id this side does not know is ignored.
    if (NetworkComponent* n = componentOf(findEntity(netId))) storeVars(*n, vars);
}

// A leaver's spawned entities go everywhere: the host destroys and announces each.
void Network::Impl::destroyOwnedBy(uint32_t id) {
    if (!ctx.world) return;
    for (const Entity e : ctx.world->entitiesOf(&ctx.world->pool<NetworkComponent>())) {
        // Looked up again for each entity, because destroying an earlier one may have removed it.
        const NetworkComponent* n = componentOf(e);
        // The spawned bit protects scene entities, which stay even if the leaver owned them.
        if (n && n->owner == id && (n->netId & kSpawnedBit)) net.destroyEntity(e);
    }
    rep.moveWarnedAt.clear();
}

// --- Receiving -------------------------------------------------------------

void Network::Impl::onReplication(PeerKey peer, uint32_t senderId, uint8_t kind, NetReader& r) {
    switch (static_cast<MessageKind>(kind)) {
    case MessageKind::Spawn: onSpawn(peer, senderId, r); break;
    case MessageKind::Destroy: onDestroy(peer, senderId, r); break;
    case MessageKind::Snapshot: onSnapshot(peer, senderId, r); break;
    case MessageKind::SetVar: onSetVar(peer, senderId, r); break;
    case MessageKind::Correction: onCorrection(peer, r); break;
    default: break;
    }
}

void Network::Impl::onSpawn(PeerKey peer, uint32_t senderId, NetReader& r) {
    const uint64_t netId = r.readU64();
    const uint32_t owner = r.readU32();
    const std::string prefab = r.readString();
    const Vec3 position = r.readVec3();
    // Read raw: a NaN quaternion normalises to the identity and would pass.
    float c[4];
    for (float& v : c) v = r.readF32();
    const std::string vars = r.readString();
    nlohmann::json parsed;
    // The variables are parsed here to reject bad JSON before anything is created; spawnPrefab()
    // parses the text again to store them.
    if (!r.ok() || !parseWireJson(vars, parsed)) return malformed(peer, "Spawn");
    const bool hosting = net.state == NetState::Hosting;
    const char* refusal = nullptr;
    if (!finite(position) || !std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2]) ||
        !std::isfinite(c[3]))
        refusal = "valeurs non finies";
    else if (!isSafeAssetPath(prefab) || prefab.size() <= 9 ||
             std::string_view(prefab).substr(prefab.size() - 9) != ".zvprefab" ||
             (ctx.assetInside && !ctx.assetInside(prefab)))
        refusal = "préfabriqué hors du jeu";
    else if (hosting && (!(netId & kSpawnedBit) || spawnedOwner(netId) != senderId || owner != senderId))
        refusal = "propriétaire";
    // The quota applies to new ids only, as a known one creates nothing. It counts what the sender
    // owns that came from a prefab, so the avatar the host made for that player is included.
    if (hosting && !refusal && findEntity(netId) == Entity::kNone && ctx.world) {
        uint32_t mine = 0;
        for (const Entity e : ctx.world->entitiesOf(&ctx.world->pool<NetworkComponent>())) {
            const NetworkComponent& n = ctx.world->get<NetworkComponent>(e);
            mine += n.owner == senderId && !n.prefab.empty();
        }
        if (mine >= kMaxSpawnedPerClient || entities.size() >= kMaxHostNetEntities) refusal = "trop d'entités";
    }
    if (refusal) {
        ++net.dropped.malformed;
        warnPeer(peer, fmt::format("Réseau : apparition refusée ({}), envoyée par {}", refusal, peerLabel(peer)));
        return;
    }
    const Quat rotation = normalize(Quat{c[0], c[1], c[2], c[3]});
    const Entity e = spawnPrefab(netId, owner, prefab, position, rotation, vars);
    // Passed on only once the host has the entity itself, and not back to the sender, which
    // created it before sending.
    if (hosting && e != Entity::kNone) {
        NetWriter w = message(MessageKind::Spawn);
        w.writeU64(netId);
        w.writeU32(owner);
        w.writeString(prefab);
        w.writeVec3(position);
        w.writeQuat(rotation);
        w.writeString(vars);
        broadcast(w, peer);
    }
}

void Network::Impl::onDestroy(PeerKey peer, uint32_t senderId, NetReader& r) {
    const uint64_t netId = r.readU64();
    if (!r.ok()) return malformed(peer, "Destroy");
    const Entity e = findEntity(netId);
    const bool hosting = net.state == NetState::Hosting;
    const NetworkComponent* n = componentOf(e);
    // The host passes on only what it destroyed: an entity the sender owns.
    if (hosting && (!n || n->owner != senderId)) {
        ++net.dropped.malformed;
        warnPeer(peer, fmt::format("Réseau : {} détruit une entité qui n'est pas la sienne, ignoré", peerLabel(peer)));
        return;
    }
    // A client follows the host without an ownership check, and an id it never knew simply has no
    // entry to remove.
    entities.erase(netId);
    if (e != Entity::kNone) ctx.world->destroy(e);
    if (hosting) {
        NetWriter w = message(MessageKind::Destroy);
        w.writeU64(netId);
        broadcast(w, peer);
    }
}

void Network::Impl::onSetVar(PeerKey peer, uint32_t senderId, NetReader& r) {
    const uint64_t netId = r.readU64();
    const std::string name = r.readString();
    const std::string text = r.readString();
    nlohmann::json value;
    if (!r.ok() || !parseWireJson(text, value)) return malformed(peer, "SetVar");
    const bool hosting = net.state == NetState::Hosting;
    NetworkComponent* n = componentOf(findEntity(netId));
    // An unknown id is refused just like someone else's, so the host never relays a variable it
    // did not store.
    if (hosting && (!n || n->owner != senderId)) {
        ++net.dropped.malformed;
        warnPeer(peer, fmt::format("Réseau : {} modifie une entité qui n'est pas la sienne, ignoré", peerLabel(peer)));
        return;
    }
    if (n) n->vars[name] = value;
    if (hosting) {
        NetWriter w = message(MessageKind::SetVar);
        w.writeU64(netId);
        w.writeString(name);
        w.writeString(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        broadcast(w, peer);
    }
}

void Network::Impl::onSnapshot(PeerKey peer, uint32_t senderId, NetReader& r) {
    const bool hosting = net.state == NetState::Hosting;
    const uint32_t self = localPlayer();
    std::vector<SnapshotRecord> collected;
    bool foreign = false;
    const uint64_t count = r.readVarint();
    for (uint64_t i = 0; i < count && r.ok(); ++i) {
        // All three fields are read before any record is skipped, otherwise the next record would
        // start in the middle of this one. If the message ends early, the samples already taken
        // stay.
        const uint64_t netId = r.readVarint();
        const Vec3 position = r.readPosition();
        const Quat rotation = r.readPackedQuat();
        if (!r.ok()) break;
        const Entity e = findEntity(netId);
        NetworkComponent* n = componentOf(e);
        // The owner's machine decides where its entity is, so samples about the local player's own
        // entities are ignored.
        if (!n || n->owner == self) continue;
        if (hosting) {
            if (n->owner != senderId) {
                foreign = true;
                continue;
            }
            if (!checkMove(e, *n, position, peer)) continue;
            collected.push_back({netId, position, rotation, n->relevance});
        }
        // Samples carry this side's clock at arrival, the same clock interpolate() measures
        // against.
        n->snapshots.push_back({clock, position, rotation});
        while (n->snapshots.size() > kMaxSnapshotSamples) n->snapshots.pop_front();
    }
    // Reported once per message, however many foreign records it held.
    if (foreign) {
        ++net.dropped.malformed;
        warnPeer(peer, fmt::format("Réseau : {} déplace une entité qui n'est pas la sienne, ignoré", peerLabel(peer)));
    }
    if (!collected.empty()) sendSnapshots(collected, peer);
}

// Compares a client's claimed position with the last one accepted. A maxSpeed of 0 or less turns
// the check off.
bool Network::Impl::checkMove(Entity e, NetworkComponent& n, Vec3 position, PeerKey sender) {
    if (n.maxSpeed <= 0.0f) return true;
    // An x above 1e29 stands for "nothing accepted yet": the sample is then taken as the first
    // reference.
    if (n.acceptedPosition.x <= 1e29f) {
        // Two samples can be handled at the same clock value; the floor of 1/60 s still allows
        // them a frame's worth of movement.
        const double dt = std::max(1.0 / 60.0, clock - n.acceptedTime);
        const float distance = length(position - n.acceptedPosition);
        // Half again the top speed plus 0.5 m absorbs uneven arrival. At maxSpeed 6 and 0.05 s the
        // limit is 0.05 × 6 × 1.5 + 0.5 = 0.95 m.
        if (distance > static_cast<float>(dt) * n.maxSpeed * 1.5f + 0.5f) {
            ++n.corrections;
            NetWriter w = message(MessageKind::Correction);
            w.writeVarint(n.netId);
            w.writePosition(n.acceptedPosition);
            sendTo(sender, w);
            // The very old starting time makes an entity's first refusal logged at once; after
            // that it is at most one line per second, while corrections go out for each refusal.
            double& warned = rep.moveWarnedAt.try_emplace(n.netId, -1e300).first->second;
            if (clock - warned >= 1.0) {
                warned = clock;
                log(LogLevel::Warn, "Réseau : déplacement refusé ({} : {:.1f} m en {:.2f} s)", ctx.world->name(e),
                    distance, dt);
            }
            // The accepted position and time stay as they were, so the permitted distance grows
            // until a later sample fits: after one second at maxSpeed 6 it is 9.5 m.
            return false;
        }
    }
    n.acceptedPosition = position;
    n.acceptedTime = clock;
    return true;
}

void Network::Impl::onCorrection(PeerKey peer, NetReader& r) {
    const uint64_t netId = r.readVarint();
    const Vec3 position = r.readPosition();
    if (!r.ok()) return malformed(peer, "Correction");
    const Entity e = findEntity(netId);
    NetworkComponent* n = componentOf(e);
    // The host corrects an entity's owner only, and other machines learn the position from
    // snapshots.
    if (!n || n->owner != localPlayer()) return;
    World& world = *ctx.world;
    if (TransformComponent* t = world.tryGet<TransformComponent>(e)) t->position = position;
    // Without this the character would carry on with the speed that led to the refusal.
    if (CharacterControllerComponent* cc = world.tryGet<CharacterControllerComponent>(e)) cc->velocity = {};
    if (ctx.setPhysicsPosition) ctx.setPhysicsPosition(e, position);
    // The far-away value makes sendOwnSnapshots() treat the entity as moved, so the corrected
    // position goes out next time even if it stands still.
    n->lastSentPosition = {kFarAway, kFarAway, kFarAway};
    ++n->corrections;
    log(LogLevel::Warn, "Réseau : position corrigée par l'hôte ({})", world.name(e));
}

// --- Sending and showing ---------------------------------------------------

void Network::Impl::sendOwnSnapshots() {
    if (!ctx.world) return;
    World& world = *ctx.world;
    world.updateTransforms();
    const uint32_t self = localPlayer();
    std::vector<SnapshotRecord> records;
    for (const Entity e : world.entitiesOf(&world.pool<NetworkComponent>())) {
        NetworkComponent& n = world.get<NetworkComponent>(e);
        if (n.owner != self || !n.syncTransform || n.netId == 0) continue;
        const TransformComponent* t = world.tryGet<TransformComponent>(e);
        const Vec3 position = world.worldMatrix(e).translation();
        const Quat rotation = t ? t->rotation : Quat{};
        // Moved since the last tick: a creep under 1 mm a tick goes out with the keep-alive.
        const auto previous = rep.tickPositions.find(n.netId);
        // The threshold is squared: 1e-6 is 1 mm times 1 mm, so a step of 2 mm (4e-6) counts. An
        // entity without a position from the previous tick counts as moved.
        const bool moved = n.lastSentPosition.x > 1e29f || previous == rep.tickPositions.end() ||
                           distanceSquared(position, previous->second) > 1e-6f;
        // Stored before the early exit below, so an entity that is not sent still has a position
        // to compare with next tick.
        rep.nextTickPositions[n.netId] = position;
        // A quaternion and its negative are the same rotation, hence the absolute value. The limit
        // is a turn of about half a degree, measured from the last rotation sent, so slow turning
        // adds up until it is sent.
        const bool turned = std::abs(quatDot(rotation, n.lastSentRotation)) < 0.99999f;
        // Even a motionless entity is sent once a second, which makes up for a lost last snapshot
        // and reaches players who came later.
        if (!moved && !turned && clock - n.lastSentTime < 1.0) continue;
        n.lastSentPosition = position;
        n.lastSentRotation = rotation;
        n.lastSentTime = clock;
        records.push_back({n.netId, position, rotation, n.relevance});
    }
    // Swapping instead of merging drops the entries of entities that are gone or no longer sent
    // from here.
    rep.tickPositions.swap(rep.nextTickPositions);
    rep.nextTickPositions.clear();
    if (records.empty()) return;
    if (net.state == NetState::Hosting) sendSnapshots(records, 0);
    else sendSnapshotMessages(serverPeer, records, {});
}

void Network::Impl::sendSnapshots(const std::vector<SnapshotRecord>& records, PeerKey except) {
    if (!ctx.world) return;
    World& world = *ctx.world;
    std::vector<const SnapshotRecord*> kept;
    for (const auto& [key, id] : peers) {
        if (key == except) continue;
        bool viewing = false;
        Vec3 viewer;
        for (const Entity e : world.entitiesOf(&world.pool<NetworkComponent>())) {
            const NetworkComponent& n = world.get<NetworkComponent>(e);
            // The player's viewpoint is the first prefab-made entity they own in pool order. A
            // player without one receives every record.
            if (n.owner == id && !n.prefab.empty()) {
                viewer = world.worldMatrix(e).translation();
                viewing = true;
                break;
            }
        }
        kept.clear();
        // Squares are compared to avoid a root. With relevance 50 the limit is 2500: a record 40 m
        // away (1600) is sent, one 60 m away (3600) is not. A relevance of 0 or less means no
        // limit.
        for (const SnapshotRecord& record : records)
            if (!viewing || record.relevance <= 0.0f ||
                record.relevance * record.relevance >= distanceSquared(record.position, viewer))
                kept.push_back(&record);
        sendSnapshotMessages(key, {}, kept);
    }
}

// Records split into messages that each fit one unfragmented packet.
void Network::Impl::sendSnapshotMessages(PeerKey to, const std::vector<SnapshotRecord>& records,
                                         const std::vector<const SnapshotRecord*>& pointed) {
    // Callers fill one of the two lists. When a viewer has no relevant record both are empty, the
    // total is 0 and no message is sent.
    const size_t total = pointed.empty() ? records.size() : pointed.size();
    for (size_t first = 0; first < total; first += kMaxSnapshotRecordsPerMessage) {
        // The last message takes the remainder: 2N + 1 records at N per message leave as N, N and
        // 1.
        const size_t count = std::min(kMaxSnapshotRecordsPerMessage, total - first);
        NetWriter w = message(MessageKind::Snapshot);
        w.writeVarint(count);
        for (size_t i = first; i < first + count; ++i) {
            const SnapshotRecord& record = pointed.empty() ? records[i] : *pointed[i];
            w.writeVarint(record.netId);
            w.writePosition(record.position);
            w.writePackedQuat(record.rotation);
        }
        sendTo(to, w, kSnapshotChannel);
    }
}

void Network::Impl::interpolate() {
    net.netEntityCount = 0;
    if (!ctx.world) return;
    World& world = *ctx.world;
    // Showing the state a little late makes it likely that a newer sample is already there to move
    // towards.
    const double render = clock - kInterpolationDelay;
    const uint32_t self = localPlayer();
    for (const Entity e : world.entitiesOf(&world.pool<NetworkComponent>())) {
        NetworkComponent* n = world.tryGet<NetworkComponent>(e);
        if (!n) continue;
        ++net.netEntityCount;
        if (n->owner == self || n->snapshots.empty()) continue;
        makeRemote(e, *n);
        const std::deque<SnapshotSample>& s = n->snapshots;
        // The newest sample is the fallback. It is used with a single sample, with interpolation
        // off, and when the render time has passed it, so movement stops there and is not
        // extrapolated.
        Vec3 position = s.back().position;
        Quat rotation = s.back().rotation;
        if (n->interpolate && s.size() >= 2)
            for (size_t i = s.size() - 1; i > 0; --i) {
                const SnapshotSample& a = s[i - 1];
                const SnapshotSample& b = s[i];
                if (a.time <= render && render <= b.time) {
                    // With samples at 1.00 and 1.10 and a render time of 1.05, t is 0.5. The lower
                    // bound prevents a division by zero for two samples that arrived in the same
                    // update.
                    const float t = static_cast<float>((render - a.time) / std::max(1e-4, b.time - a.time));
                    position = a.position + (b.position - a.position) * t;
                    rotation = slerp(a.rotation, b.rotation, t);
                    break;
                }
                // The render time lies before this pair, so the older sample is kept for now and
                // the search goes on; if no pair fits, the oldest sample is shown.
                if (render < a.time) {
                    position = a.position;
                    rotation = a.rotation;
                }
            }
        if (world.has<CharacterControllerComponent>(e) && ctx.setPhysicsPosition) ctx.setPhysicsPosition(e, position);
        else if (TransformComponent* t = world.tryGet<TransformComponent>(e)) t->position = position;
        if (TransformComponent* t = world.tryGet<TransformComponent>(e)) t->rotation = rotation;
    }
}

}  // namespace zv
