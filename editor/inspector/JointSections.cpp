// "Articulation", "Véhicule" and "Poupée de chiffon": the physics features
// that tie bodies together, drive a car and let a model fall. The joint and
// vehicle sections ask the physics to build their object again when a value
// it was made from changes.
#include <algorithm>
#include <vector>

#include <imgui.h>

#include "ecs/Components.h"
#include "editor/Editor.h"
#include "editor/inspector/PhysicsSections.h"
#include "editor/inspector/PropertyRows.h"
#include "runtime/Engine.h"

namespace zv {
namespace {

// Draws the joint, vehicle and ragdoll sections, and the entity pickers that the first two use.
// The section functions need just a World and an entity: they look up the component, edit it in
// place and return Remove when the close button was clicked. The draw functions at the end fit
// them to the signature the inspector calls. A change to a joint, or to a vehicle value the
// physics object is made from, resets the stored handle to kNoHandle, which is the request to
// build that object again. Angles are stored in radians and shown in degrees.
constexpr float kToDegrees = 57.2957763671875f;
constexpr float kToRadians = 0.017453292f;
constexpr const char* kWorld = "(aucun : le monde)";

// A drag over an angle stored in radians and shown in degrees.
bool degreesDrag(const char* label, float& radians, float min, float max) {
    // Works on a copy and writes back on an edit alone, so merely showing the row does not round
    // the stored value. A stored 1.5708 shows as 90°, and dragging it to 45° stores about 0.785.
    // min and max are in degrees.
    float degrees = radians * kToDegrees;
    if (!propertyDrag(label, &degrees, 0.5f, min, max, "%.0f°")) return false;
    radians = degrees * kToRadians;
    return true;
}

// The drop-down of one of the entity pickers: `none` first, then the
// candidates, drawn only where the list is visible (a scene may hold
// thousands of bodies).
bool pickEntity(World& world, const char* none, Entity* value, const std::vector<Entity>& candidates) {
    // True for any click, on the current entry too, so choosing the same body again still counts
    // as a change for the caller.
    bool changed = false;
    if (ImGui::Selectable(none, *value == Entity::kNone)) {
        *value = Entity::kNone;
        changed = true;
    }
    // The clipper gives the range of rows in view. With 5000 candidates and about 20 rows visible,
    // names are fetched for those few rows rather than for the whole list.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(candidates.size()));
    while (clipper.Step())
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const Entity e = candidates[static_cast<size_t>(i)];
            // Entities can share a name, and ImGui takes a row's id from its label, so the entity
            // id keeps them apart.
            ImGui::PushID(static_cast<int>(e.id));
            if (ImGui::Selectable(world.name(e), e == *value)) {
                *value = e;
                changed = true;
            }
            ImGui::PopID();
        }
    return changed;
}

}  // namespace

bool propertyBodyEntity(World& world, const char* label, Entity self, Entity* target) {
    propertyLabel(label);
    bool changed = false;
    // A target that no longer exists reads as the world. The stored value is left alone until
    // something is chosen.
    const char* preview = world.alive(*target) ? world.name(*target) : kWorld;
    if (ImGui::BeginCombo("##ent", preview, ImGuiComboFlags_HeightLarge)) {
        // Any entity with a rigid body can be chosen except the joint's own, which cannot be tied
        // to itself. The list is built while the drop-down is open, not on every frame.
        const std::vector<Entity>& bodies = world.pool<RigidBodyComponent>().dense;
        std::vector<Entity> candidates;
        candidates.reserve(bodies.size());
        for (const Entity e : bodies)
            if (e != self) candidates.push_back(e);
        changed = pickEntity(world, kWorld, target, candidates);
        ImGui::EndCombo();
    }
    // Closes the id scope that propertyLabel opens for the row; that scope also lets several rows
    // use the same "##ent" label.
    ImGui::PopID();
    return changed;
}

bool Editor::propertyBodyEntity(const char* label, Entity* target) {
    // The zv:: is needed: inside the class the plain name finds this method and hides the free
    // function. The selected entity is the one left out of the list.
    return zv::propertyBodyEntity(m_engine.world, label, selected, target);
}

bool propertyWheelEntity(World& world, const char* label, Entity vehicle, Entity* wheel) {
    propertyLabel(label);
    bool changed = false;
    const char* preview = world.alive(*wheel) ? world.name(*wheel) : "—";
    if (ImGui::BeginCombo("##w", preview, ImGuiComboFlags_HeightLarge)) {
        // The choice is limited to what world.children gives for the vehicle, so a wheel model has
        // to be parented to it before it can be picked.
        changed = pickEntity(world, "—", wheel, world.children(vehicle));
        ImGui::EndCombo();
    }
    ImGui::PopID();
    return changed;
}

