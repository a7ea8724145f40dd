// The table of inspector sections, and the generic JSON section that stands in
// for any registered component without a section of its own.
#include "editor/inspector/InspectorSections.h"
#include "editor/inspector/RenderingSections.h"

#include <imgui.h>

#include "ecs/Components.h"
#include "editor/Editor.h"
#include "editor/inspector/PhysicsSections.h"
#include "editor/inspector/TerrainSection.h"
#include "runtime/Engine.h"
#include "scene/Registry.h"

namespace zv {

// Decides which drawer shows a component, and in what order. The table is built on the first call
// and the same vector is returned afterwards; its entries are tied to the component registry by
// name. Editor::drawComponentSections walks the table and calls the drawers, while
// Editor::drawGenericSections walks the registry and prints as JSON what has neither a drawer nor
// a feature section. Both passes remove a closed component in the same order: undo step, removal
// through the codec, then the preview reset if the section asks for it.
std::vector<InspectorSection>& inspectorSections() {
    static std::vector<InspectorSection> sections = [] {
        std::vector<InspectorSection> s;
        // Adds an entry without a drawer, which leaves the component to the generic pass. There it
        // appears in registry order, so its place in this table does not matter.
        auto add = [&](const char* component, bool removable = true, bool endsPreview = false) {
            s.push_back({component, removable, endsPreview, {}});
        };
        // For these entries removable has no effect on the removal itself: a drawer that returns
        // Remove is obeyed whatever the flag says.
        auto drawn = [&](const char* component, bool removable,
                         std::function<SectionResult(Editor&, Engine&, Entity)> draw) {
            s.push_back({component, removable, false, std::move(draw)});
        };
        drawn("Transform", false, drawTransformSection);
        drawn("Model", false, drawModelSection);
        // Removing the animator here hides the animator's other sections in the same frame.
        drawn("Animator", true, drawAnimationSection);
        drawn("Animator", false, drawAnimStateMachineSection);
        drawn("Animator", false, drawAnimatorLayersSection);
        drawn("MeshRenderer", true, drawMeshRendererSection);
        drawn("PointLight", true, drawPointLightSection);
        drawn("Camera", true, drawCameraSection);
        drawn("ParticleEmitter", true, drawParticleEmitterSection);
        drawn("RigidBody", true, drawRigidBodySection);
        drawn("Collider", true, drawColliderSection);
        drawn("CharacterController", true, drawCharacterSection);
        drawn("AudioSource", true, drawAudioSourceSection);
        drawn("Script", true, drawScriptSection);
        // Pushed directly because drawn() sets endsPreview to false, and removing this component
        // has to reset the preview.
        s.push_back({"Cinematic", true, true, drawCinematicSection});
        drawn("Prefab", true, drawPrefabSection);
        drawn("NavAgent", true, drawNavAgentSection);
        drawn("Network", true, drawNetworkSection);
        drawn("Terrain", true, drawTerrainSection);
        add("TerrainFoliage");
        drawn("ReflectionProbe", true, drawReflectionProbeSection);
        return s;
    }();
    return sections;
}

const InspectorSection* findInspectorSection(std::string_view component) {
    // The first match wins. "Animator" has three entries, and the one returned is the animation
    // section.
    for (const InspectorSection& s : inspectorSections())
        if (s.component == component) return &s;
    return nullptr;
}

const serial::ComponentCodec* findCodec(std::string_view component) {
    for (const serial::ComponentCodec& c : serial::registeredComponents())
        if (c.name == component) return &c;
    return nullptr;
}

std::string componentJson(const serial::ComponentCodec& codec, World& world, Entity e) {
    nlohmann::json value;
    codec.write(world, e, value);
    // A text from a script or a file need not be UTF-8; the dump would throw on it.
    return value.dump(1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void rebuildBodyAfterEdit(World& world, Entity e, bool playing) {
    if (!playing) return;
    if (RigidBodyComponent* body = world.tryGet<RigidBodyComponent>(e)) body->body = kNoHandle;
}

// Returns false when a drawer has replaced the entity; e must not be used after that, so the
// caller has to stop drawing it.
bool Editor::drawComponentSections(Entity e) {
    World& world = m_engine.world;
    for (const InspectorSection& section : inspectorSections()) {
        if (!section.draw) continue;
        // A section with an empty or unregistered name has no codec: it is drawn for any entity,
        // and a Remove from it does nothing.
        const serial::ComponentCodec* codec = section.component.empty() ? nullptr : findCodec(section.component);
        if (codec && !codec->has(world, e)) continue;
        const SectionResult result = section.draw(*this, m_engine, e);
        if (result == SectionResult::EndWindow) return false;
        if (result == SectionResult::Remove && codec) {
            pushUndo();
            codec->remove(world, e);
            // A negative playhead means no position: the next cinematic shown starts its preview
            // at 0.
            if (section.endsPreview) previewTime = -1.0f;
        }
    }
    return true;
}

void Editor::drawGenericSections(Entity e) {
    World& world = m_engine.world;
    for (const serial::ComponentCodec& codec : serial::registeredComponents()) {
        const InspectorSection* section = findInspectorSection(codec.name);
        if ((section && section->draw) || hasFeatureInspector(codec) || !codec.has(world, e)) continue;
        const bool removable = !section || section->removable;
        bool keep = true;
        // With a null pointer ImGui draws no close button, and keep stays true.
        if (ImGui::CollapsingHeader(codec.name.c_str(), removable ? &keep : nullptr, ImGuiTreeNodeFlags_DefaultOpen)) {
            const std::string text = componentJson(codec, world, e);
            ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
            // Drawn unformatted because the JSON can hold percent signs.
            ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
            ImGui::PopStyleColor();
        }
        // Outside the header's block, so a folded section can be closed too.
        if (!keep) {
            pushUndo();
            codec.remove(world, e);
            if (section && section->endsPreview) previewTime = -1.0f;
        }
    }
}

}  // namespace zv
