#pragma once
// The files a scene save writes beside the scene itself (terrain grids).
// While the document is made each is written under a temporary name; only
// once the scene file is in place are they renamed over their targets, so a
// save that fails or is killed midway never leaves the previous scene with
// new terrain files, and a terrain that cannot be written fails the save.

#include <filesystem>
#include <string>
#include <vector>

#include "core/Files.h"

namespace zv {
struct TerrainComponent;
}

namespace zv::serial {

class StagedFiles {
public:
    explicit StagedFiles(std::filesystem::path assetRoot);
    // Whatever was not committed is removed, and new terrains lose the name
    // they were given for this save.
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // Writes the terrain's grid to a temporary file beside its target, first
    // naming a new file after baseName when it has none. False (logged, and
    // remembered by failed()) when the grid cannot be written there.
    bool stageTerrain(TerrainComponent& terrain, const std::string& baseName);
    bool failed() const { return m_failed; }
    // Renames every temporary over its target and marks the terrains saved;
    // false (logged) when one cannot be renamed.
    bool commit();

private:
    struct Staged {
        TerrainComponent* terrain;
        StagedFile file;
        bool named;  // the file name was given by this save
    };
    std::filesystem::path m_root;
    std::vector<Staged> m_staged;
    bool m_failed = false;
    bool m_committed = false;
};

// Set by the scene file writer for the time it makes its document; the
// terrain codec stages its files there instead of writing them.
extern StagedFiles* activeStaging;
// Set while a scene is written for a copy in memory (saveSceneInMemory): the
// terrain codec writes no file, its caller keeps the grids itself.
extern bool terrainFilesHeld;

}  // namespace zv::serial
