#pragma once
// The ranges values from scenes and scripts are brought into before they
// reach Bullet, and the one warning that says which were not. Bullet works in
// single precision (24 significant bits): past these bounds a size, position
// or mass leaves too few digits for its contacts, or the products its solver
// forms overflow, and the NaN that comes out spreads to every body the bad
// one touches. Only the physics library's own sources include this.

#include <cstdint>
#include <string>

#include "core/Math.h"

namespace zv {

// Half sizes, radii and shape offsets, m: a float at 1e4 still resolves 1 mm.
inline constexpr float kMaxShapeSize = 1e4f;
// Positions, m: at 1e6 a float's step is 6 cm, about one collision margin.
inline constexpr float kMaxPosition = 1e6f;
// Masses, kg: a ratio of 1e9 between the lightest and the heaviest is all the
// solver's float impulses can still tell apart.
inline constexpr float kMinMass = 1e-3f;
inline constexpr float kMaxMass = 1e6f;
inline constexpr float kMaxFriction = 10.0f;
// Ten times gravity reaches the speed cap within five seconds.
inline constexpr float kMaxGravityFactor = 10.0f;
// A joint motor's force or torque, N or N·m.
inline constexpr float kMaxMotorForce = 1e6f;
// The softest and stiffest distance spring, Hz: past it the spring is rigid.
inline constexpr float kMaxSpringFrequency = 100.0f;
// Walking speed a character or an agent may be asked for, m/s.
inline constexpr float kMaxWalkSpeed = 50.0f;

// Clamps the fields of one component and logs one line naming the entity and
// every field that was out of range. With `reported`, a field already
// reported for this object (one bit per check, in call order) is clamped
// without a new line, so values read every step are reported once.
class RangeCheck {
public:
    RangeCheck(const char* component, const char* entity, uint32_t* reported = nullptr);
    ~RangeCheck();
    RangeCheck(const RangeCheck&) = delete;
    RangeCheck& operator=(const RangeCheck&) = delete;

    float clamp(const char* field, float v, float lo, float hi);
    // Each coordinate into [-most, most].
    Vec3 clampEach(const char* field, Vec3 v, float most);
    // The length at most `most`, the direction kept.
    Vec3 clampLength(const char* field, Vec3 v, float most);
    // The same, without a line.
    static Vec3 withinLength(Vec3 v, float most);
    // A value that cannot be made usable; `outcome` says what happens instead.
    void refuse(const char* field, const std::string& value, const char* outcome);
    // A change made by the caller, as it should read in the line.
    void note(const char* field, const std::string& was, const std::string& now);
    static std::string text(float v);
    static std::string text(Vec3 v);
    const char* entity() const { return m_entity; }

private:
    bool first();

    const char* m_component;
    const char* m_entity;
    uint32_t* m_reported;
    uint32_t m_check = 0;
    std::string m_text;
};

}  // namespace zv
