#include "editor/UndoSnapshot.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string_view>

#include "core/JobSystem.h"
#include "ecs/TerrainComponent.h"
#include "ecs/World.h"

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
    size_t start = kEntitiesOpen.size();
    int depth = 0;
    bool inString = false;
    for (size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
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
        } else if (c == ',' && depth == 0) {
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

}  // namespace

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

std::string dumpSceneText(const json& document, JobSystem* jobs) {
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
    forEntityRuns(*jobs, n, [&](size_t j, size_t first, size_t end) {
        for (size_t i = first; i < end; ++i) {
            if (i > first) pieces[j] += ',';
            pieces[j] += compactText(entities[i]);
        }
    });
    size_t size = rest.size();
    for (const std::string& piece : pieces) size += piece.size() + 1;
    std::string text;
    text.reserve(size);
    text += kEntitiesOpen;
    for (size_t j = 0; j < pieces.size(); ++j) {
        if (j > 0) text += ',';
        text += pieces[j];
    }
    text.append(rest, kEntitiesOpen.size(), std::string::npos);  // from the array's "]" on
    return text;
}

json parseSceneText(const std::string& text, JobSystem* jobs) {
    std::vector<std::pair<size_t, size_t>> elements;
    size_t close = 0;
    if (!jobs || !splitEntities(text, elements, close) || jobCount(elements.size()) < 2)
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
