// The selected entity's name and components.
#include "editor/Editor.h"

namespace zv {

void Editor::drawInspector() {}

}  // namespace zv
