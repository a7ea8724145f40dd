// Four-wheeled cars on ray-cast wheels: Bullet's vehicle for the suspension
// and tyre contact, our own engine, automatic gearbox, differentials and
// anti-roll bars feeding it torques each sub-step.

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/Log.h"
#include "ecs/Components.h"
#include "ecs/World.h"
#include "physics/Layers.h"
#include "physics/PhysicsImpl.h"
#include "physics/Ranges.h"

namespace zv {
namespace {

constexpr float kGears[] = {2.66f, 1.78f, 1.3f, 1.0f, 0.74f};
constexpr int kGearCount = 5;
constexpr float kReverseRatio = -2.9f;
constexpr float kDifferentialRatio = 3.42f;
constexpr float kLimitedSlip = 1.4f;
constexpr float kShiftUpRpm = 4000.0f;
constexpr float kShiftDownRpm = 2000.0f;
constexpr float kSwitchTime = 0.5f;    // no drive while the gear changes
constexpr float kClutchRelease = 0.3f; // drive comes back over this time
constexpr float kSwitchLatency = 0.5f; // at least this long between two changes
constexpr float kMinRpm = 1000.0f;
constexpr float kRpmPerRadPerSecond = 60.0f / (2.0f * kPi);
constexpr float kReverseBelowKmh = 5.0f;  // a reversed input brakes faster than this

// Share of the maximum torque over the rev range.
float torqueCurve(float rpm, float maxRpm) {
    const float x = std::clamp(rpm / std::max(maxRpm, 1.0f), 0.0f, 1.0f);
    return x < 0.66f ? 0.8f + 0.2f * x / 0.66f : 1.0f - 0.2f * (x - 0.66f) / 0.34f;
}

float clampInput(float v, float lo, float hi) { return std::isfinite(v) ? std::clamp(v, lo, hi) : 0.0f; }

// The wheels' rays see what the vehicle's layer meets, never the vehicle
// itself, sensors or bodies that let everything through.
struct WheelRay final : btVehicleRaycaster {
    btDynamicsWorld* world = nullptr;
    const btRigidBody* chassis = nullptr;

    struct Closest final : btCollisionWorld::ClosestRayResultCallback {
        Closest(const btVector3& from, const btVector3& to, const btRigidBody* self)
            : ClosestRayResultCallback(from, to), m_self(self) {}
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            if (o == m_self || (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE)) return false;
            return objectLayersCollide(uint16_t(m_self->getBroadphaseHandle()->m_collisionFilterGroup),
                                       uint16_t(proxy->m_collisionFilterGroup));
        }
        const btRigidBody* m_self;
    };

    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        Closest ray(from, to, chassis);
        world->rayTest(from, to, ray);
        if (!ray.hasHit()) return nullptr;
        result.m_hitPointInWorld = ray.m_hitPointWorld;
        result.m_hitNormalInWorld = ray.m_hitNormalWorld.safeNormalize();
        result.m_distFraction = ray.m_closestHitFraction;
        return const_cast<btCollisionObject*>(ray.m_collisionObject);
    }
};

}  // namespace

struct VehicleInput {
    float throttle = 0, steering = 0, brake = 0;
    bool handBrake = false;
};

