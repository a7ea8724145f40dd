// The scene's entity tree.
#include "editor/Editor.h"

namespace zv {

void Editor::drawHierarchy() {}

}  // namespace zv
