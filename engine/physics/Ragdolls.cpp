// Ragdolls: an animated skeleton turned into capsules held by swing-twist
// joints. While one lives the animator leaves the bones alone and each step
// writes the capsules' poses into the bone entities.

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/Log.h"
#include "ecs/Components.h"
#include "ecs/World.h"
#include "physics/Layers.h"
#include "physics/PhysicsImpl.h"
#include "physics/Ranges.h"

namespace zv {
namespace {

constexpr uint8_t kRagdollLayer = 7;
constexpr float kNormalHalfCone = 0.7853982f;  // 45°
constexpr float kPlaneHalfCone = 0.6108652f;   // 35°
constexpr float kTwist = 0.4363323f;           // ±25°

Quat unitOr(Quat q) {
    const float len2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    return len2 > 0.0f && std::isfinite(len2) ? normalize(q) : Quat{};
}

// The shortest turn taking +Y onto d (unit); straight down is a half turn about +X.
Quat fromUp(Vec3 d) {
    if (d.y < -0.9999f) return quatFromAxisAngle({1, 0, 0}, kPi);
    const Vec3 axis = cross(Vec3{0, 1, 0}, d);
    const Quat q{axis.x, axis.y, axis.z, 1.0f + d.y};
    return unitOr(q);
}

struct Segment {
    int bone = -1;
    Vec3 start, end;
};

}  // namespace

void Physics::Impl::createRagdoll(World& w, Entity e, RagdollComponent& rc) {
    AnimatorComponent* anim = w.tryGet<AnimatorComponent>(e);
    std::optional<RagdollSkeleton> skeleton;
    // The skeleton function answers none for an animator without a model.
    if (anim && !anim->nodes.empty() && settings.skeleton) skeleton = settings.skeleton(w, e);
    const char* name = w.name(e);
    if (!skeleton) {
        // Switched off by the build itself: say why, once.
        if (warnOnce(e, WarnTopic::RagdollSkeleton))
            log(LogLevel::Warn, "Physique : poupée de chiffon de {} sans squelette animé, désactivée", name);
        rc.active = false;
        return;
    }
    float mass = rc.mass, boneRadius = rc.boneRadius;
    if (!std::isfinite(mass) || !std::isfinite(boneRadius)) {
        log(LogLevel::Warn, "Physique : valeur non finie dans la poupée de chiffon de {} ignorée", name);
        const RagdollComponent defaults;
        if (!std::isfinite(mass)) mass = defaults.mass;
        if (!std::isfinite(boneRadius)) boneRadius = defaults.boneRadius;
    }
    {
        // Each part weighs at least 0.5 kg and stays within a body's mass range.
        RangeCheck check("Ragdoll", name);
        mass = check.clamp("mass", mass, 1.0f, 1e5f);
        boneRadius = check.clamp("boneRadius", boneRadius, 0.005f, 1.0f);
    }

    const size_t n = std::min({anim->nodes.size(), skeleton->parents.size(), skeleton->bones.size()});
    std::vector<uint8_t> bone(n, 0);
    std::vector<Vec3> pos(n);
    std::vector<Quat> rot(n);
    std::vector<Vec3> scale(n, {1, 1, 1});
    for (size_t i = 0; i < n; ++i) {
        const Entity node = anim->nodes[i];
        if (!skeleton->bones[i] || !w.alive(node)) continue;
        decompose(w.worldMatrix(node), pos[i], rot[i], scale[i]);
        if (!finite(pos[i])) continue;
        rot[i] = unitOr(rot[i]);
        bone[i] = 1;
    }
    // Nearest bone above each node; a parent chain that loops ends the walk.
    auto boneParent = [&](size_t j) -> int {
        int p = skeleton->parents[j];
        for (size_t guard = 0; p >= 0 && size_t(p) < n && guard <= n; ++guard) {
            if (bone[size_t(p)]) return p;
            p = skeleton->parents[size_t(p)];
        }
        return -1;
    };

    float lo = 1e30f, hi = -1e30f;
    for (size_t i = 0; i < n; ++i)
        if (bone[i]) lo = std::min(lo, pos[i].y), hi = std::max(hi, pos[i].y);
    const float height = std::max(hi - lo, 0.3f);
    const float radius = height * boneRadius / 1.8f;

    std::vector<int> parentOf(n, -1);
    std::vector<std::vector<size_t>> children(n);
    for (size_t j = 0; j < n; ++j) {
        if (!bone[j]) continue;
        parentOf[j] = boneParent(j);
        if (parentOf[j] >= 0) children[size_t(parentOf[j])].push_back(j);
    }
    std::vector<Segment> segments;
    size_t tooShort = 0;
    for (size_t j = 0; j < n; ++j) {
        if (!bone[j]) continue;
        Vec3 end;
        if (!children[j].empty()) {
            for (size_t c : children[j]) end = end + pos[c];
            end = end / float(children[j].size());
        } else if (parentOf[j] >= 0) {
            end = pos[j] + (pos[j] - pos[size_t(parentOf[j])]) * 0.5f;
        } else {
            continue;  // a lone root bone has nothing to span
        }
        if (length(end - pos[j]) >= 0.03f * height) segments.push_back({int(j), pos[j], end});
        else ++tooShort;
    }
    if (tooShort > 0)
        log(LogLevel::Warn, "Physique : {} os trop courts ignorés dans la poupée de chiffon de {}", tooShort, name);
    if (segments.empty()) {
        log(LogLevel::Warn, "Physique : aucun os utilisable pour la poupée de chiffon de {}", name);
        rc.active = false;
        return;
    }

    RagdollRecord rec;
    rec.entity = e;
    rec.group = int(ragdolls.size()) + 1;
    float total = 0;
    for (const Segment& s : segments) total += length(s.end - s.start);
    std::vector<int> partOf(n, -1);
    const int group = int(makeObjectLayer(kRagdollLayer, true)) | 0x10000;
    for (const Segment& s : segments) {
        const float len = length(s.end - s.start);
        const Vec3 d = (s.end - s.start) / len;
        const Vec3 mid = (s.start + s.end) * 0.5f;
        RagdollPart part;
        part.radius = std::min(0.45f * len, radius);
        part.halfHeight = std::max(len * 0.5f - part.radius, 0.01f);
        const Quat q = fromUp(d);
        part.shape = std::make_unique<btCapsuleShape>(part.radius, 2.0f * part.halfHeight);
        const float partMass = std::max(0.5f, mass * len / total);
        btVector3 inertia(0, 0, 0);
        part.shape->calculateLocalInertia(partMass, inertia);
        btRigidBody::btRigidBodyConstructionInfo ci(partMass, nullptr, part.shape.get(), inertia);
        ci.m_startWorldTransform = btTransform(toBt(q), toBt(mid));
        ci.m_friction = 0.8f;
        ci.m_restitution = 0.0f;
        ci.m_linearDamping = 0.1f;
        ci.m_angularDamping = 0.6f;
        part.body = std::make_unique<btRigidBody>(ci);
        // Not a body of a rigid-body component: hits name the ragdoll's entity.
        part.body->setUserPointer(nullptr);
        part.body->setUserIndex(int(e.id));
        part.body->setUserIndex2(rec.group);
        part.body->setUserIndex3(-1);
        world->addRigidBody(part.body.get(), group, -1);
        part.body->activate(true);
        const size_t j = size_t(s.bone);
        part.bone = anim->nodes[j];
        part.rotationOffset = unitOr(conjugate(q) * rot[j]);
        part.positionOffset = rotate(conjugate(q), pos[j] - mid);
        part.boneScale = finite(scale[j]) ? scale[j] : Vec3{1, 1, 1};
        part.lastGood = part.body->getWorldTransform();
        partOf[j] = int(rec.parts.size());
        rec.parts.push_back(std::move(part));
    }

    for (const Segment& s : segments) {
        const int self = partOf[size_t(s.bone)];
        int up = parentOf[size_t(s.bone)];
        while (up >= 0 && partOf[size_t(up)] < 0) up = parentOf[size_t(up)];
        if (up < 0) continue;
        btRigidBody& parent = *rec.parts[size_t(partOf[size_t(up)])].body;
        btRigidBody& child = *rec.parts[size_t(self)].body;
        const Vec3 d = normalize(s.end - s.start);
        // Bullet twists about the frame's X, swings about its Z (first span) and Y (second).
        const btTransform f = frame(toBt(s.start), toBt(d), toBt(perpendicular(d)));
        auto c = std::make_unique<btConeTwistConstraint>(parent, child, parent.getCenterOfMassTransform().inverse() * f,
                                                         child.getCenterOfMassTransform().inverse() * f);
        c->setLimit(kNormalHalfCone, kPlaneHalfCone, kTwist);
        world->addConstraint(c.get(), true);
        rec.constraints.push_back(std::move(c));
    }

    anim->enabled = false;
    rc.ragdoll = uint32_t(ragdolls.size());
    ragdolls.push_back(std::move(rec));
}

void Physics::Impl::destroyRagdoll(RagdollRecord& r) {
    for (auto& c : r.constraints) world->removeConstraint(c.get());
    r.constraints.clear();
    for (RagdollPart& p : r.parts) world->removeRigidBody(p.body.get());
    r.parts.clear();
    r.entity = Entity::kNone;
}

void Physics::Impl::removeStaleRagdolls(World& w) {
    for (uint32_t i = 0; i < ragdolls.size(); ++i) {
        RagdollRecord& r = ragdolls[i];
        if (r.parts.empty()) continue;
        const bool alive = w.alive(r.entity);
        RagdollComponent* rc = alive ? w.tryGet<RagdollComponent>(r.entity) : nullptr;
        if (rc && rc->ragdoll == i && rc->active) continue;
        if (AnimatorComponent* a = alive ? w.tryGet<AnimatorComponent>(r.entity) : nullptr) a->enabled = true;
        if (rc && rc->ragdoll == i) rc->ragdoll = kNoHandle;
        destroyRagdoll(r);
    }
}

void Physics::Impl::updateRagdollPoses(World& w) {
    for (RagdollRecord& r : ragdolls) {
        if (r.parts.empty()) continue;
        for (RagdollPart& p : r.parts) {
            if (restoreIfBroken(*p.body, p.lastGood)) {
                if (!r.warnedReset)
                    log(LogLevel::Warn, "Physique : pose non finie dans la poupée de chiffon de {}, partie remise au repos",
                        w.name(r.entity));
                r.warnedReset = true;
                world->updateSingleAabb(p.body.get());
            }
            clampSpeeds(*p.body);
        }
        updateRagdollPose(w, r);
    }
}

void Physics::Impl::updateRagdollPose(World& w, RagdollRecord& r) {
    std::unordered_map<uint32_t, Mat4> written;
    for (const RagdollPart& p : r.parts) {
        const btTransform& t = p.body->getWorldTransform();
        const Quat q = unitOr(fromBt(t.getRotation()));
        const Quat boneRotation = unitOr(q * p.rotationOffset);
        const Vec3 bonePosition = fromBt(t.getOrigin()) + rotate(q, p.positionOffset);
        TransformComponent* tc = w.alive(p.bone) ? w.tryGet<TransformComponent>(p.bone) : nullptr;
        if (!tc) continue;
        // The bone keeps the world scale it had (a model in centimetres
        // scales its bones), so its children's poses come out right.
        const Mat4 world = Mat4::fromTrs(bonePosition, boneRotation, p.boneScale);
        if (!w.alive(tc->parent)) {
            tc->position = bonePosition;
            tc->rotation = boneRotation;
        } else {
            const auto it = written.find(tc->parent.id);
            const Mat4 parent = it != written.end() ? it->second : w.worldMatrix(tc->parent);
            Vec3 scale;
            decompose(inverse(parent) * world, tc->position, tc->rotation, scale);
        }
        written[p.bone.id] = world;
    }
}

void Physics::pushRagdollBone(World& world, Entity e, Entity bone, Vec3 impulse) {
    CallCheck check(*impl, world, e, Impl::WarnTopic::BonePush, "Ragdoll");
    if (check.refused("impulsion non finie ignorée", impulse)) return;
    const RagdollComponent* rc = world.alive(e) ? world.tryGet<RagdollComponent>(e) : nullptr;
    if (!rc || rc->ragdoll >= impl->ragdolls.size()) return;
    for (RagdollPart& p : impl->ragdolls[rc->ragdoll].parts) {
        if (p.bone != bone) continue;
        p.body->activate(true);
        applyImpulseWithin(*p.body, impulse, check.range());
    }
}

void Physics::Impl::traceRagdoll(const World& w, Entity e, const std::string& name) const {
    const RagdollComponent* rc = w.alive(e) ? w.tryGet<RagdollComponent>(e) : nullptr;
    if (!rc || rc->ragdoll >= ragdolls.size() || ragdolls[rc->ragdoll].parts.empty()) return;
    const RagdollRecord& r = ragdolls[rc->ragdoll];
    float lo = 1e30f, hi = -1e30f, lowest = 1e30f;
    bool finitePoses = true;
    for (const RagdollPart& p : r.parts) {
        const float y = float(p.body->getWorldTransform().getOrigin().y());
        lo = std::min(lo, y);
        hi = std::max(hi, y);
        // The lowest point of the capsule, whichever way it lies.
        const btVector3 axis = p.body->getWorldTransform().getBasis().getColumn(1) * p.halfHeight;
        lowest = std::min(lowest, y - float(std::fabs(axis.y())) - p.radius);
        if (const TransformComponent* t = w.tryGet<TransformComponent>(p.bone))
            finitePoses = finitePoses && finite(t->position) && finite(t->rotation);
    }
    log(LogLevel::Info, "Physique : pas {} : {} poupée de {} parties, centres de {:.4f} à {:.4f}, bas {:.4f}, poses {}",
        stepCount, name, r.parts.size(), lo, hi, lowest, finitePoses ? "finies" : "NON FINIES");
}

std::vector<RagdollPartInfo> Physics::ragdollParts(const World& world, Entity e) const {
    std::vector<RagdollPartInfo> out;
    const RagdollComponent* rc = world.alive(e) ? world.tryGet<RagdollComponent>(e) : nullptr;
    if (!rc || rc->ragdoll >= impl->ragdolls.size()) return out;
    for (const RagdollPart& p : impl->ragdolls[rc->ragdoll].parts) {
        const btTransform& t = p.body->getWorldTransform();
        out.push_back({p.bone, fromBt(t.getOrigin()), fromBt(t.getRotation()), p.radius, p.halfHeight});
    }
    return out;
}

}  // namespace zv
