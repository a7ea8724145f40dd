/*
 * Turns dialogue files into DialogueDoc values and back. Loading reads the text under a size
 * limit, parses it as JSON, checks the line count, then lets parseDialogue fill a fresh document
 * line by line and choice by choice; the first value of the wrong kind fails the whole load.
 * Saving builds the same shape through dialogueToJson and leaves out optional keys that hold their
 * default, so the two directions must be changed together.
 */
#include "gameplay/DialogueDocument.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/JsonRead.h"
#include "core/Files.h"
#include "core/Log.h"

namespace zv {
namespace {

using nlohmann::json;

// An absent key keeps the default; a present one must be a string.
bool readString(const json& object, const char* key, std::string& out) {
    const auto it = object.find(key);
    if (it == object.end()) return true;
    // A JSON null counts as present, so it is refused like a number would be.
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

bool readChoice(const json& object, DialogueChoice& choice) {
    return object.is_object() && readString(object, "text", choice.text) && readString(object, "next", choice.next) &&
           readString(object, "if", choice.condition) && readString(object, "action", choice.action);
}

// Unknown keys are ignored. On failure the line may be half filled, so callers drop it.
bool readLine(const json& object, DialogueLine& line) {
    if (!object.is_object()) return false;
    // Pairs each key with the address of its field, so one loop reads them all. A new text field
    // needs an entry here and one in dialogueToJson.
    for (const auto& [key, field] : {std::pair{"id", &line.id}, std::pair{"speaker", &line.speaker},
                                     std::pair{"text", &line.text}, std::pair{"voice", &line.voice},
                                     std::pair{"portrait", &line.portrait}, std::pair{"action", &line.action},
                                     std::pair{"next", &line.next}})
        if (!readString(object, key, *field)) return false;
    // Out-of-range numbers are clamped, not refused: -3 becomes 0, which turns automatic advance
    // off, and 100000 becomes 86400.
    if (const auto it = object.find("auto"); it != object.end()) {
        if (!it->is_number()) return false;
        // A day is far beyond any line; the bound keeps the float conversion defined.
        line.autoAdvance = static_cast<float>(std::clamp(it->get<double>(), 0.0, 86400.0));
    }
    if (const auto it = object.find("choices"); it != object.end()) {
        if (!it->is_array()) return false;
        for (const json& c : *it) {
            DialogueChoice choice;
            if (!readChoice(c, choice)) return false;
            line.choices.push_back(std::move(choice));
        }
    }
    return true;
}

// A key left out reads back as an empty string, so nothing is lost by skipping it.
void putIfSet(json& object, const char* key, const std::string& value) {
    if (!value.empty()) object[key] = value;
}

// The number of lines the document holds, whatever the kind of "lines".
size_t lineCount(const json& object) {
    const auto lines = object.is_object() ? object.find("lines") : object.end();
    // The kind is tested before size() because a JSON string or number has size 1; such a value
    // counts as 0 here and is refused later by parseDialogue.
    return lines != object.end() && lines->is_structured() ? lines->size() : 0;
}

}  // namespace

bool parseDialogue(const json& object, DialogueDoc& doc) {
    doc = {};
    if (!object.is_object() || !readString(object, "start", doc.start)) return false;
    const auto lines = object.find("lines");
    // A document without "lines" is valid and simply empty.
    if (lines == object.end()) return true;
    // An object's values count in key order, as an array's elements do.
    if (!lines->is_array() && !lines->is_object()) return false;
    // Checked here too, since this function can be called without loadDialogue; it refuses without
    // logging.
    if (lines->size() > kMaxDialogueLines) return false;
    for (const json& l : *lines) {
        DialogueLine line;
        if (!readLine(l, line)) return false;
        doc.lines.push_back(std::move(line));
    }
    return true;
}

bool loadDialogue(const std::filesystem::path& path, DialogueDoc& doc) {
    const std::optional<std::string> text = readTextFile(path, kGameDocumentLimits.bytes);
    if (!text) return false;
    const std::string name = "Dialogue " + pathToUtf8(path);
    const json root = parseJsonDocument(*text, name);
    // Counted before parsing so that the warning can name the file and the limit: 10000 lines
    // pass, 10001 do not.
    if (lineCount(root) > kMaxDialogueLines) {
        log(LogLevel::Warn, "{} illisible : plus de {} répliques", name, kMaxDialogueLines);
        return false;
    }
    // Parsed aside and moved over only on success, which keeps the caller's document intact on
    // failure.
    DialogueDoc fresh;
    if (!root.is_object() || !parseDialogue(root, fresh)) return false;
    doc = std::move(fresh);
    return true;
}

json dialogueToJson(const DialogueDoc& doc) {
    // An explicit array, so that a document without lines is written as [] and not null.
    json lines = json::array();
    for (const DialogueLine& line : doc.lines) {
        json l = {{"id", line.id}, {"speaker", line.speaker}, {"text", line.text}};
        putIfSet(l, "voice", line.voice);
        putIfSet(l, "portrait", line.portrait);
        putIfSet(l, "action", line.action);
        putIfSet(l, "next", line.next);
        if (line.autoAdvance > 0) l["auto"] = line.autoAdvance;
        if (!line.choices.empty()) {
            json choices = json::array();
            for (const DialogueChoice& choice : line.choices) {
                json c = {{"text", choice.text}, {"next", choice.next}};
                putIfSet(c, "if", choice.condition);
                putIfSet(c, "action", choice.action);
                choices.push_back(std::move(c));
            }
            l["choices"] = std::move(choices);
        }
        lines.push_back(std::move(l));
    }
    // "format" is written for the file's sake; parseDialogue does not look at it.
    return {{"format", "zorvan-dialogue"}, {"start", doc.start}, {"lines", std::move(lines)}};
}

bool saveDialogue(const std::filesystem::path& path, const DialogueDoc& doc) {
    // Invalid UTF-8 typed into the editor must not make the dump throw.
    const std::string text = dialogueToJson(doc).dump(2, ' ', false, json::error_handler_t::replace);
    return writeFileAtomically(path, text.data(), text.size());
}

DialogueDoc makeSampleDialogue() {
    DialogueDoc doc;
    doc.start = "bonjour";
    DialogueLine hello;
    hello.id = "bonjour";
    hello.speaker = "Garde";
    hello.text = "Halte ! Qui va là, {pseudo} ?";
    // Values follow the field order of DialogueChoice: text, next, condition, action. The second
    // answer is offered only while laissez_passer is true in Lua, and each next must equal an id
    // below.
    hello.choices = {{"Un simple voyageur.", "voyageur", "", ""},
                     {"Laissez-moi passer, j'ai le laissez-passer.", "passe", "laissez_passer", ""},
                     {"Ça ne vous regarde pas.", "menace", "", ""}};
    DialogueLine traveller;
    traveller.id = "voyageur";
    traveller.speaker = "Garde";
    traveller.text = "Alors passe ton chemin, et pas d'histoires.";
    DialogueLine pass;
    pass.id = "passe";
    pass.speaker = "Garde";
    pass.text = "Tout est en ordre. Bienvenue en ville.";
    pass.action = "porte_ouverte = true";
    DialogueLine threat;
    threat.id = "menace";
    threat.speaker = "Garde";
    threat.text = "Je t'ai à l'œil…";
    doc.lines = {std::move(hello), std::move(traveller), std::move(pass), std::move(threat)};
    return doc;
}

}  // namespace zv
