#pragma once
// The "Couches de collision" window's part that runs without the editor: its
// contents over a layer table.

namespace zv {

struct CollisionLayers;

// The help line, the names, the 8 x 8 matrix and the two buttons; "Tout
// coche" puts the defaults back at once. True when "Enregistrer dans le
// projet" was clicked.
bool drawCollisionLayersContents(CollisionLayers& layers);

}  // namespace zv
