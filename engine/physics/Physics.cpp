/*
 * Mirrors the entity world into a Bullet world and keeps the two in agreement. A step first drops
 * constraints and bodies whose components no longer match, creates what is missing, sets up
 * kinematic moves and characters, runs Bullet once or twice, then writes the poses of dynamic
 * bodies back to their transforms. Components hold ids into a slot array, and an id that names no
 * body of its own entity is what asks for a new one. Hooks called from inside Bullet gather new
 * manifolds under a mutex, and these become contact events after each run.
 */
#include "physics/Physics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <LinearMath/btScalar.h>

#include "core/Log.h"
#include "ecs/Components.h"
#include "ecs/World.h"
#include "physics/Layers.h"
#include "physics/PhysicsImpl.h"
#include "physics/Ranges.h"

namespace zv {
namespace {

// Bullet's combination rules and contact hooks are process-wide: the first
// world installs ours, the last puts the previous ones back.
struct Globals {
    // Guards the count and the saved hooks below, which are shared by all worlds in the process.
    std::mutex mutex;
    int worlds = 0;
    ContactStartedCallback started = nullptr;
    ContactAddedCallback added = nullptr;
    CalculateCombinedCallback friction = nullptr;
    CalculateCombinedCallback restitution = nullptr;
    btScalar deactivationTime = 0;
};

Globals& globals() {
    static Globals g;
    return g;
}

// Geometric mean of the two frictions: 0.5 against 0.8 gives sqrt(0.4), about 0.63, and a
// frictionless side makes the pair frictionless. The floor at 0 keeps a negative product from
// turning into NaN.
btScalar combinedFriction(const btCollisionObject* a, const btCollisionObject* b) {
    return std::sqrt(std::max(a->getFriction() * b->getFriction(), btScalar(0)));
}

// The bouncier side decides: 0.1 against 0.6 gives 0.6.
btScalar combinedRestitution(const btCollisionObject* a, const btCollisionObject* b) {
    return std::max(a->getRestitution(), b->getRestitution());
}

// The hook is process-wide, so both bodies must carry the same Impl as user pointer before the
// manifold is taken; the stepping flag ignores contacts found outside runStep. Past
// kMaxContactsPerStep, further manifolds are dropped from the events, but their collisions are
// still solved.
void contactStarted(btPersistentManifold* const& manifold) {
    auto* impl = static_cast<Physics::Impl*>(manifold->getBody0()->getUserPointer());
    if (!impl || impl != manifold->getBody1()->getUserPointer() || !impl->stepping) return;
    std::lock_guard lock(impl->contactMutex);
    if (impl->started.size() < Physics::kMaxContactsPerStep) impl->started.push_back(manifold);
}

// Smooths contacts on the inner edges of triangle meshes, where a sliding
// body would otherwise bump.
bool contactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* wrap0, int, int, const btCollisionObjectWrapper* wrap1,
                  int part1, int index1) {
    if (wrap1->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE)
        btAdjustInternalEdgeContacts(point, wrap1, wrap0, part1, index1);
    // Bullet does not use this result; the adjustment has already been made in place on the point.
    return false;
}

void registerWorld() {
    Globals& g = globals();
    std::lock_guard lock(g.mutex);
    // The increment comes before the test's return, so later worlds are counted but do not save
    // our own hooks as the previous ones.
    if (g.worlds++ > 0) return;
    g.started = gContactStartedCallback;
    g.added = gContactAddedCallback;
    g.friction = gCalculateCombinedFrictionCallback;
    g.restitution = gCalculateCombinedRestitutionCallback;
    g.deactivationTime = gDeactivationTime;
    gContactStartedCallback = contactStarted;
    gContactAddedCallback = contactAdded;
    gCalculateCombinedFrictionCallback = combinedFriction;
    gCalculateCombinedRestitutionCallback = combinedRestitution;
    // Seconds a body must stay slow before Bullet lets it sleep.
    gDeactivationTime = 0.5f;
}

void unregisterWorld() {
    Globals& g = globals();
    std::lock_guard lock(g.mutex);
    // Only the last world to go restores the saved values; with two worlds alive, the first to be
    // destroyed takes the count from 2 to 1 and leaves the hooks in place.
    if (--g.worlds > 0) return;
    gContactStartedCallback = g.started;
    gContactAddedCallback = g.added;
    gCalculateCombinedFrictionCallback = g.friction;
    gCalculateCombinedRestitutionCallback = g.restitution;
    gDeactivationTime = g.deactivationTime;
}

// The layer rule, and no contacts between two bodies that nothing moves
// unless one of them is a sensor.
struct PairFilter final : btOverlapFilterCallback {
    // The collision filter group carries the object layer built by makeObjectLayer, not Bullet's
    // usual bit group, so it is handed straight to the layer rule.
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if (!objectLayersCollide(uint16_t(p0->m_collisionFilterGroup), uint16_t(p1->m_collisionFilterGroup)))
            return false;
        // The parts of one ragdoll never meet each other.
        const int g0 = static_cast<const btCollisionObject*>(p0->m_clientObject)->getUserIndex2();
        // Zero and negative indices mean no group; without the test for > 0, bodies sharing
        // Bullet's default of -1 would all ignore each other.
        if (g0 > 0 && g0 == static_cast<const btCollisionObject*>(p1->m_clientObject)->getUserIndex2()) return false;
        return acts(p0) || acts(p1);
    }
    // True for a dynamic body and for a sensor, which Bullet marks with the no-contact-response
    // flag. A kinematic platform against a static wall gives false on both sides and is refused,
    // while a kinematic sensor against that wall is kept.
    static bool acts(const btBroadphaseProxy* p) {
        const auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
        return !o->isStaticOrKinematicObject() || (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE);
    }
};