// The drivetrain runs inside the simulation, before Bullet's vehicle, at
// every sub-step.
class VehicleAction final : public btActionInterface {
public:
    VehicleAction(btDynamicsWorld& world, btRigidBody& chassis, const VehicleComponent& v, const btVector3& centre)
        : m_chassis(chassis), m_centre(centre) {
        m_ray.world = &world;
        m_ray.chassis = &chassis;
        btRaycastVehicle::btVehicleTuning tuning;
        const float omega = 2.0f * kPi * std::max(v.suspensionFrequency, 0.01f);
        // Bullet's suspension works per unit of the chassis mass, shared by four wheels.
        tuning.m_suspensionStiffness = omega * omega / 4.0f;
        tuning.m_suspensionDamping = 2.0f * std::max(v.suspensionDamping, 0.0f) * omega / 4.0f;
        tuning.m_suspensionCompression = tuning.m_suspensionDamping;
        m_min = std::max(v.suspensionMin, 0.0f);
        m_max = std::max(v.suspensionMax, m_min + 0.01f);
        tuning.m_maxSuspensionTravelCm = (m_max - m_min) * 100.0f;
        tuning.m_frictionSlip = 1.2f;
        tuning.m_maxSuspensionForce = 1e7f;
        m_vehicle = std::make_unique<btRaycastVehicle>(tuning, &chassis, &m_ray);
        m_vehicle->setCoordinateSystem(0, 1, 2);
        m_radius = std::max(v.wheelRadius, 0.01f);
        const btVector3 down(0, -1, 0), axle(-1, 0, 0);
        for (int i = 0; i < 4; ++i) {
            const float x = (i % 2 == 0 ? -1.0f : 1.0f) * v.halfTrack;
            const float z = i < 2 ? v.frontZ : v.rearZ;
            // The chassis body's frame is centred on its shape's centre.
            const btVector3 at = btVector3(x, v.wheelY, z) - m_centre;
            btWheelInfo& w = m_vehicle->addWheel(at, down, axle, m_max, m_radius, tuning, i < 2);
            w.m_rollInfluence = 1.0f;
        }
        m_engineTorque = std::max(v.engineTorque, 0.0f);
        m_maxRpm = std::max(v.maxRpm, kMinRpm + 1.0f);
        m_brakeTorque = std::max(v.brakeTorque, 0.0f);
        m_handBrakeTorque = std::max(v.handBrakeTorque, 0.0f);
        m_maxSteer = v.maxSteer;
        m_fourWheelDrive = v.fourWheelDrive;
        m_antiRoll = v.antiRoll;
    }

    void updateAction(btCollisionWorld* world, btScalar dt) override {
        // Bullet has moved the chassis by now; the suspension's impulse below is for the next step.
        stepVelocity = m_chassis.getLinearVelocity();
        drive(float(dt));
        m_vehicle->updateAction(world, dt);
        antiRoll(float(dt));
        limitTilt(float(dt));
    }
    void debugDraw(btIDebugDraw*) override {}

    btRigidBody& chassis() const { return m_chassis; }
    btRaycastVehicle& vehicle() { return *m_vehicle; }
    VehicleInput input;
    bool warnedInput = false;
    btVector3 stepVelocity{0, 0, 0};  // what the chassis moved with in the last sub-step
    float rpm = kMinRpm;
    int gear = 0;  // -1 reverse, 0 neutral, 1..5
    bool twoDifferentials() const { return m_fourWheelDrive; }
    bool antiRollBars() const { return m_antiRoll > 0.0f; }

    // Along the chassis, as it moved in the last sub-step.
    float forwardSpeed() const {
        const btVector3 forward = m_chassis.getWorldTransform().getBasis() * btVector3(0, 0, 1);
        return float(stepVelocity.dot(forward));
    }

private:
    // Angular speed of a wheel rolling with the ground under it.
    float wheelSpin(int i, float dt) const {
        return float(m_vehicle->getWheelInfo(i).m_deltaRotation) / std::max(dt, 1e-6f);
    }

    void shift(int to) {
        if (to == gear) return;
        gear = to;
        m_switching = kSwitchTime;
        m_clutch = 0;
        m_sinceShift = 0;
    }

