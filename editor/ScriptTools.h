#pragma once
// State of the editor's Lua console and script debugger windows.

#include <string>
#include <vector>

#include "editor/Editor.h"

namespace zv {

struct Editor::ScriptTools {
    bool consoleOpen = true;
    bool debuggerOpen = true;
    bool pauseInstalled = false;
    std::vector<std::string> history;  // entered lines as "> line", each followed by its result
    char input[1024] = {};
    char breakpointFile[256] = "scripts/";
    int breakpointLine = 1;
    bool scrollToEnd = false;
};

}  // namespace zv
