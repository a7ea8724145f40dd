#include "editor/UndoSnapshot.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <string_view>
#include <type_traits>
#include <unordered_set>

#include "core/JobSystem.h"
#include "ecs/Components.h"
#include "ecs/Hierarchy.h"
#include "ecs/World.h"
#include "scene/Context.h"
#include "scene/Materials.h"
#include "scene/Registry.h"
#include "scene/SceneFile.h"
#include "scene/StagedFiles.h"

namespace zv {
namespace {

using nlohmann::json;

// Object keys are written sorted, so a scene's text opens with its entities.
constexpr std::string_view kEntitiesOpen = "{\"entities\":[";
// Entities per job; below two jobs' worth one thread does it all.
constexpr size_t kEntitiesPerJob = 256;

std::string compactText(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

size_t jobCount(size_t entities) { return (entities + kEntitiesPerJob - 1) / kEntitiesPerJob; }

// Runs job(j, first, end) on the workers for each run of kEntitiesPerJob of
// `count` entities, and waits.
void forEntityRuns(JobSystem& pool, size_t count, const std::function<void(size_t, size_t, size_t)>& job) {
    JobCounter counter;
    pool.parallelFor(counter, static_cast<unsigned>(jobCount(count)), 1, [&](unsigned begin, unsigned end) {
        for (size_t j = begin; j < end; ++j)
            job(j, j * kEntitiesPerJob, std::min(count, (j + 1) * kEntitiesPerJob));
    });
    pool.wait(counter);
}

// Where the entity array's elements lie in a compact scene text, and where the
// array closes; false when the text does not open with the array or never closes it.
bool splitEntities(const std::string& text, std::vector<std::pair<size_t, size_t>>& elements, size_t& close) {
    if (text.compare(0, kEntitiesOpen.size(), kEntitiesOpen) != 0) return false;
    // The bytes that change the walk's state: the rest (digits, letters, most
    // of the text) is stepped over with one table look-up each.
    static constexpr std::array<bool, 256> kStructure = [] {
        std::array<bool, 256> table{};
        for (const char c : std::string_view("\"[]{},")) table[static_cast<unsigned char>(c)] = true;
        return table;
    }();
    static constexpr std::array<bool, 256> kInString = [] {
        std::array<bool, 256> table{};
        table['"'] = table['\\'] = true;
        return table;
    }();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    size_t start = kEntitiesOpen.size();
    int depth = 0;
    for (size_t i = start; i < size; ++i) {
        if (!kStructure[bytes[i]]) continue;
        const unsigned char c = bytes[i];
        if (c == '"') {
            for (++i; i < size; ++i) {
                if (!kInString[bytes[i]]) continue;
                if (bytes[i] == '"') break;
                ++i;  // the escaped byte
            }
            if (i >= size) return false;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (depth == 0) {
                if (c != ']') return false;
                if (i > start || !elements.empty()) elements.emplace_back(start, i);
                close = i;
                return true;
            }
            --depth;
        } else if (depth == 0) {  // ','
            elements.emplace_back(start, i);
            start = i + 1;
        }
    }
    return false;
}

template <typename T>
std::string_view bytesOf(const std::vector<T>& values) {
    return {reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T)};
}

uint64_t gridHash(int32_t resolution, const std::vector<float>& heights, const std::vector<uint8_t>& splat) {
    const std::hash<std::string_view> hash;
    uint64_t h = hash(bytesOf(heights));
    h ^= hash(bytesOf(splat)) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h ^ (uint64_t(uint32_t(resolution)) * 0xff51afd7ed558ccdull);
}

// Byte equality: a height of -0 is a change like any other.
bool sameGrid(int32_t resolution, const std::vector<float>& heights, const std::vector<uint8_t>& splat,
              const UndoTerrainGrid& grid) {
    return grid.resolution == resolution && bytesOf(grid.heights) == bytesOf(heights) &&
           bytesOf(grid.splat) == bytesOf(splat);
}

template <typename T>
void appendBytes(std::string& key, const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    key.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

template <typename T>
void markHolders(World& world, std::vector<uint8_t>& marks) {
    for (const Entity e : world.pool<T>().dense)
        if (e.index() < marks.size()) marks[e.index()] = 1;
}

// The codecs whose entities the key leaves to the scene writer, by the
// component type each one's `has` tests.
struct WrittenCodec {
    const char* name;
    void (*mark)(World&, std::vector<uint8_t>&);
};
constexpr WrittenCodec kWrittenCodecs[] = {
    {"PointLight", markHolders<PointLightComponent>},
    {"ReverbZone", markHolders<ReverbZoneComponent>},
    {"Joint", markHolders<JointComponent>},
    {"Vehicle", markHolders<VehicleComponent>},
    {"Ragdoll", markHolders<RagdollComponent>},
    {"Decal", markHolders<DecalComponent>},
    {"UiWorld", markHolders<UiWorldComponent>},
    {"UiScreen", markHolders<UiScreenComponent>},
    {"ReflectionProbe", markHolders<ReflectionProbeComponent>},
    {"Camera", markHolders<CameraComponent>},
    {"Model", markHolders<ModelComponent>},
    {"Animator", markHolders<AnimatorComponent>},
    {"ParticleEmitter", markHolders<ParticleEmitterComponent>},
    {"RigidBody", markHolders<RigidBodyComponent>},
    {"Collider", markHolders<ColliderComponent>},
    {"CharacterController", markHolders<CharacterControllerComponent>},
    {"Script", markHolders<ScriptComponent>},
    {"AudioSource", markHolders<AudioSourceComponent>},
    {"NavAgent", markHolders<NavAgentComponent>},
    {"Network", markHolders<NetworkComponent>},
    {"Terrain", markHolders<TerrainComponent>},
    {"Prefab", markHolders<PrefabComponent>},
    {"Cinematic", markHolders<CinematicComponent>},
    {"AiTarget", markHolders<AiTargetComponent>},
    {"AiBrain", markHolders<AiBrainComponent>},
    {"StreamingVolume", markHolders<StreamingVolumeComponent>},
};

}  // namespace

bool undoSceneKey(serial::SceneContext& engine, std::string& key) {
    key.clear();
    World& world = engine.world;
    // Which codecs to call per entity is settled once: the two the key copies
    // field by field, and the ones it knows the pools of.
    std::vector<const WrittenCodec*> written;
    for (const serial::ComponentCodec& codec : serial::registeredComponents()) {
        if (codec.name == "Transform" || codec.name == "MeshRenderer") continue;
        const WrittenCodec* known = nullptr;
        for (const WrittenCodec& w : kWrittenCodecs)
            if (codec.name == w.name) known = &w;
        if (!known) return false;
        written.push_back(known);
    }

    std::vector<Entity> entities;
    serial::collectForSave(world, world.roots(), entities);
    uint32_t slots = 0;
    for (const Entity e : entities) slots = std::max(slots, e.index() + 1);
    // 1: the entity is written whole by the scene writer.
    std::vector<uint8_t> marks(slots, 0);
    for (const WrittenCodec* w : written) w->mark(world, marks);
    // A model's entities: node references, kept parents and nodes left to the model.
    if (!world.pool<ModelComponent>().dense.empty()) {
        const HierarchyIndex index(world);
        const std::vector<Entity> models = world.pool<ModelComponent>().dense;
        for (const Entity m : models)
            index.walk(m, [&](Entity x, uint32_t) {
                if (x.index() < slots) marks[x.index()] = 1;
                return true;
            });
    }

    // The transform's writer reads nothing else than the component; the mesh
    // renderer's also reads the renderer's mesh names, so one entity per
    // distinct value goes through the writer with the others. Both are copied
    // field by field, leaving out padding bytes, which a copy need not keep.
    static_assert(sizeof(TransformComponent) == 44, "a new transform field belongs in the undo key");
    static_assert(sizeof(MeshRendererComponent) == 20, "a new mesh renderer field belongs in the undo key");
    std::unordered_set<std::string> renderers;
    std::string renderer;
    std::vector<Entity> viaWriter;
    key.reserve(entities.size() * 96);
    for (const Entity e : entities) {
        const TransformComponent* t = world.tryGet<TransformComponent>(e);
        const MeshRendererComponent* mr = world.tryGet<MeshRendererComponent>(e);
        if (mr) {
            renderer.clear();
            appendBytes(renderer, mr->mesh);
            appendBytes(renderer, mr->material);
            appendBytes(renderer, mr->castShadows);
            appendBytes(renderer, mr->visible);
            key += renderer;
        }
        if (marks[e.index()] || !t) {
            key += 'W';
            if (const DecalComponent* decal = world.tryGet<DecalComponent>(e)) appendBytes(key, decal->material);
            // The writer follows a model with the nodes it keeps: where each entity's objects end.
            if (const ModelComponent* model = world.tryGet<ModelComponent>(e)) appendBytes(key, model->keptNodes.size());
            viaWriter.push_back(e);
            continue;
        }
        key += mr ? 'M' : 'T';
        appendBytes(key, t->position);
        appendBytes(key, t->rotation);
        appendBytes(key, t->scale);
        appendBytes(key, t->parent);
        appendBytes(key, world.uid(e));
        const bool linked = world.alive(t->parent);
        appendBytes(key, linked ? world.uid(t->parent) : uint64_t(0));
        const std::string_view name = world.name(e);
        appendBytes(key, name.size());
        key += name;
        if (mr && renderers.insert(renderer).second) viaWriter.push_back(e);
    }

    struct Hold {  // as saveSceneInMemory: no terrain file written nor named
        bool was = serial::terrainFilesHeld;
        Hold() { serial::terrainFilesHeld = true; }
        ~Hold() { serial::terrainFilesHeld = was; }
    } hold;
    json materials = json::array();
    key += compactText(serial::writeEntities(engine, viaWriter, materials));
    key += compactText(materials);
    key += compactText(serial::writeSceneSettings(engine.renderSettings));
    json navigation = json::object();
    serial::writeNavSettings(navigation, engine.navigation);
    key += compactText(navigation);
    return true;
}

bool sameTerrainState(const std::vector<EditorUndoTerrain>& a, const std::vector<EditorUndoTerrain>& b) {
    if (!sameTerrainGrids(a, b)) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].modified != b[i].modified) return false;
    return true;
}

