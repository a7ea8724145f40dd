// Character controllers: a capsule of our own moved by convex sweeps. Each
// fixed step turns the wanted velocity into a displacement, slides it along
// what it meets, climbs steps, sticks to the floor, pushes dynamic bodies with
// a capped impulse and reads the ground it ends on.

#include "physics/Character.h"

#include <algorithm>
#include <cmath>

#include "core/Log.h"
#include "ecs/Components.h"
#include "ecs/World.h"
#include "physics/CharacterControl.h"
#include "physics/Layers.h"
#include "physics/PhysicsImpl.h"
#include "physics/Ranges.h"

namespace zv {
namespace {

constexpr float kMass = 75.0f;          // kg, for the pushes
constexpr float kMaxStrength = 200.0f;  // N, the most a character pushes with
constexpr float kSkin = 0.01f;          // kept between the capsule and what it touches
constexpr float kGroundProbe = 3 * kSkin;
constexpr float kStickDown = 0.5f;
constexpr float kMinStepForward = 0.02f;
constexpr float kStepForwardTest = 0.15f;
constexpr int kSlideIterations = 5;
constexpr int kRecoveryIterations = 3;

bool blocksCharacter(uint16_t characterLayer, const btBroadphaseProxy* proxy) {
    if (!objectLayersCollide(characterLayer, uint16_t(proxy->m_collisionFilterGroup))) return false;
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return !(o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE);  // sensors
}

// The closest hit of a sweep, ignoring surfaces the capsule moves away from
// (touching them must not stop it).
struct SweepCallback final : btCollisionWorld::ClosestConvexResultCallback {
    SweepCallback(const btVector3& from, const btVector3& to, uint16_t layer)
        : ClosestConvexResultCallback(from, to), direction(to - from), characterLayer(layer) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return blocksCharacter(characterLayer, proxy); }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        const btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                               : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        if (n.dot(direction) >= btScalar(-1e-3) * direction.length()) return btScalar(1);
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
    }
    btVector3 direction;
    uint16_t characterLayer;
};

// The push that takes the capsule out of everything it overlaps.
struct OverlapCallback final : btCollisionWorld::ContactResultCallback {
    OverlapCallback(const btCollisionObject* object, uint16_t layer) : self(object), characterLayer(layer) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return blocksCharacter(characterLayer, proxy); }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        const float depth = -float(cp.getDistance());
        if (!(depth > 1e-4f) || !std::isfinite(depth)) return 0;
        Vec3 n = fromBt(cp.m_normalWorldOnB);
        if (w0->getCollisionObject() != self) n = -n;
        push = push + n * depth;
        return 0;
    }
    const btCollisionObject* self;
    uint16_t characterLayer;
    Vec3 push;
};

struct Hit {
    bool hit = false;
    float fraction = 1;
    Vec3 normal{0, 1, 0};
    Vec3 point;
    const btCollisionObject* object = nullptr;
};

struct Push {
    btRigidBody* body;
    Vec3 point;
    Vec3 impulse;
};

struct CharacterMover {
    Physics::Impl& m;
    CharacterRecord& c;
    std::vector<Push>* pushes = nullptr;

    btTransform at(Vec3 feet) const {
        return btTransform(btQuaternion::getIdentity(), toBt(feet + Vec3{0, c.lift(), 0}));
    }

    Hit sweep(Vec3 from, Vec3 to) const {
        Hit h;
        if (dot(to - from, to - from) < 1e-12f) return h;
        const btTransform a = at(from), b = at(to);
        SweepCallback cb(a.getOrigin(), b.getOrigin(), c.objectLayer);
        m.world->convexSweepTest(c.shape.get(), a, b, cb);
        if (!cb.hasHit() || !std::isfinite(cb.m_closestHitFraction)) return h;
        const Vec3 n = fromBt(cb.m_hitNormalWorld);
        const float len = length(n);
        if (!(len > 1e-6f) || !std::isfinite(len)) return h;
        h.hit = true;
        h.fraction = std::clamp(float(cb.m_closestHitFraction), 0.0f, 1.0f);
        h.normal = n / len;
        h.point = fromBt(cb.m_hitPointWorld);
        h.object = cb.m_hitCollisionObject;
        return h;
    }

