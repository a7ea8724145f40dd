/*
 * Reads a model file through Assimp and rebuilds it as the engine's Model: nodes, meshes, skins,
 * materials and animation clips. loadFbxModel first has readFbxScene parse the file, with side
 * files filtered and cleaned by GuardedIOSystem, then buildFbxModel converts the scene with one
 * FbxImport object. That object holds the caches and the node index shared by the steps, so
 * nodes() must run before the model bounds and animations(). For ".fbx" files positions, rotations
 * and scales pass through AxisConversion; other formats keep the identity conversion. Damaged
 * parts are mostly dropped or repaired with a warning instead of failing the import.
 */
#include "assets/FbxImport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/DefaultIOSystem.h>
#include <assimp/MemoryIOWrapper.h>
#include <assimp/Importer.hpp>

#include "assets/GltfImport.h"
#include "assets/ModelResources.h"
#include "core/Files.h"
#include "core/Log.h"
#include "render/MeshData.h"
#include "render/Renderer.h"

namespace zv {

namespace {

// The change of basis from the file's axes and unit to ours (right-handed,
// Y up, metres): a signed axis permutation R times a uniform scale s.
struct AxisConversion {
    // Row i tells which file axis, with its sign, becomes our axis i. The defaults leave
    // coordinates unchanged.
    float r[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    float s = 1.0f;
    bool identity = true;
    bool mirrored = false;  // det R < 0: triangle winding flips

    Vec3 rotate(Vec3 v) const {
        return {r[0][0] * v.x + r[0][1] * v.y + r[0][2] * v.z, r[1][0] * v.x + r[1][1] * v.y + r[1][2] * v.z,
                r[2][0] * v.x + r[2][1] * v.y + r[2][2] * v.z};
    }
    // Positions take the unit scale; directions such as normals go through rotate alone and keep
    // their length.
    Vec3 point(Vec3 v) const { return rotate(v) * s; }
    // A scale along the file's axes, along ours.
    Vec3 scale(Vec3 v) const {
        // Absolute values, because a flipped axis must not turn a scale factor negative. When the
        // file's Z is our Y and its Y is our Z, a scale of (1, 2, 3) becomes (1, 3, 2).
        return {std::fabs(r[0][0]) * v.x + std::fabs(r[0][1]) * v.y + std::fabs(r[0][2]) * v.z,
                std::fabs(r[1][0]) * v.x + std::fabs(r[1][1]) * v.y + std::fabs(r[1][2]) * v.z,
                std::fabs(r[2][0]) * v.x + std::fabs(r[2][1]) * v.y + std::fabs(r[2][2]) * v.z};
    }
    Mat4 matrix(float scaleBy) const {
        Mat4 m;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) m.at(i, j) = r[i][j] * scaleBy;
        return m;
    }
    Quat rotation(Quat q) const {
        if (identity) return q;
        // R may be a mirror, which no quaternion can express, so the change of basis is done on
        // matrices. R Q R^T is a proper rotation again, since the two determinants cancel out.
        const Mat4 rm = matrix(1.0f);
        Mat4 rt;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) rt.at(i, j) = r[j][i];
        return quatFromMatrix(rm * Mat4::fromQuat(q) * rt);
    }
    // C M C^-1 for a matrix acting on the file's space.
    Mat4 conjugate(const Mat4& m) const {
        if (identity) return m;
        // R is orthogonal, so the inverse of s·R is its transpose divided by s. The linear part of
        // the result carries no unit scale; only the translation does.
        Mat4 inv;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) inv.at(i, j) = r[j][i] / s;
        return matrix(s) * m * inv;
    }
};

AxisConversion fbxAxes(const aiScene& scene) {
    AxisConversion c;
    const aiMetadata* meta = scene.mMetaData;
    if (!meta) return c;
    // Values used for keys the metadata lacks: Y up, Z to the front, X across, all positive.
    int32_t up = 1, upSign = 1, front = 2, frontSign = 1, coord = 0, coordSign = 1;
    meta->Get("UpAxis", up);
    meta->Get("UpAxisSign", upSign);
    meta->Get("FrontAxis", front);
    meta->Get("FrontAxisSign", frontSign);
    meta->Get("CoordAxis", coord);
    meta->Get("CoordAxisSign", coordSign);
    float unit = 1.0f;  // centimetres per file unit
    double unitDouble = 0;
    // A metadata Get fails when the stored type differs from the one asked for, so the factor is
    // tried as a float and then as a double.
    if (!meta->Get("UnitScaleFactor", unit) && meta->Get("UnitScaleFactor", unitDouble)) unit = float(unitDouble);
    const auto valid = [](int32_t a) { return a >= 0 && a <= 2; };
    // Three different axes are required. With a repeated or out-of-range one the matrix would be
    // singular, so the identity axes stay.
    if (valid(up) && valid(front) && valid(coord) && up != front && up != coord && front != coord) {
        for (auto& row : c.r)
            for (float& v : row) v = 0;
        // A file with Z up, front axis Y with a negative sign and X across maps (x, y, z) to (x,
        // z, -y).
        c.r[0][coord] = coordSign < 0 ? -1.0f : 1.0f;
        c.r[1][up] = upSign < 0 ? -1.0f : 1.0f;
        c.r[2][front] = frontSign < 0 ? -1.0f : 1.0f;
    }
    // The factor counts centimetres: 1 gives 0.01 and 100 gives 1. Zero, negative or non-finite
    // values keep the scale at 1.
    if (std::isfinite(unit) && unit > 0) c.s = unit / 100.0f;
    // The determinant of a signed permutation is 1 or -1, and -1 means that handedness changes.
    const float det = c.r[0][0] * (c.r[1][1] * c.r[2][2] - c.r[1][2] * c.r[2][1]) -
                      c.r[0][1] * (c.r[1][0] * c.r[2][2] - c.r[1][2] * c.r[2][0]) +
                      c.r[0][2] * (c.r[1][0] * c.r[2][1] - c.r[1][1] * c.r[2][0]);
    c.mirrored = det < 0;
    // Three ones on the diagonal are enough to recognise the identity, because each row has a
    // single non-zero entry.
    c.identity = c.s == 1.0f && c.r[0][0] == 1 && c.r[1][1] == 1 && c.r[2][2] == 1;
    return c;
}

