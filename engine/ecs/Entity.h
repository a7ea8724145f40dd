#pragma once
// An entity is nothing but a 32-bit id: slot index in the low 24 bits, the
// slot's generation in the high 8. Ids compare in all 32 bits, so the id of a
// destroyed entity never matches the next occupant of its slot.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace zv {

struct Entity {
    static constexpr uint32_t kIndexMask = 0xFFFFFF;
    static constexpr uint32_t kGenerationShift = 24;
    // No entity: no parent, not found, nothing selected.
    static const Entity kNone;

    // Index | (generation << 24).
    uint32_t id = 0xFFFFFFFF;

    static constexpr Entity make(uint32_t index, uint8_t generation) {
        return Entity{index | (uint32_t(generation) << kGenerationShift)};
    }
    constexpr uint32_t index() const { return id & kIndexMask; }
    constexpr uint8_t generation() const { return uint8_t(id >> kGenerationShift); }
    friend constexpr bool operator==(Entity, Entity) = default;
};

inline constexpr Entity Entity::kNone{0xFFFFFFFF};

}  // namespace zv

template <>
struct std::hash<zv::Entity> {
    size_t operator()(zv::Entity e) const noexcept { return std::hash<uint32_t>{}(e.id); }
};