    // Moves to the hit, stopping kSkin short of it; returns the part of the way left.
    float advance(Vec3& pos, Vec3 way, const Hit& h) const {
        const float len = length(way);
        if (!h.hit) {
            pos = pos + way;
            return 0;
        }
        const float travel = std::max(0.0f, h.fraction * len - kSkin);
        pos = pos + way * (travel / len);
        return 1.0f - travel / len;
    }

    bool walkable(const Hit& h) const { return h.hit && h.normal.y >= c.cosMaxSlope; }

    // The capsule's round bottom resting on the edge of walkable ground (a
    // step's top): the contact is steep, but the surface just beyond it, away
    // from the capsule's axis (or along `ahead`), is walkable.
    bool onEdge(const Hit& h, Vec3 feet, Vec3 ahead = {}) const {
        if (h.point.y > feet.y + c.stepHeight) return false;
        Vec3 out = h.point - feet;
        out.y = 0;
        const float len = length(out);
        const Vec3 dir = dot(ahead, ahead) > 0 ? ahead : (len > 1e-5f ? out / len : Vec3{});
        if (dot(dir, dir) == 0) return false;
        const Vec3 probe = h.point + dir * std::min(kStepForwardTest, c.radius) * 0.25f + Vec3{0, kSkin * 5, 0};
        struct Ray final : btCollisionWorld::ClosestRayResultCallback {
            Ray(const btVector3& a, const btVector3& b, uint16_t l) : ClosestRayResultCallback(a, b), layer(l) {}
            bool needsCollision(btBroadphaseProxy* proxy) const override { return blocksCharacter(layer, proxy); }
            uint16_t layer;
        } ray(toBt(probe), toBt(probe - Vec3{0, kSkin * 10, 0}), c.objectLayer);
        m.world->rayTest(ray.m_rayFromWorld, ray.m_rayToWorld, ray);
        return ray.hasHit() && ray.m_hitNormalWorld.y() >= c.cosMaxSlope &&
               float(ray.m_hitPointWorld.y()) <= feet.y + c.stepHeight;
    }

    // Below the lower sphere's centre: the contact can carry the character.
    bool supporting(const Hit& h, Vec3 feetAtHit) const { return h.point.y <= feetAtHit.y + c.radius; }

    void recordPush(const Hit& h, Vec3 velocity, float dt) {
        if (!pushes || !h.object) return;
        btRigidBody* body = const_cast<btRigidBody*>(btRigidBody::upcast(h.object));
        if (!body || body->isStaticOrKinematicObject() || body->getInvMass() <= 0) return;
        const btVector3 rel = toBt(h.point) - body->getCenterOfMassPosition();
        const float speed = dot(velocity - fromBt(body->getVelocityInLocalPoint(rel)), -h.normal);
        if (!(speed > 0)) return;
        const float impulse = std::min(kMass * speed, kMaxStrength * dt);
        pushes->push_back({body, h.point, -h.normal * impulse});
    }

