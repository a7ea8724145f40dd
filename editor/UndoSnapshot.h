#pragma once
// What undo entries are made of beside the scene document: its compact text,
// written and read with the entities split over the workers, and the terrain
// grids. A scene document leaves a terrain's heights to its file, so an entry
// keeps them itself, in memory: one copy per distinct content, shared by
// every entry that holds it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ecs/Entity.h"
#include "editor/Editor.h"

namespace zv {

class JobSystem;
class World;
namespace serial {
struct SceneContext;
}

// The compact text of a scene document (invalid UTF-8 replaced), the same
// bytes as its plain dump; the entities are written on the workers.
std::string dumpSceneText(const nlohmann::json& document, JobSystem* jobs, SceneTextSplit* split = nullptr);
// The document of such a text, the entities read on the workers; discarded
// when the text is not JSON.
nlohmann::json parseSceneText(const std::string& text, JobSystem* jobs, const SceneTextSplit* split = nullptr);
// Frees a document's entities on the workers, as many as parseSceneText read there.
void releaseSceneDocument(nlohmann::json&& document, JobSystem* jobs);

struct UndoTerrainGrid {
    int32_t resolution = 0;
    std::vector<float> heights;
    std::vector<uint8_t> splat;
    uint64_t hash = 0;  // of the three above: finds an equal grid without comparing every byte
};

// The grids of the world's terrains that have one, in pool order; a grid equal
// to one of `known` is that one, shared.
std::vector<EditorUndoTerrain> captureTerrainGrids(World& world,
                                                   const std::vector<std::shared_ptr<const UndoTerrainGrid>>& known);
// The same terrains with the same grids (the modified flag is not content).
bool sameTerrainGrids(const std::vector<EditorUndoTerrain>& a, const std::vector<EditorUndoTerrain>& b);

// The bytes that decide a snapshot's scene text, much cheaper to make than the
// text: two equal keys stand for the same text. Entities holding only a
// transform and a mesh renderer (the bulk of a large scene) are copied as
// their fields; every other entity, one entity per distinct mesh renderer,
// the materials and the settings go through the scene writer itself. False
// when the scene holds a component type the key does not know (then only the
// text can tell).
bool undoSceneKey(serial::SceneContext& engine, std::string& key);
// Equal grids (as sameTerrainGrids) and equal modified flags.
bool sameTerrainState(const std::vector<EditorUndoTerrain>& a, const std::vector<EditorUndoTerrain>& b);

// The live grids, moved off the world's terrains before the world is replaced.
struct HeldTerrainGrid {
    Entity entity;
    uint64_t uid = 0;
    int32_t resolution = 0;
    std::vector<float> heights;
    std::vector<uint8_t> splat;
    bool loaded = false;
    bool modified = false;
};
std::vector<HeldTerrainGrid> holdTerrainGrids(World& world);
// Gives them back to their entities, when the world was not replaced after all.
void returnTerrainGrids(World& world, std::vector<HeldTerrainGrid>& held);
// Puts an entry's grids on the terrains of the world just loaded (matched by
// uid) and flags them for rebuild. A grid that differs from the one its
// terrain held before is marked modified, since a save may have written the
// other one to the file meanwhile.
void restoreTerrainGrids(World& world, const std::vector<EditorUndoTerrain>& grids,
                         const std::vector<HeldTerrainGrid>& before);

}  // namespace zv
