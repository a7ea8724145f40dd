// Joints between an entity's body and a target's body, or the world: made
// once both bodies exist, dropped when either goes, broken by the force the
// solver needed to hold them in the last sub-step.

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/Log.h"
#include "ecs/Components.h"
#include "ecs/World.h"
#include "physics/PhysicsImpl.h"
#include "physics/Ranges.h"

namespace zv {
namespace {

// A rope between two points: one row that keeps their distance in
// [min, max], rigid or, with a frequency, a damped spring past its ends.
class DistanceConstraint final : public btTypedConstraint {
public:
    DistanceConstraint(btRigidBody& a, btRigidBody& b, const btVector3& pivotA, const btVector3& pivotB, btScalar lo,
                       btScalar hi, btScalar frequency)
        : btTypedConstraint(MAX_CONSTRAINT_TYPE, a, b), m_pivotA(pivotA), m_pivotB(pivotB), m_min(lo), m_max(hi),
          m_frequency(frequency) {}

    void getInfo1(btConstraintInfo1* info) override {
        const btScalar d = distance();
        info->m_numConstraintRows = (m_min == m_max || d < m_min || d > m_max) ? 1 : 0;
        info->nub = 6 - info->m_numConstraintRows;
    }

    void getInfo2(btConstraintInfo2* info) override {
        const btTransform& ta = m_rbA.getCenterOfMassTransform();
        const btTransform& tb = m_rbB.getCenterOfMassTransform();
        const btVector3 ra = ta.getBasis() * m_pivotA, rb = tb.getBasis() * m_pivotB;
        btVector3 delta = (tb.getOrigin() + rb) - (ta.getOrigin() + ra);
        const btScalar d = delta.length();
        const btVector3 n = d > btScalar(1e-6) ? delta / d : btVector3(0, 1, 0);
        const btVector3 ca = ra.cross(n), cb = rb.cross(n);
        for (int k = 0; k < 3; ++k) {
            info->m_J1linearAxis[k] = -n[k];
            info->m_J1angularAxis[k] = -ca[k];
            info->m_J2linearAxis[k] = n[k];
            info->m_J2angularAxis[k] = cb[k];
        }
        // The row pushes the points apart below the range and pulls them together above it.
        const btScalar target = d < m_min ? m_min : m_max;
        const btScalar error = d - target;
        if (m_min == m_max) {
            info->m_lowerLimit[0] = -SIMD_INFINITY;
            info->m_upperLimit[0] = SIMD_INFINITY;
        } else if (d < m_min) {
            info->m_lowerLimit[0] = 0;
            info->m_upperLimit[0] = SIMD_INFINITY;
        } else {
            info->m_lowerLimit[0] = -SIMD_INFINITY;
            info->m_upperLimit[0] = 0;
        }
        if (m_frequency > 0) {
            // A damped spring of that frequency (damping ratio 0.5) whatever
            // the masses: error reduction and mixing from stiffness and damping
            // scaled by the row's effective mass.
            const btScalar h = btScalar(1) / info->fps;
            const btScalar omega = btScalar(2) * SIMD_PI * m_frequency;
            const btScalar zeta = btScalar(0.5);
            const btScalar invMass = m_rbA.getInvMass() + m_rbB.getInvMass() +
                                     ca.dot(m_rbA.getInvInertiaTensorWorld() * ca) +
                                     cb.dot(m_rbB.getInvInertiaTensorWorld() * cb);
            const btScalar erp = h * omega / (h * omega + btScalar(2) * zeta);
            info->m_constraintError[0] = -info->fps * erp * error;
            info->cfm[0] = invMass / (h * (h * omega * omega + btScalar(2) * zeta * omega));
        } else {
            info->m_constraintError[0] = -info->fps * info->erp * error;
        }
    }

    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0; }

private:
    btScalar distance() const {
        const btVector3 pa = m_rbA.getCenterOfMassTransform() * m_pivotA;
        const btVector3 pb = m_rbB.getCenterOfMassTransform() * m_pivotB;
        return (pb - pa).length();
    }