Mat4 toMat4(const aiMatrix4x4& a) {
    Mat4 m;
    // Assimp lays its sixteen members out row after row, from a1 to d4, so they can be read as one
    // array.
    const float* rows = &a.a1;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m.at(r, c) = rows[r * 4 + c];
    return m;
}

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

std::string fileNamePart(const std::string& stored) {
    // Either separator counts on any platform, as stored names often come from another system:
    // "C:\tex\wood.png" gives "wood.png".
    const size_t cut = stored.find_last_of("/\\");
    return cut == std::string::npos ? stored : stored.substr(cut + 1);
}

// A word separator inside a line of OBJ or MTL text.
bool blank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r'; }

// The library's material-library reader dereferences a missing material when
// a texture statement comes before the first "newmtl", and a control byte at
// the start of a line makes it skip that whole line, "newmtl" included. So
// control bytes other than tab, CR and LF become blanks, and texture
// statements that belong to no material become comments.
void cleanMaterialLibrary(std::vector<uint8_t>& text) {
    // Done over the whole text before lines are examined, so that a keyword hidden behind a
    // control byte is recognised below.
    for (uint8_t& c : text)
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) c = ' ';
    size_t line = 0;
    while (line < text.size()) {
        size_t start = line;
        while (start < text.size() && blank(text[start])) ++start;
        size_t end = start;
        while (end < text.size() && !blank(text[end]) && text[end] != '\n') ++end;
        std::string word;
        for (size_t i = start; i < end; ++i) word += static_cast<char>(std::tolower(text[i]));
        // From the first "newmtl" on, texture statements have a material, so the rest of the text
        // is left as it is.
        if (word == "newmtl") return;
        // rfind at position 0 is a test for the prefix, which covers "map_Kd", "map_Bump" and the
        // like.
        if (word.rfind("map_", 0) == 0 || word == "bump" || word == "disp" || word == "norm" || word == "decal")
            text[start] = '#';
        while (end < text.size() && text[end] != '\n') ++end;
        // On a last line without a newline this goes past the size, which ends the loop.
        line = end + 1;
    }
}

// The library cuts each polygon into ears in quadratic time (a face of
// 100 000 corners takes a minute); faces with more corners than this are cut
// into a fan here instead.
constexpr size_t kMaxFaceCorners = 1024;

// Rewrites the OBJ text's oversized faces as fans; returns how many there were.
size_t fanHugeFaces(std::vector<uint8_t>& text) {
    std::string out;
    // copied is the first byte not yet carried over to out; text between two oversized faces is
    // appended in one piece when the next one is met.
    size_t huge = 0, copied = 0, line = 0;
    while (line < text.size()) {
        size_t end = line;
        while (end < text.size() && text[end] != '\n') ++end;
        std::vector<std::pair<size_t, size_t>> words;  // [begin, end) of each word
        for (size_t i = line; i < end;) {
            while (i < end && blank(text[i])) ++i;
            const size_t w = i;
            while (i < end && !blank(text[i])) ++i;
            if (i > w) words.emplace_back(w, i);
        }
        // The first word is the "f" itself, so a face is oversized when it has more than the limit
        // plus one words: 1026 words are 1025 corners.
        if (words.size() > kMaxFaceCorners + 1 && words[0].second - words[0].first == 1 && text[words[0].first] == 'f') {
            ++huge;
            out.append(text.begin() + std::ptrdiff_t(copied), text.begin() + std::ptrdiff_t(line));
            const auto word = [&](size_t k) {
                return std::string(reinterpret_cast<const char*>(text.data()) + words[k].first,
                                   words[k].second - words[k].first);
            };
            const std::string first = word(1);
            // Each triangle joins the first corner to two neighbouring ones, so 1025 corners give
            // 1023 lines. The corner words are copied whole, which keeps their texture and normal
            // indices.
            for (size_t k = 2; k + 1 < words.size(); ++k) out += "f " + first + " " + word(k) + " " + word(k + 1) + "\n";
            // The newline of the replaced face is skipped as well, as each new line brings its
            // own; the minimum covers a last line without one.
            copied = std::min(end + 1, text.size());
        }
        line = end + 1;
    }
    if (huge == 0) return 0;
    out.append(text.begin() + std::ptrdiff_t(copied), text.end());
    // Runs only when something was replaced; otherwise the buffer keeps its original bytes.
    text.assign(out.begin(), out.end());
    return huge;
}