std::vector<EditorUndoTerrain> captureTerrainGrids(World& world,
                                                   const std::vector<std::shared_ptr<const UndoTerrainGrid>>& known) {
    std::vector<EditorUndoTerrain> out;
    world.each<TerrainComponent>([&](Entity e, TerrainComponent& t) {
        // Without a grid the terrain loads its file again, as the text says.
        if (!t.hasHeights()) return;
        EditorUndoTerrain entry;
        entry.uid = world.uid(e);
        entry.modified = t.modified;
        const uint64_t hash = gridHash(t.resolution, t.heights, t.splat);
        for (const auto& grid : known) {
            if (grid && grid->hash == hash && sameGrid(t.resolution, t.heights, t.splat, *grid)) {
                entry.grid = grid;
                break;
            }
        }
        if (!entry.grid) {
            auto grid = std::make_shared<UndoTerrainGrid>();
            grid->resolution = t.resolution;
            grid->heights = t.heights;
            grid->splat = t.splat;
            grid->hash = hash;
            entry.grid = std::move(grid);
        }
        out.push_back(std::move(entry));
    });
    return out;
}

bool sameTerrainGrids(const std::vector<EditorUndoTerrain>& a, const std::vector<EditorUndoTerrain>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].uid != b[i].uid) return false;
        if (a[i].grid == b[i].grid) continue;
        if (!a[i].grid || !b[i].grid) return false;
        const UndoTerrainGrid& g = *a[i].grid;
        if (g.hash != b[i].grid->hash || !sameGrid(g.resolution, g.heights, g.splat, *b[i].grid)) return false;
    }
    return true;
}

