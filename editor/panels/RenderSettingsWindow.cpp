// The "Rendu" window: the open scene's lighting and post-processing, edited
// live, then the debug views, the editor's fly camera and the master volume,
// which are not scene settings.
#include <imgui.h>

#include "audio/AudioSystem.h"
#include "editor/Editor.h"
#include "editor/inspector/PropertyRows.h"
#include "editor/inspector/RenderingRows.h"
#include "editor/panels/WindowLayout.h"
#include "runtime/Engine.h"

namespace zv {
namespace {

// Draws the rendering settings as ImGui rows bound by pointer or reference to the engine's live
// objects, so an edit takes effect without an apply step. drawRenderSettings opens the window,
// lets sceneSettings and drawSsrSettings add their sections from the same RenderSettings, then
// adds the debug, camera and sound sections itself. A section draws its rows when its header is
// open and propertyTable returns true, and calls EndTable in that same branch. The calls to setKey
// depend on order: they describe whichever widget was drawn just before.
constexpr const char* kDebugViews[] = {"Finale", "Normales", "Ombres", "Cascades", "Occlusion", "Lumières par grappe"};
// A logarithmic slider gives small values more of its travel, which wide ranges such as 0.25 to
// 200 m/s need to stay adjustable at the low end.
constexpr int kLog = ImGuiSliderFlags_Logarithmic;

// The "--set" key of the row just drawn, shown while the pointer is on it.
void setKey(const char* key) {
    // IsItemHovered asks about the last item submitted, so a widget drawn between a row and its
    // setKey would take over the tooltip.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("--set %s=…", key);
}

void sceneSettings(RenderSettings& s) {
    // The && matters: a closed header skips propertyTable, so no table is begun and no EndTable is
    // owed.
    if (ImGui::CollapsingHeader("Soleil et ciel", ImGuiTreeNodeFlags_DefaultOpen) && propertyTable("sun")) {
        propertyAngle("Azimut", &s.sunAzimuth, -180.0f, 180.0f);
        setKey("sun.azimuth");
        propertyAngle("Élévation", &s.sunElevation, -10.0f, 90.0f);
        setKey("sun.elevation");
        propertySlider("Éclairement", &s.sunIlluminance, 0.0f, 50.0f, "%.2f");
        setKey("sun.illuminance");
        propertySlider("Ciel", &s.skyIntensity, 0.0f, 40.0f, "%.2f");
        setKey("sky");
        propertySlider("Ambiant", &s.ambient, 0.0f, 3.0f, "%.2f");
        setKey("ambient");
        ImGui::EndTable();
    }
    if (ImGui::CollapsingHeader("Brouillard") && propertyTable("fog")) {
        // Four decimals, because the whole range ends at 0.05 and two would show most of it as the
        // same few numbers.
        propertySlider("Densité", &s.fogDensity, 0.0f, 0.05f, "%.4f", kLog);
        setKey("fog");
        propertySlider("Décroissance", &s.fogHeightFalloff, 0.001f, 1.0f, "%.3f", kLog);
        ImGui::EndTable();
    }
    if (ImGui::CollapsingHeader("Ombres", ImGuiTreeNodeFlags_DefaultOpen) && propertyTable("sh")) {
        propertyCheckbox("Actives", &s.shadows);
        setKey("shadows");
        propertySlider("Distance", &s.shadowDistance, 10.0f, 500.0f, "%.0f m");
        setKey("shadow.distance");
        propertySlider("Répartition", &s.cascadeSplitLambda, 0.0f, 1.0f, "%.2f");
        propertySlider("Décalage", &s.shadowBias, 0.0f, 5.0f, "%.2f");
        setKey("shadow.bias");
        propertySlider("Douceur", &s.shadowSoftness, 0.0f, 6.0f, "%.2f");
        setKey("shadow.softness");
        ImGui::EndTable();
    }
    if (ImGui::CollapsingHeader("Niveaux de détail") && propertyTable("lod")) {
        propertyCheckbox("Actifs", &s.lodEnabled);
        propertySlider("Écart toléré", &s.lodBias, 0.25f, 8.0f, "%.2f px");
        ImGui::EndTable();
    }
    if (ImGui::CollapsingHeader("Occlusion ambiante") && propertyTable("ao")) {
        propertyCheckbox("Active", &s.ssao);
        setKey("ssao");
        propertySlider("Rayon", &s.ssaoRadius, 0.1f, 3.0f, "%.2f m");
        setKey("ssao.radius");
        propertySlider("Intensité", &s.ssaoIntensity, 0.0f, 3.0f, "%.2f");
        setKey("ssao.intensity");
        ImGui::EndTable();
    }
    if (ImGui::CollapsingHeader("Post-traitement", ImGuiTreeNodeFlags_DefaultOpen) && propertyTable("pp")) {
        propertySlider("Exposition", &s.exposure, 0.05f, 8.0f, "%.2f", kLog);
        setKey("exposure");
        propertySlider("Bloom", &s.bloom, 0.0f, 0.5f, "%.3f");
        setKey("bloom");
        propertySlider("Rayon du bloom", &s.bloomRadius, 0.5f, 3.0f, "%.2f");
        propertySlider("Vignettage", &s.vignette, 0.0f, 1.0f, "%.2f");
        setKey("vignette");
        ImGui::EndTable();
    }
}

}  // namespace

void Editor::drawRenderSettings() {
    placeDefaultWindow("Rendu", DefaultWindow::RenderSettings);
    // Begin returns false for a collapsed window, yet ImGui still requires the matching End before
    // leaving.
    if (!ImGui::Begin("Rendu", &showRenderSettings)) {
        ImGui::End();
        return;
    }
    RenderSettings& s = m_engine.renderSettings;
    sceneSettings(s);
    drawSsrSettings(s);
    if (ImGui::CollapsingHeader("Débogage") && propertyTable("dbg")) {
        propertyLabel("Vue");
        int view = s.debugView;
        // The combo works on a copy, so debugView is written only when an entry is chosen. The
        // stored value is the index in kDebugViews ("Ombres" stores 2), so reordering the names
        // changes what a stored number shows, and the count 6 must follow the array.
        if (ImGui::Combo("##dv", &view, kDebugViews, 6)) s.debugView = view;
        setKey("debug");
        // Closes the ID scope that propertyLabel leaves open for a widget drawn by hand.
        ImGui::PopID();
        propertyCheckbox("Grille", &s.grid);
        setKey("grid");
        propertyCheckbox("Fil de fer", &s.wireframe);
        ImGui::EndTable();
    }
    if (ImGui::CollapsingHeader("Caméra de l'éditeur") && propertyTable("cam")) {
        FlyCamera& camera = m_engine.camera;
        vec3Row("Position", camera.position, 0.05f, "%.2f");
        propertyAngle("Champ", &camera.fov, 20.0f, 110.0f);
        setKey("camera.fov");
        propertySlider("Vitesse", &camera.speed, 0.25f, 200.0f, "%.1f m/s", kLog);
        ImGui::EndTable();
    }
    if (ImGui::CollapsingHeader("Son") && propertyTable("snd")) {
        // The audio system holds the volume; the scene never stores it.
        float volume = m_engine.audio ? m_engine.audio->masterVolume() : 1.0f;
        propertyLabel("Volume général");
        // The slider comes first in the condition so that it is drawn even without an audio
        // system; it then shows 1.00 and an edit is dropped.
        if (ImGui::SliderFloat("##v", &volume, 0.0f, 1.0f, "%.2f") && m_engine.audio)
            m_engine.audio->setMasterVolume(volume);
        ImGui::PopID();
        ImGui::EndTable();
    }
    ImGui::End();
}

}  // namespace zv