    void drive(float dt) {
        const float speedKmh = forwardSpeed() * 3.6f;
        float throttle = input.throttle;
        float brake = input.brake;
        // Reversed input against the motion brakes; near standstill it changes direction.
        if (throttle < 0 && gear >= 0 && speedKmh > kReverseBelowKmh) brake = std::max(brake, -throttle), throttle = 0;
        if (throttle > 0 && gear < 0 && speedKmh < -kReverseBelowKmh) brake = std::max(brake, throttle), throttle = 0;
        if (throttle > 0 && gear <= 0) shift(1);
        if (throttle < 0 && gear >= 0) shift(-1);

        const bool driven[4] = {m_fourWheelDrive, m_fourWheelDrive, true, true};
        float spin = 0;
        int count = 0;
        for (int i = 0; i < 4; ++i)
            if (driven[i]) spin += std::fabs(wheelSpin(i, dt)), ++count;
        spin /= float(std::max(count, 1));
        const float ratio = gear > 0 ? kGears[gear - 1] : (gear < 0 ? kReverseRatio : 0.0f);
        const float wheelRpm = spin * std::fabs(ratio) * kDifferentialRatio * kRpmPerRadPerSecond;
        // The engine turns with the driven wheels, never below idle nor past its limit.
        rpm = std::clamp(wheelRpm, kMinRpm, m_maxRpm);

        m_sinceShift += dt;
        if (m_switching > 0) {
            m_switching -= dt;
        } else {
            m_clutch = std::min(1.0f, m_clutch + dt / kClutchRelease);
            if (gear > 0 && m_sinceShift >= kSwitchLatency) {
                if (rpm > kShiftUpRpm && gear < kGearCount) shift(gear + 1);
                else if (rpm < kShiftDownRpm && gear > 1) shift(gear - 1);
            }
        }

        const float engine = m_switching > 0 ? 0.0f
                                             : m_engineTorque * torqueCurve(rpm, m_maxRpm) * std::fabs(throttle) *
                                                   m_clutch * (wheelRpm >= m_maxRpm ? 0.0f : 1.0f);
        const float axleTorque = engine * ratio * kDifferentialRatio;
        float torque[4] = {0, 0, 0, 0};
        auto differential = [&](int left, int right, float share) {
            // Even split; a wheel spinning past the limited-slip ratio of the
            // other hands torque over to it.
            float l = 0.5f, r = 0.5f;
            const float sl = std::fabs(wheelSpin(left, dt)), sr = std::fabs(wheelSpin(right, dt));
            if (sl > kLimitedSlip * sr && sl > 1e-3f) l = 0.5f * sr * kLimitedSlip / sl, r = 1.0f - l;
            else if (sr > kLimitedSlip * sl && sr > 1e-3f) r = 0.5f * sl * kLimitedSlip / sr, l = 1.0f - r;
            torque[left] += axleTorque * share * l;
            torque[right] += axleTorque * share * r;
        };
        if (m_fourWheelDrive) {
            differential(0, 1, 0.5f);
            differential(2, 3, 0.5f);
        } else {
            differential(2, 3, 1.0f);
        }

        const float steer = -input.steering * m_maxSteer;  // positive input turns right
        for (int i = 0; i < 4; ++i) {
            m_vehicle->applyEngineForce(torque[i] / m_radius, i);
            m_vehicle->setSteeringValue(i < 2 ? steer : 0.0f, i);
            float brakeTorque = brake * m_brakeTorque;
            if (i >= 2 && input.handBrake) brakeTorque += m_handBrakeTorque;
            // Bullet's brake is the rolling impulse of one sub-step.
            m_vehicle->setBrake(brakeTorque / m_radius * dt, i);
        }
    }

    void antiRoll(float dt) {
        if (!(m_antiRoll > 0.0f)) return;
        const btVector3 up = m_chassis.getWorldTransform().getBasis() * btVector3(0, 1, 0);
        for (const auto [left, right] : {std::pair{0, 1}, std::pair{2, 3}}) {
            const btWheelInfo& l = m_vehicle->getWheelInfo(left);
            const btWheelInfo& r = m_vehicle->getWheelInfo(right);
            if (!l.m_raycastInfo.m_isInContact && !r.m_raycastInfo.m_isInContact) continue;
            const float ll = l.m_raycastInfo.m_isInContact ? float(l.m_raycastInfo.m_suspensionLength) : m_max;
            const float lr = r.m_raycastInfo.m_isInContact ? float(r.m_raycastInfo.m_suspensionLength) : m_max;
            // The more compressed side is lifted, the other pulled down.
            const float force = m_antiRoll * (lr - ll);
            const btVector3 impulse = up * btScalar(force * dt);
            const btVector3 origin = m_chassis.getCenterOfMassPosition();
            if (l.m_raycastInfo.m_isInContact) m_chassis.applyImpulse(impulse, l.m_raycastInfo.m_hardPointWS - origin);
            if (r.m_raycastInfo.m_isInContact) m_chassis.applyImpulse(-impulse, r.m_raycastInfo.m_hardPointWS - origin);
        }
    }

