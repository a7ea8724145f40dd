// Turning a shared Model into entities: one per node, mesh renderers on the
// nodes (or on one child per primitive), skinned meshes, the ModelComponent
// on the root and the animator.

#include <fmt/format.h>

#include "assets/AssetManager.h"
#include "assets/Model.h"
#include "core/Files.h"
#include "core/Log.h"
#include "ecs/AnimationComponents.h"
#include "ecs/RenderComponents.h"
#include "ecs/World.h"

namespace zv {

namespace {

// "models/chair.glb" gives "chair", used to name a root entity.
std::string stemOf(const std::string& assetPath) { return pathToUtf8(pathFromUtf8(assetPath).stem()); }

}  // namespace

// Builds the entities in three passes: create the nodes, attach renderers and collect parent
// links, then link everything at once. A given root is reused and keeps its own transform and
// parent; without one, a root is made at the origin.
Entity AssetManager::instantiateModel(const std::shared_ptr<Model>& model, World& world, Entity root) {
    if (!model) return Entity::kNone;
    const Model& m = *model;
    const auto valid = [](int32_t index, size_t size) { return index >= 0 && size_t(index) < size; };
    // Refused before any entity is made: past the index space create() ends the program.
    uint64_t needed = m.nodes.size() + (root == Entity::kNone ? 1 : 0);
    // Only a mesh with several primitives costs extra entities. Five nodes, one of them with a
    // three-primitive mesh, and no given root need 5 + 1 + 3 = 9.
    for (const ModelNode& n : m.nodes)
        if (valid(n.mesh, m.meshes.size()) && m.meshes[size_t(n.mesh)].size() > 1) needed += m.meshes[size_t(n.mesh)].size();
    if (needed > world.spareCapacity()) {
        log(LogLevel::Error, "Modèle « {} » : {} entités, le monde n'a plus que {} places ; modèle non construit",
            m.path, needed, world.spareCapacity());
        return Entity::kNone;
    }
    if (root == Entity::kNone) root = world.create(stemOf(model->path), {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1});

    // Every node entity exists before any is parented, whatever the file's order.
    std::vector<Entity> nodes(m.nodes.size(), Entity::kNone);
    for (size_t i = 0; i < m.nodes.size(); ++i) {
        const ModelNode& n = m.nodes[i];
        nodes[i] = world.create(n.name, n.translation, n.rotation, n.scale);
    }
    // Linked in one batch: the loop check then costs linear time however deep the nodes go.
    std::vector<std::pair<Entity, Entity>> links;
    links.reserve(m.nodes.size());
    for (size_t i = 0; i < m.nodes.size(); ++i) {
        const ModelNode& n = m.nodes[i];
        const Entity e = nodes[i];
        // Pairs are child, then parent. A node without a usable parent hangs under root, so the
        // whole model moves with it.
        links.emplace_back(e, valid(n.parent, nodes.size()) ? nodes[size_t(n.parent)] : root);
        if (!valid(n.mesh, m.meshes.size())) continue;
        const std::vector<ModelPrimitive>& prims = m.meshes[size_t(n.mesh)];
        const ModelSkin* skin = valid(n.skin, m.skins.size()) ? &m.skins[size_t(n.skin)] : nullptr;
        for (size_t j = 0; j < prims.size(); ++j) {
            Entity target = e;
            // A single primitive is drawn by the node's own entity. Several get a child each,
            // named like "Body [0]", with an identity transform so that they draw exactly where
            // the node is.
            if (prims.size() > 1) {
                target = world.create(fmt::format("{} [{}]", n.name, j), {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1});
                links.emplace_back(target, e);
            }
            world.add<MeshRendererComponent>(target,
                                             MeshRendererComponent{prims[j].mesh, prims[j].material, true, true});
            if (skin) {
                SkinnedMeshComponent s;
                s.joints.reserve(skin->joints.size());
                // A joint with a bad index still takes a slot: vertex joints and inverse bind
                // matrices are matched by position, and skipping one would shift those after it.
                for (int32_t joint : skin->joints)
                    s.joints.push_back(valid(joint, nodes.size()) ? nodes[size_t(joint)] : Entity::kNone);
                s.inverseBind = skin->inverseBindMatrices;
                world.add<SkinnedMeshComponent>(target, std::move(s));
            }
        }
    }
    world.setParents(links);
    ModelComponent mc;
    mc.path = m.path;
    mc.model = model;
    // Copied, because the animator below needs the list too. Entry i is the entity of the model's
    // node i.
    mc.nodes = nodes;
    world.add<ModelComponent>(root, std::move(mc));

    // An animator already on the root is pointed at the new entities and its other fields are left
    // alone. Otherwise one is added only when the model has clips.
    if (AnimatorComponent* animator = world.tryGet<AnimatorComponent>(root)) {
        animator->model = model;
        animator->nodes = nodes;
    } else if (!m.animations.empty()) {
        AnimatorComponent& a = world.add<AnimatorComponent>(root);
        a.model = model;
        a.nodes = std::move(nodes);
    }
    return root;
}

Entity AssetManager::spawnModel(World& world, const std::string& assetPath, const Vec3& position, const Quat& rotation,
                                const Vec3& scale) {
    // Fetched before the root is created, so a model that cannot be had leaves no entity behind.
    const std::shared_ptr<Model> model = getModel(assetPath);
    if (!model) return Entity::kNone;
    const Entity root = world.create(stemOf(assetPath), position, rotation, scale);
    // Passing the root keeps the requested placement on it, while the nodes keep their local
    // transforms from the file.
    return instantiateModel(model, world, root);
}

}  // namespace zv