// Side files (".mtl", external textures) come only from inside the asset root.
class GuardedIOSystem final : public Assimp::DefaultIOSystem {
public:
    explicit GuardedIOSystem(std::filesystem::path root) : m_root(std::move(root)) {}
    bool Exists(const char* file) const override {
        std::error_code ec;
        // Applies the same root test as Open, so a file outside the root looks absent to the
        // library.
        return inside(file) && std::filesystem::is_regular_file(pathFromUtf8(file), ec);
    }
    Assimp::IOStream* Open(const char* file, const char* mode) override {
        if (!inside(file)) {
            log(LogLevel::Warn, "Import : fichier « {} » refusé : il sort du dossier des ressources", file);
            return nullptr;
        }
        if (mode && mode[0] != 'r') return Assimp::DefaultIOSystem::Open(file, mode);
        // Read through the engine's reader: only regular files, never a pipe that blocks.
        std::optional<std::vector<uint8_t>> bytes = readFileBytes(pathFromUtf8(file));
        if (!bytes) return nullptr;
        const std::string extension = lowerExtension(pathFromUtf8(file));
        // Both repairs work on the copy in memory; the file on disk is never changed.
        if (extension == ".mtl") cleanMaterialLibrary(*bytes);
        if (extension == ".obj")
            if (const size_t huge = fanHugeFaces(*bytes); huge > 0 && m_fanned.insert(file).second)
                log(LogLevel::Warn, "Import : {} face(s) de plus de {} coins découpée(s) en éventail : {}", huge,
                    kMaxFaceCorners, file);
        // The stream is created as owner of this buffer and frees it with delete[], so it must
        // come from new[]; the vector's own memory goes away at the end of this call.
        auto* copy = new uint8_t[bytes->size()];
        if (!bytes->empty()) std::memcpy(copy, bytes->data(), bytes->size());
        return new Assimp::MemoryIOStream(copy, bytes->size(), true);
    }

private:
    // A null name counts as outside.
    bool inside(const char* file) const { return file && isPathInside(pathFromUtf8(file), m_root); }
    std::filesystem::path m_root;
    std::set<std::string> m_fanned;  // the library opens a file more than once: one warning
};

struct FbxImport {
    // The scene, resources and model are held by reference, so they must outlive this object.
    const aiScene& scene;
    std::filesystem::path folder;
    std::filesystem::path root;  // asset root: textures outside it are never read
    ModelResources& resources;
    Model& model;
    AxisConversion axes;
    bool fbx = true;
    // Keyed by stored name and colour space. A null handle is kept too, so a texture that failed
    // is not tried again for another material.
    std::map<std::pair<std::string, bool>, rhi::TextureHandle> textures;
    std::unordered_map<unsigned, MaterialHandle> materials;
    MaterialHandle defaultMaterial;
    // One list per model mesh, in the same order as model.meshes, with one box per primitive kept.
    std::vector<std::vector<Aabb>> primitiveBounds;
    std::unordered_map<std::string, int32_t> nodeByName;  // first node of each name
    // One model mesh per distinct list of Assimp meshes a node draws.
    std::map<std::vector<unsigned>, int32_t> meshByList;
    // Runs parallel to model.meshes: the index of the mesh's skin, or -1 without bones.
    std::vector<int32_t> skinOfMesh;
    size_t repairedNormals = 0;
    size_t skippedPrimitives = 0;  // points and lines
    std::set<std::string> lookedUp;  // texture names already searched for

    FbxImport(const aiScene& s, std::filesystem::path dir, ModelResources& r, Model& m)
        : scene(s), folder(std::move(dir)), resources(r), model(m) {}

    rhi::TextureHandle texture(const aiMaterial& mat, aiTextureType type, bool srgb, ModelTextureRef::Slot slot,
                               std::vector<ModelTextureRef>& refs) {
        aiString path;
        if (mat.GetTextureCount(type) == 0 || mat.GetTexture(type, 0, &path) != AI_SUCCESS || path.length == 0)
            return {};
        const std::string stored = path.C_Str();
        const auto key = std::make_pair(stored, srgb);
        if (auto it = textures.find(key); it != textures.end()) return it->second;
        rhi::TextureHandle handle;
        ModelTextureRef ref;
        ref.slot = slot;
        ref.srgb = srgb;
        // A file that is there but cannot be used was reported by the texture
        // reader: it is not also "introuvable", and the same file is not tried twice.
        bool found = false;
        // An image inside the model has priority; files on disk are tried only when it gives no
        // usable handle.
        if (const aiTexture* embedded = scene.GetEmbeddedTexture(stored.c_str())) {
            // Only encoded images (height 0) can go to the texture pipeline.
            if (embedded->mHeight == 0 && embedded->pcData) {
                TextureSource source;
                source.data = reinterpret_cast<const uint8_t*>(embedded->pcData);
                // For an encoded image, with height 0, Assimp stores the number of bytes in the
                // width.
                source.size = embedded->mWidth;
                source.srgb = srgb;
                source.name = fileNamePart(stored);
                handle = resources.createTexture(source);
                found = true;
            }
        }
        if (!handle) {
            for (const std::filesystem::path& c : candidates(stored)) {
                std::error_code ec;
                if (!std::filesystem::is_regular_file(c, ec)) continue;
                if (!isPathInside(c, root)) {
                    log(LogLevel::Warn, "Texture « {} » refusée : elle sort du dossier des ressources", pathToUtf8(c));
                    continue;
                }
                found = true;
                // Set before decoding, so a file that exists but cannot be decoded still leaves a
                // reference with its path. When several candidates fail, the last one tried is
                // named.
                ref.file = pathToUtf8(c);
                TextureSource source;
                source.file = c;
                source.srgb = srgb;
                source.name = fileNamePart(stored);
                handle = resources.createTexture(source);
                // The first candidate that decodes wins; after a failure the next place is tried.
                if (handle) break;
            }
        }
        // Once per name, whichever slots and colour spaces ask for it.
        if (lookedUp.insert(stored).second && !handle && !found)
            log(LogLevel::Warn, "Texture introuvable : {}", stored);
        if (handle || !ref.file.empty()) refs.push_back(ref);
        // Stored after the search whatever its outcome, which the early return at the top depends
        // on.
        textures[key] = handle;
        return handle;
    }

