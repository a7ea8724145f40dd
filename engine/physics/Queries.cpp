// Forces, overrides and questions asked of the physics world between steps.

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include "core/Log.h"
#include "ecs/Components.h"
#include "ecs/World.h"
#include "physics/Layers.h"
#include "physics/PhysicsImpl.h"
#include "physics/Ranges.h"

namespace zv {
namespace {

// Dynamic bodies only: a force changes motion, so it wakes the body.
btRigidBody* dynamicBody(BodyRecord* r) {
    // A null record gives null, so callers pass the result of recordOf straight in and test only
    // the pointer they get back.
    if (!r || r->type != 1) return nullptr;
    r->body->activate(true);
    return r->body.get();
}

// The next step starts from the velocity a call gave, and so does what a
// car's chassis reports.
void keepVelocity(Physics::Impl& m, BodyRecord* r) {
    if (!r || r->type != 1) return;
    // velocityAtStart hands this value to the contact speeds of a dynamic body, so it has to
    // follow a velocity set between steps.
    r->velocityBefore = r->body->getLinearVelocity();
    // linearVelocity answers for a chassis from the vehicle record, so without this copy a read
    // right after a set would return the old velocity.
    for (VehicleRecord& v : m.vehicles)
        if (chassisOf(v) == r->body.get()) v.velocity = fromBt(r->velocityBefore);
}

// The vector whose image under `m` is at most `most` long, v's direction kept.
Vec3 clampImage(Vec3 v, const btMatrix3x3& m, float most) {
    const float big = std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
    if (!(big > 0)) return v;
    // With v = (0, 200, 0), a matrix that halves and most = 50, big is 200 and image 0.5; 0.5 ×
    // 200 passes 50, so the result is (0, 1, 0) × (50 / 0.5) = (0, 100, 0), whose image is 50
    // long. A matrix that maps v to zero leaves v as it is and never reaches the division.
    const float image = float((m * toBt(v / big)).length());  // per unit of big
    return image * big > most ? (v / big) * (most / image) : v;
}

// Collects the bodies whose world bounds meet the sphere.
struct SphereCollector final : btBroadphaseAabbCallback {
    btVector3 centre;
    btScalar radius = 0;
    std::vector<const btCollisionObject*> found;
    bool process(const btBroadphaseProxy* proxy) override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        btVector3 lo, hi;
        // The tree selects by box against box, so the sphere test is made here on bounds taken
        // afresh from the shape and its current transform.
        o->getCollisionShape()->getAabb(o->getWorldTransform(), lo, hi);
        btVector3 nearest = centre;
        // Clamping the centre into the bounds gives their nearest point. For radius 1 at the
        // origin and a lower corner at (0.8, 0.8, 0), that point is 1.28 away squared: the boxes
        // overlap, but the body is left out.
        nearest.setMax(lo);
        nearest.setMin(hi);
        if ((nearest - centre).length2() <= radius * radius) found.push_back(o);
        return true;
    }
};

std::vector<const btCollisionObject*> bodiesNear(const Physics::Impl& m, Vec3 centre, float radius) {
    SphereCollector c;
    c.centre = toBt(centre);
    c.radius = radius;
    const btVector3 r(radius, radius, radius);
    // The cast is there because aabbTest is not a const method. A radius of 0 makes this a point
    // query, which raycast uses to find the bodies around its origin.
    const_cast<btDbvtBroadphase&>(m.broadphase).aabbTest(c.centre - r, c.centre + r, c);
    return std::move(c.found);
}

struct ClosestRay final : btCollisionWorld::ClosestRayResultCallback {
    ClosestRay(const btVector3& from, const btVector3& to, uint16_t mask, const btCollisionObject* skip)
        : ClosestRayResultCallback(from, to), layerMask(mask), ignored(skip) {}
    // This replaces the base class's group and mask test altogether: only the caller's layer mask
    // and the one skipped object decide. A null `ignored` skips nothing.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return proxy->m_clientObject != ignored && maskAccepts(layerMask, uint16_t(proxy->m_collisionFilterGroup));
    }
    uint16_t layerMask;
    const btCollisionObject* ignored;
};

}  // namespace

