#include "scene/SceneFile.h"

#include <algorithm>
#include <unordered_set>

#include "core/Files.h"
#include "core/Log.h"
#include "ecs/Components.h"
#include "navigation/Navigation.h"
#include "render/Renderer.h"
#include "runtime/Engine.h"
#include "scene/Context.h"
#include "scene/Materials.h"
#include "scene/Registry.h"

namespace zv::serial {

using nlohmann::json;

namespace {

// The model root that built e, and e's index among its nodes; kNone when e is
// not a model node.
Entity modelOwner(World& world, Entity e, size_t& index) {
    Entity p = world.get<TransformComponent>(e).parent;
    for (int depth = 0; depth < 64 && world.alive(p); ++depth) {
        if (const ModelComponent* mc = world.tryGet<ModelComponent>(p)) {
            const auto it = std::find(mc->nodes.begin(), mc->nodes.end(), e);
            if (it != mc->nodes.end()) {
                index = size_t(it - mc->nodes.begin());
                return p;
            }
        }
        p = world.get<TransformComponent>(p).parent;
    }
    return Entity::kNone;
}

bool isNodeOf(const ModelComponent* model, Entity e) {
    return model && std::find(model->nodes.begin(), model->nodes.end(), e) != model->nodes.end();
}

// Children of every entity in transform-pool order (the order of
// World::children), built in one pass instead of one pool scan per entity.
struct ChildIndex {
    explicit ChildIndex(World& world) {
        const auto& tp = world.pool<TransformComponent>();
        for (size_t i = 0; i < tp.dense.size(); ++i) {
            const Entity p = tp.components[i].parent;
            if (p == Entity::kNone || !world.alive(p)) continue;
            if (p.index() >= lists.size()) lists.resize(p.index() + size_t(1));
            lists[p.index()].push_back(tp.dense[i]);
        }
    }
    const std::vector<Entity>& of(Entity e) const { return e.index() < lists.size() ? lists[e.index()] : none; }
    std::vector<std::vector<Entity>> lists;
    std::vector<Entity> none;
};

// A node entity carries something the model would not build again.
bool nodeHoldsUserData(World& world, const ChildIndex& index, Entity e, const ModelComponent* model) {
    for (const ComponentCodec& codec : registeredComponents())
        if (codec.name != "Transform" && codec.name != "MeshRenderer" && codec.has(world, e)) return true;
    for (const Entity child : index.of(e))
        if (!isNodeOf(model, child) || nodeHoldsUserData(world, index, child, model)) return true;
    return false;
}

void collect(World& world, const ChildIndex& index, Entity e, const ModelComponent* model, std::vector<Entity>& out,
             uint32_t depth) {
    if (!isNodeOf(model, e) || nodeHoldsUserData(world, index, e, model)) out.push_back(e);
    if (const ModelComponent* own = world.tryGet<ModelComponent>(e)) model = own;
    if (depth > Entity::kIndexMask) return;  // parent links cannot loop through live entities
    for (const Entity child : index.of(e)) collect(world, index, child, model, out, depth + 1);
}

void reportMismatches(int carried) {
    if (const int n = carried + takeTypeMismatches())
        log(LogLevel::Warn, "Scène : {} valeur(s) d'un type inattendu ignorée(s), valeurs précédentes gardées", n);
}

}  // namespace

void collectForSave(World& world, const std::vector<Entity>& roots, std::vector<Entity>& out) {
    const ChildIndex index(world);
    for (const Entity root : roots)
        if (world.alive(root)) collect(world, index, root, nullptr, out, 0);
}

json writeEntities(Engine& engine, const std::vector<Entity>& entities, json& materials) {
    auto& codecs = registeredComponents();
    World& world = engine.world;
    activeSave = &engine;
    if (!materials.is_array()) materials = json::array();
    std::unordered_set<uint64_t> written;
    json result = json::array();
    for (const Entity e : entities) {
        json o = json::object();
        o["uid"] = world.uid(e);
        o["name"] = world.name(e);
        const Entity parent = world.get<TransformComponent>(e).parent;
        o["parent"] = world.alive(parent) ? world.uid(parent) : uint64_t(0);
        size_t node = 0;
        const Entity owner = modelOwner(world, e, node);
        if (owner != Entity::kNone) {
            o["model"] = world.uid(owner);
            o["node"] = node;
        }
        json components = json::object();
        for (const ComponentCodec& codec : codecs) {
            if (!codec.has(world, e)) continue;
            json value = json::object();
            codec.write(world, e, value);
            components[codec.name] = std::move(value);
        }
        o["components"] = std::move(components);
        MaterialHandle used[2];
        if (const auto* mr = world.tryGet<MeshRendererComponent>(e)) used[0] = mr->material;
        if (const auto* decal = world.tryGet<DecalComponent>(e)) used[1] = decal->material;
        for (const MaterialHandle h : used) {
            const Material* m = engine.renderer->getMaterial(h);
            if (!m || !written.insert(h.value()).second) continue;
            materials.push_back(writeMaterial(engine, h, *m));
        }
        result.push_back(std::move(o));
    }
    activeSave = nullptr;
    return result;
}

static std::vector<Entity> readDocumentEntities(Engine& engine, const json& document, bool freshIds, Entity parent,
                                                int carriedMismatches) {
    takeTypeMismatches();  // what codecs counted outside a document is not this document's
    auto& codecs = registeredComponents();
    World& world = engine.world;
    std::vector<Entity> roots;
    if (!document.is_object() || !document.contains("entities") || !document["entities"].is_array()) {
        reportMismatches(carriedMismatches);
        return roots;
    }

    LoadContext context;
    context.engine = &engine;
    if (document.contains("materials") && document["materials"].is_array()) {
        for (const json& m : document["materials"]) {
            if (!m.is_object()) {
                noteTypeMismatch("materials");
                continue;
            }
            const MaterialHandle h = loadMaterial(engine, m);
            uint64_t id = 0;
            readUint64(m, "id", id);
            context.materials[id] = h;
        }
    }

    // Node entities of models are not created here: the model builds them in
    // the component pass, and their saved additions are put on them after it.
    struct Read {
        Entity entity;
        const json* element;
    };
    std::vector<Read> plain, nodes;
    std::unordered_map<uint64_t, Entity> uids;
    for (const json& element : document["entities"]) {
        if (!element.is_object()) {
            noteTypeMismatch("entities");
            continue;
        }
        if (element.contains("node") && element.contains("model")) {
            nodes.push_back({Entity::kNone, &element});
            continue;
        }
        const Entity e = world.create(valueOr(element, "name", "Entité"), {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1});
        uint64_t uid = 0;
        readUint64(element, "uid", uid);
        if (!freshIds && uid != 0) world.get<NameComponent>(e).uid = uid;
        uids[uid] = e;
        plain.push_back({e, &element});
    }

    std::vector<std::pair<Entity, uint64_t>> waitingForNode;
    std::unordered_set<uint64_t> nodeUids;
    for (const Read& n : nodes) {
        uint64_t uid = 0;
        readUint64(*n.element, "uid", uid);
        nodeUids.insert(uid);
    }
    auto attachRoot = [&](Entity e) {
        if (parent != Entity::kNone) world.setParent(e, parent);
        roots.push_back(e);
    };
    for (const Read& r : plain) {
        uint64_t p = 0;
        readUint64(*r.element, "parent", p);
        const auto it = p != 0 ? uids.find(p) : uids.end();
        if (it != uids.end() && it->second != r.entity) {
            world.setParent(r.entity, it->second);
            // A cycle is refused by setParent: the entity then stands as a root.
            if (world.get<TransformComponent>(r.entity).parent != it->second) attachRoot(r.entity);
        } else if (p != 0 && nodeUids.contains(p)) {
            waitingForNode.emplace_back(r.entity, p);
        } else {
            attachRoot(r.entity);
        }
    }

    auto readComponents = [&](Entity e, const json& element) {
        if (!element.contains("components")) return;
        const json& components = element["components"];
        if (!components.is_object()) {
            noteTypeMismatch("components");
            return;
        }
        for (const ComponentCodec& codec : codecs) {
            const auto it = components.find(codec.name);
            if (it == components.end()) continue;
            try {
                codec.read(world, e, *it);
            } catch (const std::exception& error) {
                // Codecs test types themselves; this only keeps a codec added
                // later from ending the load.
                log(LogLevel::Warn, "Scène : composant « {} » ignoré : {}", codec.name, error.what());
            }
        }
    };

    context.uids = &uids;
    activeLoad = &context;
    for (const Read& r : plain) readComponents(r.entity, *r.element);
    for (Read& n : nodes) {
        uint64_t model = 0, uid = 0;
        int64_t index = -1;
        readUint64(*n.element, "model", model);
        readUint64(*n.element, "uid", uid);
        readInt(*n.element, "node", index, -1, INT32_MAX);
        const auto owner = uids.find(model);
        const ModelComponent* mc = owner != uids.end() ? world.tryGet<ModelComponent>(owner->second) : nullptr;
        if (!mc || index < 0 || size_t(index) >= mc->nodes.size() || !world.alive(mc->nodes[size_t(index)])) continue;
        n.entity = mc->nodes[size_t(index)];
        if (!freshIds && uid != 0) world.get<NameComponent>(n.entity).uid = uid;
        uids[uid] = n.entity;
    }
    for (const Read& n : nodes)
        if (n.entity != Entity::kNone) readComponents(n.entity, *n.element);
    activeLoad = nullptr;

    // Children the user hung below a model node; when the node is gone (its
    // model did not load) they go under the model root instead.
    for (const auto& [child, p] : waitingForNode) {
        const auto it = uids.find(p);
        if (it != uids.end()) {
            world.setParent(child, it->second);
            continue;
        }
        Entity fallback = Entity::kNone;
        for (const Read& n : nodes) {
            uint64_t uid = 0, model = 0;
            readUint64(*n.element, "uid", uid);
            if (uid != p) continue;
            readUint64(*n.element, "model", model);
            if (const auto owner = uids.find(model); owner != uids.end()) fallback = owner->second;
        }
        if (fallback != Entity::kNone) world.setParent(child, fallback);
        else attachRoot(child);
    }
    reportMismatches(carriedMismatches);
    return roots;
}

std::vector<Entity> readEntities(Engine& engine, const json& document, bool freshIds, Entity parent) {
    return readDocumentEntities(engine, document, freshIds, parent, 0);
}

json saveScene(Engine& engine) {
    std::vector<Entity> entities;
    collectForSave(engine.world, engine.world.roots(), entities);
    json document = json::object();
    document["format"] = "zorvan-scene";
    document["version"] = 1;
    document["materials"] = json::array();
    document["entities"] = writeEntities(engine, entities, document["materials"]);
    document["settings"] = writeSceneSettings(engine.renderSettings);
    json navigation = json::object();
    writeNavSettings(navigation, engine.navigation->settings);
    document["navigation"] = std::move(navigation);
    document["camera"] = {{"position", vec3ToJson(engine.camera.position)},
                          {"yaw", toDegrees(engine.camera.yaw)},
                          {"pitch", toDegrees(engine.camera.pitch)},
                          {"fov", toDegrees(engine.camera.fov)}};
    return document;
}

bool loadScene(Engine& engine, const json& document) {
    // Everything that could refuse the document is checked before the world
    // is touched: a refused file leaves the open scene as it was.
    const bool isScene = document.is_object() && document.contains("format") && document["format"].is_string() &&
                         document["format"].get_ref<const std::string&>() == "zorvan-scene" &&
                         document.contains("entities") && document["entities"].is_array();
    if (!isScene) {
        log(LogLevel::Error, "Ce fichier n'est pas une scène Zorvan");
        return false;
    }
    takeTypeMismatches();
    engine.resetSceneSystems();
    engine.world.clear();
    if (document.contains("settings")) readSceneSettings(engine.renderSettings, document["settings"]);
    NavSettings nav;
    if (document.contains("navigation")) readNavSettings(document["navigation"], nav);
    engine.navigation->settings = nav;
    engine.navigation->bakedInputHash = 0;
    if (document.contains("camera")) {
        const json& camera = document["camera"];
        if (camera.is_object()) {
            readVec3(camera, "position", engine.camera.position);
            readAngle(camera, "yaw", engine.camera.yaw);
            readAngle(camera, "pitch", engine.camera.pitch);
            readAngle(camera, "fov", engine.camera.fov);
        } else {
            noteTypeMismatch("camera");
        }
    }
    readDocumentEntities(engine, document, false, Entity::kNone, takeTypeMismatches());
    engine.world.updateTransforms();
    return true;
}

bool saveSceneFile(Engine& engine, const std::filesystem::path& path) {
    const std::string text = saveScene(engine).dump(2, ' ', false, json::error_handler_t::replace);
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    if (!writeFileAtomically(path, text.data(), text.size())) {
        log(LogLevel::Error, "Impossible d'écrire {}", pathToUtf8(path));
        return false;
    }
    log(LogLevel::Info, "Scène enregistrée : {}", pathToUtf8(path));
    return true;
}

bool loadSceneFile(Engine& engine, const std::filesystem::path& path) {
    const auto text = readTextFile(path);
    if (!text) {
        log(LogLevel::Error, "Scène introuvable : {}", pathToUtf8(path));
        return false;
    }
    const json document = parseJsonDocument(*text);
    if (document.is_discarded()) {
        log(LogLevel::Error, "Scène illisible (JSON invalide) : {}", pathToUtf8(path));
        return false;
    }
    if (!loadScene(engine, document)) return false;
    log(LogLevel::Info, "Scène ouverte : {}", pathToUtf8(path));
    return true;
}

}  // namespace zv::serial