std::vector<HeldTerrainGrid> holdTerrainGrids(World& world) {
    std::vector<HeldTerrainGrid> held;
    world.each<TerrainComponent>([&](Entity e, TerrainComponent& t) {
        HeldTerrainGrid h;
        h.entity = e;
        h.uid = world.uid(e);
        h.resolution = t.resolution;
        h.heights = std::move(t.heights);
        h.splat = std::move(t.splat);
        h.loaded = t.loaded;
        h.modified = t.modified;
        held.push_back(std::move(h));
    });
    return held;
}

void returnTerrainGrids(World& world, std::vector<HeldTerrainGrid>& held) {
    for (HeldTerrainGrid& h : held) {
        TerrainComponent* t = world.alive(h.entity) ? world.tryGet<TerrainComponent>(h.entity) : nullptr;
        if (!t) continue;
        t->heights = std::move(h.heights);
        t->splat = std::move(h.splat);
    }
}

void restoreTerrainGrids(World& world, const std::vector<EditorUndoTerrain>& grids,
                         const std::vector<HeldTerrainGrid>& before) {
    std::vector<bool> used(grids.size(), false);
    world.each<TerrainComponent>([&](Entity e, TerrainComponent& t) {
        const uint64_t uid = world.uid(e);
        // Uids read from a file may repeat: each entry serves one terrain, in order.
        size_t i = 0;
        while (i < grids.size() && (used[i] || grids[i].uid != uid)) ++i;
        if (i == grids.size() || !grids[i].grid) return;
        used[i] = true;
        const UndoTerrainGrid& grid = *grids[i].grid;
        bool modified = grids[i].modified;
        for (const HeldTerrainGrid& h : before) {
            if (h.uid != uid) continue;
            const bool same = h.loaded && sameGrid(h.resolution, h.heights, h.splat, grid);
            modified = same ? h.modified : true;
            break;
        }
        t.resolution = grid.resolution;
        t.heights = grid.heights;
        t.splat = grid.splat;
        t.loaded = true;
        t.modified = modified;
        t.chunkDirty.clear();
        t.rebuildAll = t.splatDirty = t.materialDirty = true;
    });
}

