// The scene's entity tree: search, selection, reparenting by drag and drop
// and the entity commands of its context menu.
//
// The tree is walked into a list of visible rows (open nodes only) and the
// list clipper draws the rows in view. Tree and rows are kept between frames
// (HierarchyTree.h): while the links and the open nodes stay, a scene of many
// thousands of entities, or a chain of them thousands deep, costs one check
// of the parent links and a screenful of rows.
#include <algorithm>
#include <cstring>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

#include "ecs/Components.h"
#include "editor/Editor.h"
#include "editor/panels/HierarchyTree.h"
#include "editor/panels/WindowLayout.h"
#include "runtime/Engine.h"

namespace zv {
namespace {

constexpr const char* kEntityPayload = "ZV_ENTITY";

const void* nodeId(Entity e) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(e.id)); }

const char* iconPrefix(const World& world, Entity e) {
    if (world.has<ModelComponent>(e)) return "◆ ";
    if (world.has<PointLightComponent>(e)) return "☀ ";
    if (world.has<CameraComponent>(e)) return "◉ ";
    if (world.has<ParticleEmitterComponent>(e)) return "✦ ";
    if (world.has<AudioSourceComponent>(e)) return "♪ ";
    return "";
}

// The entity an entity payload dropped on the last item names: none for a
// payload of another size, for uid 0 (an entity without a name has it) and
// for a uid no entity holds.
Entity droppedEntity(World& world) {
    if (!ImGui::BeginDragDropTarget()) return Entity::kNone;
    Entity found = Entity::kNone;
    if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload(kEntityPayload);
        p && p->DataSize == static_cast<int>(sizeof(uint64_t))) {
        uint64_t uid = 0;
        std::memcpy(&uid, p->Data, sizeof uid);
        if (uid != 0) found = world.findByUid(uid);
    }
    ImGui::EndDragDropTarget();
    return found;
}

}  // namespace

void Editor::drawHierarchy() {
    placeDefaultWindow("Hiérarchie", DefaultWindow::Hierarchy);
    if (!ImGui::Begin("Hiérarchie", &showHierarchy)) {
        ImGui::End();
        return;
    }
    World& world = m_engine.world;
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputTextWithHint("##filtre", "Rechercher…", m_hierarchyFilter.data(), m_hierarchyFilter.size());
    ImGui::TextDisabled("%u entités", world.entityCount());
    ImGui::Separator();
    if (m_hierarchyFilter[0] != '\0') {
        drawHierarchySearch();
    } else {
        drawHierarchyTree();
    }

    // The rest of the window takes drops that make an entity a root again.
    const ImVec2 rest = ImGui::GetContentRegionAvail();
    ImGui::InvisibleButton("##detacher", {std::max(rest.x, 1.0f), std::max(rest.y, ImGui::GetTextLineHeight())});
    if (const Entity e = droppedEntity(world); e != Entity::kNone) {
        pushUndo();
        world.setParent(e, Entity::kNone);
    }
    ImGui::End();
}

void Editor::drawHierarchySearch() {
    World& world = m_engine.world;
    const std::string_view wanted(m_hierarchyFilter.data());
    m_hierarchyRows.clear();
    const auto& names = world.pool<NameComponent>();
    for (size_t i = 0; i < names.dense.size(); ++i)
        if (names.components[i].name.find(wanted) != std::string::npos) m_hierarchyRows.push_back({names.dense[i], 0});

    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(m_hierarchyRows.size()));
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const Entity e = m_hierarchyRows[size_t(i)].first;
            // Rows of equal names stay apart by the entity value after "##".
            m_hierarchyLabel.assign(world.name(e)).append("##").append(std::to_string(e.id));
            if (ImGui::Selectable(m_hierarchyLabel.c_str(), e == selected)) selected = e;
        }
    }
}

