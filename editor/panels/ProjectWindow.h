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

// Says how a project save went on the status line: savedText for a success
// (nothing when null), else the engine's failure line, in the failure colour
// and the log. Returns saved.
bool reportProjectSave(Editor& editor, const Engine& engine, bool saved, const char* savedText, float seconds);
// Every editor save of the project file: Engine::saveProject, reported for 2 s.
// False when the file was not written (refused at load, or the write failed).
bool saveProjectWithStatus(Editor& editor, Engine& engine, const char* savedText = "Projet enregistré");

}  // namespace zv
