// Game export: its start from the editor and its window.
#include "editor/Editor.h"

namespace zv {

// The export job, its window and the player executable's lookup are not
// built yet: nothing can be exported.
bool Editor::canExport() const { return false; }
void Editor::startExport() {}
void Editor::drawExportWindow() {}

}  // namespace zv
