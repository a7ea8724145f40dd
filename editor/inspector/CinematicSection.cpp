// "Cinématique": a camera track built from the view, its timed events and its
// end action, with a preview that flies the editor camera along the keys.
#include <algorithm>
#include <cfloat>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "ecs/GameplayComponents.h"
#include "editor/Editor.h"
#include "editor/inspector/InspectorSections.h"
#include "editor/inspector/PropertyRows.h"
#include "gameplay/Cinematics.h"
#include "runtime/Engine.h"

namespace zv {
namespace {

// Edits a CinematicComponent in place and previews it by moving the editor camera.
// drawCinematicSection calls Editor::drawCinematicInspector, which draws the rows, and turns its
// remove flag into the result the window acts on. The playhead, previewTime and previewRunning,
// lives in the Editor and so lasts from frame to frame; the slider, the buttons and new keys and
// events read or move it. placeCamera takes a pose from the track to the view and takeView goes
// the other way. Adding or deleting a key or event pushes an undo step first, and additions and
// time edits end in sortKeys.
constexpr float kDegreesPerRadian = 57.2957763671875f;
constexpr float kRadiansPerDegree = 0.017453292f;

// Without keys the track has no camera and the view is left where it is.
void placeCamera(FlyCamera& camera, const CinematicComponent& c, float at) {
    Vec3 position;
    Quat rotation;
    float fovDegrees = 0;
    if (!c.sampleCamera(at, position, rotation, fovDegrees)) return;
    camera.position = position;
    // lookAt takes a point, not a direction, so the target is the spot one unit ahead of the
    // camera along the key rotation's -Z.
    camera.lookAt(position + rotate(rotation, {0, 0, -1}));
    // The track holds degrees and the camera radians: a sampled 60 becomes about 1.047.
    camera.fov = fovDegrees * kRadiansPerDegree;
}

// The reverse of placeCamera. The key's time and easing are left alone, so an existing key can be
// given a new pose without moving on the track.
void takeView(CameraKey& key, const FlyCamera& camera) {
    key.p = camera.position;
    key.r = camera.orientation();
    key.fov = camera.fov * kDegreesPerRadian;
}

void tooltip(const char* text) {
    // Refers to the last widget submitted, so the call has to come straight after it. The text
    // goes through "%s" so that a percent sign in it is not read as a format.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

const std::vector<std::string_view>& soundExtensions() {
    static const std::vector<std::string_view> extensions{".wav", ".ogg", ".mp3", ".flac"};
    return extensions;
}

}  // namespace

// remove may be null, and it is set to true but not cleared here, so the caller starts it at
// false. The component itself is not removed in this method, which keeps c valid down to the last
// row.
void Editor::drawCinematicInspector(Entity e, bool* remove) {
    CinematicComponent* cinematic = m_engine.world.tryGet<CinematicComponent>(e);
    if (!cinematic) return;
    CinematicComponent& c = *cinematic;
    bool keep = true;
    const bool open = ImGui::CollapsingHeader("Cinématique", &keep, ImGuiTreeNodeFlags_DefaultOpen);
    // Tested before the return for a folded header, so the close button works on a folded section
    // too.
    if (!keep && remove) *remove = true;
    if (!open) return;
    FlyCamera& camera = m_engine.camera;
    const float font = ImGui::GetFontSize();
    const bool playing = m_engine.playing;
    // Read once, before the widgets: a key added or moved further down changes the preview's range
    // from the next frame on.
    float duration = c.duration();
    ImGui::TextDisabled("%zu clés · %zu événements · %.1f s", c.keys.size(), c.events.size(),
                        double(duration));

    // Advanced before the widgets, so the slider shows this frame's time and
    // the last frame of a run shows the end of the track.
    if (playing) {
        // Play mode clears the flag instead of pausing, so the preview does not start again by
        // itself when play ends.
        previewRunning = false;
    } else if (previewRunning) {
        previewTime += m_engine.frameDt;
        if (previewTime >= duration) previewRunning = false;
        placeCamera(camera, c, previewTime);
    }

    ImGui::BeginDisabled(c.keys.empty() || playing);
    if (ImGui::Button(previewRunning ? "■ Arrêter l'aperçu" : "▶ Aperçu")) {
        previewRunning = !previewRunning;
        // A stopped preview resumes where it was, unless the playhead is outside the track. With a
        // duration of 6 s, 2.5 goes on from 2.5, while 6.0 or the -1 left by a removed cinematic
        // starts again at 0.
        if (previewRunning && (previewTime < 0 || previewTime >= duration)) previewTime = 0;
    }
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-FLT_MIN);
    // A negative playhead means no position yet; the slider shows it as 0 without changing it.
    float shown = std::max(previewTime, 0.0f);
    // The upper bound is kept at 0.01 or more so that a track with no length still gives the
    // slider a range.
    if (ImGui::SliderFloat("##temps", &shown, 0.0f, duration <= 0.01f ? 0.01f : duration, "%.2f s")) {
        previewTime = shown;
        // Dragging takes over from a running preview, which would otherwise move the playhead on
        // in the next frame.
        previewRunning = false;
        placeCamera(camera, c, previewTime);
    }
    ImGui::EndDisabled();