// Bodies move at most at the speed caps: whatever a step's forces, contacts
// and joints gave them is capped before it turns into motion.
struct CappedWorld final : btDiscreteDynamicsWorld {
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    // Runs after the solver has set the new velocities and before they move anything, so an
    // excessive velocity is cut before it can carry a body away.
    void integrateTransforms(btScalar dt) override {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* b = m_nonStaticRigidBodies[i];
            if (b->isActive() && !b->isStaticOrKinematicObject()) clampSpeeds(*b);
        }
        btDiscreteDynamicsWorld::integrateTransforms(dt);
    }
};

// Dynamic (1) ranks 2, kinematic (2) ranks 1, anything else 0. collectContacts uses this to choose
// which body is reported first.
int motionRank(uint8_t type) { return type == 1 ? 2 : (type == 2 ? 1 : 0); }

}  // namespace

ShapeData::~ShapeData() = default;

// The masks are copied so that step can notice a later change of the table. The pair cache keeps
// only a raw pointer to the filter, so pairFilter must stay alive as long as pairs are tested.
Physics::Impl::Impl(PhysicsSettings s) : settings(std::move(s)) {
    filteredMasks = collisionLayers().masks;
    registerWorld();
    pairFilter = std::make_unique<PairFilter>();
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(pairFilter.get());
    world = std::make_unique<CappedWorld>(&dispatcher, &broadphase, &solver, &configuration);
    world->setGravity({0, -9.81f, 0});
    // Sleeping bodies keep their boxes; every call that moves one refreshes it.
    world->setForceUpdateAllAabbs(false);
    // A comma-separated list of entity names, for tests of whole runs.
    if (const char* names = std::getenv("ZV_PHYSICS_TRACE")) {
        traceBodies = true;
        std::string list = names;
        // Empty names are skipped: "crate,,door" yields crate from 0 to 5, nothing at 6, then door
        // from 7 to 11. When no comma is left, find returns npos and min turns it into the list's
        // length, so start becomes 12 and the loop ends.
        for (size_t start = 0; start <= list.size();) {
            const size_t end = std::min(list.find(',', start), list.size());
            if (end > start) trace.push_back(list.substr(start, end - start));
            start = end + 1;
        }
    }
}

// Constraints refer to bodies, so they go first. The Bullet world must still exist while bodies
// are removed from it, and the hooks are released once it is gone.
Physics::Impl::~Impl() {
    destroyConstraints();
    for (uint32_t i = 0; i < slots.size(); ++i)
        if (slots[i].body) destroyBody(i);
    world.reset();
    unregisterWorld();
}