// m_range keeps a pointer to m_reported, which starts at 1 when this entity and site already had
// their range line. The order of the members matters: m_site goes into the key for m_reported, and
// m_reported must hold its value before m_range gets its address.
CallCheck::CallCheck(Physics::Impl& m, const World& w, Entity e, Physics::Impl::WarnTopic site,
                     const char* component)
    : m_impl(m), m_entity(e), m_site(uint8_t(site)),
      m_reported(m.warned.contains(Physics::Impl::warnKey(e, m_site)) ? 1u : 0u),
      m_range(component, w.name(e), &m_reported) {}

CallCheck::~CallCheck() {
    // Carries the bit over to the world's set, so that the next CallCheck for the same entity and
    // site starts out as reported.
    if (m_reported) m_impl.warned.insert(Physics::Impl::warnKey(m_entity, m_site));
}

bool CallCheck::refused(const char* what, Vec3 v) {
    if (finite(v)) return false;
    // The 0x80 bit gives the refusal its own key, so a range line does not silence it, nor the
    // reverse. For entity id 3 and Force (5) the keys are 773 for the range and 901 for the
    // refusal.
    if (m_impl.warned.insert(Physics::Impl::warnKey(m_entity, m_site | 0x80)).second)
        log(LogLevel::Warn, "Physique : {} ({})", what, m_range.entity());
    return true;
}

// Example: a 2 kg body at rest, free on all axes, gets 3000 along x. The first cut leaves 2 × 500
// × 2 = 2000, which would give 1000 m/s; clampSpeeds brings that to 500, and the note reports 500
// × 2 = 1000 as the momentum given.
void applyImpulseWithin(btRigidBody& b, Vec3 impulse, RangeCheck& check) {
    const btScalar mass = b.getInvMass() > 0 ? 1 / b.getInvMass() : 0;
    // Twice the cap's momentum overshoots it whatever the body's motion; cut
    // first, so that nothing below overflows.
    const Vec3 j = RangeCheck::withinLength(impulse, 2.0f * kMaxLinearSpeed * float(mass));
    const btVector3 before = b.getLinearVelocity();
    b.applyCentralImpulse(toBt(j));
    const bool capped = clampSpeeds(b);
    // Both tests are needed: a body moving at 500 against the impulse ends at exactly 500 the
    // other way after the first cut, so the cap does not act although the impulse was shortened.
    if (capped || !(j == impulse))
        check.note("impulsion", RangeCheck::text(impulse),
                   RangeCheck::text(fromBt((b.getLinearVelocity() - before) * mass)));
}

void Physics::addForce(World& world, Entity e, Vec3 force) {
    // The check comes before the body is looked up, so a non-finite value is reported even for an
    // entity without a body.
    CallCheck check(*impl, world, e, Impl::WarnTopic::Force, "RigidBody");
    if (check.refused("force non fini ignoré", force)) return;
    // Dividing the acceleration limit by the inverse mass gives the largest force: 30000 m/s² on a
    // 2 kg body allows 60000 N. Bullet sums forces until the step, so the limit holds for each
    // call and not for their total.
    if (btRigidBody* b = dynamicBody(impl->recordOf(world, e)))
        b->applyCentralForce(
            toBt(check.range().clampLength("force", force, kMaxLinearAcceleration / b->getInvMass())));
}

void Physics::addImpulse(World& world, Entity e, Vec3 impulse) {
    CallCheck check(*impl, world, e, Impl::WarnTopic::Impulse, "RigidBody");
    if (check.refused("impulsion non fini ignoré", impulse)) return;
    BodyRecord* r = impl->recordOf(world, e);
    if (btRigidBody* b = dynamicBody(r)) applyImpulseWithin(*b, impulse, check.range());
    // Has to come after the impulse, since it copies the velocity the body has now; a null record
    // is accepted.
    keepVelocity(*impl, r);
}