    // Collide and slide: the way is projected onto every surface met, the
    // velocity loses what points into them. Returns whether a wall or a slope
    // too steep to walk stopped part of the motion.
    bool slide(Vec3& pos, Vec3& vel, Vec3 way, float dt) {
        bool wall = false;
        Vec3 planes[kSlideIterations];
        int count = 0;
        for (int i = 0; i < kSlideIterations && dot(way, way) > 1e-12f; ++i) {
            const Hit h = sweep(pos, pos + way);
            const float left = advance(pos, way, h);
            if (!h.hit) break;
            recordPush(h, vel, dt);
            const Vec3 n = h.normal;
            const bool steep = n.y < c.cosMaxSlope;
            if (steep && n.y > -0.5f) wall = true;
            way = way * left;
            way = way - n * dot(way, n);
            if (dot(vel, n) < 0) vel = vel - n * dot(vel, n);
            // A slope too steep to walk is a wall going up; going down it slides.
            if (steep && n.y > 0) {
                way.y = std::min(way.y, 0.0f);
                vel.y = std::min(vel.y, 0.0f);
            }
            // In a crease the way left runs along both surfaces, or nowhere.
            for (int k = 0; k < count; ++k) {
                if (dot(way, planes[k]) >= -1e-6f || dot(planes[k], n) > 0.999f) continue;
                const Vec3 crease = cross(planes[k], n);
                const float cl = length(crease);
                if (cl < 1e-4f) {
                    way = {};
                    break;
                }
                const Vec3 d = crease / cl;
                way = d * dot(way, d);
                vel = d * dot(vel, d);
            }
            planes[count++] = n;
        }
        return wall;
    }

    // Straight up to the step height, along the horizontal way, then down
    // onto walkable ground; taken only when it gets further than sliding did.
    bool stepUp(Vec3 start, Vec3 horizontal, float stepHeight, float progressBefore, Vec3& pos, Vec3& vel, float dt) {
        const float hLen = length(horizontal);
        if (stepHeight <= 0 || hLen < 1e-6f) return false;
        Vec3 up = start;
        advance(up, {0, stepHeight, 0}, sweep(start, start + Vec3{0, stepHeight, 0}));
        const float raised = up.y - start.y;
        if (raised <= kSkin) return false;
        Vec3 fwd = up, fwdVel = vel;
        std::vector<Push>* saved = pushes;
        pushes = nullptr;
        slide(fwd, fwdVel, horizontal, dt);
        pushes = saved;
        const Vec3 down = fwd - Vec3{0, raised + kSkin, 0};
        const Hit h = sweep(fwd, down);
        if (!h.hit) return false;
        Vec3 land = fwd;
        advance(land, down - fwd, h);
        if (!supporting(h, land)) return false;
        if (h.point.y > start.y + stepHeight + kSkin) return false;  // higher than a step
        if (!walkable(h) && !onEdge(h, land, horizontal / hLen)) return false;
        const Vec3 moved = land - start;
        const float progress = std::sqrt(moved.x * moved.x + moved.z * moved.z);
        if (progress < progressBefore + std::min(kMinStepForward, 0.5f * hLen)) return false;
        pos = land;
        vel = {fwdVel.x, std::max(fwdVel.y, 0.0f), fwdVel.z};
        return true;
    }

    void recover(Vec3& pos) {
        for (int i = 0; i < kRecoveryIterations; ++i) {
            c.probe->setWorldTransform(at(pos));
            OverlapCallback cb(c.probe.get(), c.objectLayer);
            m.world->contactTest(c.probe.get(), cb);
            const float len = length(cb.push);
            if (!(len > 1e-4f) || !std::isfinite(len)) return;
            pos = pos + cb.push * (std::min(len, 0.25f) / len);
        }
    }

    // The ground under the feet, if any.
    void probeGround(Vec3 pos) {
        c.onGround = false;
        c.groundBody = kNoHandle;
        const Vec3 below = pos - Vec3{0, kGroundProbe, 0};
        const Hit h = sweep(pos, below);
        if (!h.hit) return;
        Vec3 at = pos;
        advance(at, below - pos, h);
        if (!supporting(h, at) || !(walkable(h) || onEdge(h, at))) return;
        c.onGround = true;
        c.groundNormal = h.normal;
        const int slot = h.object ? h.object->getUserIndex3() : -1;
        if (slot >= 0 && uint32_t(slot) < m.slots.size()) c.groundBody = m.slots[uint32_t(slot)].id;
    }
};

}  // namespace