    // The files a texture name stored in the model may stand for, in search order, each once.
    std::vector<std::filesystem::path> candidates(const std::string& stored) const {
        // For a model in "m", the name "..\tex\a.png" gives "tex/a.png", "m/a.png" and
        // "m/textures/a.png", in that order. An absolute name is tried last, after the folders
        // beside the model.
        std::string slashed = stored;
        for (char& c : slashed)
            if (c == '\\') c = '/';
        const std::filesystem::path asGiven = pathFromUtf8(slashed);
        const std::filesystem::path name = pathFromUtf8(fileNamePart(stored));
        const std::filesystem::path all[] = {asGiven.is_absolute() ? std::filesystem::path{} : folder / asGiven,
                                             folder / name, folder / "textures" / name,
                                             asGiven.is_absolute() ? asGiven : std::filesystem::path{}};
        std::vector<std::filesystem::path> out;
        for (const std::filesystem::path& c : all) {
            if (c.empty() || c.filename().empty()) continue;
            const std::filesystem::path normal = c.lexically_normal();
            // A bare name gives the same path as stored and as file name alone; comparing
            // normalised forms keeps just one of them.
            if (std::find(out.begin(), out.end(), normal) == out.end()) out.push_back(normal);
        }
        return out;
    }

    // Slots the engine does not draw (metalness, occlusion, opacity...) still
    // name files: a missing one is said as well, once per name.
    void warnMissingTextures(const aiMaterial& mat) {
        for (unsigned t = aiTextureType_NONE + 1; t <= AI_TEXTURE_TYPE_MAX; ++t) {
            const aiTextureType type = aiTextureType(t);
            for (unsigned i = 0; i < mat.GetTextureCount(type); ++i) {
                aiString path;
                if (mat.GetTexture(type, i, &path) != AI_SUCCESS || path.length == 0) continue;
                const std::string stored = path.C_Str();
                // Names already handled by texture() are in this set, so this check must run after
                // the material's drawn slots were requested; otherwise it would claim their names
                // first and silence their own warning.
                if (!lookedUp.insert(stored).second || scene.GetEmbeddedTexture(stored.c_str())) continue;
                bool there = false;
                for (const std::filesystem::path& c : candidates(stored)) {
                    std::error_code ec;
                    there = there || (std::filesystem::is_regular_file(c, ec) && isPathInside(c, root));
                }
                if (!there) log(LogLevel::Warn, "Texture introuvable : {}", stored);
            }
        }
    }

    rhi::TextureHandle firstTexture(const aiMaterial& mat, aiTextureType a, aiTextureType b, bool srgb,
                                    ModelTextureRef::Slot slot, std::vector<ModelTextureRef>& refs) {
        const rhi::TextureHandle t = texture(mat, a, srgb, slot, refs);
        // Slot b is a substitute only when slot a names nothing. A texture named in a that failed
        // to load gives a null handle and does not fall back to b.
        if (t || mat.GetTextureCount(a) > 0) return t;
        return texture(mat, b, srgb, slot, refs);
    }

    MaterialHandle material(unsigned index) {
        const aiMaterial* src = index < scene.mNumMaterials ? scene.mMaterials[index] : nullptr;
        aiString name;
        if (src) src->Get(AI_MATKEY_NAME, name);
        // Assimp invents this material for parts that have none.
        if (!src || std::strcmp(name.C_Str(), AI_DEFAULT_MATERIAL_NAME) == 0) {
            // Created on first need and then shared by the parts without a material of their own;
            // it stays out of the materials map.
            if (!defaultMaterial) {
                Material m;
                m.name = "FBX (défaut)";
                m.roughness = 0.6f;
                defaultMaterial = resources.createMaterial(m);
            }
            return defaultMaterial;
        }
        if (auto it = materials.find(index); it != materials.end()) return it->second;
        const aiMaterial& mat = *src;
        std::vector<ModelTextureRef> refs;
        Material m;
        m.name = name.C_Str();
        aiColor4D color;
        // The base colour is preferred and the diffuse one is used when it is absent. Alpha starts
        // at 1 and is set from the opacity further down.
        if (mat.Get(AI_MATKEY_BASE_COLOR, color) == AI_SUCCESS || mat.Get(AI_MATKEY_COLOR_DIFFUSE, color) == AI_SUCCESS)
            m.baseColor = {color.r, color.g, color.b, 1.0f};
        m.baseColorTexture = firstTexture(mat, aiTextureType_BASE_COLOR, aiTextureType_DIFFUSE, true,
                                          ModelTextureRef::Slot::BaseColor, refs);
        float value = 0;
        m.metallic = mat.Get(AI_MATKEY_METALLIC_FACTOR, value) == AI_SUCCESS ? value : 0.0f;
        m.roughness = mat.Get(AI_MATKEY_ROUGHNESS_FACTOR, value) == AI_SUCCESS ? value : 0.6f;
        int shading = 0;
        if (fbx && mat.Get(AI_MATKEY_SHADING_MODEL, shading) == AI_SUCCESS &&
            (shading == aiShadingMode_Phong || shading == aiShadingMode_Gouraud)) {
            // These shading models describe no metal, so metalness is forced to 0 and roughness
            // kept within 0.35 to 0.9: a value of 0.1 becomes 0.35. This applies to ".fbx" files
            // only.
            m.metallic = 0;
            m.roughness = std::clamp(m.roughness, 0.35f, 0.9f);
        }
        m.normalTexture = firstTexture(mat, aiTextureType_NORMAL_CAMERA, aiTextureType_NORMALS, false,
                                       ModelTextureRef::Slot::Normal, refs);
        aiColor3D emissive(0, 0, 0);
        mat.Get(AI_MATKEY_COLOR_EMISSIVE, emissive);
        m.emissive = {emissive.r, emissive.g, emissive.b};
        m.emissiveIntensity = mat.Get(AI_MATKEY_EMISSIVE_INTENSITY, value) == AI_SUCCESS ? value : 1.0f;
        // A black emissive colour switches emission off, whatever intensity the file gives.
        if (emissive.r + emissive.g + emissive.b <= 0) m.emissiveIntensity = 0;
        m.emissiveTexture = firstTexture(mat, aiTextureType_EMISSION_COLOR, aiTextureType_EMISSIVE, true,
                                         ModelTextureRef::Slot::Emissive, refs);
        const bool hasEmissiveMap =
            mat.GetTextureCount(aiTextureType_EMISSION_COLOR) + mat.GetTextureCount(aiTextureType_EMISSIVE) > 0;
        // A material with an emissive map but zero intensity gets white at 1, even if the file
        // stored another colour. This must follow the step above, which is what sets the zero for
        // a black colour.
        if (hasEmissiveMap && m.emissiveIntensity == 0) {
            m.emissive = {1, 1, 1};
            m.emissiveIntensity = 1;
        }
        // An opacity just below 1, such as 0.9995, still counts as opaque, which keeps the
        // material out of the transparent ones. 0.5 gives alpha 0.5 and marks it transparent.
        if (mat.Get(AI_MATKEY_OPACITY, value) == AI_SUCCESS && value < 0.999f) {
            m.baseColor.w = std::clamp(value, 0.0f, 1.0f);
            m.transparent = true;
        }
        warnMissingTextures(mat);
        const MaterialHandle handle = resources.createMaterial(m);
        // The references could not name their material before it was created, so the handle is
        // filled in here and they then move to the model.
        for (ModelTextureRef& ref : refs) {
            ref.material = handle;
            model.textures.push_back(std::move(ref));
        }
        materials[index] = handle;
        return handle;
    }

