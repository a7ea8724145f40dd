// Bodies and their shapes, made from an entity's rigid body, collider,
// terrain or shown mesh.

#include <algorithm>
#include <cmath>

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <LinearMath/btConvexHullComputer.h>

#include "core/Log.h"
#include "ecs/Components.h"
#include "ecs/World.h"
#include "physics/Layers.h"
#include "physics/PhysicsImpl.h"
#include "physics/Ranges.h"

namespace zv {
namespace {

// An unscaled box of half size 0.5 holds 1 m³, so it weighs 1000 kg before createBody clamps the
// mass.
constexpr float kDensity = 1000.0f;  // kg/m³, for a mass taken from the shape
// Floor for scaled sizes: a scale of zero on one axis leaves a thin shape instead of one without
// volume.
constexpr float kMinSize = 0.01f;
// Serves twice, and both uses must agree: as the margin of a convex hull and as the distance its
// points are pulled in.
constexpr float kHullRadius = 0.05f;
// A target rather than a cap, since the stride it yields is rounded down: 1000 points give a
// stride of 3 and 334 samples, while 511 points give a stride of 1 and are all kept.
constexpr size_t kHullPoints = 256;

// The collider's defaults are the shape of a body without one.
using ShapeDesc = ColliderComponent;

float maxOf(Vec3 v) { return std::max(v.x, std::max(v.y, v.z)); }
float minOf(Vec3 v) { return std::min(v.x, std::min(v.y, v.z)); }
Vec3 absOf(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
Vec3 maxSize(Vec3 v) { return {std::max(v.x, kMinSize), std::max(v.y, kMinSize), std::max(v.z, kMinSize)}; }

// Brings the points of a mesh inside the box a shape may span; true when one was outside.
bool clampPoints(std::vector<btVector3>& points, float most) {
    bool outside = false;
    for (btVector3& p : points) {
        // Only x, y and z: a btVector3 carries a fourth float that is padding here.
        for (int k = 0; k < 3; ++k) {
            if (std::fabs(p[k]) <= most) continue;
            // The point is moved, not removed, so the triangle indices that refer to it by
            // position stay valid.
            p[k] = std::clamp(p[k], -most, most);
            outside = true;
        }
    }
    return outside;
}

// The default shape: a box of half size 0.5 with a convex radius of 0.05.
std::unique_ptr<ShapeData> defaultBox(Vec3 halfExtents = {0.5f, 0.5f, 0.5f}) {
    auto s = std::make_unique<ShapeData>();
    auto box = std::make_unique<btBoxShape>(toBt(halfExtents));
    // Bullet counts the margin inside the box, so it must stay below the smallest half size. A
    // half size of 0.5 gets 0.05, one of 0.01 gets 0.005.
    box->setMargin(std::min(0.5f * minOf(halfExtents), 0.05f));
    s->shape = std::move(box);
    s->info.shape = ShapeKind::Box;
    s->info.halfExtents = halfExtents;
    s->volume = 8.0f * halfExtents.x * halfExtents.y * halfExtents.z;
    return s;
}

// Volume of the hull, or 0 when it is flat or cannot be built.
float hullVolume(const std::vector<btVector3>& points) {
    btConvexHullComputer hull;
    // Reads from the first element, so the list must not be empty; buildShape makes sure of that
    // with its test for 4 distinct points.
    if (hull.compute(&points[0].x(), sizeof(btVector3), int(points.size()), 0, 0) < 0) return 0;
    double volume = 0;
    for (int f = 0; f < hull.faces.size(); ++f) {
        // Each face is cut into a fan of triangles around its first vertex, and each triangle
        // forms a tetrahedron with the origin. The signed volumes add up to the hull's wherever
        // the origin lies, because faces seen from behind subtract.
        const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
        const btVector3& p0 = hull.vertices[first->getSourceVertex()];
        const btConvexHullComputer::Edge* e = first->getNextEdgeOfFace();
        // Ends at the edge that returns to the first vertex. A face p0 p1 p2 p3 gives the
        // triangles p0 p1 p2 and p0 p2 p3.
        while (e->getTargetVertex() != first->getSourceVertex()) {
            const btVector3& p1 = hull.vertices[e->getSourceVertex()];
            const btVector3& p2 = hull.vertices[e->getTargetVertex()];
            volume += double(p0.dot(p1.cross(p2))) / 6.0;
            e = e->getNextEdgeOfFace();
        }
    }
    return float(std::fabs(volume));
}

// Counts points more than a micrometre apart (1e-12 is the squared distance) and stops at enough,
// so each point is compared with only a few others.
size_t distinctPoints(const std::vector<btVector3>& points, size_t enough) {
    std::vector<btVector3> seen;
    for (const btVector3& p : points) {
        bool known = false;
        for (const btVector3& q : seen) known = known || (p - q).length2() < 1e-12f;
        if (!known) seen.push_back(p);
        if (seen.size() >= enough) break;
    }
    return seen.size();
}

bool finiteDesc(const ShapeDesc& d) {
    return finite(d.halfExtents) && finite(d.offset) && std::isfinite(d.radius) && std::isfinite(d.halfHeight);
}

}  // namespace

// Picks the shape by priority: a usable terrain, then the collider, then the bounds of the shown
// mesh, then the default box. It gives a shape in every case, so createBody uses the result
// without a null test. The centre it stores is already scaled but not yet rotated.
std::unique_ptr<ShapeData> Physics::Impl::buildShape(World& w, Entity e, const RigidBodyComponent& rb, Vec3 scale) {
    const char* name = w.name(e);

    if (const TerrainComponent* t = w.tryGet<TerrainComponent>(e)) {
        const size_t n = t->resolution >= 2 ? size_t(t->resolution) : 0;
        // Heights must form a full n by n square, because Bullet reads that many through a bare
        // pointer. A terrain that is not loaded falls through without a word to the collider and
        // mesh below.
        const bool present = t->loaded && n >= 2 && t->heights.size() == n * n;
        if (present && !(t->size > 0.0f && std::isfinite(t->size))) {
            log(LogLevel::Warn, "Collision du terrain : taille {} invalide pour {}, forme par défaut", t->size, name);
        } else if (present) {
            const auto [lo, hi] = std::minmax_element(t->heights.begin(), t->heights.end());
            if (!std::isfinite(*lo) || !std::isfinite(*hi)) {
                log(LogLevel::Warn, "Collision du terrain : hauteurs non finies pour {}, forme par défaut", name);
            } else {
                auto s = std::make_unique<ShapeData>();
                // The height field keeps a pointer to the samples instead of copying them. The
                // shape data therefore owns its own copy, which must not be resized while the
                // shape lives.
                s->heights = t->heights;
                // There is one interval fewer than samples: 129 samples over 256 m are 2 m apart.
                // The test for n >= 2 keeps the divisor above zero.
                const float d = t->size / float(n - 1);
                auto field = std::make_unique<btHeightfieldTerrainShape>(int(n), int(n), s->heights.data(), *lo, *hi,
                                                                         1, false);
                field->setLocalScaling({d, 1, d});
                // Bullet centres the field on its box; the entity sits at its corner.
                const float half = float(n - 1) * d * 0.5f;
                // With 129 samples 2 m apart and heights from 0 to 10, the centre is (128, 5, 128)
                // from the entity's corner.
                s->centre = {half, (*lo + *hi) * 0.5f, half};
                s->shape = std::move(field);
                s->info.shape = ShapeKind::HeightField;
                s->info.spacing = d;
                s->info.centre = s->centre;
                return s;
            }
        }
    }

    // A size past the range is refused rather than clamped: a body even 1e4 m
    // wide would bury every body near it.
    RangeCheck check("Collider", name);
    // Tests the size after scaling, so a modest radius under a huge scale is refused too. On true
    // the caller puts the default box in place of the whole shape.
    auto tooLarge = [&](const char* field, float size) {
        if (!(size > kMaxShapeSize)) return false;
        check.refuse(field, RangeCheck::text(size), "boîte par défaut");
        return true;
    };
    ShapeDesc desc;
    const ColliderComponent* collider = w.tryGet<ColliderComponent>(e);
    if (collider) {
        desc = *collider;
        if (!finiteDesc(desc)) {
            log(LogLevel::Warn, "Physique : valeur non finie dans le collisionneur de {} ignorée, forme par défaut", name);
            // The whole description is reset, offset included, not just the member that was not
            // finite.
            desc = {};
        }
    }
    std::optional<CollisionMesh> mesh;
    if (const MeshRendererComponent* mr = w.tryGet<MeshRendererComponent>(e); mr && settings.meshes)
        mesh = settings.meshes(mr->mesh);
    // Inverted bounds, with min above max, mark a mesh without extent and are skipped. Bounds from
    // (0,0,0) to (2,4,2) give half extents (1,2,1) and the offset (1,2,1).
    if (!collider && mesh && mesh->bounds.min.x <= mesh->bounds.max.x && finite(mesh->bounds.min) &&
        finite(mesh->bounds.max)) {
        desc.halfExtents = (mesh->bounds.max - mesh->bounds.min) * 0.5f;
        desc.offset = (mesh->bounds.max + mesh->bounds.min) * 0.5f;
    }

    const bool degenerate = (desc.shape == 0 && !(minOf(desc.halfExtents) > 0.0f)) ||
                            ((desc.shape == 1 || desc.shape == 2) && !(desc.radius > 0.0f)) ||
                            (desc.shape == 2 && desc.halfHeight < 0.0f);
    // Only a collider's own values are reported and reset. A flat mesh without a collider, such as
    // a ground plane, keeps its bounds, and maxSize later gives the zero axis its minimum
    // thickness.
    if (degenerate && collider) {
        log(LogLevel::Warn, "Physique : forme dégénérée pour {}, boîte par défaut", name);
        desc = {};
    }

    // A mirrored entity has negative scale, which must not turn a radius or half extent negative.
    // Mesh points and the offset use the signed scale instead, so they do mirror.
    const Vec3 a = absOf(scale);
    std::unique_ptr<ShapeData> s;
    switch (desc.shape) {
        case 1: {
            if (tooLarge("radius", desc.radius * maxOf(a))) {
                s = defaultBox();
                break;
            }
            // A sphere cannot be stretched, so the largest axis decides: radius 0.5 under scale
            // (1,2,3) becomes 1.5.
            const float r = std::max(desc.radius * maxOf(a), kMinSize);
            s = std::make_unique<ShapeData>();
            s->shape = std::make_unique<btSphereShape>(r);
            s->info.shape = ShapeKind::Sphere;
            s->info.radius = r;
            s->volume = 4.0f / 3.0f * kPi * r * r * r;
            break;
        }
        case 2: {
            if (tooLarge("radius", desc.radius * std::max(a.x, a.z)) || tooLarge("halfHeight", desc.halfHeight * a.y)) {
                s = defaultBox();
                break;
            }
            const float r = std::max(desc.radius * std::max(a.x, a.z), kMinSize);
            const float h = std::max(desc.halfHeight * a.y, kMinSize);
            s = std::make_unique<ShapeData>();
            // Bullet wants the full length of the cylinder between the caps, while the collider
            // keeps half of it. Radius 0.5 and half height 1 stand 3 m tall in all.
            s->shape = std::make_unique<btCapsuleShape>(r, 2.0f * h);
            s->info.shape = ShapeKind::Capsule;
            s->info.radius = r;
            s->info.halfHeight = h;
            s->volume = kPi * r * r * 2.0f * h + 4.0f / 3.0f * kPi * r * r * r;
            break;
        }
        case 3: {
            if (!mesh || mesh->positions.empty()) {
                if (warnOnce(e, WarnTopic::NoMesh))
                    log(LogLevel::Warn, "Physique : collisionneur maillage sans maillage pour {}, boîte par défaut", name);
                s = defaultBox();
                break;
            }
            const std::span<const Vec3> positions = mesh->positions;
            // Here type is the one createBody has corrected. Only type 0 gets the exact triangles;
            // the others need a convex shape, or createBody would make them static.
            if (rb.type != 0) {
                // Bullet simulates no moving triangle mesh: a hull of a sample of the points.
                const size_t stride = std::max<size_t>(1, positions.size() / kHullPoints);
                std::vector<btVector3> points;
                float extent = 0;
                for (size_t i = 0; i < positions.size(); i += stride) {
                    if (!finite(positions[i])) continue;
                    const Vec3 q = positions[i] * scale;
                    points.push_back(toBt(q));
                    // Measured from the entity's origin, not from the mesh's middle, so a small
                    // mesh modelled far away can also be refused.
                    extent = std::max(extent, maxOf(absOf(q)));
                }
                if (tooLarge("scale", extent)) {
                    s = defaultBox();
                    break;
                }
                // Fewer than 4 points enclose no volume. This also stops a mesh whose sampled
                // points were all non-finite, before hullVolume and the centroid division need a
                // filled list.
                if (distinctPoints(points, 4) < 4) {
                    log(LogLevel::Warn, "Physique : enveloppe de moins de 4 points pour {}, boîte par défaut", name);
                    s = defaultBox();
                    break;
                }
                // Taken before the points are pulled in, so a mass derived from it matches the
                // full outline.
                const float volume = hullVolume(points);
                if (!(volume > 0.0f)) {
                    if (warnOnce(e, WarnTopic::FlatHull))
                        log(LogLevel::Warn, "Physique : enveloppe plate pour {}, boîte par défaut", name);
                    s = defaultBox();
                    break;
                }
                // The hull's rounding would grow it: pull the points in by the radius.
                btVector3 centroid(0, 0, 0);
                for (const btVector3& p : points) centroid += p;
                centroid /= btScalar(points.size());
                auto hull = std::make_unique<btConvexHullShape>();
                for (const btVector3& p : points) {
                    const btVector3 out = p - centroid;
                    const btScalar len = out.length();
                    // A point 1 m from the centroid moves to 0.95 m, and the margin adds the 0.05
                    // m back. Points within 0.1 m stay, as pulling them would flatten the hull.
                    // The false puts off the bounds until all points are in.
                    hull->addPoint(len > 2 * kHullRadius ? p - out * (kHullRadius / len) : p, false);
                }
                hull->setMargin(kHullRadius);
                // Must follow both the last point and setMargin, since the cached bounds include
                // the margin.
                hull->recalcLocalAabb();
                hull->optimizeConvexHull();
                s = std::make_unique<ShapeData>();
                s->info.shape = ShapeKind::ConvexHull;
                // Counts the sampled points; optimizeConvexHull may have dropped those inside the
                // hull.
                s->info.points = uint32_t(points.size());
                s->volume = volume;
                s->shape = std::move(hull);
            } else {
                s = std::make_unique<ShapeData>();
                s->vertices.reserve(positions.size());
                // A non-finite vertex becomes the origin instead of being left out, which would
                // shift every index after it.
                for (const Vec3& p : positions) s->vertices.push_back(toBt(finite(p) ? p * scale : Vec3{}));
                if (clampPoints(s->vertices, kMaxPosition))
                    check.note("scale", RangeCheck::text(scale), "maillage ramené à ±1e6 m");
                const std::span<const uint32_t> idx = mesh->indices;
                // Adding to i rather than subtracting from the unsigned size keeps an empty list
                // from wrapping around. One or two leftover indices at the end are ignored.
                for (size_t i = 0; i + 2 < idx.size(); i += 3) {
                    // Indices past the positions come from a damaged mesh: drop the triangle.
                    if (idx[i] >= positions.size() || idx[i + 1] >= positions.size() || idx[i + 2] >= positions.size())
                        continue;
                    s->indices.insert(s->indices.end(), {int(idx[i]), int(idx[i + 1]), int(idx[i + 2])});
                }
                if (s->indices.empty()) {
                    log(LogLevel::Warn, "Collision maillage : aucun triangle pour {}, boîte par défaut", name);
                    s = defaultBox();
                    break;
                }
                // Bullet reads vertices and indices in place, so both vectors must be complete
                // here and stay untouched while the shape lives. The shape data holds them
                // together with the shape for that reason.
                s->meshArrays = std::make_unique<btTriangleIndexVertexArray>(
                    int(s->indices.size() / 3), s->indices.data(), int(3 * sizeof(int)), int(s->vertices.size()),
                    &s->vertices[0][0], int(sizeof(btVector3)));
                auto tri = std::make_unique<btBvhTriangleMeshShape>(s->meshArrays.get(), true);
                s->edgeInfo = std::make_unique<btTriangleInfoMap>();
                // Records how neighbouring triangles meet, so that contacts on shared edges can be
                // corrected and a body does not catch on the seams of a flat floor. It takes
                // effect through the contact callback flag set in createBody.
                btGenerateInternalEdgeInfo(tri.get(), s->edgeInfo.get());
                s->shape = std::move(tri);
                s->info.shape = ShapeKind::TriangleMesh;
                s->info.triangles = uint32_t(s->indices.size() / 3);
            }
            break;
        }
        // Shape 0 and any unknown value become a box. Half extents of 0.5 under scale (4,0,4) give
        // (2, 0.01, 2).
        default: {
            const Vec3 h = desc.halfExtents * a;
            s = tooLarge("halfExtents", maxOf(h)) ? defaultBox() : defaultBox(maxSize(h));
            break;
        }
    }

    // An offset shorter than about 0.01 mm counts as none (1e-10 is its square). It also applies
    // when the shape was replaced by the default box for its size.
    if (dot(desc.offset, desc.offset) > 1e-10f) s->centre = check.clampEach("offset", desc.offset * scale, kMaxShapeSize);
    s->info.centre = s->centre;
    return s;
}

// Gives the new body's id, or kNoHandle when the world is full. The component is only read:
// corrections go into a copy, and the caller has the id to store.
uint32_t Physics::Impl::createBody(World& w, Entity e, RigidBodyComponent& rb) {
    if (liveBodies >= settings.maxBodies) {
        // Only the first refusal of the step keeps its name; the rest are just counted, which
        // avoids one message per body.
        if (refusedThisStep++ == 0) firstRefused = w.name(e);
        return kNoHandle;
    }

    Vec3 position, scale;
    Quat rotation;
    decompose(w.worldMatrix(e), position, rotation, scale);
    // The height field is laid out along the world axes in its own metres, so only the entity's
    // position counts.
    if (w.has<TerrainComponent>(e)) {
        rotation = {};
        scale = {1, 1, 1};
    }
    if (!finite(position) || !finite(scale) || !finite(rotation)) {
        log(LogLevel::Warn, "Physique : transformation non finie de {} ignorée", w.name(e));
        if (!finite(position)) position = {};
        if (!finite(scale)) scale = {1, 1, 1};
        if (!finite(rotation)) rotation = {};
    }
    // Comes after the non-finite parts were replaced, since normalizing would spread one bad
    // component to all four.
    rotation = normalize(rotation);
    RangeCheck check("RigidBody", w.name(e));
    position = check.clampEach("position", position, kMaxPosition);

    // Values that would poison the solver are refused; the component keeps them.
    RigidBodyComponent v = rb;
    const RigidBodyComponent defaults;
    bool refused = false;
    auto keepFinite = [&](float& f, float fallback) {
        if (!std::isfinite(f)) f = fallback, refused = true;
    };
    keepFinite(v.mass, defaults.mass);
    keepFinite(v.friction, defaults.friction);
    keepFinite(v.restitution, defaults.restitution);
    keepFinite(v.linearDamping, defaults.linearDamping);
    keepFinite(v.angularDamping, defaults.angularDamping);
    keepFinite(v.gravityFactor, defaults.gravityFactor);
    if (!finite(v.initialVelocity)) v.initialVelocity = {}, refused = true;
    if (refused) log(LogLevel::Warn, "Physique : valeur non finie du corps de {} ignorée", w.name(e));
    if (v.type > 2) v.type = 1;

    std::unique_ptr<ShapeData> shape = buildShape(w, e, v, scale);
    // Concave shapes cannot move in Bullet.
    const bool concave = shape->shape->isConcave();
    // Terrains and triangle meshes end up static whatever the component asks, and skip the mass
    // and velocity work below.
    const uint8_t motion = concave ? 0 : v.type;
    const bool moving = motion != 0 || v.sensor;

    v.friction = check.clamp("friction", v.friction, 0.0f, kMaxFriction);
    v.restitution = check.clamp("restitution", v.restitution, 0.0f, 1.0f);
    // Zero mass is how Bullet recognises a body that forces do not move, so static and kinematic
    // bodies keep it.
    float mass = 0;
    btVector3 inertia(0, 0, 0);
    if (motion == 1) {
        v.linearDamping = check.clamp("linearDamping", v.linearDamping, 0.0f, 1.0f);
        v.angularDamping = check.clamp("angularDamping", v.angularDamping, 0.0f, 1.0f);
        v.gravityFactor = check.clamp("gravityFactor", v.gravityFactor, -kMaxGravityFactor, kMaxGravityFactor);
        // The speed cap holds from the first step.
        v.initialVelocity = check.clampLength("initialVelocity", v.initialVelocity, kMaxLinearSpeed);
        // A mass from a large shape is clamped too, without a word: the shape was the value given.
        mass = v.mass > 0.0f ? check.clamp("mass", v.mass, kMinMass, kMaxMass)
                             : std::clamp(shape->volume * kDensity, kMinMass, kMaxMass);
        // Needs the final clamped mass; inertia from another mass would make the body turn too
        // easily or too stiffly.
        shape->shape->calculateLocalInertia(mass, inertia);
    }
    // Bullet places a body by its shape's centre, not by the entity's origin. An unrotated entity
    // at (5,0,0) with centre (0,1,0) gets its body at (5,1,0).
    const btTransform start(toBt(rotation), toBt(position + rotate(rotation, shape->centre)));
    btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, shape->shape.get(), inertia);
    ci.m_startWorldTransform = start;
    ci.m_friction = v.friction;
    ci.m_restitution = v.restitution;
    // Clamped again because the checks above ran for dynamic bodies only.
    ci.m_linearDamping = std::clamp(v.linearDamping, 0.0f, 1.0f);
    ci.m_angularDamping = std::clamp(v.angularDamping, 0.0f, 1.0f);
    auto body = std::make_unique<btRigidBody>(ci);

