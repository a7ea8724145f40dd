/*
 * Copies entity subtrees into JSON documents and back, and builds prefab files and their instances
 * on top of that. saveEntities makes a self-contained document; savePrefab writes one to disk, and
 * loadPrefabCached parses it into a process-wide cache keyed by asset path. instantiatePrefab
 * reads the cached document under fresh uids and gives the new root a prefab link.
 * refreshPrefabInstances searches the world for that link to replace the instances one by one.
 */
#include "scene/Prefab.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "assets/AssetManager.h"
#include "core/Files.h"
#include "core/JsonRead.h"
#include "core/Log.h"
#include "ecs/Components.h"
#include "ecs/World.h"
#include "scene/Context.h"
#include "scene/SceneFile.h"

namespace zv::serial {

using nlohmann::json;

namespace {

struct CachedPrefab {
    std::filesystem::file_time_type writeTime;
    json document;
};

// Built at first use and kept until the process ends. A pointer to a cached document stays valid
// while other paths are added, because unordered_map does not move its elements, but it ends when
// its own entry is erased.
std::unordered_map<std::string, CachedPrefab>& prefabCache() {
    static std::unordered_map<std::string, CachedPrefab> cache;
    return cache;
}

}  // namespace

json saveEntities(SceneContext& engine, const std::vector<Entity>& roots) {
    std::vector<Entity> list;
    collectForSave(engine.world, roots, list);
    json document = json::object();
    document["materials"] = json::array();
    document["entities"] = writeEntities(engine, list, document["materials"]);
    std::unordered_set<uint64_t> inside;
    // All uids are gathered before any reference is judged, so the result does not depend on the
    // order of the list.
    for (const json& o : document["entities"]) inside.insert(o["uid"].get<uint64_t>());
    size_t unlinked = 0;
    std::string first;
    for (json& o : document["entities"]) {
        // 0 stands for no parent: a reader makes such an element a root and hangs it below the
        // parent its caller gave.
        if (!inside.contains(o["parent"].get<uint64_t>())) o["parent"] = 0;
        // A model's node copied without its model: the copy keeps what the
        // node holds as a plain entity, since no model would build it again.
        if (o.contains("model") && !inside.contains(o["model"].get<uint64_t>())) {
            if (unlinked++ == 0) first = o["name"].get<std::string>();
            o.erase("model");
            o.erase("node");
            o.erase("nodeName");
        }
    }
    if (unlinked > 0)
        log(LogLevel::Warn, "Copie : « {} » ({} entité(s)) fait partie d'un modèle non copié, copiée comme entité simple",
            first, unlinked);
    return document;
}

std::vector<Entity> loadEntities(SceneContext& engine, const json& document, bool freshIds, Entity parent) {
    if (!document.is_object() || !document.contains("entities")) return {};
    std::vector<Entity> roots = readEntities(engine, document, freshIds, parent);
    engine.world.updateTransforms();
    return roots;
}

bool savePrefab(SceneContext& engine, Entity root, const std::filesystem::path& file) {
    World& world = engine.world;
    if (!world.alive(root)) return false;
    const std::string assetPath = engine.assets->relativePath(file);
    // Linked before the subtree is written out, so that the Prefab component is part of the
    // document.
    if (PrefabComponent* link = world.tryGet<PrefabComponent>(root)) link->path = assetPath;
    else world.add<PrefabComponent>(root).path = assetPath;
    json document = saveEntities(engine, {root});
    for (json& o : document["entities"]) {
        // Only the first root loses its position, since instantiatePrefab sets one itself. Its
        // rotation and scale stay in the file.
        if (o["components"].contains("Transform") && o.value("parent", uint64_t(0)) == 0) {
            o["components"]["Transform"]["position"] = json::array({0, 0, 0});
            break;
        }
    }
    const std::string text = document.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    // Under a temporary name and renamed: a failed write keeps the old prefab.
    if (!writeFileAtomically(file, text.data(), text.size())) {
        log(LogLevel::Error, "Impossible d'écrire {}", pathToUtf8(file));
        return false;
    }
    // The cache compares nothing but write times, and two saves close together can carry the same
    // one. Erasing the entry makes the next load parse the new file.
    prefabCache().erase(assetPath);
    return true;
}

const json* loadPrefabCached(SceneContext& engine, const std::string& assetPath) {
    if (!isSafeAssetPath(assetPath)) {
        log(LogLevel::Warn, "Préfabriqué refusé : « {} » sort du dossier des ressources", assetPath);
        return nullptr;
    }
    const std::filesystem::path file = engine.assets->resolvePath(assetPath);
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(file, ec);
    if (ec) return nullptr;
    auto& cache = prefabCache();
    if (const auto it = cache.find(assetPath); it != cache.end() && it->second.writeTime == time)
        return &it->second.document;
    const auto text = readTextFile(file, kSceneDocumentLimits.bytes);
    std::string refusal;
    // A file that could not be read becomes a discarded value and shares the error message below.
    // A refusal was already logged by parseSceneText, hence the silent return.
    json document = text ? parseSceneText(*text, "Préfabriqué " + assetPath, refusal) : json(json::value_t::discarded);
    if (!refusal.empty()) return nullptr;
    if (document.is_discarded() || !document.is_object() || !document.contains("entities")) {
        log(LogLevel::Error, "Préfabriqué illisible : {}", assetPath);
        return nullptr;
    }
    // Stored only once the document has passed, so a failed parse is tried again at the next call.
    // The time was taken before the text was read: a file changed in between is seen as newer next
    // time.
    CachedPrefab& entry = cache[assetPath];
    entry.writeTime = time;
    entry.document = std::move(document);
    return &entry.document;
}

Entity instantiatePrefab(SceneContext& engine, const std::string& assetPath, const Vec3& position, Entity parent) {
    const json* document = loadPrefabCached(engine, assetPath);
    if (!document) return Entity::kNone;
    World& world = engine.world;
    const std::vector<Entity> roots = readEntities(engine, *document, true, parent);
    world.updateTransforms();
    if (roots.empty()) return Entity::kNone;
    // The position and the prefab link go to the first root alone; further roots stay as the
    // document placed them.
    const Entity root = roots[0];
    world.get<TransformComponent>(root).position = position;
    if (PrefabComponent* link = world.tryGet<PrefabComponent>(root)) link->path = assetPath;
    else world.add<PrefabComponent>(root).path = assetPath;
    // The position was set after the previous update, so the transforms that depend on it are
    // computed again.
    world.updateTransforms();
    return root;
}

int refreshPrefabInstances(SceneContext& engine, const std::string& assetPath, Entity except) {
    // Loaded first: an instance is only destroyed when it can be made again.
    const json* document = loadPrefabCached(engine, assetPath);
    if (!document) return 0;
    // operator[] on a const json needs the key to exist, which loadPrefabCached has checked.
    const json& entities = (*document)["entities"];
    if (!entities.is_array() || std::none_of(entities.begin(), entities.end(), [](const json& e) { return e.is_object(); }))
        return 0;
    World& world = engine.world;
    // Collected first, because the loop below creates and destroys entities and would change the
    // pool while it is being walked.
    std::vector<Entity> instances;
    world.each<PrefabComponent>([&](Entity e, PrefabComponent& p) {
        if (e != except && p.path == assetPath) instances.push_back(e);
    });
    int count = 0, kept = 0;
    for (const Entity e : instances) {
        if (!world.alive(e)) continue;  // inside another instance, gone with it
        // Copies rather than references: e is gone by the time its rotation, scale and name are
        // put on the new root.
        const TransformComponent t = world.get<TransformComponent>(e);
        const std::string name = world.name(e);
        // The new copy is made first: an instance is replaced only by something.
        const Entity root = instantiatePrefab(engine, assetPath, t.position, t.parent);
        if (root == Entity::kNone) {
            ++kept;
            continue;
        }
        // Flushed at once, so that instances nested inside e are no longer alive when their turn
        // comes.
        world.destroy(e);
        world.flushDestroyed();
        TransformComponent& nt = world.get<TransformComponent>(root);
        nt.rotation = t.rotation;
        nt.scale = t.scale;
        world.get<NameComponent>(root).name = name;
        ++count;
    }
    if (kept > 0) log(LogLevel::Warn, "Préfabriqué {} sans entité : {} instance(s) gardée(s) telle(s) quelle(s)", assetPath, kept);
    world.updateTransforms();
    return count;
}

}  // namespace zv::serial
