/*
 * Moves a terrain's height and splat grids between the component and its file, on disk or in
 * memory. Both readers check the header first and pass complete arrays to applyGrid, so a refused
 * file leaves the component's grid as it was. loadTerrainFile turns a failed read into a flat
 * grid, while saveTerrainFile picks a free name when there is none, encodes the grid and writes it
 * atomically. Both go through terrainFilePath, which confines them to the asset root.
 */
#include "render/terrain/TerrainFile.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>

#include <fmt/format.h>

#include "core/Files.h"
#include "core/Log.h"
#include "render/terrain/TerrainData.h"
#include "render/terrain/TerrainSystem.h"

namespace zv {

namespace {

constexpr uint8_t kMagic[4] = {'Z', 'V', 'T', 'R'};

// Shifts give the same value on any host byte order and need no alignment of p: bytes 01 20 00 00
// read as 0x2001, that is 8193.
uint32_t readU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void writeU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Little-endian f32 block to floats, and back.
void readFloats(const uint8_t* src, float* dst, size_t count) {
    // A little-endian host already holds floats in the file's layout, so one copy does; elsewhere
    // each word is reassembled and its bits reinterpreted, with no numeric conversion.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(dst, src, count * 4);
    } else {
        for (size_t i = 0; i < count; ++i) dst[i] = std::bit_cast<float>(readU32(src + i * 4));
    }
}

void writeFloats(uint8_t* dst, const float* src, size_t count) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(dst, src, count * 4);
    } else {
        for (size_t i = 0; i < count; ++i) writeU32(dst + i * 4, std::bit_cast<uint32_t>(src[i]));
    }
}

// Heights beyond this (100 km) are damage, not landscape: they draw as spikes.
constexpr float kMaxTerrainHeight = 1.0e5f;

// The one place where a file's grid enters the component. The caller must pass n × n heights and n
// × n × 4 weights, since the sizes are not checked here.
void applyGrid(TerrainComponent& t, uint32_t n, std::vector<float>&& heights, std::vector<uint8_t>&& splat) {
    size_t replaced = 0;
    // Bad heights are replaced one by one instead of refusing the file: infinity or 2.0e5 becomes
    // 0, while exactly 1.0e5 is kept.
    for (float& h : heights)
        if (!(std::fabs(h) <= kMaxTerrainHeight)) {  // NaN fails every comparison
            h = 0.0f;
            ++replaced;
        }
    if (replaced > 0)
        log(LogLevel::Warn, "Terrain : fichier {} : {} hauteur(s) non finie(s) ou hors limites remplacée(s) par 0",
            t.file.empty() ? std::string("(sans nom)") : t.file, replaced);
    t.resolution = static_cast<int32_t>(n);
    t.heights = std::move(heights);
    t.splat = std::move(splat);
    t.loaded = true;
    t.modified = false;
    // A new grid makes everything on the GPU stale, so all three flags are raised for the next
    // TerrainSystem::update.
    t.rebuildAll = true;
    t.splatDirty = true;
    t.materialDirty = true;
}

// Reads the grid from the file, checking the header before allocating.
TerrainFileStatus readGrid(const std::filesystem::path& path, TerrainComponent& t) {
    // The error_code overloads turn a missing or inaccessible path into a status instead of an
    // exception.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return TerrainFileStatus::Unreadable;
    const uint64_t fileSize = std::filesystem::file_size(path, ec);
    if (ec) return TerrainFileStatus::Unreadable;
    std::ifstream in(path, std::ios::binary);
    if (!in) return TerrainFileStatus::Unreadable;
    uint8_t header[kTerrainFileHeaderSize] = {};
    in.read(reinterpret_cast<char*>(header), sizeof(header));
    uint32_t n = 0;
    // gcount is the number of bytes really read, so a file that ends inside the header is refused
    // even though the array was zero-filled.
    const TerrainFileStatus status =
        checkTerrainFileHeader(header, static_cast<size_t>(in.gcount()), fileSize, n);
    if (status != TerrainFileStatus::Ok) return status;
    // N is at most 8193 here, so at most 67,125,249 points. Both blocks take points × 4 bytes: one
    // float, or four weights, per point.
    const size_t points = static_cast<size_t>(n) * n;
    std::vector<float> heights(points);
    std::vector<uint8_t> splat(points * 4);
    const auto want = static_cast<std::streamsize>(points * 4);
    if constexpr (std::endian::native == std::endian::little) {
        in.read(reinterpret_cast<char*>(heights.data()), want);
        // The length was measured before the read, so each block is still checked for a short
        // read; t is not touched until both have arrived.
        if (in.gcount() != want) return TerrainFileStatus::Unreadable;
    } else {
        std::vector<uint8_t> raw(points * 4);
        in.read(reinterpret_cast<char*>(raw.data()), want);
        if (in.gcount() != want) return TerrainFileStatus::Unreadable;
        readFloats(raw.data(), heights.data(), points);
    }
    in.read(reinterpret_cast<char*>(splat.data()), static_cast<std::streamsize>(splat.size()));
    if (in.gcount() != static_cast<std::streamsize>(splat.size())) return TerrainFileStatus::Unreadable;
    applyGrid(t, n, std::move(heights), std::move(splat));
    return TerrainFileStatus::Ok;
}

}  // namespace