void Physics::Impl::createCharacter(World& w, Entity e, CharacterControllerComponent& cc) {
    if (cc.handle != kNoHandle) return;
    cc.layer = std::min<uint8_t>(cc.layer, 15);
    uint32_t index = 0;
    while (index < characters.size() && characters[index].shape) ++index;
    if (index == characters.size()) characters.emplace_back();
    CharacterRecord& c = characters[index];
    c = CharacterRecord{};
    // A capsule no wider or taller than a building: past it the sweeps lose the
    // ground under the feet. Below 0.05 m a radius is raised without a word.
    RangeCheck check("CharacterController", w.name(e), &c.reportedShape);
    const float radius = std::isfinite(cc.radius) ? std::max(check.clamp("radius", cc.radius, 0.0f, 5.0f), 0.05f) : 0.05f;
    const float height = std::isfinite(cc.height) ? check.clamp("height", cc.height, 0.0f, 20.0f) : 0.0f;
    c.radius = radius;
    c.halfHeight = std::max(height * 0.5f - radius, 0.01f);
    const float slope = std::isfinite(cc.maxSlope) ? std::clamp(cc.maxSlope, 0.0f, 0.5f * kPi) : 0.87266463f;
    c.cosMaxSlope = std::cos(slope);
    c.objectLayer = makeObjectLayer(cc.layer, true);
    c.shape = std::make_unique<btCapsuleShape>(radius, 2.0f * c.halfHeight);
    c.probe = std::make_unique<btCollisionObject>();
    c.probe->setCollisionShape(c.shape.get());
    c.entity = e;
    c.position = w.worldMatrix(e).translation();
    if (!finite(c.position)) c.position = {};
    cc.handle = index;
}

CharacterRecord* Physics::Impl::characterOf(const World& w, Entity e) {
    const auto* cc = w.alive(e) ? w.tryGet<CharacterControllerComponent>(e) : nullptr;
    if (!cc || cc->handle >= characters.size()) return nullptr;
    CharacterRecord& c = characters[cc->handle];
    return c.shape && c.entity == e ? &c : nullptr;
}

void Physics::Impl::syncCharacters(World& w) {
    for (uint32_t i = 0; i < characters.size(); ++i) {
        CharacterRecord& c = characters[i];
        if (!c.shape) continue;
        const auto* cc = w.alive(c.entity) ? w.tryGet<CharacterControllerComponent>(c.entity) : nullptr;
        if (!cc || cc->handle != i) c = CharacterRecord{};
    }
    w.each<CharacterControllerComponent>([&](Entity e, CharacterControllerComponent& cc) {
        if (cc.handle != kNoHandle && !characterOf(w, e)) cc.handle = kNoHandle;  // copied or stale
        createCharacter(w, e, cc);
    });
}

Vec3 Physics::Impl::groundVelocity(const CharacterRecord& c, float dt) const {
    const BodyRecord* r = record(c.groundBody);
    if (!r || r->type == 0) return {};  // gone, or static
    const btVector3 p = toBt(c.position);
    if (r->type == 1) return fromBt(r->body->getVelocityInLocalPoint(p - r->body->getCenterOfMassPosition()));
    for (const KinematicMove& k : kinematicMoves)
        if (k.record == r) return fromBt((k.to * k.from.inverse() * p - p) / dt);
    return {};
}