void Editor::drawHierarchyTree() {
    World& world = m_engine.world;
    if (!m_hierarchy) m_hierarchy = std::make_shared<HierarchyCache>();
    HierarchyCache& cache = *m_hierarchy;
    cache.tree.update(world);

    // The rows stand while the tree and the window's open states do.
    ImGuiStorage* open = ImGui::GetStateStorage();
    const uint32_t seed = ImGui::GetCurrentWindow()->IDStack.back();
    const auto* states = reinterpret_cast<const unsigned char*>(open->Data.Data);
    const size_t stateBytes = size_t(open->Data.Size) * sizeof(*open->Data.Data);
    const bool sameStates = cache.rowsOpen.size() == stateBytes &&
                            (stateBytes == 0 || std::memcmp(cache.rowsOpen.data(), states, stateBytes) == 0);
    if (cache.rowsTree != cache.tree.version() || cache.rowsStorage != open || cache.rowsSeed != seed || !sameStates) {
        cache.rowsTree = cache.tree.version();
        cache.rowsStorage = open;
        cache.rowsSeed = seed;
        cache.rowsOpen.assign(states, states + stateBytes);
        // Depth first through open nodes only; an explicit stack, as a chain may be deep.
        std::vector<std::pair<Entity, uint32_t>>& rows = cache.rows;
        rows.clear();
        std::vector<std::pair<Entity, uint32_t>> pending;
        const std::vector<Entity>& roots = cache.tree.roots();
        for (auto r = roots.rbegin(); r != roots.rend(); ++r) pending.push_back({*r, 0});
        while (!pending.empty()) {
            const auto [e, depth] = pending.back();
            pending.pop_back();
            rows.push_back({e, depth});
            const std::span<const Entity> children = cache.tree.children(e);
            if (children.empty() || open->GetInt(ImGui::GetID(nodeId(e))) == 0) continue;
            for (auto c = children.rbegin(); c != children.rend(); ++c) pending.push_back({*c, depth + 1});
        }
    }

    const std::vector<std::pair<Entity, uint32_t>>& rows = cache.rows;
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(rows.size()));
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const auto [e, depth] = rows[size_t(i)];
            // A row deleted earlier in this frame (with its subtree) is skipped.
            if (world.alive(e)) drawHierarchyNode(e, depth);
        }
    }
}

void Editor::drawHierarchyNode(Entity e, uint32_t depth) {
    World& world = m_engine.world;
    ImGuiTreeNodeFlags flags =
        ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth | ImGuiTreeNodeFlags_NoTreePushOnOpen;
    if (!m_hierarchy->tree.hasChildren(e)) flags |= ImGuiTreeNodeFlags_Leaf;
    if (e == selected) flags |= ImGuiTreeNodeFlags_Selected;
    const float indent = static_cast<float>(depth) * ImGui::GetStyle().IndentSpacing;
    if (depth > 0) ImGui::Indent(indent);
    ImGui::TreeNodeEx(nodeId(e), flags, "%s%s", iconPrefix(world, e), world.name(e));
    if (depth > 0) ImGui::Unindent(indent);
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left) && !ImGui::IsItemToggledOpen()) selected = e;

    if (ImGui::BeginDragDropSource()) {
        const uint64_t uid = world.uid(e);
        ImGui::SetDragDropPayload(kEntityPayload, &uid, sizeof uid);
        ImGui::Text("%s", world.name(e));
        ImGui::EndDragDropSource();
    }
    if (const Entity child = droppedEntity(world); child != Entity::kNone && child != e) {
        pushUndo();
        world.setParent(child, e);  // refused onto the child's own subtree
    }

    if (ImGui::BeginPopupContextItem()) {
        selected = e;
        if (ImGui::MenuItem("Dupliquer", "Ctrl+D")) duplicateSelection(e);
        const bool hasParent = world.get<TransformComponent>(e).parent != Entity::kNone;
        if (ImGui::MenuItem("Détacher du parent", nullptr, false, hasParent)) {
            pushUndo();
            world.setParent(e, Entity::kNone);
        }
        if (ImGui::MenuItem("Enregistrer comme préfabriqué…")) saveSelectionAsPrefab(e);
        if (ImGui::MenuItem("Supprimer", "Suppr") && selected != Entity::kNone) {
            pushUndo();
            world.destroy(selected);
            selected = Entity::kNone;
        }
        ImGui::EndPopup();
    }
}

}  // namespace zv