    // One VertexSkin per vertex of the part: its four strongest weights (the
    // earlier one first among equals), joint 0 at full weight when it has none.
    static void appendSkin(const aiMesh& am, std::unordered_map<std::string, uint32_t>& jointOf,
                           std::vector<VertexSkin>& out) {
        // Assimp lists weights by bone, while the engine needs them by vertex, so they are
        // regrouped first.
        std::vector<std::vector<std::pair<uint32_t, float>>> influences(am.mNumVertices);
        for (unsigned b = 0; b < am.mNumBones; ++b) {
            const aiBone& bone = *am.mBones[b];
            // mesh() has entered the bones of its parts beforehand. A name missing from the map
            // would be added here as joint 0.
            const uint32_t joint = jointOf[bone.mName.C_Str()];
            for (unsigned w = 0; w < bone.mNumWeights; ++w) {
                const aiVertexWeight& vw = bone.mWeights[w];
                if (vw.mVertexId < am.mNumVertices) influences[vw.mVertexId].push_back({joint, vw.mWeight});
            }
        }
        for (unsigned i = 0; i < am.mNumVertices; ++i) {
            uint32_t joints[4] = {0, 0, 0, 0};
            float weights[4] = {0, 0, 0, 0};
            for (const auto& [joint, weight] : influences[i]) {
                // Written as a negation so that NaN is refused together with zero and negative
                // weights.
                if (!(weight > 0) || !std::isfinite(weight)) continue;
                for (int s = 0; s < 4; ++s) {
                    // Insertion into a descending list of four: with 0.4, 0.3, 0.2 and 0.1
                    // present, 0.5 takes the first place, the others move down and 0.1 falls out.
                    // Joints move in step with their weights.
                    if (weight > weights[s]) {
                        for (int k = 3; k > s; --k) {
                            weights[k] = weights[k - 1];
                            joints[k] = joints[k - 1];
                        }
                        weights[s] = weight;
                        joints[s] = joint;
                        break;
                    }
                }
            }
            // The list is sorted, so a zero in front means that the vertex has no influence at
            // all.
            if (weights[0] == 0) weights[0] = 1;
            out.push_back(packSkin(joints, weights));
        }
    }

