#pragma once
// Dialogue documents (".zvdialog"): lines said by speakers, numbered answers
// with Lua conditions and actions, and the ids that link them.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zv {

struct DialogueChoice {
    std::string text;       // the answer shown; may hold {name} placeholders
    std::string next;       // the line that follows; empty ends the dialogue
    std::string condition;  // "if": Lua expression, the choice is offered only when true; empty: always
    std::string action;     // Lua code run when the choice is taken
    bool operator==(const DialogueChoice&) const = default;
};

struct DialogueLine {
    std::string id;        // found by the first exact match
    std::string speaker;   // name shown above the text; may hold {name} placeholders
    std::string text;      // may hold {name} placeholders
    std::string voice;     // asset path of a sound played when the line is entered
    std::string portrait;  // asset path of an image shown beside the text
    std::string action;    // Lua code run when the line is entered
    std::string next;      // the line after a line without choices; empty ends the dialogue
    float autoAdvance = 0;  // "auto": above 0, seconds after which a fully shown line without choices goes on
    std::vector<DialogueChoice> choices;
    bool operator==(const DialogueLine&) const = default;
};

struct DialogueDoc {
    std::string start;  // id of the first line; empty: the first of `lines`
    std::vector<DialogueLine> lines;
    bool operator==(const DialogueDoc&) const = default;
};

// A dialogue holding more lines is refused whole; a long one has a few
// thousand. The file is read under kGameDocumentLimits besides (16 Mio,
// 262 144 values, 65 536 bytes in one text).
inline constexpr size_t kMaxDialogueLines = 10000;

// Reads a file (a filesystem path, already resolved). False, the document
// untouched, when it is missing, not a JSON object, holds a line, a choice
// or a key of the wrong kind, or passes the limits (then with a warning
// naming the file and the limit).
bool loadDialogue(const std::filesystem::path& path, DialogueDoc& doc);
// Fills the document from a JSON object; false (the document then partly
// filled) on a value of the wrong kind.
bool parseDialogue(const nlohmann::json& object, DialogueDoc& doc);
nlohmann::json dialogueToJson(const DialogueDoc& doc);
// Written under a temporary name and renamed, so a failed write keeps the old file.
bool saveDialogue(const std::filesystem::path& path, const DialogueDoc& doc);
// What a new dialogue file starts from.
DialogueDoc makeSampleDialogue();

}  // namespace zv
