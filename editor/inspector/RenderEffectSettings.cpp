// The post effects of the "Rendu" window and the water and wind part of a
// material. Each row writes its field at once; the renderer reads them every frame.
#include <imgui.h>

#include "core/RenderSettings.h"
#include "editor/Editor.h"
#include "editor/inspector/PropertyRows.h"
#include "editor/inspector/RenderingRows.h"
#include "render/Material.h"
#include "render/Renderer.h"
#include "rhi/vulkan/Device.h"
#include "runtime/Engine.h"

namespace zv {
namespace {

// Draws ImGui sections that edit a RenderSettings and a Material in place, so the widgets hold no
// state of their own and show whatever the fields contain each frame. A section's rows run only
// while its header or tree node is open and featureTable returns true, and only then may EndTable
// be called. Sections that also show buttons or text below the rows test the table separately, so
// that content does not depend on the table being visible. The order of the names below matters: a
// name's index is the value stored in colorblindMode.
constexpr const char* kColorblindModes[] = {"Aucun", "Protanopie (rouge)", "Deutéranopie (vert)", "Tritanopie (bleu)"};

// A preset writes only the fields it names, so presets stack: "Cinéma" then "Vif" gives saturation
// 1.3 and contrast 1.1 but keeps temperature 0.15, vignette 0.5 and grain 0.15. "Neutre" resets
// the seven grading sliders and leaves vignette and grain alone.
void gradingPresets(RenderSettings& s) {
    WrapRow row;
    if (row.smallButton("Neutre")) {
        s.contrast = 1.0f;
        s.saturation = 1.0f;
        s.temperature = 0.0f;
        s.tint = 0.0f;
        s.shadowsLift = 0.0f;
        s.highlights = 1.0f;
        s.brightness = 1.0f;
    }
    if (row.smallButton("Cinéma")) {
        s.contrast = 1.15f;
        s.saturation = 0.9f;
        s.temperature = 0.15f;
        s.vignette = 0.5f;
        s.grain = 0.15f;
    }
    if (row.smallButton("Froid")) {
        s.temperature = -0.4f;
        s.saturation = 0.85f;
        s.contrast = 1.05f;
    }
    if (row.smallButton("Vif")) {
        s.saturation = 1.3f;
        s.contrast = 1.1f;
    }
}

}  // namespace

void Editor::drawSsrSettings(RenderSettings& s) {
    if (ImGui::CollapsingHeader("Reflets en espace écran") && featureTable("ssr")) {
        propertyCheckbox("Actifs", &s.ssr);
        propertySlider("Intensité", &s.ssrIntensity, 0.0f, 1.0f, "%.2f");
        propertySlider("Distance", &s.ssrDistance, 2.0f, 120.0f, "%.0f m");
        propertySlider("Épaisseur", &s.ssrThickness, 0.05f, 3.0f, "%.2f m");
        propertySlider("Rugosité max", &s.ssrMaxRoughness, 0.05f, 1.0f, "%.2f");
        ImGui::EndTable();
    }
    if (ImGui::CollapsingHeader("Résolution")) {
        if (featureTable("res")) {
            // The slider works on a copy in percent, and the field is written only on a change, so
            // merely showing the row cannot alter it by rounding: 75 % is stored as 0.75.
            float percent = s.renderScale * 100.0f;
            if (propertySlider("Rendu", &percent, 50.0f, 100.0f, "%.0f %%")) s.renderScale = percent / 100.0f;
            propertySlider("Netteté", &s.sharpen, 0.0f, 1.0f, "%.2f");
            ImGui::EndTable();
        }
        RenderExtent extent;
        // Computed after the slider, so the text already reflects a scale changed in this frame.
        // Without a device, the default-constructed extent is shown.
        if (m_engine.device) extent = renderExtent(m_engine.device->width(), m_engine.device->height(), s.renderScale);
        ImGui::TextDisabled("Image calculée : %u × %u", extent.width, extent.height);
    }
    if (ImGui::CollapsingHeader("Effets de caméra") && featureTable("cam060")) {
        propertyCheckbox("Profondeur de champ", &s.depthOfField);
        // Tested after the checkbox has written the field, so these rows appear or vanish in the
        // same frame. Hiding them keeps their values.
        if (s.depthOfField) {
            propertyDrag("Mise au point", &s.focusDistance, 0.05f, 0.1f, 500.0f, "%.1f m");
            propertyDrag("Zone nette", &s.focusRange, 0.05f, 0.1f, 200.0f, "%.1f m");
            propertySlider("Flou max", &s.dofMaxBlur, 1.0f, 24.0f, "%.0f px");
        }
        propertySlider("Flou de mouvement", &s.motionBlur, 0.0f, 1.5f, "%.2f");
        propertySlider("Rayons du soleil", &s.sunShafts, 0.0f, 3.0f, "%.2f");
        if (s.sunShafts > 0.0f) propertySlider("Longueur", &s.sunShaftLength, 0.2f, 1.0f, "%.2f");
        propertySlider("Aberration", &s.chromaticAberration, 0.0f, 1.0f, "%.2f");
        propertySlider("Grain", &s.grain, 0.0f, 1.0f, "%.2f");
        ImGui::EndTable();
    }
    if (ImGui::CollapsingHeader("Couleurs (étalonnage)")) {
        if (featureTable("grade")) {
            propertySlider("Contraste", &s.contrast, 0.5f, 1.6f, "%.2f");
            propertySlider("Saturation", &s.saturation, 0.0f, 2.0f, "%.2f");
            propertySlider("Température", &s.temperature, -1.0f, 1.0f, "%.2f");
            propertySlider("Teinte", &s.tint, -1.0f, 1.0f, "%.2f");
            propertySlider("Ombres relevées", &s.shadowsLift, 0.0f, 1.0f, "%.2f");
            propertySlider("Hautes lumières", &s.highlights, 0.5f, 1.5f, "%.2f");
            propertySlider("Luminosité", &s.brightness, 0.5f, 2.0f, "%.2f");
            int mode = s.colorblindMode;
            // The count 4 must match kColorblindModes; adding a mode means changing both.
            if (propertyCombo("Daltonisme", &mode, kColorblindModes, 4)) s.colorblindMode = mode;
            ImGui::EndTable();
        }
        gradingPresets(s);
    }
    if (ImGui::CollapsingHeader("Vent") && featureTable("wind")) {
        vec3Row("Direction", s.windDirection, 0.01f, "%.2f");
        propertySlider("Force", &s.windStrength, 0.0f, 3.0f, "%.2f");
        propertySlider("Rythme", &s.windFrequency, 0.1f, 5.0f, "%.2f");
        ImGui::EndTable();
    }
    if (ImGui::CollapsingHeader("Jour et nuit")) {
        if (featureTable("tod")) {
            // The sign of timeOfDay is the on/off switch: any negative value means off. Ticking
            // the box starts at 14.0, and unticking stores -1, which discards the chosen hour.
            bool on = s.timeOfDay >= 0.0f;
            if (propertyCheckbox("Heure du jour", &on)) s.timeOfDay = on ? 14.0f : -1.0f;
            if (on) {
                // The slider starts at 0, so dragging it to the left end gives midnight and does
                // not switch the time of day off.
                propertySlider("Heure", &s.timeOfDay, 0.0f, 23.99f, "%.2f h");
                propertySlider("Vitesse", &s.daySpeed, 0.0f, 60.0f, "%.1f h / min");
            }
            ImGui::EndTable();
        }
        if (s.timeOfDay >= 0.0f)
            helpText("En jeu, l'heure avance selon la vitesse (0 : figée). Scripts : zv.time_of_day(h).");
    }
}

// Both early exits come before a node is open: the terrain test skips TreeNode entirely, and a
// closed node returns false. Past that line TreePop must always be reached, so a new return in
// between would unbalance ImGui's tree stack.
void Editor::drawWaterSection(Material& m) {
    // A terrain's material is rebuilt from the terrain and never saved.
    if (m.terrain || !ImGui::TreeNode("Eau et végétation")) return;
    if (featureTable("mat060")) {
        // Transparency is forced only in the frame the box is ticked, so a later change to it
        // elsewhere is not overwritten here. Unticking water leaves the material transparent.
        if (propertyCheckbox("Eau", &m.water) && m.water) m.transparent = true;
        if (m.water) {
            propertyDrag("Hauteur des vagues", &m.waveHeight, 0.005f, 0.0f, 3.0f, "%.2f m");
            propertyDrag("Taille des vagues", &m.waveScale, 0.005f, 0.01f, 5.0f, "%.2f");
            propertyDrag("Vitesse", &m.waveSpeed, 0.01f, 0.0f, 5.0f, "%.2f");
            propertyDrag("Opacité de l'eau", &m.absorption, 0.005f, 0.0f, 5.0f, "%.2f");
            colorRow("Profondeurs", m.deepColor);
            colorRow("Eau claire", m.shallowColor);
            propertySlider("Écume", &m.foam, 0.0f, 1.0f, "%.2f");
            propertySlider("Réfraction", &m.refraction, 0.0f, 1.0f, "%.2f");
        }
        propertyCheckbox("Agitée par le vent", &m.wind);
        if (m.wind) propertyDrag("Souplesse", &m.windSway, 0.005f, 0.0f, 3.0f, "%.2f");
        ImGui::EndTable();
    }
    if (m.wind) helpText("Le pied de l'objet (origine) reste fixe ; le haut bouge. Vent : fenêtre Rendu › Vent.");
    ImGui::TreePop();
}

}  // namespace zv