    // The body never pitches or rolls past 60° from upright: the spin that
    // would tilt it further is taken away, and a deeper tilt eased back.
    void limitTilt(float dt) {
        const btVector3 up = m_chassis.getWorldTransform().getBasis() * btVector3(0, 1, 0);
        const btScalar cosine = btClamped(up.y(), btScalar(-1), btScalar(1));
        const btScalar tilt = std::acos(cosine);
        if (tilt <= kMaxTilt) return;
        btVector3 axis = up.cross(btVector3(0, 1, 0));
        if (axis.length2() < btScalar(1e-8)) axis = m_chassis.getWorldTransform().getBasis() * btVector3(0, 0, 1);
        axis.normalize();
        btVector3 w = m_chassis.getAngularVelocity();
        const btScalar away = w.dot(axis);
        if (away < 0) w -= axis * away;
        w += axis * ((tilt - kMaxTilt) * btScalar(0.2) / std::max(dt, 1e-4f));
        m_chassis.setAngularVelocity(w);
    }

    static constexpr float kMaxTilt = 1.0472f;  // 60°

    btRigidBody& m_chassis;
    btVector3 m_centre;
    WheelRay m_ray;
    std::unique_ptr<btRaycastVehicle> m_vehicle;
    float m_min = 0, m_max = 0, m_radius = 0;
    float m_engineTorque = 0, m_maxRpm = 0, m_brakeTorque = 0, m_handBrakeTorque = 0, m_maxSteer = 0;
    bool m_fourWheelDrive = false;
    float m_antiRoll = 0;
    float m_switching = 0, m_clutch = 1, m_sinceShift = 0;
};

VehicleRecord::VehicleRecord() = default;
VehicleRecord::VehicleRecord(VehicleRecord&&) noexcept = default;
VehicleRecord& VehicleRecord::operator=(VehicleRecord&&) noexcept = default;
VehicleRecord::~VehicleRecord() = default;

btRigidBody* chassisOf(const VehicleRecord& r) { return r.action ? &r.action->chassis() : nullptr; }

