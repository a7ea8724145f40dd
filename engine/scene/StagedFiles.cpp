#include "scene/StagedFiles.h"

#include <fmt/format.h>

#include "core/Files.h"
#include "core/Log.h"
#include "ecs/TerrainComponent.h"
#include "render/terrain/TerrainFile.h"

namespace zv::serial {

StagedFiles* activeStaging = nullptr;
bool terrainFilesHeld = false;

StagedFiles::StagedFiles(std::filesystem::path assetRoot) : m_root(std::move(assetRoot)) {}

StagedFiles::~StagedFiles() {
    if (m_committed) return;
    std::error_code ec;
    for (const Staged& s : m_staged) {
        std::filesystem::remove(s.file.temporary, ec);
        if (s.named) s.terrain->file.clear();
    }
}

bool StagedFiles::stageTerrain(TerrainComponent& t, const std::string& baseName) {
    if (!t.hasHeights()) return true;
    bool named = false;
    if (t.file.empty()) {
        // A name no file and no other terrain of this save has.
        const std::string name = terrainFileBaseName(baseName);
        std::string candidate = "terrains/" + name + ".zvterrain";
        std::error_code ec;
        const auto taken = [&](const std::string& c) {
            for (const Staged& s : m_staged)
                if (s.terrain->file == c) return true;
            return std::filesystem::exists(resolveTerrainPath(m_root, c), ec);
        };
        for (uint64_t k = 2; taken(candidate); ++k) candidate = fmt::format("terrains/{}-{}.zvterrain", name, k);
        t.file = candidate;
        named = true;
    }
    const std::optional<std::filesystem::path> target = terrainFilePath(m_root, t.file);
    std::optional<StagedFile> file;
    if (target) {
        const std::vector<uint8_t> bytes = encodeTerrainFile(t);
        file = stageFileAtomically(*target, bytes.data(), bytes.size());
    }
    if (!file) {
        log(LogLevel::Error, "Terrain : impossible d'écrire {}", pathToUtf8(resolveTerrainPath(m_root, t.file)));
        if (named) t.file.clear();
        m_failed = true;
        return false;
    }
    m_staged.push_back({&t, std::move(*file), named});
    return true;
}

bool StagedFiles::commit() {
    bool ok = true;
    for (const Staged& s : m_staged) {
        if (!commitStagedFile(s.file)) {
            log(LogLevel::Error, "Terrain : impossible d'écrire {}", pathToUtf8(s.file.target));
            ok = false;
            continue;
        }
        s.terrain->modified = false;
    }
    m_committed = true;
    return ok;
}

}  // namespace zv::serial
