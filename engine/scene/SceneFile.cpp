/*
 * Turns the world into a JSON scene document and back, and moves such documents to and from disk.
 * Saving lists the entities, writes each through the component codecs, gathers the materials they
 * use, and adds settings, navigation and camera. Loading checks the document, clears the world,
 * creates the plain entities, lets the models build their nodes, and only then applies saved node
 * data and late parent links. The globals activeSave, activeLoad and activeStaging stand for the
 * operation in progress and are reset after it. Type mismatches are counted on the way and
 * reported together.
 */
#include "scene/SceneFile.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "assets/AssetManager.h"
#include "assets/Model.h"
#include "core/Files.h"
#include "core/FlyCamera.h"
#include "core/JsonRead.h"
#include "core/Log.h"
#include "ecs/Components.h"
#include "navigation/Navigation.h"
#include "render/Renderer.h"
#include "scene/Context.h"
#include "scene/EntityCount.h"
#include "scene/Materials.h"
#include "scene/ModelNodes.h"
#include "scene/Registry.h"
#include "scene/StagedFiles.h"
#include "render/terrain/TerrainFile.h"

namespace zv::serial {

using nlohmann::json;

namespace {

// `carried` holds what was counted before the entities were read: 2 from the settings and 3 from
// components give one warning that says 5.
void reportMismatches(int carried) {
    if (const int n = carried + takeTypeMismatches())
        log(LogLevel::Warn, "Scène : {} valeur(s) d'un type inattendu ignorée(s), valeurs précédentes gardées", n);
}

}  // namespace

json writeEntities(SceneContext& engine, const std::vector<Entity>& entities, json& materials) {
    auto& codecs = registeredComponents();
    World& world = engine.world;
    // Codec write functions receive the world, the entity and the JSON but no engine, so the
    // engine is published here while they run.
    activeSave = &engine;
    if (!materials.is_array()) materials = json::array();
    std::unordered_set<uint64_t> written;
    // Node ownership needs the hierarchy indexed: only when there are models.
    std::optional<HierarchyIndex> hierarchy;
    // ModelNodes keeps a reference to the index, so `hierarchy` has to be declared before `owners`
    // and outlive it.
    if (world.pool<ModelComponent>().size() > 0) hierarchy.emplace(world);
    const std::optional<ModelNodes> owners =
        hierarchy ? std::optional<ModelNodes>(std::in_place, world, *hierarchy) : std::nullopt;
    // Entities on a model root that were read below a node it keeps.
    std::unordered_map<Entity, uint64_t> keptParents;
    {
        auto& models = world.pool<ModelComponent>();
        // An entry counts only while the child still hangs directly on the model root. Once it has
        // been moved elsewhere, its real parent is written.
        for (size_t m = 0; m < models.dense.size(); ++m)
            for (const auto& [child, nodeUid] : models.components[m].keptChildren)
                if (world.alive(child) && world.get<TransformComponent>(child).parent == models.dense[m])
                    keptParents[child] = nodeUid;
    }
    json result = json::array();
    for (const Entity e : entities) {
        json o = json::object();
        o["uid"] = world.uid(e);
        o["name"] = world.name(e);
        const Entity parent = world.get<TransformComponent>(e).parent;
        o["parent"] = world.alive(parent) ? world.uid(parent) : uint64_t(0);
        // The child hangs on the model root only for want of its node. Writing the node's uid lets
        // a later load put it back there once the model has that node again.
        if (const auto kept = keptParents.find(e); kept != keptParents.end()) o["parent"] = kept->second;
        size_t node = 0;
        const Entity owner = owners && !owners->empty() ? owners->ownerOf(e, node) : Entity::kNone;
        if (owner != Entity::kNone) {
            o["model"] = world.uid(owner);
            o["node"] = node;
            // The node's own name in the model: a read finds it again when
            // the model's file changed its order.
            const ModelComponent& mc = world.get<ModelComponent>(owner);
            if (mc.model && node < mc.model->nodes.size()) o["nodeName"] = mc.model->nodes[node].name;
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
        // A handle for which the renderer has no material is skipped, and one met before is not
        // written twice: ten entities sharing a material give one element in `materials`.
        for (const MaterialHandle h : used) {
            const Material* m = engine.renderer->getMaterial(h);
            if (!m || !written.insert(h.value()).second) continue;
            materials.push_back(writeMaterial(engine, h, *m));
        }
        result.push_back(std::move(o));
        if (const ModelComponent* mc = world.tryGet<ModelComponent>(e)) {
            // Node elements the model could not place at load return to the document right after
            // their root. They are held as text; parsing without exceptions gives a discarded
            // value for bad text, which the object test drops. The model uid is renewed because
            // the root may carry another one than when they were read.
            for (const std::string& text : mc->keptNodes) {
                json kept = json::parse(text, nullptr, false, false);
                if (!kept.is_object()) continue;
                kept["model"] = world.uid(e);
                result.push_back(std::move(kept));
            }
        }
    }
    activeSave = nullptr;
    return result;
}

// Works in passes, each needing the one before: materials, plain entities, their parents, their
// components (where models build nodes), the matching of node elements to those nodes, the nodes'
// components, and last the children that waited for a node. Returns the entities left without a
// parent from the document, linked to `parent` if one is given. With freshIds, the document's uids
// only resolve references and are not given to the entities.
static std::vector<Entity> readDocumentEntities(SceneContext& engine, const json& document, bool freshIds, Entity parent,
                                                int carriedMismatches) {
    takeTypeMismatches();  // what codecs counted outside a document is not this document's
    auto& codecs = registeredComponents();
    World& world = engine.world;
    std::vector<Entity> roots;
    if (!document.is_object() || !document.contains("entities") || !document["entities"].is_array()) {
        reportMismatches(carriedMismatches);
        return roots;
    }
    const json& entities = document["entities"];
    // Refused before anything is made: past the index space create() ends the program.
    if (entities.size() > world.spareCapacity()) {
        log(LogLevel::Error, "Scène : {} entités refusées, le monde n'a plus que {} places", entities.size(),
            world.spareCapacity());
        reportMismatches(carriedMismatches);
        return roots;
    }

    LoadContext context;
    context.engine = &engine;
    if (document.contains("materials") && document["materials"].is_array()) {
        std::unordered_set<uint64_t> taken;
        for (const json& m : document["materials"]) {
            if (!m.is_object()) {
                noteTypeMismatch("materials");
                continue;
            }
            const MaterialHandle h = loadMaterial(engine, m, taken);
            taken.insert(h.value());
            uint64_t id = 0;
            readUint64(m, "id", id);
            // Keyed by the id in the document, as the live handle can differ from it. When an id
            // occurs twice, the later material wins.
            context.materials[id] = h;
        }
    }

    // A node element belongs to an element of this document that has a
    // model; the others (a node copied without its model) are read as plain
    // entities.
    const auto isNodeElement = [](const json& element) { return element.contains("node") && element.contains("model"); };
    // Gathered at the first node element: most documents have none.
    std::optional<std::unordered_set<uint64_t>> modelOwners;
    auto ownsModel = [&](uint64_t model) {
        if (!modelOwners) {
            modelOwners.emplace();
            for (const json& element : entities) {
                // Node elements are not accepted as owners. The owner of a node element is
                // therefore among the plain entities, whose uids are all known before the nodes
                // are matched.
                if (!element.is_object() || isNodeElement(element)) continue;
                const auto components = element.find("components");
                if (components == element.end() || !components->is_object() || !components->contains("Model"))
                    continue;
                uint64_t uid = 0;
                readUint64(element, "uid", uid);
                modelOwners->insert(uid);
            }
        }
        return modelOwners->contains(model);
    };

    // Node entities of models are not created here: the model builds them in
    // the component pass, and their saved additions are put on them after it.
    struct Read {
        Entity entity;
        // Points into the document, which must stay unchanged until the last pass is over.
        const json* element;
    };
    std::vector<Read> plain, nodes;
    std::unordered_map<uint64_t, Entity> uids;
    uids.reserve(entities.size());
    plain.reserve(entities.size());
    size_t orphanNodes = 0;
    for (const json& element : entities) {
        if (!element.is_object()) {
            noteTypeMismatch("entities");
            continue;
        }
        if (isNodeElement(element)) {
            uint64_t model = 0;
            readUint64(element, "model", model);
            if (ownsModel(model)) {
                nodes.push_back({Entity::kNone, &element});
                continue;
            }
            ++orphanNodes;
        }
        const Entity e = world.create(valueOr(element, "name", "Entité"), {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1});
        uint64_t uid = 0;
        readUint64(element, "uid", uid);
        // Without a uid of its own, the entity keeps the one it was created with. The map below is
        // filled even with freshIds, because parents are named by document uid; for a repeated
        // uid, the last element takes the references.
        if (!freshIds && uid != 0) world.get<NameComponent>(e).uid = uid;
        uids[uid] = e;
        plain.push_back({e, &element});
    }
    if (orphanNodes > 0)
        log(LogLevel::Warn, "Scène : {} entité(s) d'un modèle absent du fichier, lue(s) comme entités simples",
            orphanNodes);

    std::vector<std::pair<Entity, uint64_t>> waitingForNode;
    std::unordered_map<uint64_t, uint64_t> nodeModel;  // node element uid -> its model's uid
    // A plain entity may name as parent a node that no model has built yet. This map tells such a
    // parent from one that is absent from the document.
    for (const Read& n : nodes) {
        uint64_t uid = 0, model = 0;
        readUint64(*n.element, "uid", uid);
        readUint64(*n.element, "model", model);
        nodeModel[uid] = model;
    }
    // Parents in one batch, so that the loop check costs linear time for the
    // whole document; a link that would close a loop leaves a read root.
    std::vector<std::pair<Entity, Entity>> links;
    // Three cases in one value: kNone means no usable parent, another entity means a link was
    // asked for, and the entity itself means its placement waits for the nodes. No entity is
    // linked to itself, so that last value is free to serve as a mark.
    std::vector<Entity> linkedTo(plain.size(), Entity::kNone);
    for (size_t i = 0; i < plain.size(); ++i) {
        const Read& r = plain[i];
        uint64_t p = 0;
        readUint64(*r.element, "parent", p);
        const auto it = p != 0 ? uids.find(p) : uids.end();
        if (it != uids.end() && it->second != r.entity) {
            links.emplace_back(r.entity, it->second);
            linkedTo[i] = it->second;
        } else if (p != 0 && nodeModel.contains(p)) {
            waitingForNode.emplace_back(r.entity, p);
            linkedTo[i] = r.entity;  // placed after the component pass
        }
    }
    world.setParents(links);
    std::vector<std::pair<Entity, Entity>> rootLinks;
    auto attachRoot = [&](Entity e) {
        if (parent != Entity::kNone) rootLinks.emplace_back(e, parent);
        roots.push_back(e);
    };
    for (size_t i = 0; i < plain.size(); ++i) {
        const Entity e = plain[i].entity;
        if (linkedTo[i] == e) continue;
        // Compared with the parent the world really holds, since setParents may have left the link
        // out; such an entity becomes a root.
        if (linkedTo[i] != Entity::kNone && world.get<TransformComponent>(e).parent == linkedTo[i]) continue;
        attachRoot(e);
    }
    // Linked before the component pass, so the entities already hang in their places when the
    // codecs run.
    world.setParents(rootLinks);
    // attachRoot is used again for waiting children, and the second batch must hold only those.
    rootLinks.clear();

    // An entity holds a few of the many codecs: its members are looked up
    // among the codecs, then read in the registry's order.
    std::unordered_map<std::string_view, size_t> codecIndex;
    // The keys are views of the names stored in the registry, and `held` refers to codecs by
    // position. Both rely on no codec being added or replaced during the load.
    for (size_t i = 0; i < codecs.size(); ++i) codecIndex.emplace(codecs[i].name, i);
    std::vector<std::pair<size_t, const json*>> held;
    auto readComponents = [&](Entity e, const json& element) {
        const auto member = element.find("components");
        if (member == element.end()) return;
        const json& components = *member;
        if (!components.is_object()) {
            noteTypeMismatch("components");
            return;
        }
        held.clear();
        // Names without a codec are passed over without a warning.
        for (auto it = components.begin(); it != components.end(); ++it)
            if (const auto found = codecIndex.find(it.key()); found != codecIndex.end())
                held.emplace_back(found->second, &it.value());
        // JSON members come in alphabetical order, so Animator stands before Model in the
        // document. With the built-in registry their indices are 13 and 12, and sorting puts the
        // model first, as the animator needs.
        std::sort(held.begin(), held.end());
        for (const auto& [index, value] : held) {
            const ComponentCodec& codec = codecs[index];
            try {
                codec.read(world, e, *value);
            } catch (const std::exception& error) {
                // Codecs test types themselves; this only keeps a codec added
                // later from ending the load.
                log(LogLevel::Warn, "Scène : composant « {} » ignoré : {}", codec.name, error.what());
            }
        }
    };

    // The codecs get the map itself, not a copy, so node uids entered below can be resolved in the
    // second component round.
    context.uids = &uids;
    activeLoad = &context;
    // Models build their node entities in this round, so it has to finish before node elements are
    // matched.
    for (const Read& r : plain) readComponents(r.entity, *r.element);
    // Node elements whose node the model cannot give stay on the model root as read.
    std::unordered_map<uint64_t, uint64_t> keptUids;  // node uid in the document -> uid it is kept under
    std::vector<std::pair<Entity, size_t>> keptPerModel;
    NodeNames names;
    for (Read& n : nodes) {
        uint64_t model = 0, uid = 0;
        int64_t index = -1;
        readUint64(*n.element, "model", model);
        readUint64(*n.element, "uid", uid);
        // -1 stands for no index, and NodeNames::find answers it with kNone.
        readInt(*n.element, "node", index, -1, INT32_MAX);
        const auto owner = uids.find(model);
        if (owner == uids.end()) continue;
        // The owner can come out of the component round without a model. An empty component gives
        // its saved nodes a place to be kept.
        if (!world.has<ModelComponent>(owner->second)) world.add<ModelComponent>(owner->second);  // path refused
        ModelComponent& mc = world.get<ModelComponent>(owner->second);
        const Entity node = names.find(world, mc, *n.element, index);
        if (node != Entity::kNone) {
            n.entity = node;
            if (!freshIds && uid != 0) world.get<NameComponent>(n.entity).uid = uid;
            // From here on the document's uid leads to the built node, which is how waiting
            // children and components find it.
            uids[uid] = n.entity;
            continue;
        }
        // The whole element is kept as text so that the next save can write it back. With freshIds
        // it gets a new uid, or two copies of one prefab would keep nodes under the same one;
        // keptUids translates for the children that name it.
        json kept = *n.element;
        const uint64_t keptUid = freshIds ? world.nextUid() : uid;
        kept["uid"] = keptUid;
        keptUids[uid] = keptUid;
        mc.keptNodes.push_back(kept.dump(-1, ' ', false, json::error_handler_t::replace));
        // Counts runs of elements with the same owner, so the nodes of one model that stand
        // together give a single warning.
        if (keptPerModel.empty() || keptPerModel.back().first != owner->second) keptPerModel.emplace_back(owner->second, 0);
        ++keptPerModel.back().second;
    }
    // Read only when every node has been matched, so that a node's component can refer to a node
    // listed after it.
    for (const Read& n : nodes)
        if (n.entity != Entity::kNone) readComponents(n.entity, *n.element);
    activeLoad = nullptr;
    for (const auto& [owner, count] : keptPerModel)
        log(LogLevel::Warn, "Scène : {} nœud(s) du modèle « {} » introuvable(s), gardé(s) tel(s) quel(s)", count,
            world.get<ModelComponent>(owner).path);

    // Children the user hung below a model node; when the node is not there
    // (its model did not load) they go under the model root meanwhile.
    std::vector<std::pair<Entity, Entity>> waitLinks;
    // Say child 7 was saved below node 20 of model 5. If node 20 was built, 7 goes below it. If
    // not, 7 goes below 5 and the pair (7, 20) is remembered in keptChildren, from which
    // writeEntities gives it parent 20 again. Without a model to hold it, 7 becomes a root.
    for (const auto& [child, p] : waitingForNode) {
        if (const auto it = uids.find(p); it != uids.end()) {
            waitLinks.emplace_back(child, it->second);
            continue;
        }
        const auto owner = uids.find(nodeModel[p]);
        if (owner == uids.end() || !world.has<ModelComponent>(owner->second)) {
            attachRoot(child);
            continue;
        }
        waitLinks.emplace_back(child, owner->second);
        if (const auto kept = keptUids.find(p); kept != keptUids.end())
            world.get<ModelComponent>(owner->second).keptChildren.emplace_back(child, kept->second);
    }
    world.setParents(waitLinks);
    for (const auto& [child, target] : waitLinks)
        if (world.get<TransformComponent>(child).parent != target) attachRoot(child);  // would close a loop
    world.setParents(rootLinks);
    reportMismatches(carriedMismatches);
    return roots;
}

std::vector<Entity> readEntities(SceneContext& engine, const json& document, bool freshIds, Entity parent) {
    return readDocumentEntities(engine, document, freshIds, parent, 0);
}

json saveScene(SceneContext& engine) {
    std::vector<Entity> entities;
    collectForSave(engine.world, engine.world.roots(), entities);
    json document = json::object();
    document["format"] = "zorvan-scene";
    document["version"] = 1;
    document["materials"] = json::array();
    document["entities"] = writeEntities(engine, entities, document["materials"]);
    document["settings"] = writeSceneSettings(engine.renderSettings);
    json navigation = json::object();
    writeNavSettings(navigation, engine.navigation);
    document["navigation"] = std::move(navigation);
    // Angles go into the document in degrees: a yaw of pi/2 is written as about 90.
    document["camera"] = {{"position", vec3ToJson(engine.camera.position)},
                          {"yaw", toDegrees(engine.camera.yaw)},
                          {"pitch", toDegrees(engine.camera.pitch)},
                          {"fov", toDegrees(engine.camera.fov)}};
    return document;
}

json saveSceneInMemory(SceneContext& engine) {
    // Puts the flag back when the scope ends, even if saveScene throws. It restores the former
    // value rather than false, so a hold inside another hold does not end the outer one. `was` is
    // initialized before the constructor body sets the flag.
    struct Hold {
        bool was = terrainFilesHeld;
        Hold() { terrainFilesHeld = true; }
        ~Hold() { terrainFilesHeld = was; }
    } hold;
    return saveScene(engine);
}

bool loadScene(SceneContext& engine, const json& document) {
    // Everything that could refuse the document is checked before the world
    // is touched: a refused file leaves the open scene as it was.
    const bool isScene = document.is_object() && document.contains("format") && document["format"].is_string() &&
                         document["format"].get_ref<const std::string&>() == "zorvan-scene" &&
                         document.contains("entities") && document["entities"].is_array();
    if (!isScene) {
        log(LogLevel::Error, "Ce fichier n'est pas une scène Zorvan");
        return false;
    }
    // Compared with the full capacity, not the spare one, because the world is cleared before the
    // entities are created.
    if (document["entities"].size() > World::kMaxEntities) {
        log(LogLevel::Error, "Scène refusée : {} entités, le monde en tient au plus {}", document["entities"].size(),
            World::kMaxEntities);
        return false;
    }
    takeTypeMismatches();
    // The hook runs while the old entities still exist; clearing the world comes after it.
    if (engine.resetSceneSystems) engine.resetSceneSystems();
    engine.world.clear();
    if (document.contains("settings")) readSceneSettings(engine.renderSettings, document["settings"]);
    // Starts from defaults, so a document without this section does not inherit the navigation
    // settings of the previous scene.
    NavSettings nav;
    if (document.contains("navigation")) readNavSettings(document["navigation"], nav);
    engine.navigation = nav;
    if (engine.navigationChanged) engine.navigationChanged();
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
    // The count is taken as an argument, before the call, because readDocumentEntities empties the
    // counter first. Otherwise mismatches in the settings, navigation and camera would be missing
    // from the warning.
    readDocumentEntities(engine, document, false, Entity::kNone, takeTypeMismatches());
    engine.world.updateTransforms();
    return true;
}

bool saveSceneFile(SceneContext& engine, const std::filesystem::path& path) {
    // Terrain files go to temporaries while the document is made and take
    // their place only once the scene file has.
    StagedFiles staging(engine.assets->root());
    activeStaging = &staging;
    // With the replace handler, invalid UTF-8 in a string is substituted instead of making dump
    // throw. The pointer set above is needed only while this runs.
    const std::string text = saveScene(engine).dump(2, ' ', false, json::error_handler_t::replace);
    activeStaging = nullptr;
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    // Evaluated left to right: a terrain file that failed to stage stops the save before the old
    // scene file is replaced, and a scene file that failed to write stops the commit.
    if (staging.failed() || !writeFileAtomically(path, text.data(), text.size()) || !staging.commit()) {
        log(LogLevel::Error, "Impossible d'écrire {}", pathToUtf8(path));
        return false;
    }
    log(LogLevel::Info, "Scène enregistrée : {}", pathToUtf8(path));
    return true;
}

// Failure has two forms. A refusal fills `refusal` and is logged here; otherwise the result may
// still be a discarded value, which the caller has to test and report.
json parseSceneText(std::string_view text, const std::string& document, std::string& refusal) {
    json parsed = parseJsonDocument(text, kSceneDocumentLimits, refusal);
    if (!refusal.empty()) log(LogLevel::Warn, "{} illisible : {}", document, refusal);
    return parsed;
}

bool loadSceneFile(SceneContext& engine, const std::filesystem::path& path) {
    const auto text = readTextFile(path, kSceneDocumentLimits.bytes);
    if (!text) {
        log(LogLevel::Error, "Scène introuvable : {}", pathToUtf8(path));
        return false;
    }
    // Counted before the document is built: one that the world could never
    // hold would take the memory of all its entities only to be refused.
    size_t counted = 0;
    if (mayHoldMoreEntities(*text, World::kMaxEntities, counted)) {
        log(LogLevel::Error, "Scène refusée : {} entités, le monde en tient au plus {}", counted, World::kMaxEntities);
        return false;
    }
    std::string refusal;
    const json document = parseSceneText(*text, "Scène " + pathToUtf8(path), refusal);
    // Already logged by parseSceneText, while invalid JSON without a refusal gets its own message
    // below.
    if (!refusal.empty()) return false;
    if (document.is_discarded()) {
        log(LogLevel::Error, "Scène illisible (JSON invalide) : {}", pathToUtf8(path));
        return false;
    }
    // loadScene logs its own reason for refusing, so nothing is added here.
    if (!loadScene(engine, document)) return false;
    log(LogLevel::Info, "Scène ouverte : {}", pathToUtf8(path));
    return true;
}

}  // namespace zv::serial