// The low 16 bits choose the slot, but the whole id must match: 0x00030005 looks in slot 5 and is
// accepted only if that slot currently holds exactly this id. A handle left over from a previous
// occupant with another id therefore gives null.
BodyRecord* Physics::Impl::record(uint32_t id) {
    const uint32_t slot = id & 0xFFFF;
    if (id == kNoHandle || slot >= slots.size()) return nullptr;
    BodyRecord& r = slots[slot];
    return r.body && r.id == id ? &r : nullptr;
}

const BodyRecord* Physics::Impl::record(uint32_t id) const { return const_cast<Impl*>(this)->record(id); }

// The entity check matters for copied components: the copy carries a valid id, but the body
// belongs to the original entity, so the copy gets null.
BodyRecord* Physics::Impl::recordOf(const World& w, Entity e) {
    const RigidBodyComponent* rb = w.alive(e) ? w.tryGet<RigidBodyComponent>(e) : nullptr;
    if (!rb) return nullptr;
    BodyRecord* r = record(rb->body);
    return r && r->entity == e ? r : nullptr;
}

const BodyRecord* Physics::Impl::recordOf(const World& w, Entity e) const {
    return const_cast<Impl*>(this)->recordOf(w, e);
}

// The slot must hold a body. What is attached to it is released first, then it leaves the Bullet
// world, and the shape goes last because the body points to it without owning it.
void Physics::Impl::destroyBody(uint32_t slot) {
    BodyRecord& r = slots[slot];
    detachFromBody(r.body.get());
    world->removeRigidBody(r.body.get());
    r.body.reset();
    r.shape.reset();
    r.entity = Entity::kNone;
    r.id = kNoHandle;
    freeSlots.push_back(slot);
    --liveBodies;
}

void Physics::Impl::writePose(World& w, Entity e, Vec3 position, Quat rotation) {
    TransformComponent& t = w.get<TransformComponent>(e);
    // The given pose is in world space, while a child's transform is relative to its parent. With
    // an unrotated, unscaled parent at (10, 0, 0), a body at (12, 1, 0) is stored as (2, 1, 0).
    // The decomposed scale is discarded, so the entity keeps its own.
    if (w.alive(t.parent)) {
        Vec3 scale;
        decompose(inverse(w.worldMatrix(t.parent)) * Mat4::fromTrs(position, rotation, {1, 1, 1}), t.position,
                  t.rotation, scale);
    } else {
        t.position = position;
        t.rotation = rotation;
    }
}

void Physics::Impl::refilterPairs() {
    struct Refused final : btOverlapCallback {
        const btOverlapFilterCallback& filter;
        explicit Refused(const btOverlapFilterCallback& f) : filter(f) {}
        bool processOverlap(btBroadphasePair& pair) override {
            // Returning true tells the pair cache to delete the pair, hence the negation.
            return !filter.needBroadphaseCollision(pair.m_pProxy0, pair.m_pProxy1);
        }
    } refused(*pairFilter);
    broadphase.getOverlappingPairCache()->processAllOverlappingPairs(&refused, &dispatcher);
    btCollisionObjectArray& objects = world->getCollisionObjectArray();
    // Deleting pairs is not enough when the table becomes more permissive: objects that already
    // overlap have no pair yet. Forcing each box to update makes the broad phase look for partners
    // again, and waking the bodies lets a sleeper fall through or react to what changed.
    for (int i = 0; i < objects.size(); ++i) {
        btCollisionObject* o = objects[i];
        if (btBroadphaseProxy* proxy = o->getBroadphaseHandle())
            broadphase.setAabbForceUpdate(proxy, proxy->m_aabbMin, proxy->m_aabbMax, &dispatcher);
        if (!o->isStaticObject()) o->activate(true);
    }
}

void Physics::Impl::runStep(float dt) {
    {
        std::lock_guard lock(contactMutex);
        // Manifold pointers are good only for the step that reported them, so leftovers are
        // dropped before Bullet runs again.
        started.clear();
    }
    stepping = true;
    // With zero substeps allowed, Bullet makes a single step of exactly dt instead of accumulating
    // time towards its fixed step.
    world->stepSimulation(dt, 0);
    stepping = false;
}

