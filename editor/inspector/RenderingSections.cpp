// The rendering sections. A material is shared by every mesh renderer that
// names it: its rows edit it for all of them until "Matériau unique (copie)"
// gives this entity its own.
#include "editor/inspector/RenderingSections.h"

#include <vector>

#include <imgui.h>

#include "ecs/Components.h"
#include "editor/Editor.h"
#include "editor/inspector/PropertyRows.h"
#include "editor/inspector/RenderingRows.h"
#include "render/Renderer.h"
#include "runtime/Engine.h"

namespace zv {
namespace {

// Preview text for a combo whose handle resolves to no mesh or material.
constexpr const char* kNone = "—";
// The position in this list is the value stored in the emitter's shape: 0 is "Disque doux", 1 is
// "Étincelle".
constexpr const char* kShapes[] = {"Disque doux", "Étincelle"};

// The live slots of a pool in slot order. A long list (thousands of
// materials) is only laid out where it is visible.
template <typename Pool, typename HandleT, typename NameOf>
bool slotCombo(const char* id, const char* preview, Pool& pool, HandleT& handle, NameOf nameOf) {
    bool changed = false;
    // A closed combo leaves here, before the pool is walked. EndCombo belongs only to a BeginCombo
    // that returned true.
    if (!ImGui::BeginCombo(id, preview, ImGuiComboFlags_HeightLarge)) return false;
    // Static so its capacity survives between frames. It is refilled on each call with the combo
    // open, so no stale slot index is read.
    static std::vector<uint32_t> live;
    live.clear();
    // The clipper needs rows numbered without gaps, which slots are not. With slots 0, 2 and 5
    // alive, live is {0, 2, 5} and row 2 shows slot 5.
    for (uint32_t i = 0; i < pool.slotCount(); ++i)
        if (pool.aliveAt(i)) live.push_back(i);
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(live.size()));
    while (clipper.Step())
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
            const uint32_t i = live[static_cast<size_t>(row)];
            const HandleT h = pool.handleAt(i);
            // Names may repeat within a pool; the slot index keeps the ImGui IDs of equal names
            // apart.
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(nameOf(pool.valueAt(i)).c_str(), h == handle)) {
                // Written straight into the caller's handle, so callers can ignore the returned
                // flag.
                handle = h;
                changed = true;
            }
            ImGui::PopID();
        }
    ImGui::EndCombo();
    return changed;
}

// Edits the shared material in place through its pointer, and draws nothing when the handle
// resolves to no material.
void drawMaterialPart(Editor& editor, Renderer& renderer, MeshRendererComponent& mr) {
    Material* m = renderer.getMaterial(mr.material);
    if (!m) return;
    ImGui::SeparatorText(m->name.c_str());
    if (propertyTable("mat")) {
        propertyLabel("Couleur");
        // Hands over the address of the first channel and a count of 4, so the channels of
        // baseColor must stay contiguous floats.
        colorEditor("##c", &m->baseColor.x, 4, ImGuiColorEditFlags_Float);  // every channel's digits shown
        // Closes the ID scope that propertyLabel leaves open around the widget; each propertyLabel
        // here needs its own PopID.
        ImGui::PopID();
        propertySlider("Métal", &m->metallic, 0.0f, 1.0f, "%.2f");
        propertySlider("Rugosité", &m->roughness, 0.0f, 1.0f, "%.2f");
        colorRow("Émission", m->emissive);
        propertySlider("Intensité", &m->emissiveIntensity, 0.0f, 100.0f, "%.1f", ImGuiSliderFlags_Logarithmic);
        // The last argument is true for the colour and emission textures and false for the normal
        // and metallic/roughness ones.
        editor.propertyTexture("Texture couleur", &m->baseColorTexture, true);
        editor.propertyTexture("Normales", &m->normalTexture, false);
        editor.propertyTexture("Métal / rugosité", &m->metallicRoughnessTexture, false);
        editor.propertyTexture("Émission", &m->emissiveTexture, true);
        propertyCheckbox("Transparent", &m->transparent);
        propertySlider("Découpe alpha", &m->alphaCutoff, 0.0f, 1.0f, "%.2f");
        ImGui::EndTable();
    }
    editor.drawWaterSection(*m);
    if (ImGui::SmallButton("Matériau unique (copie)")) {
        // Comes before the copy is created and the handle changed, so the undo step holds the
        // state from before the click.
        editor.pushUndo();
        Material copy = *m;  // m may move once the pool grows
        copy.name += " (copie)";
        // Only this component's handle moves to the copy; other renderers keep the shared
        // material. From here on m may dangle and must not be read.
        mr.material = renderer.createMaterial(copy);
    }
}

}  // namespace

