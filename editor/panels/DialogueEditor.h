#pragma once
// "Dialogues": the ".zvdialog" document open in the editor, kept across
// closing the window, and the line picker its rows share.

#include <string>

#include "gameplay/DialogueDocument.h"

namespace zv {

struct DialogueEditorState {
    std::string path;  // asset path of the open document; empty: none
    DialogueDoc doc;
    bool modified = false;
    std::string newName = "dialogues/nouveau.zvdialog";
};

// A property row whose combo lists "(fin)", which empties the id, then every
// line id of the document in order. Two lines of one id: the later one is
// shown as current, the way the document is edited. True when chosen.
bool propertyLineChoice(const DialogueDoc& doc, const char* label, std::string& id);

}  // namespace zv
