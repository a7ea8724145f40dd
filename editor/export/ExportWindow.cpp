// Game export: its start from the editor and its window.
#include <imgui.h>

#include <cfloat>
#include <string>
#include <utility>

#include "assets/AssetManager.h"
#include "core/Files.h"
#include "editor/Editor.h"
#include "editor/export/ExportJob.h"
#include "editor/panels/WindowLayout.h"
#include "platform/Process.h"
#include "runtime/Engine.h"
#include "ui/GuiColor.h"

namespace zv {

// Takes a game export from the editor's request to its result on screen, by one of two routes.
// When sourceGameName is set, a packaging script runs in its own console and reports there;
// otherwise a worker thread fills an ExportJob that the window polls as it draws. What makes an
// export possible follows the same split: an engine root folder for the first route, a player
// beside the editor for the second.
bool Editor::canExport() const {
    if (!m_engine.sourceGameName.empty()) return !m_engine.engineRootFolder.empty();
    return !findPlayerExecutable(executableDirectory()).empty();
}

void Editor::startExport() {
    // One export at a time: a request made while the job still runs is ignored, whereas a finished
    // job is replaced below.
    if (exportJob && !exportJob->done.load()) return;
    // The export packs the project file: one that does not hold what the editor shows is not shipped.
    if (!m_engine.saveProject()) {
        showFailure("Export non lancé. " + m_engine.projectSaveFailure);
        return;
    }
    // A scene without a file, or one being played, is not written: the export then takes what is
    // on disk.
    if (!m_engine.scenePath.empty() && !m_engine.playing) m_engine.saveSceneAs(m_engine.scenePath);
    if (!m_engine.sourceGameName.empty()) {
        runPackageScript();
        return;
    }
    exportJob = startExportJob(makeExportRequest(m_engine.assets->root(), m_engine.project));
    showExportWindow = true;
}

// `started` tells only that the console opened. -NoExit keeps that console up after the script
// ends, so its outcome can still be read.
void Editor::runPackageScript() {
    const std::filesystem::path script = m_engine.engineRootFolder / "tools" / "package.ps1";
    const bool started = launchProcessInConsole({"powershell", "-NoProfile", "-NoExit", "-ExecutionPolicy", "Bypass",
                                                 "-File", script.string(), "-Game", m_engine.sourceGameName, "-Name",
                                                 m_engine.project.name, "-Open"},
                                                m_engine.engineRootFolder);
    if (started) showStatus("Export lancé (console à part)");
    else showFailure("Impossible de lancer l'export");
}

void Editor::drawExportWindow() {
    if (!exportJob) return;
    ExportJob& job = *exportJob;
    // Centred each time it comes back; 0 fits the height to the contents.
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, {0.5f, 0.5f});
    ImGui::SetNextWindowSize({520.0f, 0.0f}, ImGuiCond_Always);
    keepWindowOnScreen("Exporter le jeu");
    bool open = true;
    if (ImGui::Begin("Exporter le jeu", &open, ImGuiWindowFlags_NoCollapse)) {
        ImGui::TextUnformatted(m_engine.project.name.c_str());
        // Read once, so that bar, text and buttons agree within the frame even if the worker
        // finishes meanwhile.
        const bool done = job.done.load();
        const bool succeeded = done && job.succeeded.load();
        // A null label lets ImGui print the percentage, 0.42 as "42%"; -FLT_MIN stretches the bar
        // to the right edge.
        ImGui::ProgressBar(job.progress.load(), {-FLT_MIN, 0.0f},
                           done ? (succeeded ? "Terminé" : "Échec") : nullptr);
        ImGui::PushTextWrapPos(0.0f);
        const std::string status = job.statusText();
        if (done && !succeeded) ImGui::TextColored(guiColor(kFailureColor), "%s", status.c_str());
        else ImGui::TextUnformatted(status.c_str());
        // The paths are the worker's until it is done.
        if (succeeded) {
            ImGui::Spacing();
            ImGui::TextDisabled("Jeu : %s", pathToUtf8(job.executablePath).c_str());
            if (!job.zipPath.empty()) ImGui::TextDisabled("À envoyer : %s", pathToUtf8(job.zipPath).c_str());
        }
        ImGui::PopTextWrapPos();
        if (done) {
            ImGui::Spacing();
            if (succeeded) {
                // The parent folder, because the zip lies beside the game folder.
                if (ImGui::Button("Ouvrir le dossier")) openWithShell(job.gameFolder.parent_path());
                ImGui::SameLine();
                if (ImGui::Button("Lancer le jeu")) launchProcess({job.executablePath.string()}, job.gameFolder);
                ImGui::SameLine();
            }
            if (ImGui::Button("Fermer")) open = false;
        }
    }
    // ImGui wants End even when Begin returned false.
    ImGui::End();
    // Closing during an export only hides the window: the job is kept and goes on. Once done it is
    // dropped, and `job` must not be used after that reset.
    if (!open) {
        showExportWindow = false;
        if (job.done.load()) exportJob.reset();
    }
}

}  // namespace zv