    btVector3 m_pivotA, m_pivotB;
    btScalar m_min, m_max, m_frequency;
};

// The point a weld or a slider turns about: the bodies' centres weighed by
// how easily each moves (the moving body's centre against the world).
btVector3 autoPoint(const btRigidBody& a, const btRigidBody& b) {
    const btScalar ia = a.getInvMass(), ib = b.getInvMass();
    if (ia + ib <= 0) return (a.getCenterOfMassPosition() + b.getCenterOfMassPosition()) * btScalar(0.5);
    return (a.getCenterOfMassPosition() * ia + b.getCenterOfMassPosition() * ib) / (ia + ib);
}

}  // namespace

void Physics::Impl::createJoint(World& w, Entity e, JointComponent& j) {
    BodyRecord* self = recordOf(w, e);
    if (!self) return;
    if (j.target == e) {
        // A body tied to itself would make a constraint of one body twice.
        log(LogLevel::Warn, "Physique : articulation de {} vers elle-même refusée", w.name(e));
        j.broken = true;
        return;
    }
    btRigidBody* other = &btTypedConstraint::getFixedBody();
    uint32_t bodyB = kNoHandle;
    if (j.target != Entity::kNone) {
        // Only an empty target means the world: a body tied to it by mistake would hang in the air.
        if (!w.alive(j.target)) {
            if (warnOnce(e, WarnTopic::JointTarget))
                log(LogLevel::Warn, "Physique : la cible de l'articulation de {} n'existe pas, aucune articulation",
                    w.name(e));
            return;
        }
        BodyRecord* t = recordOf(w, j.target);
        if (!t) return;  // waits for the target's body
        other = t->body.get();
        bodyB = t->id;
    }
    btRigidBody& a = *self->body;
    btRigidBody& b = *other;

    const bool finiteValues = finite(j.anchor) && finite(j.axis) && std::isfinite(j.min) && std::isfinite(j.max) &&
                              std::isfinite(j.motorSpeed) && std::isfinite(j.motorForce) && std::isfinite(j.spring);
    if (!finiteValues) {
        log(LogLevel::Warn, "Physique : valeur non finie dans l'articulation de {}, articulation ignorée", w.name(e));
        j.broken = true;
        return;
    }

    const uint8_t type = std::min<uint8_t>(j.type, 5);
    RangeCheck check("Joint", w.name(e));
    const Mat4 m = w.worldMatrix(e);
    const Vec3 p = transformPoint(m, check.clampEach("anchor", j.anchor, kMaxShapeSize));
    Vec3 position, scale;
    Quat rotation;
    decompose(m, position, rotation, scale);
    // Only the direction counts: scaled first, so that neither 1e30 nor 1e-6 is lost.
    const float big = std::max({std::fabs(j.axis.x), std::fabs(j.axis.y), std::fabs(j.axis.z)});
    Vec3 axis = big > 0.0f ? rotate(normalize(rotation), j.axis / big) : Vec3{};
    const bool usesAxis = type == 1 || type == 2 || type == 5;
    if (usesAxis && !(dot(axis, axis) > 1e-8f)) {
        check.refuse("axis", RangeCheck::text(j.axis), "articulation ignorée");
        j.broken = true;
        return;
    }
    axis = dot(axis, axis) > 1e-8f ? normalize(axis) : Vec3{0, 1, 0};
    const Vec3 normal = perpendicular(axis);

    // Limits in order and within what a body can travel; motors and springs within what the solver holds.
    float lo = j.min, hi = j.max;
    if (j.limits && (type == 1 || type == 2 || type == 3)) {
        if (lo > hi) {
            check.note("min/max", RangeCheck::text(lo) + "/" + RangeCheck::text(hi),
                       RangeCheck::text(hi) + "/" + RangeCheck::text(lo));
            std::swap(lo, hi);
        }
        // A rope's shortest length below 0 is 0, as documented; its longest below 0 is a mistake.
        const float least = type == 3 ? 0.0f : -kMaxShapeSize;
        if (type == 3) lo = std::max(lo, 0.0f);
        lo = check.clamp("min", lo, least, kMaxShapeSize);
        hi = check.clamp("max", hi, least, kMaxShapeSize);
    }
    float motorSpeed = j.motorSpeed, motorForce = j.motorForce;
    if (j.motor && (type == 1 || type == 2)) {
        const float fastest = type == 1 ? kMaxAngularSpeed : kMaxLinearSpeed;
        motorSpeed = check.clamp("motorSpeed", motorSpeed, -fastest, fastest);
        motorForce = check.clamp("motorForce", motorForce, 0.0f, kMaxMotorForce);
    }
    const float spring =
        type == 3 ? check.clamp("spring", j.spring, std::numeric_limits<float>::lowest(), kMaxSpringFrequency) : 0.0f;
    check.clamp("breakForce", j.breakForce, 0.0f, std::numeric_limits<float>::max());
    const btVector3 P = toBt(p), A = toBt(axis), N = toBt(normal);
    const btTransform invA = a.getCenterOfMassTransform().inverse();
    const btTransform invB = b.getCenterOfMassTransform().inverse();

    std::unique_ptr<btTypedConstraint> c;
    switch (type) {
        case 0: {
            const btTransform f(btQuaternion::getIdentity(), autoPoint(a, b));
            c = std::make_unique<btFixedConstraint>(a, b, invA * f, invB * f);
            break;
        }
        case 1: {
            // The hinge turns about the frames' third axis.
            const btTransform f = frame(P, N, A.cross(N));
            auto h = std::make_unique<btHingeConstraint>(a, b, invA * f, invB * f);
            if (j.limits)
                h->setLimit(std::clamp(lo, -kPi, 0.0f), std::clamp(hi, 0.0f, kPi));
            else
                h->setLimit(1, -1);  // free
            if (j.motor) h->enableAngularMotor(true, motorSpeed, motorForce / 60.0f);
            c = std::move(h);
            break;
        }
        case 2: {
            // The slider runs along its frames' first axis and cannot turn.
            const btTransform f = frame(autoPoint(a, b), A, N);
            auto s = std::make_unique<btSliderConstraint>(a, b, invA * f, invB * f, true);
            // Bullet measures body B's travel from the entity's: the opposite sign.
            if (j.limits) {
                s->setLowerLinLimit(-std::max(hi, 0.0f));
                s->setUpperLinLimit(-std::min(lo, 0.0f));
            } else {
                s->setLowerLinLimit(1);
                s->setUpperLinLimit(-1);
            }
            s->setLowerAngLimit(0);
            s->setUpperAngLimit(0);
            if (j.motor) {
                s->setPoweredLinMotor(true);
                s->setTargetLinMotorVelocity(-motorSpeed);
                s->setMaxLinMotorForce(motorForce);
            }
            c = std::move(s);
            break;
        }
        case 3: {
            const btVector3 q = j.target != Entity::kNone ? toBt(w.worldMatrix(j.target).translation()) : P;
            btScalar shortest = (q - P).length(), longest = shortest;  // without limits: the distance it was made at
            if (j.limits) {
                shortest = lo;
                longest = hi;
            }
            c = std::make_unique<DistanceConstraint>(a, b, invA * P, invB * q, shortest, longest, std::max(spring, 0.0f));
            break;
        }
        case 4:
            c = std::make_unique<btPoint2PointConstraint>(a, b, invA * P, invB * P);
            break;
        default: {
            const float half = std::clamp(j.limits ? j.max : 0.6f, 0.0f, kPi);
            if (half > kPi - 0.01f) {
                // A cone this wide holds only the point; the cone solver is singular there.
                c = std::make_unique<btPoint2PointConstraint>(a, b, invA * P, invB * P);
            } else {
                const btTransform f = frame(P, A, N);
                auto cone = std::make_unique<btConeTwistConstraint>(a, b, invA * f, invB * f);
                cone->setLimit(half, half, SIMD_PI);  // the twist stays free
                c = std::move(cone);
            }
            break;
        }
    }

    JointRecord r;
    r.feedback = std::make_unique<btJointFeedback>();
    c->setJointFeedback(r.feedback.get());
    c->enableFeedback(true);
    world->addConstraint(c.get(), true);
    a.activate(true);
    if (other != &btTypedConstraint::getFixedBody()) b.activate(true);
    r.constraint = std::move(c);
    r.entity = e;
    r.bodyA = self->id;
    r.bodyB = bodyB;
    j.constraint = uint32_t(joints.size());
    joints.push_back(std::move(r));
}