SectionResult jointSection(World& world, Entity e) {
    JointComponent* j = world.tryGet<JointComponent>(e);
    if (!j) return SectionResult::Keep;
    bool keep = true;
    // A folded header still reports a click on its close button.
    if (!ImGui::CollapsingHeader("Articulation", &keep, ImGuiTreeNodeFlags_DefaultOpen))
        return keep ? SectionResult::Keep : SectionResult::Remove;
    bool changed = false;
    if (featureTable("joint")) {
        static const char* const kTypes[] = {"Soudure", "Charnière", "Glissière", "Distance (corde)", "Rotule", "Cône"};
        // The combo works on an int and the component stores a uint8_t, hence the copy.
        int type = j->type;
        if (propertyCombo("Type", &type, kTypes, 6)) {
            j->type = static_cast<uint8_t>(type);
            changed = true;
        }
        // With |= the call on the right is always made. A short-circuiting || would skip the
        // remaining rows in the frame where one of them changes.
        changed |= propertyBodyEntity(world, "Relié à", e, &j->target);
        changed |= vec3Drag("Point d'attache", j->anchor);
        // Read after the combo, so the rows below already fit a type chosen in this frame. 1 is
        // the hinge, 2 the slider, 3 the distance joint and 5 the cone.
        const uint8_t t = j->type;
        if (t == 1 || t == 2 || t == 5) changed |= vec3Drag("Axe", j->axis);
        changed |= propertyCheckbox("Limites", &j->limits);
        if (j->limits) {
            // The same two floats hold radians for a hinge or a cone and metres for the other
            // types: a max of 1.5708 reads as 90° on a hinge and 1.57 m on a slider. The cone has
            // a single opening angle, so its min is not shown.
            if (t == 1) {
                changed |= degreesDrag("Min", j->min, -180.0f, 0.0f);
                changed |= degreesDrag("Max", j->max, 0.0f, 180.0f);
            } else if (t == 5) {
                changed |= degreesDrag("Max", j->max, 0.0f, 180.0f);
            } else {
                changed |= propertyDrag("Min", &j->min, 0.01f, -100.0f, 100.0f, "%.2f m");
                changed |= propertyDrag("Max", &j->max, 0.01f, -100.0f, 100.0f, "%.2f m");
            }
        }
        if (t == 1 || t == 2) {
            changed |= propertyCheckbox("Moteur", &j->motor);
            if (j->motor) {
                changed |= propertyDrag("Vitesse", &j->motorSpeed, 0.01f, -50.0f, 50.0f, "%.2f");
                changed |= propertyDrag("Force", &j->motorForce, 1.0f, 0.0f, 1000000.0f, "%.0f");
            }
        }
        if (t == 3)
            changed |= propertyDrag("Ressort", &j->spring, 0.01f, 0.0f, 20.0f, j->spring > 0.0f ? "%.2f Hz" : "rigide");
        changed |= propertyDrag("Casse à", &j->breakForce, 10.0f, 0.0f, 10000000.0f,
                                j->breakForce > 0.0f ? "%.0f N" : "jamais");
        ImGui::EndTable();
    }
    if (j->broken) ImGui::TextColored({1.0f, 0.4f, 0.3f, 1.0f}, "Cassée");
    // A warning alone: the rows stay editable, and the joint can be set up before the body is
    // added.
    if (!world.has<RigidBodyComponent>(e))
        ImGui::TextColored({1.0f, 0.7f, 0.2f, 1.0f}, "Il faut un corps rigide sur cet objet.");
    // Several edits in a frame make one rebuild request. Clearing broken as well means that any
    // edit, even of a value unrelated to the break, mends a broken joint.
    if (changed) {
        j->constraint = kNoHandle;
        j->broken = false;
    }
    return keep ? SectionResult::Keep : SectionResult::Remove;
}

