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
};

CollisionLayers& collisionLayers();

}  // namespace zv