TerrainFileStatus checkTerrainFileHeader(const uint8_t* header, size_t headerBytes, uint64_t fileSize,
                                         uint32_t& n) {
    // The length tests come first, so the magic is compared only when all 16 header bytes are
    // there.
    if (headerBytes < kTerrainFileHeaderSize || fileSize < kTerrainFileHeaderSize ||
        std::memcmp(header, kMagic, 4) != 0)
        return TerrainFileStatus::Unreadable;
    const uint32_t version = readU32(header + 4);
    // A grid of 2 points per side needs 16 + 8 × 4 = 48 bytes: a 47-byte file is refused, and a
    // longer one passes with its extra bytes ignored.
    const uint32_t points = readU32(header + 8);
    // The limit comes before the product, which is taken in 64 bits.
    if (version != kTerrainFileVersion || points < 2 || points > kMaxTerrainFileResolution ||
        fileSize < terrainFileSize(points))
        return TerrainFileStatus::BadVersion;
    // Written on success only; callers must not use n after another status.
    n = points;
    return TerrainFileStatus::Ok;
}

std::vector<uint8_t> encodeTerrainFile(const TerrainComponent& t) {
    if (!t.hasHeights()) return {};
    const uint32_t n = static_cast<uint32_t>(t.resolution);
    const size_t points = static_cast<size_t>(n) * n;
    std::vector<uint8_t> bytes(static_cast<size_t>(terrainFileSize(n)), 0);
    std::memcpy(bytes.data(), kMagic, 4);
    writeU32(bytes.data() + 4, kTerrainFileVersion);
    writeU32(bytes.data() + 8, n);
    writeU32(bytes.data() + 12, std::bit_cast<uint32_t>(t.size));
    writeFloats(bytes.data() + kTerrainFileHeaderSize, t.heights.data(), points);
    // Weights missing from a short splat stay at the buffer's zero fill and extra ones are cut, so
    // the file has the length its header implies.
    std::memcpy(bytes.data() + kTerrainFileHeaderSize + points * 4, t.splat.data(),
                std::min(t.splat.size(), points * 4));
    return bytes;
}

// The whole file is in memory, so size serves both as header bytes and as file length. Once the
// check passes, data holds at least 16 + 8 × n × n bytes and the offsets below stay inside it.
TerrainFileStatus decodeTerrainFile(const uint8_t* data, size_t size, TerrainComponent& t) {
    uint32_t n = 0;
    const TerrainFileStatus status = checkTerrainFileHeader(data, size, size, n);
    if (status != TerrainFileStatus::Ok) return status;
    const size_t points = static_cast<size_t>(n) * n;
    std::vector<float> heights(points);
    readFloats(data + kTerrainFileHeaderSize, heights.data(), points);
    // For n = 64 the heights take 16384 bytes, so the weights run from byte 16400 to 32784.
    const uint8_t* s = data + kTerrainFileHeaderSize + points * 4;
    applyGrid(t, n, std::move(heights), std::vector<uint8_t>(s, s + points * 4));
    return TerrainFileStatus::Ok;
}

