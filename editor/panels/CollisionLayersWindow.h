#pragma once
// The "Couches de collision" window's parts that run without the editor: its
// contents over a layer table, and the save that reports its outcome.

#include <filesystem>

namespace zv {

struct CollisionLayers;
struct ProjectSettings;

// The help line, the names, the 8 x 8 matrix and the two buttons; "Tout
// coche" puts the defaults back at once. True when "Enregistrer dans le
// projet" was clicked.
bool drawCollisionLayersContents(CollisionLayers& layers);

// Writes the project file, which carries the layer table, and returns the
// status line that tells how it went.
const char* saveProjectLayers(const ProjectSettings& project, const std::filesystem::path& file);

}  // namespace zv
