/*
 * Fills the layer table so that every pair collides at first, then lets callers look layers up by
 * name and switch pairs. The process-wide table is built on the first call to collisionLayers.
 */
#include "core/CollisionLayers.h"

namespace zv {

CollisionLayers::CollisionLayers() {
    static const char* const named[] = {"Défaut", "Joueur", "Ennemis", "Projectiles",
                                        "Décor", "Déclencheurs", "Véhicules", "Débris"};
    for (int i = 0; i < kCount; ++i) {
        names[static_cast<size_t>(i)] = i < 8 ? named[i] : "Couche " + std::to_string(i);
        masks[static_cast<size_t>(i)] = 0xFFFF;
    }
}

int CollisionLayers::indexOf(const std::string& name) const {
    for (int i = 0; i < kCount; ++i)
        if (names[static_cast<size_t>(i)] == name) return i;
    return -1;
}

// Both masks change together, since collides needs both bits: switching off 1 and 3 in a fresh
// table leaves masks[1] at 0xFFF7 and masks[3] at 0xFFFD.
void CollisionLayers::setCollides(unsigned a, unsigned b, bool on) {
    if (a >= kCount || b >= kCount) return;
    if (on) {
        masks[a] = uint16_t(masks[a] | (1u << b));
        masks[b] = uint16_t(masks[b] | (1u << a));
    } else {
        masks[a] = uint16_t(masks[a] & ~(1u << b));
        masks[b] = uint16_t(masks[b] & ~(1u << a));
    }
}

CollisionLayers& collisionLayers() {
    static CollisionLayers table;
    return table;
}

}  // namespace zv
