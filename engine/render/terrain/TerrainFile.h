#pragma once
// The ".zvterrain" file: a terrain's heights and splat weights.
//   0  "ZVTR"   4  version (1)   8  N (points per side)   12  size (f32, not read back)
//   16 N × N heights (f32, row-major)   then N × N × 4 splat bytes; little-endian.
// Files from scenes are outside input: the header is checked against the
// file's length and the size limits before anything is allocated.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ecs/TerrainComponent.h"

namespace zv {

inline constexpr uint32_t kTerrainFileVersion = 1;
// Largest grid a file may hold (537 MB of heights and splat at the limit);
// keeps the byte count far from any overflow and a bad header from asking
// for memory the machine does not have.
inline constexpr uint32_t kMaxTerrainFileResolution = 8193;
inline constexpr size_t kTerrainFileHeaderSize = 16;

enum class TerrainFileStatus : uint8_t {
    Ok = 0,
    Unreadable = 1,  // missing, shorter than the header, wrong magic
    BadVersion = 2,  // another version, or a grid size the length or the limits refuse
};

// 16 + 8 × n × n, in 64 bits.
constexpr uint64_t terrainFileSize(uint64_t n) { return kTerrainFileHeaderSize + 8 * n * n; }
// Checks a header against the file's length; N on success.
TerrainFileStatus checkTerrainFileHeader(const uint8_t* header, size_t headerBytes, uint64_t fileSize,
                                         uint32_t& n);

// The file's bytes for the terrain's grid (empty without a grid).
std::vector<uint8_t> encodeTerrainFile(const TerrainComponent& terrain);
// Fills the grid from a file already in memory; on failure the terrain is untouched.
TerrainFileStatus decodeTerrainFile(const uint8_t* data, size_t size, TerrainComponent& terrain);

// The path an asset path names under the root (an absolute path as given).
std::filesystem::path resolveTerrainPath(const std::filesystem::path& assetRoot, const std::string& assetPath);
// The file an asset path names, when it lies inside the asset root (symbolic
// links followed): the only files a terrain is read from or written to, since
// the path comes from a scene file.
std::optional<std::filesystem::path> terrainFilePath(const std::filesystem::path& assetRoot,
                                                     const std::string& assetPath);
// A base name made safe for a file name: bytes other than ASCII letters,
// digits and '-' become '_'; empty gives "terrain".
std::string terrainFileBaseName(const std::string& baseName);

// Fills the grid from the terrain's file, or flat. True when it came from the
// file or there is no file; false after a flat fallback for a bad file (or
// one outside the asset root, as unreadable), which
// is then not marked modified, so saving the scene never writes the flat grid
// over the file that failed to load.
bool loadTerrainFile(const std::filesystem::path& assetRoot, TerrainComponent& terrain);
// Writes the grid to its file (under a temporary name, then renamed), first
// naming a new file after baseName when the terrain has none. False without a
// grid, when the file would lie outside the asset root, or when writing fails.
bool saveTerrainFile(const std::filesystem::path& assetRoot, TerrainComponent& terrain, const std::string& baseName);

}  // namespace zv
