#pragma once
// The "Projet" window's work, apart from its drawing.

#include <string>
#include <vector>

namespace zv {

class AssetManager;
class Editor;
class Engine;

// The asset paths of the scene files under the asset root, sorted.
std::vector<std::string> listSceneFiles(const AssetManager& assets);

// "Enregistrer le projet": writes the project file and says how it went in
// the status line for 2 s. False when it could not be written.
bool saveProjectWithStatus(Editor& editor, Engine& engine);

}  // namespace zv
