// "Succès du jeu": the project's achievement definitions, written to the
// project file in the frame of each change, and in play the player's
// progress with buttons to try an unlock or start over.
#include "editor/panels/AchievementsWindow.h"

#include <algorithm>
#include <climits>
#include <cstddef>

#include <fmt/format.h>
#include <imgui.h>

#include "core/ProjectSettings.h"
#include "editor/Editor.h"
#include "editor/inspector/PropertyRows.h"
#include "editor/panels/ProjectWindow.h"
#include "editor/panels/WindowLayout.h"
#include "gameplay/GameplaySystems.h"
#include "runtime/Engine.h"

namespace zv {
namespace {

// Extensions offered for an achievement's icon.
const std::vector<std::string_view> kIconFiles = {".png", ".jpg"};

bool idUsed(const std::vector<AchievementDef>& achievements, const std::string& id) {
    return std::any_of(achievements.begin(), achievements.end(),
                       [&](const AchievementDef& a) { return a.id == id; });
}

// The rows of one achievement; true when one changed it.
bool drawAchievementRows(Engine& engine, AchievementDef& a) {
    bool changed = false;
    if (featureTable("ach")) {
        // |= and not ||, so the remaining rows are still drawn once one has changed.
        changed |= propertyLongText("Identifiant", a.id);
        changed |= propertyLongText("Nom", a.name);
        changed |= propertyLongText("Description", a.description);
        changed |= propertyAssetFile(engine, "Icône", a.icon, kIconFiles);
        changed |= propertyCheckbox("Caché", &a.hidden);
        propertyLabel("Paliers (0 : d'un coup)");
        // InputInt works on an int, so a larger goal is shown capped: 3000000000 appears as
        // 2147483647. The stored goal is replaced only when the field is edited.
        int goal = static_cast<int>(std::min<uint32_t>(a.goal, INT_MAX));
        if (ImGui::InputInt("##g", &goal, 1, 100)) {
            // Stepping below zero stops at 0, which would otherwise wrap to a huge unsigned goal.
            a.goal = static_cast<uint32_t>(std::max(goal, 0));
            changed = true;
        }
        ImGui::PopID();
        ImGui::EndTable();
    }
    return changed;
}

// Shows the state of one achievement in the running game. The unlock button acts on that progress,
// not on the definition.
void drawProgress(Achievements& progress, const AchievementDef& a) {
    if (progress.isUnlocked(a.id)) {
        ImGui::TextDisabled("Obtenu");
        return;
    }
    // A goal of 0 means a single step, so it is displayed as 1: "Progression 0/1".
    const std::string line = fmt::format("Progression {}/{}", progress.progress(a.id), std::max<uint32_t>(a.goal, 1));
    WrapRow row;
    // The text is not a button, so its measured width is reserved by hand for the row to wrap it
    // properly.
    row.place(ImGui::CalcTextSize(line.c_str()).x);
    ImGui::TextDisabled("%s", line.c_str());
    if (row.smallButton("Débloquer (essai)")) progress.unlock(a.id);
}

}  // namespace

std::string freshAchievementId(const std::vector<AchievementDef>& achievements) {
    // Starts after the current count and skips taken numbers: with succes_1 and succes_3 in the
    // list, 3 is in use and the result is succes_4. The loop ends because the list is finite.
    for (size_t n = achievements.size() + 1;; ++n) {
        std::string id = "succes_" + std::to_string(n);
        if (!idUsed(achievements, id)) return id;
    }
}

void Editor::drawAchievements() {
    placeToolWindow("Succès du jeu", 640, 480, 5);
    // Begin returns false when the window is collapsed, but End must be called even then.
    if (!ImGui::Begin("Succès du jeu", &uiEditor->showAchievements)) {
        ImGui::End();
        return;
    }
    helpText("Débloqués en Lua : zv.achieve(\"id\"), ou par paliers zv.achievement_progress(\"id\", n). La "
             "progression du joueur est enregistrée dans son dossier de sauvegarde ; on_achievement(id) est appelé "
             "pour relier une plateforme (Steam…).");
    std::vector<AchievementDef>& list = m_engine.project.achievements;
    // Non-null only in play with the gameplay systems present; elsewhere it hides the progress
    // rows and the reset button.
    Achievements* progress = m_engine.playing && m_engine.gameplay ? &m_engine.gameplay->achievements : nullptr;
    bool changed = false;
    for (size_t i = 0; i < list.size(); ++i) {
        AchievementDef& a = list[i];
        ImGui::PushID(static_cast<int>(i));
        bool kept = true;
        // The "###a" suffix fixes the header's ID whatever the title says, so editing the name or
        // identifier does not make it a new, refolded header. The pushed index separates one
        // achievement from the next.
        const std::string title = fmt::format("{}  ({})###a", a.name.empty() ? "Sans nom" : a.name, a.id);
        if (ImGui::CollapsingHeader(title.c_str(), &kept, ImGuiTreeNodeFlags_DefaultOpen)) {
            changed |= drawAchievementRows(m_engine, a);
            if (progress) drawProgress(*progress, a);
        }
        // Comes before the erase, so the ID stack is balanced when the loop is left.
        ImGui::PopID();
        if (!kept) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            changed = true;
            // The erase shifted the later entries and a no longer refers to this one. Leaving the
            // loop avoids both; the rest are drawn again next frame.
            break;
        }
    }
    WrapRow row;
    if (row.button("+ Succès")) {
        AchievementDef a;
        // Progress is looked up by identifier, so a new entry starts with one that no other
        // definition uses.
        a.id = freshAchievementId(list);
        a.name = "Nouveau succès";
        a.description = "Ce qu'il faut faire pour l'obtenir.";
        list.push_back(std::move(a));
        changed = true;
    }
    if (progress) {
        // Clears the player's progress only; the definitions do not change, so the project file is
        // not written.
        if (row.button("Remettre la progression à zéro")) progress->reset();
    }
    // The file follows the window; a failed write is tried again at the next change.
    if (changed) saveProjectWithStatus(*this, m_engine, nullptr);
    ImGui::End();
}

}  // namespace zv