// playing does nothing but show the line with speed, engine revs and gear; the values can be
// edited either way.
SectionResult vehicleSection(World& world, Entity e, bool playing) {
    VehicleComponent* v = world.tryGet<VehicleComponent>(e);
    if (!v) return SectionResult::Keep;
    bool keep = true;
    if (!ImGui::CollapsingHeader("Véhicule", &keep, ImGuiTreeNodeFlags_DefaultOpen))
        return keep ? SectionResult::Keep : SectionResult::Remove;
    bool rebuild = false;
    if (featureTable("veh")) {
        rebuild |= propertyDrag("Rayon des roues", &v->wheelRadius, 0.005f, 0.1f, 2.0f, "%.2f m");
        rebuild |= propertyDrag("Largeur des roues", &v->wheelWidth, 0.005f, 0.05f, 1.0f, "%.2f m");
        rebuild |= propertyDrag("Demi-voie", &v->halfTrack, 0.01f, 0.2f, 3.0f, "%.2f m");
        rebuild |= propertyDrag("Essieu avant (Z)", &v->frontZ, 0.01f, -5.0f, 5.0f, "%.2f m");
        rebuild |= propertyDrag("Essieu arrière (Z)", &v->rearZ, 0.01f, -5.0f, 5.0f, "%.2f m");
        rebuild |= propertyDrag("Hauteur des roues", &v->wheelY, 0.01f, -3.0f, 3.0f, "%.2f m");
        rebuild |= propertyDrag("Suspension (course)", &v->suspensionMax, 0.005f, 0.05f, 1.5f, "%.2f m");
        rebuild |= propertyDrag("Suspension (raideur)", &v->suspensionFrequency, 0.01f, 0.3f, 5.0f, "%.2f Hz");
        rebuild |= propertyDrag("Couple moteur", &v->engineTorque, 5.0f, 50.0f, 5000.0f, "%.0f N·m");
        rebuild |= propertyDrag("Freins", &v->brakeTorque, 10.0f, 100.0f, 20000.0f, "%.0f N·m");
        // Converted for display and written back when the slider moves: 35° is stored as about
        // 0.611.
        float steer = v->maxSteer * kToDegrees;
        if (propertySlider("Braquage", &steer, 5.0f, 60.0f, "%.0f°")) {
            v->maxSteer = steer * kToRadians;
            rebuild = true;
        }
        rebuild |= propertyCheckbox("4 roues motrices", &v->fourWheelDrive);
        rebuild |= propertyDrag("Anti-roulis", &v->antiRoll, 10.0f, 0.0f, 20000.0f, "%.0f");
        // The wheels only show where the physics puts them: no rebuild.
        static const char* const kWheels[] = {"Roue AvG", "Roue AvD", "Roue ArG", "Roue ArD"};
        // The labels follow the order of v->wheels: front left, front right, rear left, rear
        // right. The two lists have to stay in step.
        for (size_t i = 0; i < 4; ++i) propertyWheelEntity(world, kWheels[i], e, &v->wheels[i]);
        ImGui::EndTable();
    }
    if (playing) ImGui::TextDisabled("%.0f km/h · %.0f tr/min · rapport %d", double(v->speed), double(v->rpm), v->gear);
    helpText("Scripts : self:drive(gaz, direction, frein, frein_a_main). Avant = +Z de l'objet.");
    // The handle is dropped once, after the rows, however many values changed. The component
    // stays, so its settings carry over to the new vehicle.
    if (rebuild) v->vehicle = kNoHandle;
    return keep ? SectionResult::Keep : SectionResult::Remove;
}

// Edits change the component's fields and nothing else; no handle is reset here, unlike in the
// joint and vehicle sections.
SectionResult ragdollSection(World& world, Entity e) {
    RagdollComponent* r = world.tryGet<RagdollComponent>(e);
    if (!r) return SectionResult::Keep;
    bool keep = true;
    if (!ImGui::CollapsingHeader("Poupée de chiffon", &keep, ImGuiTreeNodeFlags_DefaultOpen))
        return keep ? SectionResult::Keep : SectionResult::Remove;
    if (featureTable("rag")) {
        propertyCheckbox("Active", &r->active);
        propertyDrag("Masse", &r->mass, 0.5f, 5.0f, 500.0f, "%.0f kg");
        propertySlider("Épaisseur des os", &r->boneRadius, 0.02f, 0.2f, "%.2f");
        ImGui::EndTable();
    }
    helpText("Sur un modèle animé : self:ragdoll(true) le fait tomber, false rend la main à l'animation.");
    return keep ? SectionResult::Keep : SectionResult::Remove;
}

SectionResult drawJointSection(Editor&, Engine& engine, Entity e) { return jointSection(engine.world, e); }

// Passes on the play state, which the vehicle section needs for its live readout.
SectionResult drawVehicleSection(Editor&, Engine& engine, Entity e) {
    return vehicleSection(engine.world, e, engine.playing);
}

SectionResult drawRagdollSection(Editor&, Engine& engine, Entity e) { return ragdollSection(engine.world, e); }

}  // namespace zv