    if (ImGui::Button("+ Clé ici (caméra de la vue)")) {
        pushUndo();
        CameraKey key;
        if (!c.keys.empty()) {
            const float last = c.keys.back().t;
            // Inside the track the new key goes at the playhead, otherwise 3 s after the last key.
            // With the last key at 6 s, a playhead at 2.5 gives 2.5, and one at 6 or at -1 gives
            // 9. This counts on back() being the latest key, hence the sort after each insertion.
            // A first key keeps its default time.
            key.t = previewTime >= 0 && previewTime < last ? previewTime : last + 3.0f;
        }
        takeView(key, camera);
        key.easeIn = key.easeOut = true;
        c.keys.push_back(key);
        c.sortKeys();
    }
    tooltip("Placez la vue (clic droit + ZQSD), puis ajoutez une clé : la caméra passera par là.");

    if (ImGui::TreeNodeEx("Clés de caméra", ImGuiTreeNodeFlags_DefaultOpen)) {
        // The row whose delete button was clicked. It is erased after the loop, so the list keeps
        // its size while it is walked.
        int marked = -1;
        bool timeEdited = false;
        for (size_t i = 0; i < c.keys.size(); ++i) {
            CameraKey& key = c.keys[i];
            // The rows use the same labels, so the index keeps their ImGui ids apart.
            ImGui::PushID(static_cast<int>(i));
            ImGui::SetNextItemWidth(4.5f * font);
            timeEdited |= ImGui::DragFloat("##t", &key.t, 0.05f, 0.0f, 600.0f, "%.2f s");
            timeEdited |= ImGui::IsItemDeactivatedAfterEdit();
            ImGui::SameLine();
            if (ImGui::SmallButton("Voir")) {
                // previewRunning is not touched: a running preview goes on from this key.
                previewTime = key.t;
                placeCamera(camera, c, previewTime);
            }
            ImGui::SameLine();
            if (ImGui::SmallButton("Ici")) {
                pushUndo();
                takeView(key, camera);
            }
            tooltip("Remplace cette clé par la position de la vue");
            ImGui::SameLine();
            ImGui::SetNextItemWidth(4.0f * font);
            ImGui::DragFloat("##fov", &key.fov, 0.2f, 10.0f, 120.0f, "%.0f°");
            ImGui::SameLine();
            ImGui::Checkbox("##ei", &key.easeIn);
            tooltip("Ralentir en arrivant sur cette clé");
            ImGui::SameLine();
            ImGui::Checkbox("##eo", &key.easeOut);
            tooltip("Repartir en douceur de cette clé");
            ImGui::SameLine();
            if (ImGui::SmallButton("✕")) marked = static_cast<int>(i);
            ImGui::PopID();
        }
        if (marked >= 0) {
            pushUndo();
            c.keys.erase(c.keys.begin() + marked);
        }
        // Sorting comes after the erase because marked is an index into the order the rows were
        // drawn in.
        if (timeEdited) c.sortKeys();
        ImGui::TreePop();
    }

