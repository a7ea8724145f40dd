#pragma once
// How collision layers reach the rigid-body library. A body's object layer is
// its collision layer (0..15) times two plus a "moving" bit; only pairs with at
// least one moving side are ever tested, so static scenery never meets itself.

#include <cstdint>

#include "core/CollisionLayers.h"

namespace zv {

// Layers above 15 are treated as 15.
constexpr uint16_t makeObjectLayer(unsigned layer, bool moving) {
    return uint16_t((layer > 15 ? 15u : layer) * 2u + (moving ? 1u : 0u));
}

// Two broad-phase layers: 0 holds what never moves, 1 the rest.
constexpr unsigned broadPhaseLayerOf(uint16_t objectLayer) { return objectLayer & 1u; }

// Moving objects meet both broad-phase layers, still ones only the moving layer.
constexpr bool objectMeetsBroadPhase(uint16_t objectLayer, unsigned broadPhaseLayer) {
    return (objectLayer & 1u) != 0 || broadPhaseLayer == 1;
}

// The pair rule: never two still objects; otherwise the layer table decides,
// read at every test so that a change takes effect without rebuilding bodies.
inline bool objectLayersCollide(uint16_t a, uint16_t b) {
    if (!(a & 1u) && !(b & 1u)) return false;
    return collisionLayers().collides(a >> 1, b >> 1);
}

// What a query with this layer mask sees.
constexpr bool maskAccepts(uint16_t layerMask, uint16_t objectLayer) {
    return (objectLayer >> 1) < 16 && (layerMask >> (objectLayer >> 1) & 1u) != 0;
}

}  // namespace zv