    int flags = body->getCollisionFlags();
    // A kinematic or sensor body is moved by us, never put to sleep: a sensor
    // must also meet bodies that never move.
    if (motion == 2 || (motion == 0 && v.sensor)) {
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        body->setActivationState(DISABLE_DEACTIVATION);
    }
    // The body still reports what it touches, but pushes nothing.
    if (v.sensor) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (shape->info.shape == ShapeKind::TriangleMesh) flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    body->setCollisionFlags(flags);
    if (motion == 1) {
        body->setLinearVelocity(toBt(v.initialVelocity));
        if (v.lockRotation) body->setAngularFactor(0);
        if (v.continuous) {
            btVector3 lo, hi;
            // The smallest width decides when a sweep is needed. A box 1 m wide has inner 0.5: it
            // is swept once it moves more than 0.5 m in a step, with a sphere of radius 0.25 that
            // fits inside it.
            shape->shape->getAabb(btTransform::getIdentity(), lo, hi);
            const float inner = 0.5f * minOf(fromBt(hi - lo));
            body->setCcdMotionThreshold(inner);
            body->setCcdSweptSphereRadius(0.5f * inner);
        }
    }

    uint32_t slot;
    if (!freeSlots.empty()) {
        slot = freeSlots.back();
        freeSlots.pop_back();
    } else {
        slot = uint32_t(slots.size());
        slots.emplace_back();
        sequences.push_back(0);
    }
    // Each use of a slot raises its sequence, so an id kept from a removed body no longer matches.
    // The third body in slot 5 gets 0x00030005. Fifteen bits leave the top bit clear, so no id
    // equals ~0u; the slot must fit in the low 16 bits.
    sequences[slot] = uint16_t((sequences[slot] + 1) & 0x7FFF);
    // The reference is taken only after emplace_back, which may move the whole list.
    BodyRecord& r = slots[slot];
    r.id = (uint32_t(sequences[slot]) << 16) | slot;
    r.entity = e;
    r.type = motion;
    r.sensor = v.sensor;
    // A reused slot still holds the marks of its former body, so they are cleared by hand.
    r.warnedPose = false;
    r.warnedReset = false;
    r.reportedPose = 0;
    r.lastGood = start;
    r.velocityBefore = motion == 1 ? toBt(v.initialVelocity) : btVector3(0, 0, 0);
    // Lets code that only has the Bullet object find its way back to this world, the entity and
    // the slot.
    body->setUserPointer(this);
    body->setUserIndex(int(e.id));
    body->setUserIndex2(-1);
    body->setUserIndex3(int(slot));

    const uint16_t objectLayer = makeObjectLayer(v.layer, moving);
    shape->info.objectLayer = objectLayer;
    shape->info.motion = motion;
    shape->info.mass = mass;
    // The group carries the object layer in its low 16 bits; bit 16 keeps it
    // non-zero for Bullet's own group-and-mask tests (continuous collision).
    world->addRigidBody(body.get(), int(objectLayer) | 0x10000, -1);
    // Adding a body gives it the world's gravity: scale it afterwards.
    if (motion == 1) body->setGravity(world->getGravity() * v.gravityFactor);
    // The world holds only a raw pointer, and the body another to its shape, so the record must
    // keep both alive until the body is removed from the world.
    r.body = std::move(body);
    r.shape = std::move(shape);
    ++liveBodies;
    return r.id;
}

}  // namespace zv