void Physics::Impl::destroyJoint(JointRecord& r) {
    if (r.constraint) {
        world->removeConstraint(r.constraint.get());
        // What the joint held may move now; Bullet would leave it asleep.
        for (btRigidBody* b : {&r.constraint->getRigidBodyA(), &r.constraint->getRigidBodyB()})
            if (b != &btTypedConstraint::getFixedBody()) b->activate(true);
    }
    r.constraint.reset();
    r.feedback.reset();
    r.entity = Entity::kNone;
    r.bodyA = r.bodyB = kNoHandle;
}

void Physics::Impl::removeStaleJoints(World& w) {
    auto bodyOf = [&](Entity e) {
        const RigidBodyComponent* rb = w.alive(e) ? w.tryGet<RigidBodyComponent>(e) : nullptr;
        return rb ? rb->body : kNoHandle;
    };
    for (uint32_t i = 0; i < joints.size(); ++i) {
        JointRecord& r = joints[i];
        if (!r.constraint) continue;
        JointComponent* j = w.alive(r.entity) ? w.tryGet<JointComponent>(r.entity) : nullptr;
        const bool named = j && j->constraint == i;
        const bool sameBodies = named && bodyOf(r.entity) == r.bodyA && (r.bodyB == kNoHandle || bodyOf(j->target) == r.bodyB);
        if (sameBodies) continue;
        destroyJoint(r);
        // A body built again (an edit during play) takes its joint along.
        if (named) j->constraint = kNoHandle;
    }
}