// Draws the mesh and material choices, then the rows of the chosen material. Closing the header
// only yields Remove: the component is not taken off the entity here.
SectionResult drawMeshRendererSection(Editor& editor, Engine& engine, Entity e) {
    MeshRendererComponent* mr = engine.world.tryGet<MeshRendererComponent>(e);
    if (!mr || !engine.renderer) return SectionResult::Keep;
    Renderer& renderer = *engine.renderer;
    bool keep = true;
    // The header's close button also works while the section is folded, so keep has to be read on
    // this early return too.
    if (!ImGui::CollapsingHeader("Rendu de maillage", &keep, ImGuiTreeNodeFlags_DefaultOpen))
        return keep ? SectionResult::Keep : SectionResult::Remove;
    if (propertyTable("mr")) {
        propertyLabel("Maillage");
        // Looked up before the combo runs, so after a new choice the preview shows the new name
        // from the next frame.
        const GpuMesh* mesh = renderer.tryGetMesh(mr->mesh);
        slotCombo("##m", mesh ? mesh->name.c_str() : kNone, renderer.meshes, mr->mesh,
                  [](const GpuMesh& g) -> const std::string& { return g.name; });
        ImGui::PopID();
        propertyLabel("Matériau");
        const Material* material = renderer.getMaterial(mr->material);
        slotCombo("##mat", material ? material->name.c_str() : kNone, renderer.materials, mr->material,
                  [](const Material& m) -> const std::string& { return m.name; });
        ImGui::PopID();
        propertyCheckbox("Visible", &mr->visible);
        propertyCheckbox("Projette l'ombre", &mr->castShadows);
        ImGui::EndTable();
    }
    // Follows the combo and looks the handle up again, so a material picked this frame already has
    // its own rows drawn.
    drawMaterialPart(editor, renderer, *mr);
    return keep ? SectionResult::Keep : SectionResult::Remove;
}

SectionResult drawPointLightSection(Editor&, Engine& engine, Entity e) {
    PointLightComponent* l = engine.world.tryGet<PointLightComponent>(e);
    if (!l) return SectionResult::Keep;
    bool keep = true;
    // The order of the test matters: the table is begun only under an open header, and EndTable
    // runs only if it was begun.
    if (ImGui::CollapsingHeader("Lumière ponctuelle", &keep, ImGuiTreeNodeFlags_DefaultOpen) && propertyTable("pl")) {
        colorRow("Couleur", l->color);
        propertySlider("Intensité", &l->intensity, 0.0f, 1000.0f, "%.1f", ImGuiSliderFlags_Logarithmic);
        propertySlider("Portée", &l->radius, 0.5f, 100.0f, "%.1f m");
        propertyCheckbox("Ombres", &l->shadows);
        propertyCheckbox("Projecteur (spot)", &l->spot);
        // Unticking the spot hides the cone angles but leaves their values, so ticking it again
        // brings back the same cone.
        if (l->spot) {
            propertyAngle("Cône net", &l->spotInner, 0.0f, 85.0f);
            propertyAngle("Cône doux", &l->spotOuter, 1.0f, 89.0f);
            // Keeps the inner cone within the outer one, and the outer one wins: with the inner at
            // 40°, pulling the outer down to 30° brings the inner to 30° too. Raising the inner
            // past the outer stops it at the outer.
            if (l->spotOuter < l->spotInner) l->spotInner = l->spotOuter;
        }
        ImGui::EndTable();
    }
    return keep ? SectionResult::Keep : SectionResult::Remove;
}

