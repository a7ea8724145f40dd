// Point and path queries on the baked mesh, and the crowd that moves agents.

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>
#include <string>

#include <DetourCommon.h>

#include "core/Log.h"
#include "ecs/Components.h"
#include "ecs/World.h"
#include "navigation/NavigationImpl.h"

namespace zv {
namespace {

// Half-sizes of the box searched around a point for a polygon: 2 units to each side in x and z, 4
// up and down. A point farther than that from the mesh has no nearest polygon, and the queries
// below then return false.
constexpr float kExtents[3] = {2.0f, 4.0f, 2.0f};
constexpr unsigned char kFlagsAvoiding = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
                                         DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
// Same as above without obstacle avoidance and separation, so the agent keeps to its path and
// takes no account of its neighbours.
constexpr unsigned char kFlagsAlone = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;

float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// The crowd's agent parameters from a component, each field within what the
// crowd can use: Detour divides by the speed and the acceleration, steers
// with their products, and looks for neighbours within the widest radius it
// was made for. What is out of range is reported once per agent (`reported`
// keeps one bit per field) with the entity's name.
dtCrowdAgentParams agentParams(const NavAgentComponent& a, float maxRadius, const char* name, uint32_t& reported) {
    struct Field {
        const char* key;
        float value, lo, hi;
        float* out;
    };
    // Zero-initialised, so the fields not set below, the user pointer among them, hold zero rather
    // than stack garbage.
    dtCrowdAgentParams p{};
    // A non-finite value becomes its default here, before the clamp, since std::clamp would let a
    // NaN through. That replacement goes unreported, as the table already holds the default.
    const Field fields[] = {
        {"radius", finiteOr(a.radius, 0.4f), 0.05f, maxRadius, &p.radius},
        {"height", finiteOr(a.height, 1.8f), 0.1f, 20.0f, &p.height},
        {"acceleration", finiteOr(a.acceleration, 12.0f), 0.1f, 1000.0f, &p.maxAcceleration},
        {"speed", finiteOr(a.speed, 3.5f), 0.1f, 50.0f, &p.maxSpeed},
    };
    std::string changes;
    for (uint32_t i = 0; i < std::size(fields); ++i) {
        const Field& f = fields[i];
        *f.out = std::clamp(f.value, f.lo, f.hi);
        // Bit i belongs to row i of the table, so reordering rows changes what the stored bits
        // mean. A speed of 80 is clamped to 50 and sets bit 3; later frames still clamp it but log
        // nothing.
        if (*f.out == f.value || (reported & (1u << i))) continue;
        reported |= 1u << i;
        changes += fmt::format("{}{} {:g} → {:g}", changes.empty() ? "" : ", ", f.key, f.value, *f.out);
    }
    if (!changes.empty())
        log(LogLevel::Warn, "Navigation : valeurs hors limites pour {} (NavAgent) : {}", name, changes);
    // Both ranges grow with the clamped radius: 0.4 gives a neighbour range of 4.8 and a path
    // optimisation range of 12.
    p.collisionQueryRange = 12.0f * p.radius;
    p.pathOptimizationRange = 30.0f * p.radius;
    p.separationWeight = 2.0f;
    p.updateFlags = a.avoidOthers ? kFlagsAvoiding : kFlagsAlone;
    // Slot 0 is the avoidance set that bakeGathered tunes after it creates the crowd.
    p.obstacleAvoidanceType = 0;
    p.queryFilterType = 0;
    return p;
}

}  // namespace

// Random source handed to Detour, which expects values in [0, 1). The seed is fixed and the
// generator belongs to the thread, so a thread draws the same sequence in each run.
float navRandom() {
    thread_local std::mt19937 generator(987);
    const double v = double(generator()) * (1.0 / 4294967296.0);
    // The float nearest to a draw close to 2^32 would be 1.
    return std::min(float(v), std::nextafter(1.0f, 0.0f));
}

// Snaps p to the mesh. point is written only on success, so callers must test the result before
// they use it.
bool Navigation::Impl::nearest(Vec3 p, dtPolyRef& ref, Vec3& point) const {
    if (!query || !finiteVec(p)) return false;
    const float c[3] = {p.x, p.y, p.z};
    float n[3];
    ref = 0;
    // Detour reports success even when the box holds no polygon and leaves the reference at 0,
    // hence the second test.
    if (dtStatusFailed(query->findNearestPoly(c, kExtents, &filter, &ref, n)) || ref == 0) return false;
    point = {n[0], n[1], n[2]};
    return true;
}

bool Navigation::closestPoint(Vec3 p, Vec3& out) const {
    if (!hasNavMesh()) return false;
    dtPolyRef ref;
    Vec3 n;
    if (!impl->nearest(p, ref, n)) return false;
    out = n;
    return true;
}

bool Navigation::randomPointAround(Vec3 centre, float radius, Vec3& out) const {
    if (!hasNavMesh() || !std::isfinite(radius)) return false;
    dtPolyRef ref;
    Vec3 n;
    if (!impl->nearest(centre, ref, n)) return false;
    const float start[3] = {n.x, n.y, n.z};
    // The library picks a point anywhere in a polygon that touches the
    // circle, which on large polygons lies far outside it: draw again, and
    // at last pull the point back to the circle.
    Vec3 p;
    for (int attempt = 0; attempt < 8; ++attempt) {
        dtPolyRef found = 0;
        float pt[3];
        if (dtStatusFailed(
                impl->query->findRandomPointAroundCircle(ref, start, radius, &impl->filter, navRandom, &found, pt)))
            return false;
        p = {pt[0], pt[1], pt[2]};
        // The distance is measured from the snapped centre n, not from the caller's centre, which
        // may lie off the mesh.
        if (length(p - n) <= radius) {
            out = p;
            return true;
        }
    }
    dtPolyRef pulledRef;
    Vec3 pulled;
    // Scales the last draw back to the circle: 15 away with a radius of 5 gives a factor of 1/3.
    // The result is snapped again because the pulled point may lie off the mesh. If p equals n,
    // which a negative radius allows here, 0/0 gives a NaN that nearest refuses, and the centre is
    // returned.
    if (!impl->nearest(n + (p - n) * (std::max(radius, 0.0f) / length(p - n)), pulledRef, pulled)) pulled = n;
    out = pulled;
    return true;
}

// How far from the asked goal a path may end and still count as reaching it. An agent radius of
// 0.5 gives max(1.5, 1) + 1 = 2.5; a radius of 0.2 gives the minimum of 2.
float Navigation::goalTolerance() const { return std::max(3.0f * settings.agentRadius, 1.0f) + 1.0f; }

// Finds the polygon corridor first, then pulls it tight into corner points. out can hold a partial
// path even when the result is false.
bool Navigation::findPath(Vec3 from, Vec3 to, std::vector<Vec3>& out) const {
    out.clear();
    if (!hasNavMesh()) return false;
    dtPolyRef startRef, endRef;
    Vec3 s, e;
    if (!impl->nearest(from, startRef, s) || !impl->nearest(to, endRef, e)) return false;
    const float sp[3] = {s.x, s.y, s.z}, ep[3] = {e.x, e.y, e.z};
    dtPolyRef polys[kMaxPathPolygons];
    int count = 0;
    // When the goal can't be reached, Detour still succeeds with a corridor to the polygon closest
    // to it, so success here doesn't mean arrival.
    if (dtStatusFailed(impl->query->findPath(startRef, endRef, sp, ep, &impl->filter, polys, &count, kMaxPathPolygons)) ||
        count == 0)
        return false;
    float corners[kMaxPathCorners * 3];
    int cornerCount = 0;
    if (dtStatusFailed(impl->query->findStraightPath(sp, ep, polys, count, corners, nullptr, nullptr, &cornerCount,
                                                     kMaxPathCorners, 0)) ||
        cornerCount == 0)
        return false;
    for (int i = 0; i < cornerCount; ++i) out.push_back({corners[i * 3], corners[i * 3 + 1], corners[i * 3 + 2]});
    // Tells a full path from a partial one by comparing its last corner with the unsnapped goal.
    // The tolerance makes up for the shift that snapping adds.
    return length(out.back() - to) < goalTolerance();
}

int Navigation::agentCount() const {
    return int(std::count_if(impl->agents.begin(), impl->agents.end(), [](Entity e) { return e != Entity::kNone; }));
}

// Puts the entity in the crowd on its first move, then gives it a target. On failure an earlier
// move of the same agent goes on unchanged.
bool Navigation::moveTo(Entity e, NavAgentComponent& agent, Vec3 target) {
    Impl& m = *impl;
    if (!finiteVec(target)) {
        log(LogLevel::Warn, "Navigation : cible non finie ignorée");
        return false;
    }
    if (!hasNavMesh() && m.context.scene) ensureBaked(*m.context.scene);
    if (!hasNavMesh() || !m.crowd) return false;
    const int slot = agent.crowdIndex;
    // The slot counts only if the table also names this entity. A component copied from another
    // entity carries that one's crowdIndex and would otherwise steer the wrong agent.
    if (slot < 0 || slot >= kMaxAgents || m.agents[size_t(slot)] != e) {
        if (!m.context.scene) return false;
        const Vec3 p = m.context.scene->worldMatrix(e).translation();
        dtPolyRef ref;
        Vec3 n;
        if (!m.nearest(p, ref, n)) return false;
        const dtCrowdAgentParams params =
            agentParams(agent, m.maxAgentRadius, m.context.scene->name(e), m.reportedAgents[e.id]);
        const float pos[3] = {n.x, n.y, n.z};
        const int added = m.crowd->addAgent(pos, &params);
        if (added < 0) {
            if (!m.warnedFull) log(LogLevel::Warn, "Navigation : trop d'agents ({} au plus)", kMaxAgents);
            // Held until a slot is freed, the agents are reset or a new bake starts, so a full
            // crowd doesn't log at each call.
            m.warnedFull = true;
            return false;
        }
        // The component and the table must point at each other; update removes an agent as soon as
        // they disagree.
        agent.crowdIndex = added;
        m.agents[size_t(added)] = e;
    }
    dtPolyRef ref;
    Vec3 n;
    if (!m.nearest(target, ref, n)) return false;
    const float pos[3] = {n.x, n.y, n.z};
    if (!m.crowd->requestMoveTarget(agent.crowdIndex, ref, pos)) return false;
    // The snapped point is kept, not the asked one, so that the arrival test in update measures to
    // a place the agent can stand on.
    agent.target = n;
    agent.moving = true;
    return true;
}

// The component is stopped even when there is no crowd; the result tells whether the crowd held
// this agent and accepted the stop.
bool Navigation::stopAgent(Entity e, NavAgentComponent& agent) {
    agent.moving = false;
    agent.velocity = {};
    Impl& m = *impl;
    if (!hasNavMesh() || !m.crowd || agent.crowdIndex < 0 || agent.crowdIndex >= kMaxAgents ||
        m.agents[size_t(agent.crowdIndex)] != e)
        return false;
    return m.crowd->resetMoveTarget(agent.crowdIndex);
}

// Components are cleared before the crowd test, so no stale slot survives when there is no crowd
// to empty.
void Navigation::resetAgents(World& world) {
    world.each<NavAgentComponent>([](Entity, NavAgentComponent& a) {
        a.crowdIndex = -1;
        a.moving = false;
        a.velocity = {};
    });
    Impl& m = *impl;
    m.warnedFull = false;
    m.reportedAgents.clear();
    if (!m.crowd) return;
    for (int i = 0; i < kMaxAgents; ++i)
        if (m.crowd->getAgent(i)->active) m.crowd->removeAgent(i);
    m.agents.fill(Entity::kNone);
}

void Navigation::update(World& world, float dt) {
    Impl& m = *impl;
    // Written as !(dt > 0) so that a NaN is refused along with zero and negative steps.
    if (!hasNavMesh() || !m.crowd || !(dt > 0) || !std::isfinite(dt)) return;
    if (!m.traceName.empty() && m.traceEntity == Entity::kNone) {
        const Entity e = world.find(m.traceName);
        if (NavAgentComponent* a = world.alive(e) ? world.tryGet<NavAgentComponent>(e) : nullptr) {
            // Set before moveTo, so a failed start is logged once and not tried again on the next
            // frame.
            m.traceEntity = e;
            if (!moveTo(e, *a, m.traceTarget)) log(LogLevel::Warn, "Navigation : {} ne peut pas partir", m.traceName);
        }
    }
    // First pass: drops agents whose entity or component is gone and brings the rest up to date.
    // It must precede the second pass, which fetches components without checking that they exist.
    for (int i = 0; i < kMaxAgents; ++i) {
        const Entity e = m.agents[size_t(i)];
        if (e == Entity::kNone) continue;
        NavAgentComponent* a = world.alive(e) ? world.tryGet<NavAgentComponent>(e) : nullptr;
        if (!a || a->crowdIndex != i) {
            m.crowd->removeAgent(i);
            m.agents[size_t(i)] = Entity::kNone;
            m.warnedFull = false;
            continue;
        }
        // Read again each frame, so a speed or radius edited during play takes effect at once.
        const dtCrowdAgentParams params = agentParams(*a, m.maxAgentRadius, world.name(e), m.reportedAgents[e.id]);
        m.crowd->updateAgentParameters(i, &params);
        if (world.has<CharacterControllerComponent>(e)) {
            Vec3 p = world.worldMatrix(e).translation();
            // The entity's origin is taken as the middle of the body and the mesh wants the feet:
            // a height of 1.8 lowers the point by 0.9.
            p.y -= 0.5f * params.height;
            dtCrowdAgent* ag = m.crowd->getEditableAgent(i);
            if (ag && ag->active && finiteVec(p)) {
                const float np[3] = {p.x, p.y, p.z};
                // The controller decides where the body really is, so the crowd agent is moved
                // there before it steps. Without this, the agent would walk on while its body is
                // held back by an obstacle.
                ag->corridor.movePosition(np, m.query, &m.filter);
                dtVcopy(ag->npos, ag->corridor.getPos());
            }
        }
    }
    m.crowd->update(dt, nullptr);
    for (int i = 0; i < kMaxAgents; ++i) {
        const Entity e = m.agents[size_t(i)];
        if (e == Entity::kNone) continue;
        const dtCrowdAgent* ag = m.crowd->getAgent(i);
        if (!ag || !ag->active) continue;
        NavAgentComponent& a = world.get<NavAgentComponent>(e);
        TransformComponent& t = world.get<TransformComponent>(e);
        a.velocity = {ag->vel[0], ag->vel[1], ag->vel[2]};
        const Vec3 pos{ag->npos[0], ag->npos[1], ag->npos[2]};
        // Arrival ignores height, so a gap between the mesh and the target's y can't keep the
        // agent walking. The stopping distance is at least 0.05, because a distance of exactly
        // zero might not be met.
        const float dx = a.target.x - pos.x, dz = a.target.z - pos.z;
        const float stopping = std::max(finiteOr(a.stopping, 0.25f), 0.05f);
        if (a.moving && std::sqrt(dx * dx + dz * dz) <= stopping) {
            a.moving = false;
            m.crowd->resetMoveTarget(i);
            if (e == m.traceEntity)
                log(LogLevel::Info, "Navigation : {} arrivé à ({:.2f}, {:.2f}, {:.2f})", m.traceName, pos.x, pos.y, pos.z);
        }
        // An idle agent may still have crowd velocity, for instance when neighbours push it;
        // clearing it here keeps it from driving the controller or the turn below.
        if (!a.moving) a.velocity = {};
        // A controller receives a horizontal velocity and does its own moving. Other entities take
        // the crowd position directly, but only without a living parent, since pos is in world
        // space and t.position is relative to the parent.
        if (CharacterControllerComponent* c = world.tryGet<CharacterControllerComponent>(e))
            c->moveVelocity = {a.velocity.x, 0, a.velocity.z};
        else if (!world.alive(t.parent))
            t.position = pos;
        const float speed = std::sqrt(a.velocity.x * a.velocity.x + a.velocity.z * a.velocity.z);
        // Below 0.1 the direction of the velocity is mostly noise and would make the agent twitch.
        if (a.turnSpeed > 0 && speed > 0.1f && std::isfinite(a.turnSpeed)) {
            const Vec3 f = rotate(t.rotation, {0, 0, -1});
            // Forward is -Z, so both angles negate x and z: facing -Z is yaw 0, and moving along
            // +X wants -90 degrees.
            const float yaw = std::atan2(-f.x, -f.z);
            const float wanted = std::atan2(-a.velocity.x, -a.velocity.z);
            // Brought into [-pi, pi] to turn the short way: from 170 to -170 degrees the raw
            // difference is -340, which becomes +20.
            float diff = wanted - yaw;
            while (diff > kPi) diff -= 2 * kPi;
            while (diff < -kPi) diff += 2 * kPi;
            // turnSpeed is in degrees per second: 360 at a step of 1/60 s allows 6 degrees this
            // frame.
            const float most = a.turnSpeed * kPi / 180.0f * dt;
            diff = std::clamp(diff, -most, most);
            // Rebuilt from the yaw alone, so any pitch or roll the entity had is dropped.
            t.rotation = quatFromAxisAngle({0, 1, 0}, yaw + diff);
        }
    }
}

}  // namespace zv