void Physics::addTorque(World& world, Entity e, Vec3 torque) {
    CallCheck check(*impl, world, e, Impl::WarnTopic::Torque, "RigidBody");
    if (check.refused("couple non fini ignoré", torque)) return;
    btRigidBody* b = dynamicBody(impl->recordOf(world, e));
    if (!b) return;
    // The limit is on angular acceleration, the inverse inertia times the torque, so the torque
    // allowed depends on the axis it turns about.
    const Vec3 within = clampImage(torque, b->getInvInertiaTensorWorld(), kMaxAngularAcceleration);
    if (!(within == torque)) check.range().note("couple", RangeCheck::text(torque), RangeCheck::text(within));
    b->applyTorque(toBt(within));
}

void Physics::setLinearVelocity(World& world, Entity e, Vec3 velocity) {
    CallCheck check(*impl, world, e, Impl::WarnTopic::Velocity, "RigidBody");
    if (check.refused("vitesse non fini ignoré", velocity)) return;
    BodyRecord* r = impl->recordOf(world, e);
    if (btRigidBody* b = dynamicBody(r))
        b->setLinearVelocity(toBt(check.range().clampLength("vitesse", velocity, kMaxLinearSpeed)));
    keepVelocity(*impl, r);
}

void Physics::setAngularVelocity(World& world, Entity e, Vec3 radiansPerSecond) {
    CallCheck check(*impl, world, e, Impl::WarnTopic::Spin, "RigidBody");
    if (check.refused("vitesse angulaire non fini ignoré", radiansPerSecond)) return;
    // A body whose rotation is locked keeps it locked.
    if (btRigidBody* b = dynamicBody(impl->recordOf(world, e)))
        b->setAngularVelocity(
            toBt(check.range().clampLength("vitesse angulaire", radiansPerSecond, kMaxAngularSpeed)) *
            b->getAngularFactor());
}

Vec3 Physics::linearVelocity(World& world, Entity e) const {
    if (const BodyRecord* r = impl->recordOf(world, e)) {
        if (r->type == 0) return {};
        // A car's chassis carries the push its suspension gives for the next step.
        for (const VehicleRecord& v : impl->vehicles)
            if (chassisOf(v) == r->body.get()) return v.velocity;
        return fromBt(r->body->getLinearVelocity());
    }
    // Reached only without a body record: an entity that has both a body and a controller reports
    // the body's velocity.
    if (const auto* c = world.tryGet<CharacterControllerComponent>(e)) return c->velocity;
    return {};
}

void Physics::setPosition(World& world, Entity e, Vec3 p) {
    CallCheck check(*impl, world, e, Impl::WarnTopic::Position, "Transform");
    if (check.refused("position non fini ignoré", p)) return;
    // p itself is replaced, so the body or character and the transform all get the same clamped
    // position.
    p = check.range().clampEach("position", p, kMaxPosition);
    if (BodyRecord* r = impl->recordOf(world, e)) {
        btTransform t = r->body->getWorldTransform();
        const Quat rotation = normalize(fromBt(t.getRotation()));
        // The body's origin is the shape centre, not the entity's origin. With a centre of (0, 1,
        // 0) and a quarter turn about +Z the offset is (-1, 0, 0), so p = (5, 0, 0) puts the body
        // at (4, 0, 0).
        t.setOrigin(toBt(p + rotate(rotation, r->shape->centre)));
        r->body->setWorldTransform(t);
        // A kinematic body jumps: no velocity from the teleport.
        r->body->setInterpolationWorldTransform(t);
        if (r->type != 0) r->body->activate(true);
        // Refreshes the broadphase bounds now, so that sphere and ray queries made before the next
        // step find the body at its new place.
        impl->world->updateSingleAabb(r->body.get());
    } else if (CharacterRecord* c = impl->characterOf(world, e)) {
        c->position = p;
        c->velocity = {};
        // linearVelocity reads the component, not the record, so both are zeroed.
        world.get<CharacterControllerComponent>(e).velocity = {};
    }
    if (TransformComponent* t = world.tryGet<TransformComponent>(e)) t->position = p;
}