void Physics::Impl::breakJoints(World& w, float subStep) {
    for (JointRecord& r : joints) {
        if (!r.constraint) continue;
        JointComponent& j = w.get<JointComponent>(r.entity);
        if (!(j.breakForce > 0.0f)) continue;
        // The solver reports what it applied as a force over the sub-step;
        // turn it back to the impulse and divide by the guarded step.
        const btScalar impulse = r.feedback->m_appliedForceBodyA.length() * btScalar(subStep);
        const btScalar force = impulse / std::max(btScalar(1e-4), btScalar(subStep));
        if (force > j.breakForce) {
            j.broken = true;
            j.constraint = kNoHandle;
            destroyJoint(r);
        }
    }
}

void Physics::Impl::detachFromBody(btRigidBody* body) {
    if (body->getNumConstraintRefs() == 0 && vehicles.empty()) return;
    for (JointRecord& r : joints)
        if (r.constraint && (&r.constraint->getRigidBodyA() == body || &r.constraint->getRigidBodyB() == body))
            destroyJoint(r);
    for (VehicleRecord& v : vehicles)
        if (v.action && chassisOf(v) == body) destroyVehicle(v);
}

std::optional<float> Physics::jointPosition(const World& world, Entity e) const {
    const JointComponent* j = world.alive(e) ? world.tryGet<JointComponent>(e) : nullptr;
    if (!j || j->constraint >= impl->joints.size() || !impl->joints[j->constraint].constraint) return std::nullopt;
    btTypedConstraint* c = impl->joints[j->constraint].constraint.get();
    if (c->getConstraintType() == HINGE_CONSTRAINT_TYPE) return float(static_cast<btHingeConstraint*>(c)->getHingeAngle());
    if (c->getConstraintType() == SLIDER_CONSTRAINT_TYPE) {
        auto* s = static_cast<btSliderConstraint*>(c);
        s->calculateTransforms(s->getRigidBodyA().getCenterOfMassTransform(), s->getRigidBodyB().getCenterOfMassTransform());
        s->testLinLimits();
        return -float(s->getLinearPos());
    }
    return std::nullopt;
}

uint32_t Physics::jointCount() const {
    uint32_t n = 0;
    for (const JointRecord& r : impl->joints) n += r.constraint ? 1u : 0u;
    return n;
}

void Physics::Impl::destroyConstraints() {
    for (JointRecord& r : joints) destroyJoint(r);
    for (VehicleRecord& v : vehicles) destroyVehicle(v);
    for (RagdollRecord& r : ragdolls) destroyRagdoll(r);
    joints.clear();
    vehicles.clear();
    ragdolls.clear();
}

}  // namespace zv
