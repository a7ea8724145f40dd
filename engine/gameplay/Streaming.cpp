#include "gameplay/Streaming.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "core/JsonRead.h"
#include "core/Files.h"
#include "core/Log.h"
#include "ecs/GameplayComponents.h"
#include "ecs/Hierarchy.h"
#include "ecs/World.h"

namespace zv {

using nlohmann::json;

namespace {

constexpr float kCheckInterval = 0.25f;

// Off the main thread: touches only its own path and its result. The file
// reader takes regular files only (a pipe would never end).
json readDocument(const std::filesystem::path& path, const std::string& scene) {
    const std::optional<std::string> text = path.empty() ? std::nullopt : readTextFile(path, kStreamedSceneLimits.bytes);
    return text ? parseJsonDocument(*text, "Streaming : scène " + scene, kStreamedSceneLimits)
                : json(json::value_t::discarded);
}

}  // namespace

LevelStreaming::LevelStreaming(StreamingContext context) : m_context(std::move(context)), m_world(m_context.world) {}

void LevelStreaming::reset() {
    m_world.view<StreamingVolumeComponent>().each([](Entity, StreamingVolumeComponent& v) {
        v.entities.clear();
        v.created.clear();
        v.loaded = false;
        v.pendingLoad.reset();  // waits for a read still running
    });
    m_loadedCount = 0;
}

void LevelStreaming::update(Vec3 point, float dt) {
    m_timer -= dt;
    // A copy: loads, unloads and scripts add and remove volumes.
    const std::vector<Entity> volumes = m_world.entitiesOf(&m_world.pool<StreamingVolumeComponent>());
    for (const Entity e : volumes) {
        StreamingVolumeComponent* v = m_world.tryGet<StreamingVolumeComponent>(e);
        if (!v || !v->pendingLoad) continue;
        std::future<json>& result = v->pendingLoad->result;
        if (result.valid() && result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) continue;
        json document = result.valid() ? result.get() : json(json::value_t::discarded);
        v->pendingLoad.reset();
        finishLoad(e, std::move(document));
    }
    if (m_timer > 0.0f) return;
    m_timer = kCheckInterval;
    for (const Entity e : volumes) {
        StreamingVolumeComponent* v = m_world.tryGet<StreamingVolumeComponent>(e);
        if (!v || v->scene.empty()) continue;
        const float d = length(m_world.worldMatrix(e).translation() - point);
        if (v->loaded) {
            if (d > std::max(v->load + 5.0f, v->unload)) unload(e);
            continue;
        }
        if (v->pendingLoad || !(d <= v->load || v->startLoaded)) continue;
        v->startLoaded = false;
        // Refused here as well as by the resolver: the path may come from a script.
        const std::filesystem::path file =
            isSafeAssetPath(v->scene) && m_context.resolvePath ? m_context.resolvePath(v->scene) : std::filesystem::path();
        v->pendingLoad = std::make_shared<StreamingLoad>();
        try {
            v->pendingLoad->result = std::async(std::launch::async, readDocument, file, v->scene);
        } catch (const std::system_error&) {
            // No thread to be had: the empty result reads as an unreadable scene.
        }
    }
}

void LevelStreaming::finishLoad(Entity volume, json document) {
    std::string scene = m_world.get<StreamingVolumeComponent>(volume).scene;
    std::optional<std::vector<Entity>> roots;
    if (document.is_object() && document.contains("entities") && m_context.loadEntities)
        roots = m_context.loadEntities(document, volume);
    // The load may have grown the pool: the volume is looked up again.
    StreamingVolumeComponent* v = m_world.tryGet<StreamingVolumeComponent>(volume);
    if (!roots) {
        log(LogLevel::Error, "Streaming : scène illisible {}", scene);
        if (v) v->scene.clear();  // switched off: not tried again
        return;
    }
    m_world.updateTransforms();
    if (v) {
        v->entities = *roots;
        // Everything the load made, so that the unload takes exactly that.
        v->created.clear();
        const HierarchyIndex hierarchy(m_world);
        for (const Entity root : *roots)
            hierarchy.walk(root, [&](Entity e, uint32_t) {
                v->created.push_back(e);
                return true;
            });
        v->loaded = true;
        ++m_loadedCount;
    }
    log(LogLevel::Info, "Streaming : {} chargée ({} objets)", scene, roots->size());
    if (m_context.streamed) m_context.streamed(scene, true);
}

void LevelStreaming::unload(Entity volume) {
    StreamingVolumeComponent& v = m_world.get<StreamingVolumeComponent>(volume);
    const std::string scene = v.scene;
    std::vector<Entity> created = std::move(v.created);
    v.created.clear();
    v.entities.clear();
    v.loaded = false;
    m_loadedCount = std::max(m_loadedCount - 1, 0);

    std::erase_if(created, [&](Entity e) { return !m_world.alive(e); });
    const std::unordered_set<Entity> mine(created.begin(), created.end());
    // Entities a script hung below loaded ones are not the stream's: they
    // move up to the nearest ancestor that stays, where they stand.
    m_world.updateTransforms();
    std::vector<Entity> foreign;
    {
        const HierarchyIndex hierarchy(m_world);
        for (const Entity e : created)
            for (const Entity child : hierarchy.children(e))
                if (!mine.contains(child)) foreign.push_back(child);
    }
    for (const Entity child : foreign) {
        Entity keeper = m_world.get<TransformComponent>(child).parent;
        while (m_world.alive(keeper) && mine.contains(keeper)) keeper = m_world.get<TransformComponent>(keeper).parent;
        if (!m_world.alive(keeper)) keeper = Entity::kNone;
        const Mat4 local = keeper == Entity::kNone ? m_world.worldMatrix(child)
                                                   : inverse(m_world.worldMatrix(keeper)) * m_world.worldMatrix(child);
        m_world.setParent(child, keeper);
        TransformComponent& t = m_world.get<TransformComponent>(child);
        decompose(local, t.position, t.rotation, t.scale);
    }
    for (const Entity e : created) m_world.destroy(e);
    log(LogLevel::Info, "Streaming : {} déchargée", scene);
    if (m_context.streamed) m_context.streamed(scene, false);
}

}  // namespace zv