void Physics::Impl::createVehicle(World& w, Entity e, VehicleComponent& v, RigidBodyComponent& rb) {
    BodyRecord* body = record(rb.body);
    if (!body || body->entity != e || body->type != 1) return;
    const float values[] = {v.wheelRadius,  v.wheelWidth,    v.halfTrack,           v.frontZ,
                            v.rearZ,        v.wheelY,        v.suspensionMin,       v.suspensionMax,
                            v.suspensionFrequency, v.suspensionDamping, v.engineTorque, v.maxRpm,
                            v.brakeTorque,  v.handBrakeTorque, v.maxSteer,          v.antiRoll};
    for (float f : values) {
        if (!std::isfinite(f)) {
            log(LogLevel::Warn, "Physique : valeur non finie dans le véhicule de {}, véhicule ignoré", w.name(e));
            v.vehicle = kNoHandle;
            return;
        }
    }
    // A car's sizes within a few times a lorry's, its torques within what
    // the chassis' float impulses carry; the component keeps what it was given.
    VehicleComponent c = v;
    {
        RangeCheck check("Vehicle", w.name(e));
        constexpr float kLength = 20.0f, kTorque = 1e5f;
        c.wheelRadius = check.clamp("wheelRadius", c.wheelRadius, 0.05f, 3.0f);
        c.wheelWidth = check.clamp("wheelWidth", c.wheelWidth, 0.01f, 2.0f);
        // A wheel's centre stays within one wheel radius (half a metre at
        // least) of the chassis' box: wheels hung further out push the body
        // through levers its mass and inertia were never sized for, and the
        // suspension throws it up.
        btVector3 lo, hi;
        body->shape->shape->getAabb(btTransform::getIdentity(), lo, hi);
        const float margin = std::max(c.wheelRadius, 0.5f);
        const Vec3 reach{margin, margin, margin};
        const Vec3 least = fromBt(lo) + body->shape->centre - reach, most = fromBt(hi) + body->shape->centre + reach;
        auto place = [&](const char* field, float& value, float low, float high, float chassisLow, float chassisHigh) {
            low = std::max(low, chassisLow);
            high = std::max(low, std::min(high, chassisHigh));
            const float placed = std::clamp(value, low, high);
            if (placed == value) return;
            const bool edge = placed == chassisLow || placed == chassisHigh;
            check.note(field, RangeCheck::text(value),
                       RangeCheck::text(placed) + (edge ? " (au bord du châssis)" : ""));
            value = placed;
        };
        place("halfTrack", c.halfTrack, 0.05f, 10.0f, std::numeric_limits<float>::lowest(), std::min(most.x, -least.x));
        place("frontZ", c.frontZ, -kLength, kLength, least.z, most.z);
        place("rearZ", c.rearZ, -kLength, kLength, least.z, most.z);
        place("wheelY", c.wheelY, -kLength, kLength, least.y, most.y);
        c.suspensionMin = check.clamp("suspensionMin", c.suspensionMin, 0.0f, 5.0f);
        c.suspensionMax = check.clamp("suspensionMax", c.suspensionMax, 0.0f, 5.0f);
        // The maximum is raised above the minimum below, as for equal lengths.
        if (c.suspensionMax < c.suspensionMin)
            check.note("suspensionMax", RangeCheck::text(c.suspensionMax),
                       RangeCheck::text(c.suspensionMin + 0.01f) + " (au-dessus de suspensionMin)");
        // The spring is integrated once per step: past 5 Hz, or past critical
        // damping, it gains energy at 60 steps a second and throws the car.
        c.suspensionFrequency = check.clamp("suspensionFrequency", c.suspensionFrequency, 0.1f, 5.0f);
        c.suspensionDamping = check.clamp("suspensionDamping", c.suspensionDamping, 0.0f, 1.0f);
        c.engineTorque = check.clamp("engineTorque", c.engineTorque, 0.0f, kTorque);
        c.maxRpm = check.clamp("maxRpm", c.maxRpm, 0.0f, 20000.0f);
        c.brakeTorque = check.clamp("brakeTorque", c.brakeTorque, 0.0f, kTorque);
        c.handBrakeTorque = check.clamp("handBrakeTorque", c.handBrakeTorque, 0.0f, kTorque);
        c.maxSteer = check.clamp("maxSteer", c.maxSteer, 0.0f, 1.4f);
        c.antiRoll = check.clamp("antiRoll", c.antiRoll, std::numeric_limits<float>::lowest(), 1e6f);
    }
    // Bullet's wheels hang from the body's frame, which sits at the shape's centre.
    auto action = std::make_unique<VehicleAction>(*world, *body->body, c, toBt(body->shape->centre));
    world->addAction(action.get());
    VehicleRecord r;
    r.action = std::move(action);
    r.entity = e;
    r.body = body->id;
    v.vehicle = uint32_t(vehicles.size());
    vehicles.push_back(std::move(r));
}

void Physics::Impl::destroyVehicle(VehicleRecord& r) {
    if (r.action) world->removeAction(r.action.get());
    r.action.reset();
    r.entity = Entity::kNone;
    r.body = kNoHandle;
}

uint32_t Physics::vehicleCount() const {
    uint32_t n = 0;
    for (const VehicleRecord& r : impl->vehicles) n += r.action ? 1u : 0u;
    return n;
}

void Physics::Impl::removeStaleVehicles(World& w) {
    for (uint32_t i = 0; i < vehicles.size(); ++i) {
        VehicleRecord& r = vehicles[i];
        if (!r.action) continue;
        VehicleComponent* v = w.alive(r.entity) ? w.tryGet<VehicleComponent>(r.entity) : nullptr;
        const RigidBodyComponent* rb = w.alive(r.entity) ? w.tryGet<RigidBodyComponent>(r.entity) : nullptr;
        if (v && v->vehicle == i && rb && rb->body == r.body) continue;
        destroyVehicle(r);
        // A chassis built again (an edit during play) takes its car along.
        if (v && v->vehicle == i) v->vehicle = kNoHandle;
    }
}