    std::vector<ModelPrimitive> mesh(int32_t index, const std::vector<unsigned>& parts) {
        const aiMesh* first = parts.empty() ? nullptr : scene.mMeshes[parts[0]];
        const std::string meshName =
            first && first->mName.length ? std::string(first->mName.C_Str()) : fmt::format("mesh{}", index);
        // The node's skin: the union of the parts' bones, by name.
        std::vector<std::string> jointNames;
        std::unordered_map<std::string, uint32_t> jointOf;
        ModelSkin skin;
        for (unsigned p : parts) {
            const aiMesh* am = scene.mMeshes[p];
            for (unsigned b = 0; b < am->mNumBones; ++b) {
                const std::string bone = am->mBones[b]->mName.C_Str();
                // Parts that share a bone share its joint, and the inverse bind matrix comes from
                // the first part that names it.
                if (jointOf.count(bone)) continue;
                jointOf[bone] = uint32_t(skin.joints.size());
                const auto node = nodeByName.find(bone);
                // A bone that matches no node is attached to node 0, the root, so joint numbers
                // stay in line with the weights.
                skin.joints.push_back(node == nodeByName.end() ? 0 : node->second);
                skin.inverseBindMatrices.push_back(axes.conjugate(toMat4(am->mBones[b]->mOffsetMatrix)));
            }
        }
        if (!skin.joints.empty()) {
            // Writes a slot that nodes() must have added before calling; model.skins is measured
            // before the push, which makes it the new skin's index.
            skinOfMesh[size_t(index)] = int32_t(model.skins.size());
            model.skins.push_back(std::move(skin));
        }
        std::vector<ModelPrimitive> out;
        std::vector<Aabb> bounds;
        // Assimp splits a mesh wherever the material changes; the parts of one
        // material are drawn together, in the order materials first appear.
        std::vector<std::pair<unsigned, std::vector<const aiMesh*>>> groups;
        for (unsigned p : parts) {
            const aiMesh* am = scene.mMeshes[p];
            // Parts with materials 3, 1, 3 form two groups: material 3 with the first and third
            // part, then material 1 with the second.
            auto g = std::find_if(groups.begin(), groups.end(),
                                  [&](const auto& group) { return group.first == am->mMaterialIndex; });
            if (g == groups.end()) g = groups.insert(groups.end(), {am->mMaterialIndex, {}});
            g->second.push_back(am);
        }
        const bool skinned = skinOfMesh[size_t(index)] >= 0;
        for (size_t j = 0; j < groups.size(); ++j) {
            // The key uses the group's position, not the number of primitives kept, so a group
            // that is dropped does not rename those after it.
            const std::string key = modelMeshKey(model.path, meshName, j);
            MeshData mesh;
            bool nonFinite = false;
            size_t bad = 0;
            for (const aiMesh* part : groups[j].second) {
                const aiMesh& am = *part;
                // The scene was read with parts sorted by primitive type, so a part without the
                // triangle flag holds only points or lines.
                if (!(am.mPrimitiveTypes & aiPrimitiveType_TRIANGLE)) {
                    skippedPrimitives += am.mNumFaces;  // points and lines are not drawn
                    continue;
                }
                if (am.mNumFaces == 0 || am.mNumVertices == 0 || !am.mVertices) continue;
                // Face indices count from the start of their own part. After a first part of 100
                // vertices, index 5 of the second becomes 105.
                const uint32_t base = uint32_t(mesh.vertices.size());
                mesh.vertices.resize(base + size_t(am.mNumVertices));
                for (unsigned i = 0; i < am.mNumVertices; ++i) {
                    Vertex& v = mesh.vertices[base + i];
                    v.position = axes.point({am.mVertices[i].x, am.mVertices[i].y, am.mVertices[i].z});
                    nonFinite = nonFinite || !finite(v.position);
                    // Turned without the unit scale, so lengths stay as stored. A part without
                    // normals gets the up direction.
                    v.normal = am.mNormals ? axes.rotate({am.mNormals[i].x, am.mNormals[i].y, am.mNormals[i].z})
                                           : Vec3{0, 1, 0};
                    // A non-finite normal is rebuilt from the faces, as a zero one.
                    if (!finite(v.normal)) v.normal = {0, 0, 0};
                    v.u = 0;
                    // The same result as a stored coordinate of (0, 0), as V is flipped below: a
                    // stored 0.25 becomes 0.75.
                    v.v = 1;
                    if (am.mTextureCoords[0] && std::isfinite(am.mTextureCoords[0][i].x) &&
                        std::isfinite(am.mTextureCoords[0][i].y)) {
                        v.u = am.mTextureCoords[0][i].x;
                        v.v = 1.0f - am.mTextureCoords[0][i].y;
                    }
                    v.tangent = {1, 0, 0, 1};
                }
                for (unsigned f = 0; f < am.mNumFaces; ++f) {
                    const aiFace& face = am.mFaces[f];
                    if (face.mNumIndices != 3) {
                        ++skippedPrimitives;
                        continue;
                    }
                    const uint32_t a = face.mIndices[0], b = face.mIndices[1], c = face.mIndices[2];
                    // Compared with the part's own count before base is added; afterwards a bad
                    // index could fall on another part's vertex and pass unnoticed.
                    if (a >= am.mNumVertices || b >= am.mNumVertices || c >= am.mNumVertices) {
                        ++bad;
                        continue;
                    }
                    // A mirrored basis reverses the corner order on screen; exchanging two corners
                    // restores the facing.
                    if (axes.mirrored)
                        mesh.indices.insert(mesh.indices.end(), {base + a, base + c, base + b});
                    else
                        mesh.indices.insert(mesh.indices.end(), {base + a, base + b, base + c});
                }
                // Runs once for each part that added vertices, which keeps mesh.skin as long as
                // mesh.vertices. In a skinned mesh a part without bones still gets its entries, on
                // joint 0.
                if (skinned) appendSkin(am, jointOf, mesh.skin);
            }
            if (nonFinite) {
                log(LogLevel::Warn, "Import : primitive {} aux positions non finies, ignorée", key);
                // One non-finite position drops the whole group, unlike a bad index, which costs
                // only its triangle.
                continue;
            }
            if (bad)
                log(LogLevel::Warn, "Import : primitive {} : {} triangles aux indices invalides, ignorés", key, bad);
            if (mesh.indices.empty()) continue;
            repairedNormals += mesh.repairNormals();
            mesh.computeTangents();
            mesh.computeBounds();
            const MeshHandle handle = resources.createMesh(mesh, key, key);
            if (!handle) continue;  // the renderer found nothing it could draw
            // The material is asked for only once the mesh exists, so groups that are not drawn
            // create none. The box is added in the same pass to keep both lists parallel.
            out.push_back({handle, material(groups[j].first)});
            bounds.push_back(mesh.bounds);
        }
        // Added even when no primitive was kept, otherwise the boxes of later meshes would shift
        // by one.
        primitiveBounds.push_back(std::move(bounds));
        return out;
    }

