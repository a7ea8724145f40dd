// The first sections of the inspector: where the entity sits, which model it
// shows and how its animator plays a clip.
#include <algorithm>
#include <cmath>
#include <numbers>

#include <imgui.h>

#include "animation/Animator.h"
#include "assets/Model.h"
#include "ecs/Components.h"
#include "editor/Editor.h"
#include "editor/inspector/InspectorSections.h"
#include "editor/inspector/PropertyRows.h"
#include "runtime/Engine.h"

namespace zv {

namespace {
// Multiplying by it turns radians into degrees, dividing turns degrees into radians.
constexpr float kDegrees = 180.0f / std::numbers::pi_v<float>;
constexpr float kClipFade = 0.25f;
}  // namespace

// Returns pitch about X, yaw about Y and roll about Z, in that order, read from the rotation
// matrix as yaw × pitch × roll. The matrix is stored by columns: element (row, column) is m[column
// * 4 + row].
Vec3 rotationToDegrees(Quat q) {
    const Mat4 m = Mat4::fromQuat(q);
    const float m12 = m.m[2 * 4 + 1];  // M(1, 2): column 2, row 1
    // Rounding can leave the sine just outside [-1, 1], where asin returns NaN, hence the clamp.
    const float pitch = std::asin(std::clamp(-m12, -1.0f, 1.0f)) + 0.0f;  // never "-0.0°"
    float yaw, roll;
    // Past about 89.2° of pitch, both arguments of each atan2 below come close to zero and their
    // angles become noise.
    if (std::fabs(m12) < 0.9999f) {
        yaw = std::atan2(m.m[2 * 4 + 0], m.m[2 * 4 + 2]);
        roll = std::atan2(m.m[0 * 4 + 1], m.m[1 * 4 + 1]);
    } else {  // straight up or down: the yaw carries the whole turn
        // Only the combined turn of yaw and roll is left here. At a pitch of 90°, yaw 30° with
        // roll 10° reads as yaw 20° and roll 0°: other numbers, same orientation.
        yaw = std::atan2(-m.m[0 * 4 + 2], m.m[0 * 4 + 0]);
        roll = 0.0f;
    }
    return {pitch * kDegrees, yaw * kDegrees, roll * kDegrees};
}

Quat rotationFromDegrees(Vec3 degrees) {
    // quatFromEuler is given yaw, pitch, roll, while the vector holds pitch, yaw, roll, so y goes
    // first.
    const Quat q = quatFromEuler(degrees.y / kDegrees, degrees.x / kDegrees, degrees.z / kDegrees);
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // Written as a negation so that NaN, from a NaN angle for instance, gives the identity as well
    // as a zero length does.
    if (!(length > 0.0f)) return {0, 0, 0, 1};
    return {q.x / length, q.y / length, q.z / length, q.w / length};
}

SectionResult drawTransformSection(Editor&, Engine& engine, Entity e) {
    TransformComponent* t = engine.world.tryGet<TransformComponent>(e);
    if (!t || !ImGui::CollapsingHeader("Transformation", ImGuiTreeNodeFlags_DefaultOpen)) return SectionResult::Keep;
    bool changed = false;
    if (propertyTable("tr")) {
        float position[3] = {t->position.x, t->position.y, t->position.z};
        if (propertyVec3("Position", position, 0.05f, "%.2f")) {
            t->position = {position[0], position[1], position[2]};
            changed = true;
        }
        // The angles are derived from the quaternion each frame, not stored, so a yaw typed as
        // 190° comes back as -170°. The rotation is written only on an edit, so displaying it adds
        // no rounding.
        const Vec3 shown = rotationToDegrees(t->rotation);
        float angles[3] = {shown.x, shown.y, shown.z};
        if (propertyVec3("Rotation", angles, 0.5f, "%.1f°")) {
            t->rotation = rotationFromDegrees({angles[0], angles[1], angles[2]});
            changed = true;
        }
        float scale[3] = {t->scale.x, t->scale.y, t->scale.z};
        if (propertyVec3("Échelle", scale, 0.02f, "%.2f")) {
            t->scale = {scale[0], scale[1], scale[2]};
            changed = true;
        }
        ImGui::EndTable();
    }
    // Once, after the three rows, so the body is rebuilt from the complete transform.
    if (changed) rebuildBodyAfterEdit(engine.world, e, engine.playing);
    return SectionResult::Keep;
}

SectionResult drawModelSection(Editor&, Engine& engine, Entity e) {
    const ModelComponent* m = engine.world.tryGet<ModelComponent>(e);
    if (!m || !ImGui::CollapsingHeader("Modèle", ImGuiTreeNodeFlags_DefaultOpen)) return SectionResult::Keep;
    // The path is drawn as a plain character range, so a % in it is not taken for a format.
    ImGui::TextUnformatted(m->path.c_str(), m->path.c_str() + m->path.size());
    // Without a loaded model, only the path is shown.
    if (m->model)
        ImGui::TextDisabled("%zu nœuds · %zu maillages · %zu animations", m->model->nodes.size(),
                            m->model->meshes.size(), m->model->animations.size());
    return SectionResult::Keep;
}

SectionResult drawAnimationSection(Editor&, Engine& engine, Entity e) {
    AnimatorComponent* a = engine.world.tryGet<AnimatorComponent>(e);
    if (!a) return SectionResult::Keep;
    bool keep = true;
    if (ImGui::CollapsingHeader("Animation", &keep, ImGuiTreeNodeFlags_DefaultOpen) && propertyTable("an")) {
        // Zero without a model, which empties the clip list and hides the time slider, so a->model
        // is not dereferenced below.
        const size_t clipCount = a->model ? a->model->animations.size() : 0;
        propertyLabel("Animation");
        if (ImGui::BeginCombo("##clip", currentClipName(*a))) {
            for (size_t i = 0; i < clipCount; ++i) {
                // Clips may share a name; the index keeps their entries apart.
                ImGui::PushID(static_cast<int>(i));
                if (ImGui::Selectable(a->model->animations[i].name.c_str(), static_cast<int32_t>(i) == a->clip))
                    playClip(*a, static_cast<int>(i), kClipFade);
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        ImGui::PopID();
        propertySlider("Vitesse", &a->speed, 0.0f, 3.0f, "%.2f");
        propertyCheckbox("Lecture", &a->playing);
        propertyCheckbox("En boucle", &a->loop);
        // The sign is tested before the cast, since -1 as a size_t would be a huge number. With no
        // valid clip there is no duration, and so no slider.
        if (a->clip >= 0 && static_cast<size_t>(a->clip) < clipCount) {
            // A clip of zero length still gets a slider with a usable range.
            const float duration = std::max(a->model->animations[static_cast<size_t>(a->clip)].duration, 0.01f);
            propertySlider("Temps", &a->time, 0.0f, duration, "%.2f s");
        }
        ImGui::EndTable();
    }
    return keep ? SectionResult::Keep : SectionResult::Remove;
}

}  // namespace zv
