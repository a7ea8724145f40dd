// "Dialogues": opens, creates and edits ".zvdialog" documents line by line,
// saves them and, in play, starts them in the running game.
#include "editor/panels/DialogueEditor.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>
#include <imgui.h>

#include "assets/AssetManager.h"
#include "editor/Editor.h"
#include "editor/inspector/PropertyRows.h"
#include "editor/panels/WindowLayout.h"
#include "gameplay/GameplaySystems.h"
#include "runtime/Engine.h"

namespace zv {
namespace {

// One dialogue is edited at a time, in a state object that outlives the frame. The toolbar loads,
// creates, saves and tries it; the list on the left picks a line by index and the pane on the
// right edits that line in place. The drawing helpers return whether they changed something, which
// raises the modified flag; a load or a successful save lowers it. Lines refer to one another by
// id text, not by index, so inserting or removing a line shifts no link. The running game is given
// an asset path, not the document in memory.
const std::vector<std::string_view> kDialogueFiles = {".zvdialog"};
const std::vector<std::string_view> kVoiceFiles = {".wav", ".ogg", ".mp3", ".flac"};
const std::vector<std::string_view> kPortraitFiles = {".png", ".jpg"};

// Writes a dialogue to its file; a failure goes to the status line and the log.
bool saveDialogueOrSay(Editor& editor, const std::filesystem::path& file, const DialogueDoc& doc,
                       const std::string& name) {
    // An empty path counts as a failure and stops before the write.
    if (!file.empty() && saveDialogue(file, doc)) return true;
    editor.showFailure(fmt::format("Impossible d'écrire le dialogue : {}", name));
    return false;
}

// The rows of one choice; true when one changed it.
bool drawChoiceRows(const DialogueDoc& doc, DialogueChoice& choice, size_t k) {
    bool changed = false;
    if (featureTable("ch")) {
        const std::string title = fmt::format("Choix {}", k + 1);
        propertyLabel(title.c_str());
        // The |= calls every row function even after an earlier change; a short-circuiting ||
        // would leave out the remaining rows for that frame.
        changed |= stringField("##t", choice.text);
        // Closes the id that propertyLabel leaves pushed, so that the "##t" field belongs to its
        // own row.
        ImGui::PopID();
        changed |= propertyLineChoice(doc, "Mène à", choice.next);
        changed |= propertyLongText("Condition (Lua)", choice.condition);
        changed |= propertyLongText("Action (Lua)", choice.action);
        ImGui::EndTable();
    }
    return changed;
}

// The selected line's pane; true when something in it changed.
bool drawLinePane(Engine& engine, DialogueDoc& doc, int32_t& selected) {
    // The index must lie within the lines: the caller clamps it and skips the pane for an empty
    // document. The reference is invalid once a line is erased, so nothing may use it after the
    // last button.
    DialogueLine& line = doc.lines[static_cast<size_t>(selected)];
    bool changed = false;
    if (featureTable("dl")) {
        changed |= propertyLongText("Identifiant", line.id);
        changed |= propertyLongText("Personnage", line.speaker);
        propertyLabel("Texte");
        changed |= multilineField("##m", line.text, 80);
        ImGui::PopID();
        changed |= propertyAssetFile(engine, "Voix", line.voice, kVoiceFiles);
        changed |= propertyAssetFile(engine, "Portrait", line.portrait, kPortraitFiles);
        changed |= propertyLongText("Action (Lua)", line.action);
        // With choices present, each choice carries its own target, so the line's own one is
        // hidden; its value is kept and shows again when the last choice is removed.
        if (line.choices.empty()) changed |= propertyLineChoice(doc, "Ensuite", line.next);
        // Zero stands for no automatic advance and reads "non"; 2.5 reads "2.5 s".
        changed |= propertyDrag("Avance seule après", &line.autoAdvance, 0.1f, 0.0f, 60.0f,
                                line.autoAdvance > 0 ? "%.1f s" : "non");
        ImGui::EndTable();
    }
    ImGui::SeparatorText("Choix du joueur");
    for (size_t k = 0; k < line.choices.size(); ++k) {
        ImGui::PushID(static_cast<int>(k));
        changed |= drawChoiceRows(doc, line.choices[k], k);
        // The click is only noted here and carried out after PopID, which keeps the id stack
        // balanced when the loop breaks.
        const bool remove = ImGui::SmallButton("Retirer ce choix");
        ImGui::Separator();
        ImGui::PopID();
        if (remove) {
            line.choices.erase(line.choices.begin() + static_cast<std::ptrdiff_t>(k));
            changed = true;
            break;  // the rest is drawn anew next frame
        }
    }
    WrapRow row;
    if (row.button("+ Choix")) {
        // Appended after the loop, as growing the vector would invalidate the references to its
        // choices.
        line.choices.push_back({"…", "", "", ""});
        changed = true;
    }
    if (row.button("Commencer ici")) {
        doc.start = line.id;
        changed = true;
    }
    if (row.button("Supprimer la réplique")) {
        doc.lines.erase(doc.lines.begin() + selected);
        selected = std::max(selected - 1, 0);
        changed = true;
    }
    return changed;
}

}  // namespace

bool propertyLineChoice(const DialogueDoc& doc, const char* label, std::string& id) {
    // An id that no line holds leaves this at -1: the combo shows "(fin)", but the text stays as
    // it is until an entry is picked.
    int current = -1;
    for (size_t i = 0; i < doc.lines.size(); ++i)
        if (doc.lines[i].id == id) current = static_cast<int>(i);
    propertyLabel(label);
    bool changed = false;
    if (ImGui::BeginCombo("##v", current < 0 ? "(fin)" : doc.lines[static_cast<size_t>(current)].id.c_str())) {
        if (ImGui::Selectable("(fin)", current < 0)) {
            id.clear();
            changed = true;
        }
        for (size_t i = 0; i < doc.lines.size(); ++i) {
            // The index keeps entries of equal ids apart in the popup.
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(doc.lines[i].id.c_str(), static_cast<int>(i) == current)) {
                id = doc.lines[i].id;
                changed = true;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ImGui::PopID();
    return changed;
}

void Editor::drawDialogueEditor() {
    if (!dialogueEditor) dialogueEditor = std::make_shared<DialogueEditorState>();
    DialogueEditorState& state = *dialogueEditor;
    AssetManager& assets = *m_engine.assets;
    placeToolWindow("Dialogues", 820, 560, 6);
    if (!ImGui::Begin("Dialogues", &uiEditor->showDialogues)) {
        ImGui::End();
        return;
    }
    int32_t& chosen = uiEditor->dialogueLine;

    WrapRow row;
    row.place(320);
    ImGui::SetNextItemWidth(320);
    if (ImGui::BeginCombo("##dlgfile", state.path.empty() ? "Choisir un dialogue…" : state.path.c_str())) {
        for (const std::string& file : listAssetFiles(assets, kDialogueFiles)) {
            if (!ImGui::Selectable(file.c_str(), file == state.path)) continue;
            // Loaded into a separate document first, so a failed load leaves the open one, its
            // path and the chosen line untouched.
            DialogueDoc doc;
            const std::filesystem::path resolved = assets.resolvePath(file);
            if (!resolved.empty() && loadDialogue(resolved, doc)) {
                state.doc = std::move(doc);
                state.path = file;
                state.modified = false;
                chosen = 0;
            }
        }
        ImGui::EndCombo();
    }
    row.place(220);
    textField("##newdlg", state.newName, 220);
    if (row.button("Nouveau")) {
        std::string name = state.newName;
        // "dialogues/garde" becomes "dialogues/garde.zvdialog".
        if (name.find(".zvdialog") == std::string::npos) name += ".zvdialog";
        // Only a new file inside the assets: a finished dialogue is never replaced by the sample.
        const std::filesystem::path file = assets.resolvePath(name);
        // Keeps the status and directory calls from throwing; a folder that could not be made
        // shows up as a failed save. symlink_status looks at the link itself, so a link to a
        // missing target also counts as existing.
        std::error_code ec;
        if (file.empty()) {
            showFailure(fmt::format("Nom refusé : « {} » doit rester dans le dossier des ressources", name), 4.0f, true);
        } else if (std::filesystem::exists(std::filesystem::symlink_status(file, ec))) {
            showFailure(fmt::format("Le dialogue existe déjà : {}", name), 4.0f, true);
        } else {
            std::filesystem::create_directories(file.parent_path(), ec);
            DialogueDoc sample = makeSampleDialogue();
            // The sample becomes the open document only once it is on disk; a failed write leaves
            // the previous one open.
            if (saveDialogueOrSay(*this, file, sample, name)) {
                state.doc = std::move(sample);
                state.path = name;
                state.modified = false;
                chosen = 0;
                showStatus("Dialogue créé : " + name);
            }
        }
    }
    // Null without gameplay; editing and saving work all the same.
    DialogueSystem* system = m_engine.gameplay ? &m_engine.gameplay->dialogue : nullptr;
    if (!state.path.empty()) {
        if (row.button(state.modified ? "Enregistrer *" : "Enregistrer")) {
            const std::filesystem::path file = assets.resolvePath(state.path);
            if (saveDialogueOrSay(*this, file, state.doc, state.path)) {
                state.modified = false;
                // Drops the system's cached copy, so that a later start does not use the text from
                // before the save.
                if (system) system->uncache(state.path);
                showStatus("Dialogue enregistré", 3.0f);
            }
        }
        if (m_engine.playing && system) {
            if (row.button("Essayer")) {
                system->uncache(state.path);
                const std::filesystem::path file = assets.resolvePath(state.path);
                // Written before the start, since start takes only the path and could not see
                // edits held in memory.
                saveDialogueOrSay(*this, file, state.doc, state.path);
                system->start(state.path);
            }
        }
    }
    // Tested after the toolbar, so a document can be opened or created from the empty state and is
    // drawn in the same frame.
    if (state.path.empty()) {
        helpText("Un dialogue est une suite de répliques ; chacune passe à la suivante ou propose des choix. En jeu : "
                 "zv.dialogue(\"dialogues/garde.zvdialog\") ou self:talk(…). Conditions et actions en Lua (ex. "
                 "condition « or >= 10 », action « or = or - 10 »).");
        ImGui::End();
        return;
    }
    ImGui::Separator();
    DialogueDoc& doc = state.doc;
    // A deletion or a shorter document may leave the index too high: with 5 lines, 7 becomes 4.
    // Without lines the upper bound would be -1, so it is raised to 0.
    chosen = std::clamp(chosen, 0, std::max(static_cast<int32_t>(doc.lines.size()) - 1, 0));

    ImGui::BeginChild("##lines", {230, 0}, ImGuiChildFlags_Border);
    const size_t startLine = [&] {
        for (size_t i = 0; i < doc.lines.size(); ++i)
            if (doc.lines[i].id == doc.start) return i;
        // No line matched: an empty start marks the first line, while an unknown id gives the line
        // count, which no row equals, so no arrow is drawn.
        return doc.start.empty() ? size_t{0} : doc.lines.size();
    }();
    // Only the rows in view are laid out: a long dialogue stays cheap to show.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(doc.lines.size()));
    std::string label;
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const DialogueLine& line = doc.lines[static_cast<size_t>(i)];
            // The part from "##" on is not displayed; the index in it keeps lines with equal id
            // and speaker apart.
            label = fmt::format("{}{}  {}##l{}", static_cast<size_t>(i) == startLine ? "▶ " : "", line.id,
                                line.speaker, i);
            if (ImGui::Selectable(label.c_str(), i == chosen)) chosen = i;
        }
    }
    if (ImGui::Button("+ Réplique")) {
        DialogueLine line;
        line.speaker = doc.lines.empty() ? std::string() : doc.lines.back().speaker;
        line.id = fmt::format("replique_{}", doc.lines.size() + 1);
        doc.lines.push_back(std::move(line));
        chosen = static_cast<int32_t>(doc.lines.size()) - 1;
        state.modified = true;
    }
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("##line", {0, 0}, ImGuiChildFlags_None);
    // The empty test must come first, as the index is 0 even when there is no line to refer to.
    if (!doc.lines.empty() && drawLinePane(m_engine, doc, chosen)) state.modified = true;
    ImGui::EndChild();
    ImGui::End();
}

}  // namespace zv