// Does nothing for a healthy body. After a restore, the box is refreshed by hand because automatic
// updates are limited to active bodies; the warning is given once per record.
void Physics::Impl::restoreBroken(World& w, BodyRecord& r) {
    if (!restoreIfBroken(*r.body, r.lastGood)) return;
    if (!r.warnedReset)
        log(LogLevel::Warn, "Physique : pose ou vitesse non finie de {}, corps remis à sa dernière pose, au repos",
            w.name(r.entity));
    r.warnedReset = true;
    world->updateSingleAabb(r.body.get());
}

void Physics::Impl::collectContacts(std::vector<ContactEvent>& out) {
    std::lock_guard lock(contactMutex);
    for (btPersistentManifold* m : started) {
        // A manifold can lose its points again before the step ends, and then there is no point to
        // report.
        if (m->getNumContacts() == 0) continue;
        // User index 3 is the body's slot number, so a body that passes the test in contactStarted
        // must have it set.
        const BodyRecord* r0 = &slots[uint32_t(m->getBody0()->getUserIndex3())];
        const BodyRecord* r1 = &slots[uint32_t(m->getBody1()->getUserIndex3())];
        // Puts the more mobile body first, and the lower id first between equals, so the order
        // does not depend on Bullet's. A static body 0 and a dynamic body 1 are swapped.
        const bool swap = motionRank(r1->type) > motionRank(r0->type) ||
                          (motionRank(r1->type) == motionRank(r0->type) && r1->id < r0->id);
        const btManifoldPoint& p = m->getContactPoint(0);
        const BodyRecord* a = swap ? r1 : r0;
        const BodyRecord* b = swap ? r0 : r1;
        ContactEvent ev;
        ev.a = a->entity;
        ev.b = b->entity;
        ev.point = fromBt(swap ? p.getPositionWorldOnB() : p.getPositionWorldOnA());
        // Bullet's normal points from its body 1 towards its body 0. The sign is chosen so that
        // the event's normal points from a to b in both cases.
        ev.normal = normalize(fromBt(swap ? p.m_normalWorldOnB : -p.m_normalWorldOnB));
        const btVector3 va = a->velocityAtStart(), vb = b->velocityAtStart();
        // Uses velocities from before the solver, which has already removed the approach speed by
        // now. A crate falling at 5 onto a still floor has vb - va = (0, 5, 0) and normal (0, -1,
        // 0), giving 5.
        ev.speed = std::fabs(dot(fromBt(vb - va), ev.normal));
        out.push_back(ev);
    }
    started.clear();
}

Physics::Physics(PhysicsSettings settings) : impl(std::make_unique<Impl>(std::move(settings))) {
    // Bullet as packaged by Debian runs the step on the calling thread only.
    log(LogLevel::Info, "Physique : Bullet {}.{:02}, {} threads", btGetVersion() / 100, btGetVersion() % 100,
        threadCount());
}

Physics::~Physics() = default;

// liveBodies counts occupied slots only; ragdoll parts are kept outside the slots and are added
// here.
uint32_t Physics::bodyCount() const {
    uint32_t parts = 0;
    for (const RagdollRecord& r : impl->ragdolls) parts += uint32_t(r.parts.size());
    return impl->liveBodies + parts;
}

uint32_t Physics::threadCount() const { return 1; }

// Empties the simulation but keeps the components. Their handles are reset and broken joints are
// made whole, so the next step builds everything again from the components. Resetting the refusal
// counters and the warned set allows their warnings to appear again.
void Physics::clear(World& world) {
    Impl& m = *impl;
    m.destroyConstraints();
    for (uint32_t i = 0; i < m.slots.size(); ++i)
        if (m.slots[i].body) m.destroyBody(i);
    m.refusedThisStep = m.refusedReported = 0;
    m.warned.clear();
    world.each<JointComponent>([](Entity, JointComponent& j) {
        j.constraint = kNoHandle;
        j.broken = false;
    });
    world.each<VehicleComponent>([](Entity, VehicleComponent& v) { v.vehicle = kNoHandle; });
    world.each<RagdollComponent>([&](Entity e, RagdollComponent& r) {
        r.ragdoll = kNoHandle;
        if (AnimatorComponent* a = world.tryGet<AnimatorComponent>(e)) a->enabled = true;
    });
    world.each<RigidBodyComponent>([](Entity, RigidBodyComponent& rb) { rb.body = kNoHandle; });
    m.characters.clear();
    world.each<CharacterControllerComponent>([](Entity, CharacterControllerComponent& c) {
        c.handle = kNoHandle;
        c.velocity = {};
        c.onGround = false;
    });
    contacts.clear();
}

