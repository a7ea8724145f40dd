// "Corps rigide", "Collision" and "Personnage": the physics components'
// values, their live state while the game plays, and the layer picker the
// other sections share.
#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "core/CollisionLayers.h"
#include "ecs/Components.h"
#include "editor/Editor.h"
#include "editor/inspector/PhysicsSections.h"
#include "editor/inspector/PropertyRows.h"
#include "physics/Physics.h"
#include "render/Renderer.h"
#include "runtime/Engine.h"

namespace zv {
namespace {

// A stored index past the list shows no name rather than reading past it.
bool combo(const char* label, uint8_t& value, const char* const* items, int count) {
    // ImGui edits an int, so the byte is widened first and written back only on a pick; merely
    // drawing the row leaves an unlisted value as it was.
    int index = value;
    if (!propertyCombo(label, &index, items, count)) return false;
    value = static_cast<uint8_t>(index);
    return true;
}

// Gathers what the sections read from the engine. The callbacks hold a plain renderer pointer and
// a reference to the editor, which is enough because each drawer below builds the context for a
// single call and drops it afterwards.
PhysicsSectionContext contextOf(Editor& editor, Engine& engine) {
    Renderer* renderer = engine.renderer.get();
    return {engine.world, engine.playing, engine.physics.get(),
            [renderer](MeshHandle mesh) -> const Aabb* {
                // A null result, for want of a renderer or of the mesh, hides the fit button.
                const GpuMesh* m = renderer ? renderer->tryGetMesh(mesh) : nullptr;
                return m ? &m->bounds : nullptr;
            },
            [&editor] { editor.pushUndo(); }};
}

}  // namespace

bool vec3Drag(const char* label, Vec3& v) {
    // The row edits three floats in an array, so the vector is copied in, and copied back only
    // after a change.
    float values[3] = {v.x, v.y, v.z};
    if (!propertyVec3(label, values, 0.01f, "%.2f")) return false;
    v = {values[0], values[1], values[2]};
    return true;
}

bool propertyCollisionLayer(const char* label, uint8_t* layer) {
    const CollisionLayers& layers = collisionLayers();
    propertyLabel(label);
    bool changed = false;
    // Clamped for the preview only: with 16 layers a stored 200 shows the name of layer 15, and
    // stays 200 until the user picks another.
    const size_t shown = std::min<size_t>(*layer, CollisionLayers::kCount - 1);
    if (ImGui::BeginCombo("##layer", layers.names[shown].c_str())) {
        for (int i = 0; i < CollisionLayers::kCount; ++i) {
            ImGui::PushID(i);  // names may repeat
            if (ImGui::Selectable(layers.names[static_cast<size_t>(i)].c_str(), *layer == i)) {
                *layer = static_cast<uint8_t>(i);
                // Set by a click even on the layer already chosen, so a caller may see a change
                // with the same value.
                changed = true;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    // Pops the id that propertyLabel pushed for the row; without it the ImGui id stack would be
    // left unbalanced.
    ImGui::PopID();
    return changed;
}

// The zv:: prefix matters: without it the name would find this member again and recurse forever.
bool Editor::propertyCollisionLayer(const char* label, uint8_t* layer) { return zv::propertyCollisionLayer(label, layer); }

void fitColliderToBounds(ColliderComponent& collider, const Aabb& bounds) {
    // Fills the sizes of several shapes at once, so changing shape later starts from fitted
    // values. Bounds from (-1, 0, -1) to (1, 4, 1) give half extents (1, 2, 1), offset (0, 2, 0)
    // and radius 2.
    collider.halfExtents = bounds.halfExtents();
    collider.offset = bounds.center();
    collider.radius = std::max({collider.halfExtents.x, collider.halfExtents.y, collider.halfExtents.z});
}

SectionResult rigidBodySection(PhysicsSectionContext& context, Entity e) {
    RigidBodyComponent* rb = context.world.tryGet<RigidBodyComponent>(e);
    if (!rb) return SectionResult::Keep;
    bool keep = true;
    if (ImGui::CollapsingHeader("Corps rigide", &keep, ImGuiTreeNodeFlags_DefaultOpen)) {
        bool changed = false;
        if (propertyTable("rb")) {
            static const char* const kTypes[] = {"Statique", "Dynamique", "Cinématique"};
            // The |= always evaluates its right side, so every row is drawn; a short-circuiting ||
            // would drop the rows after the first change.
            changed |= combo("Type", rb->type, kTypes, 3);
            // A mass of 0 reads "auto" instead of a weight.
            changed |= propertyDrag("Masse", &rb->mass, 0.1f, 0.0f, 100000.0f, rb->mass > 0.0f ? "%.1f kg" : "auto");
            changed |= propertySlider("Frottement", &rb->friction, 0.0f, 2.0f, "%.2f");
            changed |= propertySlider("Rebond", &rb->restitution, 0.0f, 1.0f, "%.2f");
            changed |= propertySlider("Amorti", &rb->linearDamping, 0.0f, 2.0f, "%.2f");
            changed |= propertySlider("Gravité ×", &rb->gravityFactor, -2.0f, 4.0f, "%.2f");
            changed |= propertyCheckbox("Continu (rapide)", &rb->continuous);
            changed |= propertyCheckbox("Déclencheur", &rb->sensor);
            changed |= propertyCollisionLayer("Couche", &rb->layer);
            changed |= propertyCheckbox("Sans rotation", &rb->lockRotation);
            ImGui::EndTable();
        }
        // One rebuild after all the rows, however many changed. The play state goes along because
        // the helper needs it to decide what to do with the body.
        if (changed) rebuildBodyAfterEdit(context.world, e, context.playing);
        if (context.playing && context.physics)
            ImGui::TextDisabled("Vitesse %.2f m/s",
                               double(length(context.physics->linearVelocity(context.world, e))));
    }
    // Closing the header only reports Remove; unlike the agent and network drawers, this section
    // leaves the removal to its caller.
    return keep ? SectionResult::Keep : SectionResult::Remove;
}

SectionResult colliderSection(PhysicsSectionContext& context, Entity e) {
    ColliderComponent* c = context.world.tryGet<ColliderComponent>(e);
    if (!c) return SectionResult::Keep;
    bool keep = true;
    if (ImGui::CollapsingHeader("Collision", &keep, ImGuiTreeNodeFlags_DefaultOpen)) {
        bool changed = false;
        if (propertyTable("col")) {
            static const char* const kShapes[] = {"Boîte", "Sphère", "Capsule", "Maillage"};
            changed |= combo("Forme", c->shape, kShapes, 4);
            // The shape was written by the combo just above, so the rows match a new choice in the
            // same frame: half extents for a box, radius for a sphere, radius and half height for
            // a capsule, and just the offset for a mesh.
            if (c->shape == 0) changed |= vec3Drag("Demi-taille", c->halfExtents);
            if (c->shape == 1 || c->shape == 2)
                changed |= propertyDrag("Rayon", &c->radius, 0.01f, 0.01f, 100.0f, "%.2f");
            if (c->shape == 2) changed |= propertyDrag("Demi-hauteur", &c->halfHeight, 0.01f, 0.01f, 100.0f, "%.2f");
            changed |= vec3Drag("Décalage", c->offset);
            ImGui::EndTable();
        }
        const MeshRendererComponent* mr = context.world.tryGet<MeshRendererComponent>(e);
        // Null without a mesh renderer, without a bounds callback or when the mesh is not live;
        // the button then stays hidden.
        const Aabb* bounds = mr && context.meshBounds ? context.meshBounds(mr->mesh) : nullptr;
        // A mesh without vertices has no bounds to fit to.
        if (bounds && bounds->min.x <= bounds->max.x && ImGui::SmallButton("Ajuster au maillage")) {
            // Must come before the fit, which overwrites the old sizes. The callback may be empty
            // when the section is drawn over a bare world.
            if (context.pushUndo) context.pushUndo();
            fitColliderToBounds(*c, *bounds);
            changed = true;
        }
        // Outside the table so that the fit button triggers the rebuild as well as the rows.
        if (changed) rebuildBodyAfterEdit(context.world, e, context.playing);
    }
    return keep ? SectionResult::Keep : SectionResult::Remove;
}

// Unlike the two sections above, this one gathers no changed flag and asks for no rebuild: the
// rows just write into the component.
SectionResult characterSection(PhysicsSectionContext& context, Entity e) {
    CharacterControllerComponent* cc = context.world.tryGet<CharacterControllerComponent>(e);
    if (!cc) return SectionResult::Keep;
    bool keep = true;
    if (ImGui::CollapsingHeader("Personnage", &keep, ImGuiTreeNodeFlags_DefaultOpen)) {
        if (propertyTable("cc")) {
            propertyDrag("Taille", &cc->height, 0.01f, 0.3f, 5.0f, "%.2f m");
            propertyDrag("Rayon", &cc->radius, 0.01f, 0.05f, 2.0f, "%.2f m");
            // Stored in radians but edited in degrees: 45 on the slider is about 0.785 in the
            // component.
            propertyAngle("Pente max", &cc->maxSlope, 0.0f, 89.0f);
            propertyDrag("Saut", &cc->jumpSpeed, 0.05f, 0.0f, 30.0f, "%.1f m/s");
            propertyDrag("Marche", &cc->stepHeight, 0.01f, 0.0f, 1.0f, "%.2f m");
            ImGui::EndTable();
        }
        if (context.playing)
            ImGui::TextDisabled("%s · %.1f m/s", cc->onGround ? "au sol" : "en l'air", double(length(cc->velocity)));
    }
    return keep ? SectionResult::Keep : SectionResult::Remove;
}

SectionResult drawRigidBodySection(Editor& editor, Engine& engine, Entity e) {
    // A named local, because the section takes its context by non-const reference and a temporary
    // would not bind.
    PhysicsSectionContext context = contextOf(editor, engine);
    return rigidBodySection(context, e);
}

SectionResult drawColliderSection(Editor& editor, Engine& engine, Entity e) {
    PhysicsSectionContext context = contextOf(editor, engine);
    return colliderSection(context, e);
}

SectionResult drawCharacterSection(Editor& editor, Engine& engine, Entity e) {
    PhysicsSectionContext context = contextOf(editor, engine);
    return characterSection(context, e);
}

}  // namespace zv