void Physics::explosion(World& world, Vec3 centre, float radius, float force) {
    if (!finite(centre)) {
        log(LogLevel::Warn, "Physique : centre d'explosion non fini ignoré");
        return;
    }
    if (!std::isfinite(radius) || !std::isfinite(force)) {
        log(LogLevel::Warn, "Physique : explosion non finie ignorée");
        return;
    }
    if (!(radius > 0.0f)) return;  // the fall-off divides by the radius
    for (const btCollisionObject* o : bodiesNear(*impl, centre, radius)) {
        // Ragdoll parts belong to no body record.
        BodyRecord* r = o->getUserIndex3() >= 0 ? &impl->slots[uint32_t(o->getUserIndex3())] : nullptr;
        btRigidBody* body = r ? r->body.get() : const_cast<btRigidBody*>(btRigidBody::upcast(o));
        // Ragdoll parts have no motion type to test, so their inverse mass tells whether an
        // impulse can move them.
        if ((r && r->type != 1) || !body || body->getInvMass() <= 0) continue;
        const Vec3 c = fromBt(body->getCenterOfMassPosition());
        const float d = length(c - centre);
        // The query accepts a body whose bounds touch the sphere, but the fall-off uses its centre
        // of mass; beyond the radius the factor would turn negative and pull the body in.
        if (d > radius) continue;
        const Vec3 dir = d > 0.001f ? (c - centre) / d : Vec3{0, 1, 0};
        // With force 100, radius 10 and a body at 5 along +X, the impulse is 100 × 0.5 × (1, 0.3,
        // 0) = (50, 15, 0). The direction is not made unit again after the upward 0.3. This is
        // momentum, so a lighter body gains more speed.
        const Vec3 impulse = force * (1.0f - d / radius) * Vec3{dir.x, dir.y + 0.3f, dir.z};
        body->activate(true);
        CallCheck check(*impl, world, Entity{uint32_t(o->getUserIndex())}, Impl::WarnTopic::Explosion,
                        r ? "RigidBody" : "Ragdoll");
        applyImpulseWithin(*body, impulse, check.range());
        keepVelocity(*impl, r);
    }
}

std::vector<Entity> Physics::overlapSphere(Vec3 centre, float radius, uint16_t layerMask) const {
    std::vector<Entity> out;
    if (!finite(centre) || !std::isfinite(radius)) {
        log(LogLevel::Warn, "Physique : recherche non finie ignorée");
        return out;
    }
    if (radius < 0.0f) return out;
    for (const btCollisionObject* o : bodiesNear(*impl, centre, radius)) {
        if (!maskAccepts(layerMask, uint16_t(o->getBroadphaseHandle()->m_collisionFilterGroup))) continue;
        const Entity e{uint32_t(o->getUserIndex())};
        // Several objects may carry the same entity; keeping the first occurrence preserves the
        // order found.
        if (std::find(out.begin(), out.end(), e) == out.end()) out.push_back(e);
    }
    return out;
}