    if (ImGui::TreeNodeEx("Événements", ImGuiTreeNodeFlags_DefaultOpen)) {
        int marked = -1;
        for (size_t i = 0; i < c.events.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            ImGui::SetNextItemWidth(4.5f * font);
            bool timeEdited = ImGui::DragFloat("##t", &c.events[i].t, 0.05f, 0.0f, 600.0f, "%.2f s");
            timeEdited |= ImGui::IsItemDeactivatedAfterEdit();
            // The row goes on with whichever event the sort put at this index.
            if (timeEdited) c.sortKeys();
            CinematicEvent& ev = c.events[i];
            ImGui::SameLine();
            ImGui::SetNextItemWidth(7.0f * font);
            if (ImGui::BeginCombo("##type", cinematicEventKindName(ev.type))) {
                for (uint8_t kind = 0; kind < 6; ++kind)
                    if (ImGui::Selectable(cinematicEventKindName(kind), ev.type == kind)) ev.type = kind;
                ImGui::EndCombo();
            }
            ImGui::SameLine();
            // Leaves 6.5 font heights for the duration and the delete button. With a 16 px font,
            // 300 px of room gives 196, and 150 px gives the minimum of 80 instead of 46.
            const float width = std::max(ImGui::GetContentRegionAvail().x - 6.5f * font, 5.0f * font);
            // The type decides the row: 1 and 2 pick a sound file, 3 and 4 have a duration and no
            // value, 0 has a text and a duration, and 5 has a text alone.
            const bool sound = ev.type == 1 || ev.type == 2;
            const bool fade = ev.type == 3 || ev.type == 4;
            if (sound) {
                assetCombo(m_engine, "##v", ev.value, soundExtensions(), width);
            } else if (fade) {
                // An empty item of the same width keeps the duration field in line with the other
                // rows.
                ImGui::Dummy({width, 1});
            } else {
                textField("##v", ev.value, width);
            }
            if (ev.type == 0 || fade) {
                ImGui::SameLine();
                ImGui::SetNextItemWidth(4.0f * font);
                ImGui::DragFloat("##d", &ev.duration, 0.05f, 0.05f, 30.0f, "%.1f s");
            }
            ImGui::SameLine();
            if (ImGui::SmallButton("✕")) marked = static_cast<int>(i);
            ImGui::PopID();
        }
        if (marked >= 0) {
            pushUndo();
            c.events.erase(c.events.begin() + marked);
        }
        if (ImGui::SmallButton("+ Événement")) {
            pushUndo();
            CinematicEvent ev;
            // A negative playhead would put the event before the track, so it starts at 0 then.
            ev.t = previewTime > 0 ? previewTime : 0.0f;
            ev.type = 0;
            ev.value = "Texte du sous-titre";
            ev.duration = 3.0f;
            c.events.push_back(std::move(ev));
            c.sortKeys();
        }
        ImGui::TreePop();
    }

    if (ImGui::TreeNodeEx("Options")) {
        ImGui::Checkbox("Jouer au début de la scène", &c.playOnStart);
        ImGui::Checkbox("En boucle", &c.loop);
        ImGui::Checkbox("Bandes noires", &c.letterbox);
        ImGui::Checkbox("Le joueur peut la passer", &c.skippable);
        static const char* const endActions[] = {"Rien (le jeu reprend)", "Ouvrir une scène", "Menu principal",
                                                 "Fonction Lua"};
        ImGui::SetNextItemWidth(11.0f * font);
        // The bound check keeps a stored value of 4 or more from indexing past the names; it shows
        // as "?" until an action is chosen.
        if (ImGui::BeginCombo("À la fin", c.onEnd < 4 ? endActions[c.onEnd] : "?")) {
            for (uint8_t action = 0; action < 4; ++action)
                if (ImGui::Selectable(endActions[action], c.onEnd == action)) c.onEnd = action;
            ImGui::EndCombo();
        }
        // The scene path and the Lua function name share onEndTarget, and changing the action
        // leaves its text as it was.
        if (c.onEnd == 1) {
            static const std::vector<std::string_view> scenes{".zvscene"};
            assetCombo(m_engine, "Scène", c.onEndTarget, scenes, -FLT_MIN);
        } else if (c.onEnd == 3) {
            textField("Fonction", c.onEndTarget, -FLT_MIN);
        }
        ImGui::TreePop();
    }
}

SectionResult drawCinematicSection(Editor& editor, Engine&, Entity e) {
    bool remove = false;
    editor.drawCinematicInspector(e, &remove);
    if (!remove) return SectionResult::Keep;
    // Stops the run at once. The undo step, the removal and the reset of previewTime follow in
    // Editor::drawComponentSections, through the section's endsPreview.
    editor.previewRunning = false;
    return SectionResult::Remove;
}

}  // namespace zv
