#pragma once
// Plays one dialogue document at a time: enters lines, offers the choices whose
// condition holds, reveals the text letter by letter, goes on by key, pad,
// click, choice or timer, tells scripts, and draws the dialogue box.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ecs/Entity.h"
#include "gameplay/DialogueDocument.h"
#include "gameplay/GameplayHost.h"
#include "ui/UiText.h"

namespace zv {

struct InputState;

// What dialogues reach beyond the common host; the Engine wires each.
struct DialogueHooks : GameplayHost {
    // The file of an asset path; empty when the path is refused.
    std::function<std::filesystem::path(const std::string& assetPath)> resolvePath;
    // Lua run in the global environment under the script budget; the error text, empty on success.
    std::function<std::string(const std::string& code)> runCode;
    // "return (expression)" evaluated the same way; the error text, empty on success.
    // Empty hook: no script state, every condition passes.
    std::function<std::string(const std::string& expression, bool& truth)> evaluate;
    // A 2-D one-shot in the effects group.
    std::function<void(const std::string& assetPath)> playVoice;
    std::function<const UiVars*()> variables;
    std::function<const InputState*()> input;
    std::function<bool()> guiWantsMouse;
    // A portrait as a GUI texture id; 0 when there is none.
    std::function<uint64_t(const std::string& assetPath)> image;
    // The engine's clock in seconds, for the blinking marker.
    std::function<double()> elapsed;
};

class DialogueSystem {
public:
    // Starts a document; an empty startLine means the document's start, an
    // empty start its first line. False when it cannot be read or has no line.
    bool start(const std::string& path, Entity speaker = Entity::kNone, const std::string& startLine = {});
    // Takes the visible choice at that 0-based position.
    bool choose(int32_t index);
    // Shows the whole text while it is appearing, else goes to a choiceless line's next.
    void advance();
    // Ends the running dialogue, if any.
    void stop();
    // Null unless a dialogue runs on a line of its document.
    const DialogueLine* currentLine() const;
    // The next start of that path reads the file again; the running dialogue keeps its document.
    void uncache(const std::string& path);
    // Drops every cached document (hot reload of the whole asset tree).
    void clearCache();
    // Per-frame typing, automatic advance and input; only while the game runs.
    void update(float dt);
    // The box, on the GUI's foreground draw list; nothing without a current line.
    void draw();
    // Placeholders and translations as in UI texts.
    std::string resolveText(const std::string& text) const;
    bool conditionPasses(const std::string& expression);

    bool active() const { return m_active; }
    const std::string& path() const { return m_path; }
    int32_t lineIndex() const { return m_line; }

    float typewriterSpeed = 45;  // characters per second; 0 or less shows each line at once
    DialogueHooks hooks;
    std::map<std::string, std::shared_ptr<DialogueDoc>> cache;  // by the path given to start
    Entity speaker = Entity::kNone;                              // kept for scripts, unused here
    std::vector<int32_t> visibleChoices;  // the current line's offered choices, in order
    float revealed = 0;                   // characters shown so far
    float lineTime = 0;                   // seconds since the line was entered
    int32_t highlight = 0;                // position in visibleChoices

private:
    void enter(const std::string& lineId);
    void finish();

    std::shared_ptr<DialogueDoc> m_doc;
    std::string m_path;
    int32_t m_line = -1;
    bool m_active = false;
};

// Code points of a UTF-8 text: bytes that are not continuation bytes.
size_t utf8Length(const std::string& text);
// The first `count` code points.
std::string utf8Prefix(const std::string& text, size_t count);

}  // namespace zv
