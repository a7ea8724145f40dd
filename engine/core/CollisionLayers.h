#pragma once
// The 16 collision layers of a game: names and a 16x16 matrix (bit j of
// mask i: layers i and j collide). One table per process, filled from the
// project file and read by the physics glue.

#include <array>
#include <cstdint>
#include <string>

namespace zv {

struct CollisionLayers {
    static constexpr int kCount = 16;
    std::array<std::string, kCount> names;
    std::array<uint16_t, kCount> masks;

    CollisionLayers();  // the defaults: named layers 0..7, "Couche N" after, all masks 0xFFFF
    bool operator==(const CollisionLayers&) const = default;

    // The lowest index whose name matches byte for byte, -1 when none does.
    int indexOf(const std::string& name) const;
    // Sets or clears both directions of the pair; indexes above 15 change nothing.
    void setCollides(unsigned a, unsigned b, bool on);
    // Both directions must accept the pair (a project file may store one only).
    bool collides(unsigned a, unsigned b) const {
        return a < kCount && b < kCount && (masks[a] >> b & 1u) && (masks[b] >> a & 1u);
    }
};

CollisionLayers& collisionLayers();

}  // namespace zv