void Physics::Impl::vehicleInputs(World& w) {
    for (VehicleRecord& r : vehicles) {
        if (!r.action) continue;
        const VehicleComponent& v = w.get<VehicleComponent>(r.entity);
        VehicleInput& in = r.action->input;
        // Out-of-range inputs are clamped, non-finite ones count as none; the
        // component keeps what it was given.
        const bool finiteInputs = std::isfinite(v.throttle) && std::isfinite(v.steering) && std::isfinite(v.brake);
        if (!finiteInputs && !r.action->warnedInput)
            log(LogLevel::Warn, "Physique : commande non finie du véhicule de {} ignorée", w.name(r.entity));
        r.action->warnedInput = !finiteInputs;
        in.throttle = clampInput(v.throttle, -1, 1);
        in.steering = clampInput(v.steering, -1, 1);
        in.brake = clampInput(v.brake, 0, 1);
        in.handBrake = v.handBrake;
        if (in.throttle != 0 || in.steering != 0 || in.brake != 0 || in.handBrake) r.action->chassis().activate(true);
    }
}

void Physics::Impl::vehicleResults(World& w) {
    for (VehicleRecord& r : vehicles) {
        if (!r.action) continue;
        VehicleComponent& v = w.get<VehicleComponent>(r.entity);
        VehicleAction& a = *r.action;
        r.velocity = fromBt(a.stepVelocity);
        v.speed = a.forwardSpeed() * 3.6f;
        v.rpm = a.rpm;
        v.gear = a.gear;
        btRaycastVehicle& car = a.vehicle();
        int contact = 0;
        for (int i = 0; i < 4; ++i) contact += car.getWheelInfo(i).m_raycastInfo.m_isInContact ? 1 : 0;
        v.wheelsOnGround = contact;
        const btQuaternion body = a.chassis().getWorldTransform().getRotation();
        for (int i = 0; i < 4; ++i) {
            const Entity wheel = v.wheels[size_t(i)];
            if (!w.alive(wheel) || !w.has<TransformComponent>(wheel)) continue;
            car.updateWheelTransform(i, false);
            const btWheelInfo& info = car.getWheelInfo(i);
            // Steering about the body's up axis, then the spin about the axle (+X).
            const btQuaternion q = body * btQuaternion(btVector3(0, 1, 0), info.m_steering) *
                                   btQuaternion(btVector3(1, 0, 0), info.m_rotation);
            const Quat rotation = normalize(fromBt(q));
            const Vec3 at = fromBt(info.m_worldTransform.getOrigin());
            TransformComponent& wt = w.get<TransformComponent>(wheel);
            if (wt.parent == r.entity) {
                // A wheel hung under its car follows the car's pose of this
                // step, not the one cached before it moved.
                const TransformComponent& ct = w.get<TransformComponent>(r.entity);
                Mat4 car = Mat4::fromTrs(ct.position, ct.rotation, ct.scale);
                if (w.alive(ct.parent)) car = w.worldMatrix(ct.parent) * car;
                Vec3 scale;
                decompose(inverse(car) * Mat4::fromTrs(at, rotation, {1, 1, 1}), wt.position, wt.rotation, scale);
            } else {
                writePose(w, wheel, at, rotation);
            }
        }
    }
}

std::optional<VehicleTelemetry> Physics::vehicleTelemetry(const World& world, Entity e) const {
    const VehicleComponent* v = world.alive(e) ? world.tryGet<VehicleComponent>(e) : nullptr;
    if (!v || v->vehicle >= impl->vehicles.size() || !impl->vehicles[v->vehicle].action) return std::nullopt;
    VehicleAction& a = *impl->vehicles[v->vehicle].action;
    VehicleTelemetry t;
    t.speedKmh = v->speed;
    t.rpm = v->rpm;
    t.gear = v->gear;
    t.wheelsInContact = v->wheelsOnGround;
    t.differentials = a.twoDifferentials() ? 2 : 1;
    t.antiRollBars = a.antiRollBars() ? 2 : 0;
    for (int i = 0; i < 4; ++i) {
        const btWheelInfo& info = a.vehicle().getWheelInfo(i);
        VehicleWheelState& s = t.wheels[size_t(i)];
        s.contact = info.m_raycastInfo.m_isInContact;
        s.suspensionLength = float(info.m_raycastInfo.m_suspensionLength);
        s.steering = float(info.m_steering);
        s.rotation = float(info.m_rotation);
        s.attachment = fromBt(info.m_chassisConnectionPointCS);
    }
    return t;
}

}  // namespace zv