// Does not test whether the result lies inside the root; terrainFilePath adds that.
std::filesystem::path resolveTerrainPath(const std::filesystem::path& assetRoot, const std::string& assetPath) {
    const std::filesystem::path p = pathFromUtf8(assetPath);
    return p.is_absolute() ? p : assetRoot / p;
}

std::optional<std::filesystem::path> terrainFilePath(const std::filesystem::path& assetRoot,
                                                     const std::string& assetPath) {
    if (assetPath.empty()) return std::nullopt;
    std::error_code ec;
    // weakly_canonical accepts parts that do not exist yet, so a file about to be created can be
    // checked too. Root and file are brought to the same form, with ".." and links resolved,
    // before they are compared: "terrains/../../a.zvterrain" lands outside and is refused.
    const std::filesystem::path root =
        std::filesystem::weakly_canonical(assetRoot.empty() ? std::filesystem::path(".") : assetRoot, ec);
    if (ec) return std::nullopt;
    const std::filesystem::path full = std::filesystem::weakly_canonical(resolveTerrainPath(root, assetPath), ec);
    // The root itself is a folder, never a terrain file.
    if (ec || full == root || !isPathInside(full, root)) return std::nullopt;
    return full;
}

std::string terrainFileBaseName(const std::string& baseName) {
    std::string name = baseName;
    // Works on bytes, so a two-byte UTF-8 letter gives two underscores: "é 1" becomes "___1". Dots
    // and slashes go too, so the name cannot add a folder.
    for (char& c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-';
        if (!keep) c = '_';
    }
    return name.empty() ? std::string("terrain") : name;
}

bool loadTerrainFile(const std::filesystem::path& assetRoot, TerrainComponent& t) {
    // A resolution of 100 becomes 128 for the flat grid; a file that loads replaces it with its
    // own N.
    t.resolution = static_cast<int32_t>(flatTerrainResolution(t.resolution));
    if (t.file.empty()) {
        t.resetFlat();
        return true;
    }
    const std::optional<std::filesystem::path> path = terrainFilePath(assetRoot, t.file);
    const TerrainFileStatus status = path ? readGrid(*path, t) : TerrainFileStatus::Unreadable;
    if (status == TerrainFileStatus::Ok) return true;
    if (status == TerrainFileStatus::Unreadable)
        log(LogLevel::Warn, "Terrain : fichier {} illisible, terrain plat", t.file);
    else
        log(LogLevel::Warn, "Terrain : fichier {} d'une version inconnue, terrain plat", t.file);
    t.resetFlat();
    // The flat grid stands in for the file; only an edit may replace the file.
    t.modified = false;
    return false;
}

bool saveTerrainFile(const std::filesystem::path& assetRoot, TerrainComponent& t, const std::string& baseName) {
    if (!t.hasHeights()) return false;
    if (t.file.empty()) {
        const std::string name = terrainFileBaseName(baseName);
        std::string candidate = "terrains/" + name + ".zvterrain";
        std::error_code ec;
        // Numbering starts at 2: with "Hill" taken, the next candidate is
        // "terrains/Hill-2.zvterrain".
        for (uint64_t k = 2; std::filesystem::exists(resolveTerrainPath(assetRoot, candidate), ec); ++k)
            candidate = fmt::format("terrains/{}-{}.zvterrain", name, k);
        // The name stays on the component even when the write below fails, so the next save aims
        // at the same file.
        t.file = candidate;
    }
    const std::optional<std::filesystem::path> target = terrainFilePath(assetRoot, t.file);
    const std::vector<uint8_t> bytes = encodeTerrainFile(t);
    bool ok = target.has_value();
    if (ok) {
        std::error_code ec;
        std::filesystem::create_directories(target->parent_path(), ec);
        ok = writeFileAtomically(*target, bytes.data(), bytes.size());
    }
    if (!ok) {
        // target is empty when the path was refused, so the message uses the unchecked path.
        log(LogLevel::Error, "Terrain : impossible d'écrire {}", pathToUtf8(resolveTerrainPath(assetRoot, t.file)));
        return false;
    }
    // Cleared only after a successful write, so a failed save leaves the terrain marked as it was.
    t.modified = false;
    return true;
}

}  // namespace zv