void Physics::step(World& world, float dt) {
    Impl& m = *impl;
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(dt > 0.0f) || !std::isfinite(dt)) {
        log(LogLevel::Warn, "Physique : pas de temps invalide ({}), pas ignoré", dt);
        return;
    }

    if (collisionLayers().masks != m.filteredMasks) {
        m.filteredMasks = collisionLayers().masks;
        m.refilterPairs();
    }

    // What holds bodies goes before the bodies it holds.
    m.removeStaleJoints(world);
    m.removeStaleVehicles(world);
    m.removeStaleRagdolls(world);

    // One walk over the components finds the bodies that still match; an id
    // that names no body of its entity (a reset or a copied component) asks
    // for a new body. Making bodies touches no rigid-body component but the
    // one being made, so the walk is in place.
    const uint32_t stamp = ++m.syncStamp;
    m.pending.clear();
    world.view<RigidBodyComponent>().each([&](Entity e, RigidBodyComponent& rb) {
        BodyRecord* r = m.record(rb.body);
        if (r && r->entity == e) r->seen = stamp;
        else m.pending.push_back(e);
    });
    // Bodies whose entity died, lost its component or no longer names the body.
    for (uint32_t i = 0; i < m.slots.size(); ++i)
        if (m.slots[i].body && m.slots[i].seen != stamp) m.destroyBody(i);
    m.refusedThisStep = 0;
    for (const Entity e : m.pending) {
        RigidBodyComponent& rb = world.get<RigidBodyComponent>(e);
        // Creation follows the removal pass, so slots freed in this step can be reused. If no body
        // results, the id names nothing and the entity becomes pending again next step.
        rb.body = m.createBody(world, e, rb);
        if (BodyRecord* r = m.record(rb.body)) r->seen = stamp;
    }
    // The bodies left out wait for room; one line says how many, again only when more are.
    if (m.refusedThisStep > m.refusedReported)
        log(LogLevel::Warn, "Physique : trop de corps, {} ignorés au-delà de {} (premier : {})", m.refusedThisStep,
            m.settings.maxBodies, m.firstRefused);
    // Three refusals are logged once and stay silent while the count is three; five are logged
    // again. If the count falls to zero, a single new refusal is reported.
    m.refusedReported = m.refusedThisStep;

    // Joints, vehicles and ragdolls for new or reset components.
    world.each<JointComponent>([&](Entity e, JointComponent& j) {
        // The broken flag keeps a joint that gave way from being rebuilt at the next step.
        if (j.constraint == kNoHandle && !j.broken) m.createJoint(world, e, j);
    });
    world.each<VehicleComponent>([&](Entity e, VehicleComponent& v) {
        if (v.vehicle != kNoHandle) return;
        RigidBodyComponent* rb = world.tryGet<RigidBodyComponent>(e);
        if (rb && rb->type == 1) {
            if (m.record(rb->body)) m.createVehicle(world, e, v, *rb);  // else its body waits for room
        } else if (m.warnOnce(e, Impl::WarnTopic::VehicleBody)) {
            log(LogLevel::Warn, "Physique : le véhicule de {} n'a pas de corps dynamique, véhicule ignoré",
                world.name(e));
        }
    });
    world.each<RagdollComponent>([&](Entity e, RagdollComponent& r) {
        if (r.active && r.ragdoll == kNoHandle) m.createRagdoll(world, e, r);
    });
    m.vehicleInputs(world);

    // Kinematic bodies go where their entity is; Bullet derives their velocity
    // from the move, so they push what they meet.
    m.kinematicMoves.clear();
    for (BodyRecord& r : m.slots) {
        if (!r.body || r.type != 2) continue;
        Vec3 position, scale;
        Quat rotation;
        decompose(world.worldMatrix(r.entity), position, rotation, scale);
        // The body stays where it was, since no move is queued. A usable pose rearms the warning.
        if (!finite(position) || !finite(rotation)) {
            if (!r.warnedPose)
                log(LogLevel::Warn, "Physique : position non finie de {} ignorée", world.name(r.entity));
            r.warnedPose = true;
            continue;
        }
        r.warnedPose = false;
        if (!(std::max({std::fabs(position.x), std::fabs(position.y), std::fabs(position.z)}) <= kMaxPosition))
            position = RangeCheck("RigidBody", world.name(r.entity), &r.reportedPose)
                           .clampEach("position", position, kMaxPosition);
        rotation = normalize(rotation);
        // Bullet places a body at its shape's centre, so the offset is rotated and added to the
        // entity's position. The starting pose is saved because the body's own transform changes
        // between collision steps. The record pointer relies on slots not being resized before the
        // list is cleared.
        m.kinematicMoves.push_back({&r, r.body->getWorldTransform(),
                                    btTransform(toBt(rotation), toBt(position + rotate(rotation, r.shape->centre)))});
    }

    // Characters move against the world as it stands before this step.
    m.syncCharacters(world);
    m.stepCharacters(world, dt);

    // A long step runs as two: kinematic bodies cover half their way in each.
    const int collisionSteps = dt > 0.02f ? 2 : 1;
    for (int s = 0; s < collisionSteps; ++s) {
        // For dt = 0.03 there are two steps of 0.015, with f = 0.5 and then 1, so the last one
        // ends exactly on the target.
        const btScalar f = btScalar(s + 1) / btScalar(collisionSteps);
        for (const Impl::KinematicMove& k : m.kinematicMoves) {
            const btVector3 origin = k.from.getOrigin().lerp(k.to.getOrigin(), f);
            k.record->body->setWorldTransform(btTransform(k.from.getRotation().slerp(k.to.getRotation(), f), origin));
        }
        m.runStep(dt / float(collisionSteps));
        // Must follow each runStep, because the next one clears the gathered manifolds. Events are
        // appended to those already in contacts.
        m.collectContacts(contacts);
    }
    m.kinematicMoves.clear();

    // The velocity a body leaves a step with is the one it starts the next
    // with, unless a call changes it meanwhile (those calls update it too);
    // a sleeping body has none.
    for (BodyRecord& r : m.slots) {
        if (!r.body || r.type != 1) continue;
        // A sleeping body has not moved, so its transform is not rewritten either.
        if (!r.body->isActive()) {
            r.velocityBefore.setZero();
            continue;
        }
        // Comes before the pose is read, so that the restored values, not the broken ones, reach
        // the entity's transform.
        m.restoreBroken(world, r);
        clampSpeeds(*r.body);
        r.velocityBefore = r.body->getLinearVelocity();
        const btTransform& t = r.body->getWorldTransform();
        const Quat rotation = normalize(fromBt(t.getRotation()));
        // The reverse of the kinematic offset: with an unrotated body at (5, 3, 0) and a shape
        // centre of (0, 1, 0), the entity is placed at (5, 2, 0).
        m.writePose(world, r.entity, fromBt(t.getOrigin()) - rotate(rotation, r.shape->centre), rotation);
    }

    // Receives the length of one collision step, not the whole dt: 0.015 when a step of 0.03 was
    // split in two.
    m.breakJoints(world, dt / float(collisionSteps));
    m.vehicleResults(world);
    m.updateRagdollPoses(world);

    ++m.stepCount;
    for (const std::string& name : m.trace) {
        const Entity e = world.find(name);
        if (const TransformComponent* t = world.tryGet<TransformComponent>(e))
            log(LogLevel::Info, "Physique : pas {} : {} à ({:.4f}, {:.4f}, {:.4f})", m.stepCount, name, t->position.x,
                t->position.y, t->position.z);
        m.traceRagdoll(world, e, name);
    }
    // Logs the count only when it differs from the last one logged, which keeps long traced runs
    // readable.
    if (m.traceBodies && bodyCount() != m.tracedBodies) {
        m.tracedBodies = bodyCount();
        log(LogLevel::Info, "Physique : {} corps (pas {})", m.tracedBodies, m.stepCount);
    }
}

}  // namespace zv