SectionResult drawCameraSection(Editor&, Engine& engine, Entity e) {
    CameraComponent* c = engine.world.tryGet<CameraComponent>(e);
    if (!c) return SectionResult::Keep;
    bool keep = true;
    if (ImGui::CollapsingHeader("Caméra", &keep, ImGuiTreeNodeFlags_DefaultOpen) && propertyTable("cam")) {
        // Drawn ahead of the branch, so ticking it swaps the rows below within the same frame.
        propertyCheckbox("Orthographique (2D)", &c->orthographic);
        if (c->orthographic) {
            propertySlider("Hauteur visible", &c->orthoHeight, 0.5f, 200.0f, "%.1f m");
            // This slider starts at 5 m and the near plane's ends at 2 m, so dragging cannot bring
            // the near plane past the far one. The row appears in orthographic mode only.
            propertySlider("Plan lointain", &c->far, 5.0f, 2000.0f, "%.0f m");
        } else {
            propertyAngle("Champ", &c->fov, 20.0f, 120.0f);
        }
        propertySlider("Plan proche", &c->near, 0.01f, 2.0f, "%.2f m");
        propertyCheckbox("Principale", &c->primary);
        ImGui::EndTable();
    }
    return keep ? SectionResult::Keep : SectionResult::Remove;
}

// Rows write straight into the component. The live count and the burst button sit outside the
// table, so they are drawn even if the table is not.
SectionResult drawParticleEmitterSection(Editor&, Engine& engine, Entity e) {
    ParticleEmitterComponent* p = engine.world.tryGet<ParticleEmitterComponent>(e);
    if (!p) return SectionResult::Keep;
    bool keep = true;
    if (!ImGui::CollapsingHeader("Particules", &keep, ImGuiTreeNodeFlags_DefaultOpen))
        return keep ? SectionResult::Keep : SectionResult::Remove;
    if (propertyTable("pe")) {
        propertyCheckbox("Émission", &p->emitting);
        propertyDrag("Débit", &p->rate, 0.5f, 0.0f, 5000.0f, "%.0f /s");
        propertyDrag("Durée de vie", &p->lifetime, 0.01f, 0.05f, 30.0f, "%.2f s");
        propertySlider("Variation", &p->lifetimeJitter, 0.0f, 1.0f, "%.2f");
        vec3Row("Vitesse", p->velocity, 0.05f, "%.2f");
        propertySlider("Dispersion", &p->spread, 0.0f, 1.0f, "%.2f");
        vec3Row("Zone", p->emitBox, 0.01f, "%.2f");
        vec3Row("Gravité", p->gravity, 0.05f, "%.2f");
        propertySlider("Frottement", &p->drag, 0.0f, 5.0f, "%.2f");
        propertyDrag("Taille début", &p->sizeStart, 0.01f, 0.0f, 20.0f, "%.2f");
        propertyDrag("Taille fin", &p->sizeEnd, 0.01f, 0.0f, 20.0f, "%.2f");
        colorRow("Couleur début", p->colorStart);
        colorRow("Couleur fin", p->colorEnd);
        propertySlider("Opacité début", &p->alphaStart, 0.0f, 1.0f, "%.2f");
        propertySlider("Opacité fin", &p->alphaEnd, 0.0f, 1.0f, "%.2f");
        propertyCheckbox("Additif", &p->additive);
        // The combo works on an int copy, which goes back to the component only when an entry is
        // picked. The count of 2 must match kShapes.
        int shape = p->shape;
        if (propertyCombo("Forme", &shape, kShapes, 2)) p->shape = shape;
        ImGui::EndTable();
    }
    ImGui::TextDisabled("%zu particules vivantes", p->particles.size());
    // Run-time state, so the scene and its undo history do not see it.
    if (ImGui::SmallButton("Rafale de 50")) p->pendingBurst += 50;
    return keep ? SectionResult::Keep : SectionResult::Remove;
}

}  // namespace zv