    void nodes(const std::filesystem::path& file) {
        // Pre-order walk, parents before children, without recursion.
        std::vector<std::pair<const aiNode*, int32_t>> stack{{scene.mRootNode, -1}};
        // One entry per node, in the order of model.nodes, kept for the second loop.
        std::vector<std::vector<unsigned>> lists;
        while (!stack.empty()) {
            const auto [node, parent] = stack.back();
            stack.pop_back();
            // The node's index is fixed before its children are stacked, as they store it as their
            // parent.
            const int32_t index = int32_t(model.nodes.size());
            ModelNode n;
            // The root is named after the file, not after the name stored in the scene.
            n.name = node == scene.mRootNode ? pathToUtf8(file.stem()) : std::string(node->mName.C_Str());
            aiVector3D s, t;
            aiQuaternion q;
            node->mTransformation.Decompose(s, q, t);
            n.translation = axes.point({t.x, t.y, t.z});
            n.rotation = axes.rotation(normalize(Quat{q.x, q.y, q.z, q.w}));
            n.scale = axes.scale({s.x, s.y, s.z});
            if (!finite(n.translation) || !finite(n.scale) || !std::isfinite(n.rotation.w)) {
                log(LogLevel::Warn, "Import : nœud « {} » à la transformation non finie, remise à l'identité", n.name);
                // The three parts are reset together, even when only one of them is non-finite.
                n.translation = {0, 0, 0};
                n.rotation = {0, 0, 0, 1};
                n.scale = {1, 1, 1};
            }
            n.parent = parent;
            std::vector<unsigned> list;
            // Indices beyond the scene's meshes are dropped here, which lets mesh() use the list
            // without testing it again.
            for (unsigned m = 0; m < node->mNumMeshes; ++m)
                if (node->mMeshes[m] < scene.mNumMeshes) list.push_back(node->mMeshes[m]);
            lists.push_back(std::move(list));
            // emplace ignores a repeated name, so bones and animation channels go to the first
            // node that carries it.
            nodeByName.emplace(n.name, index);
            if (parent < 0) model.roots.push_back(index);
            model.nodes.push_back(std::move(n));
            // Stacked from last to first, so they come off in file order: for children A, B, C, A
            // and everything below it are finished before B.
            for (unsigned c = node->mNumChildren; c-- > 0;) stack.push_back({node->mChildren[c], index});
        }
        // Meshes once every node has its index (bones name nodes).
        for (size_t i = 0; i < lists.size(); ++i) {
            if (lists[i].empty()) continue;
            // Nodes that draw the same list of parts share one model mesh. The index is taken from
            // the current size, so the mesh must be pushed before the next list is looked up.
            auto [it, added] = meshByList.emplace(lists[i], int32_t(model.meshes.size()));
            if (added) {
                // The slot must exist before mesh() runs, which fills it in when the parts have
                // bones.
                skinOfMesh.push_back(-1);
                model.meshes.push_back(mesh(it->second, lists[i]));
            }
            model.nodes[i].mesh = it->second;
            model.nodes[i].skin = skinOfMesh[size_t(it->second)];
        }
    }

    void animations() {
        for (unsigned a = 0; a < scene.mNumAnimations; ++a) {
            const aiAnimation& src = *scene.mAnimations[a];
            AnimationClip clip;
            clip.name = src.mName.length ? std::string(src.mName.C_Str()) : fmt::format("Animation {}", a);
            // "Armature|Walk" becomes "Walk". A name that ends with the bar is kept whole, as
            // nothing would be left of it.
            if (const size_t bar = clip.name.rfind('|'); bar != std::string::npos && bar + 1 < clip.name.size())
                clip.name = clip.name.substr(bar + 1);
            // A file that states no rate is read at 25 ticks per second.
            const double ticks = src.mTicksPerSecond > 0 ? src.mTicksPerSecond : 25.0;
            for (unsigned c = 0; c < src.mNumChannels; ++c) {
                const aiNodeAnim& ch = *src.mChannels[c];
                const auto node = nodeByName.find(ch.mNodeName.C_Str());
                // A channel for an unknown node is left out and the rest of the clip is kept.
                if (node == nodeByName.end()) continue;
                // Translation, scale and rotation become separate tracks because each has its own
                // number of keys and its own times. An empty one adds no track.
                auto add = [&](TrackPath path, unsigned count, auto&& key) {
                    if (count == 0) return;
                    AnimationTrack track;
                    track.node = node->second;
                    track.path = path;
                    track.interpolate = 1;
                    track.times.reserve(count);
                    track.values.reserve(count);
                    for (unsigned k = 0; k < count; ++k) {
                        const auto [time, value] = key(k);
                        // Ticks become seconds: tick 50 at 25 per second is 2. The division is
                        // done in double before narrowing.
                        track.times.push_back(float(time / ticks));
                        track.values.push_back(value);
                    }
                    // The last key stands for the end of the track, which relies on keys being in
                    // time order; the clip lasts as long as its longest track.
                    clip.duration = std::max(clip.duration, track.times.back());
                    clip.tracks.push_back(std::move(track));
                };
                add(TrackPath::Translation, ch.mNumPositionKeys, [&](unsigned k) {
                    const aiVectorKey& key = ch.mPositionKeys[k];
                    // Keys go through the same conversion as the node transforms they replace, so
                    // an animated node stays in the engine's axes and unit.
                    const Vec3 v = axes.point({key.mValue.x, key.mValue.y, key.mValue.z});
                    return std::make_pair(key.mTime, Vec4{v.x, v.y, v.z, 0});
                });
                add(TrackPath::Scale, ch.mNumScalingKeys, [&](unsigned k) {
                    const aiVectorKey& key = ch.mScalingKeys[k];
                    const Vec3 v = axes.scale({key.mValue.x, key.mValue.y, key.mValue.z});
                    return std::make_pair(key.mTime, Vec4{v.x, v.y, v.z, 0});
                });
                add(TrackPath::Rotation, ch.mNumRotationKeys, [&](unsigned k) {
                    const aiQuatKey& key = ch.mRotationKeys[k];
                    const Quat q = axes.rotation(Quat{key.mValue.x, key.mValue.y, key.mValue.z, key.mValue.w});
                    return std::make_pair(key.mTime, Vec4{q.x, q.y, q.z, q.w});
                });
            }
            // A clip that moves no known node is not added to the model.
            if (!clip.tracks.empty()) model.animations.push_back(std::move(clip));
        }
    }
};

