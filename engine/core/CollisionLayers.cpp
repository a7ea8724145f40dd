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

CollisionLayers& collisionLayers() {
    static CollisionLayers table;
    return table;
}

}  // namespace zv