bool Physics::raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit, Entity ignored,
                      int layerMask) const {
    if (!finite(origin) || !finite(direction) || !std::isfinite(maxDistance)) {
        log(LogLevel::Warn, "Physique : rayon non fini ignoré");
        return false;
    }
    direction = normalize(direction);
    // A direction without length has nothing to follow and counts as a miss. Any other length will
    // do, since distances are measured along the unit vector.
    if (direction == Vec3{} || !(maxDistance > 0.0f)) return false;
    const uint16_t mask = uint16_t(layerMask & 0xFFFF);

    const btCollisionObject* skip = nullptr;
    // No World is passed in, so recordOf cannot be used and the slots are searched for the entity.
    // Free slots have a null body and are passed over.
    if (ignored != Entity::kNone)
        for (const BodyRecord& r : impl->slots)
            if (r.body && r.entity == ignored) skip = r.body.get();

    // A ray that starts inside a solid body hits it at once.
    for (const btCollisionObject* o : bodiesNear(*impl, origin, 0.0f)) {
        // The convex test also guards the cast below, which is valid for convex shapes only.
        // Meshes and height fields are left to the ray test.
        if (o == skip || !o->getCollisionShape()->isConvex() ||
            !maskAccepts(mask, uint16_t(o->getBroadphaseHandle()->m_collisionFilterGroup)))
            continue;
        btGjkEpaSolver2::sResults result;
        const auto* shape = static_cast<const btConvexShape*>(o->getCollisionShape());
        if (btGjkEpaSolver2::SignedDistance(toBt(origin), 0, shape, o->getWorldTransform(), result) < 0) {
            hit.entity = Entity{uint32_t(o->getUserIndex())};
            hit.point = origin;
            hit.distance = 0;
            const Vec3 n = normalize(fromBt(result.normal));
            // When the solver gives no usable normal, the hit faces back along the ray.
            hit.normal = n == Vec3{} ? -direction : n;
            return true;
        }
    }

    const btVector3 from = toBt(origin), to = toBt(origin + direction * maxDistance);
    ClosestRay ray(from, to, mask, skip);
    impl->world->rayTest(from, to, ray);
    if (!ray.hasHit()) return false;
    const float f = ray.m_closestHitFraction;
    // The fraction runs over the whole segment: 0.25 of a maxDistance of 20 is a hit at 5.
    hit.point = origin + direction * (f * maxDistance);
    hit.distance = f * maxDistance;
    const Vec3 n = normalize(fromBt(ray.m_hitNormalWorld));
    hit.normal = n == Vec3{} ? Vec3{0, 1, 0} : n;
    hit.entity = Entity{uint32_t(ray.m_collisionObject->getUserIndex())};
    return true;
}

void Physics::debugBounds(std::vector<DebugLine>& out) const {
    // Corners 0 to 3 go round the face at the lowest z and 4 to 7 round the one at the highest, in
    // the same order, so the last four edges join i to i + 4.
    static constexpr int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                          {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    auto box = [&](const btRigidBody& body, uint32_t colour) {
        btVector3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        if (body.getCollisionShape()) body.getCollisionShape()->getAabb(body.getWorldTransform(), lo, hi);
        const Vec3 a = fromBt(lo), b = fromBt(hi);
        const Vec3 corners[8] = {{a.x, a.y, a.z}, {b.x, a.y, a.z}, {b.x, b.y, a.z}, {a.x, b.y, a.z},
                                 {a.x, a.y, b.z}, {b.x, a.y, b.z}, {b.x, b.y, b.z}, {a.x, b.y, b.z}};
        for (const auto& edge : kEdges) out.push_back({corners[edge[0]], corners[edge[1]], colour});
    };
    for (const BodyRecord& r : impl->slots) {
        if (!r.body) continue;
        uint32_t colour = 0xFF808080;
        if (r.type == 2) colour = 0xFFFFB040;
        else if (r.type == 1) colour = r.body->isActive() ? 0xFF40FF40 : 0xFF208020;
        box(*r.body, colour);
    }
    // Ragdoll parts are not in the slots, so they need their own pass; they use the colours of
    // awake and sleeping dynamic bodies.
    for (const RagdollRecord& r : impl->ragdolls)
        for (const RagdollPart& p : r.parts) box(*p.body, p.body->isActive() ? 0xFF40FF40 : 0xFF208020);
}

std::optional<BodyInfo> Physics::bodyInfo(const World& world, Entity e) const {
    const BodyRecord* r = impl->recordOf(world, e);
    if (!r) return std::nullopt;
    // A copy of what was recorded when the shape was built; sleep and friction can change later,
    // so they are read from the body at each call.
    BodyInfo info = r->shape->info;
    info.asleep = !r->body->isActive();
    info.friction = float(r->body->getFriction());
    return info;
}

}  // namespace zv