std::string dumpSceneText(const json& document, JobSystem* jobs, SceneTextSplit* split) {
    if (split) *split = {};
    if (!jobs || !document.is_object() || !document.contains("entities") || !document["entities"].is_array() ||
        jobCount(document["entities"].size()) < 2)
        return compactText(document);
    const json& entities = document["entities"];
    json others = json::object();  // the small rest: settings, materials, navigation
    for (const auto& [key, value] : document.items())
        if (key != "entities") others[key] = value;
    others["entities"] = json::array();
    const std::string rest = compactText(others);
    if (rest.compare(0, kEntitiesOpen.size() + 1, "{\"entities\":[]") != 0) return compactText(document);
    const size_t n = entities.size();
    std::vector<std::string> pieces(jobCount(n));
    std::vector<size_t> ends(n);  // within the entity's piece
    forEntityRuns(*jobs, n, [&](size_t j, size_t first, size_t end) {
        for (size_t i = first; i < end; ++i) {
            if (i > first) pieces[j] += ',';
            pieces[j] += compactText(entities[i]);
            ends[i] = pieces[j].size();
        }
    });
    size_t size = rest.size();
    for (const std::string& piece : pieces) size += piece.size() + 1;
    std::string text;
    text.reserve(size);
    text += kEntitiesOpen;
    for (size_t j = 0; j < pieces.size(); ++j) {
        if (j > 0) text += ',';
        const size_t base = text.size();
        for (size_t i = j * kEntitiesPerJob; i < std::min(n, (j + 1) * kEntitiesPerJob); ++i) ends[i] += base;
        text += pieces[j];
    }
    const size_t close = text.size();
    text.append(rest, kEntitiesOpen.size(), std::string::npos);  // from the array's "]" on
    if (split && text.size() <= UINT32_MAX) {  // offsets held in 32 bits
        split->textSize = text.size();
        split->textHash = std::hash<std::string_view>()(text);
        split->ends.assign(ends.begin(), ends.end());
        split->close = close;
    }
    return text;
}

json parseSceneText(const std::string& text, JobSystem* jobs, const SceneTextSplit* split) {
    std::vector<std::pair<size_t, size_t>> elements;
    size_t close = 0;
    // The writer's split, when it is this text's: no walk over every byte.
    const bool written = jobs && split && !split->ends.empty() && split->textSize == text.size() &&
                         split->close < text.size() && split->textHash == std::hash<std::string_view>()(text);
    if (written) {
        elements.reserve(split->ends.size());
        size_t start = kEntitiesOpen.size();
        for (const size_t end : split->ends) {
            elements.emplace_back(start, end);
            start = end + 1;
        }
        close = split->close;
    }
    if (!jobs || (!written && !splitEntities(text, elements, close)) || jobCount(elements.size()) < 2)
        return json::parse(text, nullptr, false);
    json document = json::parse(std::string(kEntitiesOpen) + text.substr(close), nullptr, false);
    if (document.is_discarded()) return document;
    // A second "entities" member would win over the first in a plain read.
    if (!document["entities"].is_array() || !document["entities"].empty()) return json::parse(text, nullptr, false);
    json::array_t entities(elements.size());
    std::atomic<bool> failed{false};
    forEntityRuns(*jobs, elements.size(), [&](size_t, size_t first, size_t end) {
        for (size_t i = first; i < end && !failed; ++i) {
            entities[i] = json::parse(text.data() + elements[i].first, text.data() + elements[i].second, nullptr, false);
            if (entities[i].is_discarded()) failed = true;
        }
    });
    if (failed) return json(json::value_t::discarded);
    document["entities"] = std::move(entities);
    return document;
}

void releaseSceneDocument(json&& document, JobSystem* jobs) {
    json dropped = std::move(document);
    if (!jobs || !dropped.is_object() || !dropped.contains("entities") || !dropped["entities"].is_array()) return;
    json::array_t& entities = dropped["entities"].get_ref<json::array_t&>();
    if (jobCount(entities.size()) < 2) return;
    forEntityRuns(*jobs, entities.size(), [&](size_t, size_t first, size_t end) {
        for (size_t i = first; i < end; ++i) entities[i] = nullptr;
    });
}

}  // namespace zv