bool startsWithUtf16Mark(const std::filesystem::path& file) {
    const std::optional<std::vector<uint8_t>> bytes = readFileBytes(file);
    // The byte order mark is FE FF for big-endian text and FF FE for little-endian. An unreadable
    // or shorter file counts as unmarked and is left to the importer to report.
    return bytes && bytes->size() >= 2 &&
           (((*bytes)[0] == 0xFE && (*bytes)[1] == 0xFF) || ((*bytes)[0] == 0xFF && (*bytes)[1] == 0xFE));
}

}  // namespace

namespace detail {

const aiScene* readFbxScene(Assimp::Importer& importer, const std::filesystem::path& file,
                            const std::filesystem::path& root, std::string* why) {
    const std::string name = file.string();
    // The importer takes ownership of the handler and deletes it. Without a root, side files are
    // limited to the model's own folder.
    importer.SetIOHandler(new GuardedIOSystem(root.empty() ? file.parent_path() : root));
    // The OBJ reader takes UTF-16 text for an empty file without complaint.
    if (lowerExtension(file) != ".fbx" && startsWithUtf16Mark(file)) {
        const char* reason = "texte UTF-16 non pris en charge";
        log(LogLevel::Error, "Import impossible : {} ({})", name, reason);
        if (why) *why = reason;
        return nullptr;
    }
    // Without this Assimp inserts extra nodes for FBX pivots; turned off, they are folded into the
    // transform of the node itself.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    // Points and lines stay in the scene (sorted into meshes of their own) so
    // that a file made only of them still loads; the import skips them.
    const aiScene* scene =
        importer.ReadFile(name, aiProcess_Triangulate | aiProcess_GenNormals | aiProcess_SortByPType);
    // A scene without meshes (an animation file) is flagged incomplete but is still of use.
    if (!scene || !scene->mRootNode) {
        // The error text can be empty when the file was read but has no root node, hence the
        // substitute reason.
        const char* error = importer.GetErrorString();
        const std::string reason = error && *error ? error : "scène vide";
        log(LogLevel::Error, "Import impossible : {} ({})", name, reason);
        if (why) *why = reason;
        return nullptr;
    }
    // The scene belongs to the importer and is valid only as long as that object lives.
    return scene;
}

std::shared_ptr<Model> buildFbxModel(const aiScene& scene, const std::filesystem::path& file, ModelResources& resources,
                                     const std::string& assetPath) {
    const bool fbx = lowerExtension(file) == ".fbx";
    auto model = std::make_shared<Model>();
    model->path = assetPath;
    FbxImport import(scene, file.parent_path(), resources, *model);
    import.root = assetRootOf(file, assetPath);
    import.fbx = fbx;
    // Must be set before nodes(), which converts transforms and vertices as it goes.
    if (fbx) import.axes = fbxAxes(scene);
    import.nodes(file);
    // Needs the node tree and the primitive boxes, so it follows nodes().
    computeModelBounds(*model, import.primitiveBounds);
    if (import.skippedPrimitives)
        log(LogLevel::Warn, "Import : {} points et lignes ignorés dans {} (seuls les triangles sont dessinés)",
            import.skippedPrimitives, file.string());
    if (import.repairedNormals)
        log(LogLevel::Warn, "Import : {} normales nulles ou de longueur fausse corrigées dans {}", import.repairedNormals,
            file.string());
    import.animations();
    // The material count leaves out the shared default one.
    log(LogLevel::Info, "Modèle importé : {} ({} nœuds, {} maillages, {} matériaux, {} squelettes, {} animations)",
        model->path, model->nodes.size(), model->meshes.size(), import.materials.size(), model->skins.size(),
        model->animations.size());
    return model;
}

}  // namespace detail

std::shared_ptr<Model> loadFbxModel(const std::filesystem::path& file, ModelResources& resources,
                                    const std::string& assetPath, std::string* why) {
    // Destroyed on return together with the scene, so the model built below must keep no pointer
    // into it.
    Assimp::Importer importer;
    const aiScene* scene = detail::readFbxScene(importer, file, detail::assetRootOf(file, assetPath), why);
    if (!scene) return nullptr;
    return detail::buildFbxModel(*scene, file, resources, assetPath);
}

std::shared_ptr<Model> loadFbxModel(const std::filesystem::path& file, Renderer& renderer,
                                    const std::string& assetPath) {
    // A wrapper that lives only for this call; here the reason for a failure reaches the log but
    // not the caller.
    RendererResources resources(renderer);
    return loadFbxModel(file, resources, assetPath);
}

}  // namespace zv