void Physics::Impl::stepCharacters(World& w, float dt) {
    const Vec3 g = fromBt(world->getGravity());
    std::vector<Push> pushes;
    for (CharacterRecord& c : characters) {
        if (!c.shape) continue;
        CharacterControllerComponent& cc = w.get<CharacterControllerComponent>(c.entity);
        const bool wasGrounded = c.onGround;
        const Vec3 ground = wasGrounded ? groundVelocity(c, dt) : Vec3{};
        Vec3 base = wasGrounded ? ground : Vec3{0, c.velocity.y, 0};
        // Whoever asked for it, a character walks, steps and jumps as a person
        // might; each value out of range is reported once for the character.
        RangeCheck check("CharacterController", w.name(c.entity), &c.reportedMotion);
        const float jump = std::isfinite(cc.jumpSpeed) ? check.clamp("jumpSpeed", cc.jumpSpeed, 0.0f, kMaxWalkSpeed) : 0.0f;
        if (wasGrounded && cc.jumpRequested) base.y += jump;
        cc.jumpRequested = false;
        const Vec3 wanted = finite(cc.moveVelocity)
                                ? check.clampLength("moveVelocity", {cc.moveVelocity.x, 0, cc.moveVelocity.z}, kMaxWalkSpeed)
                                : Vec3{};
        Vec3 vel = g * dt + base + wanted;
        if (!finite(vel)) vel = {};

        c.stepHeight = std::isfinite(cc.stepHeight) ? check.clamp("stepHeight", cc.stepHeight, 0.0f, 2.0f) : 0.0f;
        CharacterMover mover{*this, c, &pushes};
        const Vec3 start = c.position;
        Vec3 pos = start;
        mover.recover(pos);
        const Vec3 from = pos;
        const Vec3 way = vel * dt;
        const bool wall = mover.slide(pos, vel, way, dt);
        if (wasGrounded && wall) {
            const Vec3 moved = pos - from;
            mover.stepUp(from, {way.x, 0, way.z}, c.stepHeight,
                         std::sqrt(moved.x * moved.x + moved.z * moved.z), pos, vel, dt);
        }
        mover.probeGround(pos);
        // Walking off a small drop or down a slope keeps the feet on the floor.
        if (wasGrounded && !c.onGround && vel.y <= ground.y + 1e-3f) {
            const Vec3 below = pos - Vec3{0, kStickDown, 0};
            const Hit h = mover.sweep(pos, below);
            if (mover.walkable(h)) {
                Vec3 at = pos;
                mover.advance(at, below - pos, h);
                if (mover.supporting(h, at)) {
                    pos = at;
                    mover.probeGround(pos);
                }
            }
        }
        if (!finite(pos) || !finite(vel)) {
            pos = start;
            vel = {};
        }
        c.position = pos;
        c.velocity = vel;
        cc.velocity = vel;
        cc.onGround = c.onGround;
        TransformComponent& t = w.get<TransformComponent>(c.entity);
        if (!w.alive(t.parent)) t.position = pos;
    }
    for (const Push& p : pushes) {
        p.body->activate(true);
        p.body->applyImpulse(toBt(p.impulse), toBt(p.point) - p.body->getCenterOfMassPosition());
        const int slot = p.body->getUserIndex3();
        if (slot >= 0 && uint32_t(slot) < slots.size()) slots[uint32_t(slot)].velocityBefore = p.body->getLinearVelocity();
    }
}

std::optional<CharacterInfo> Physics::characterInfo(const World& world, Entity e) const {
    const CharacterRecord* c = impl->characterOf(world, e);
    if (!c) return std::nullopt;
    return CharacterInfo{c->radius, c->halfHeight, c->lift(), c->position, c->onGround};
}

uint32_t Physics::characterCount() const {
    uint32_t count = 0;
    for (const CharacterRecord& c : impl->characters) count += c.shape ? 1u : 0u;
    return count;
}

bool characterGrounded(const World& world, Entity e) {
    const auto* c = world.alive(e) ? world.tryGet<CharacterControllerComponent>(e) : nullptr;
    return c && c->onGround;
}

bool moveCharacter(World& world, Entity e, Vec3 velocity) {
    auto* c = world.alive(e) ? world.tryGet<CharacterControllerComponent>(e) : nullptr;
    if (!c) return false;
    if (!finite(velocity)) {
        log(LogLevel::Warn, "Physique : vitesse non finie ignorée");
        return false;
    }
    c->moveVelocity = velocity;
    return true;
}

bool jumpCharacter(World& world, Entity e) {
    auto* c = world.alive(e) ? world.tryGet<CharacterControllerComponent>(e) : nullptr;
    if (!c) return false;
    c->jumpRequested = true;
    return true;
}

}  // namespace zv
