/*
 * Turns asset paths and mesh sources into loaded models, textures and meshes, and keeps what it
 * loaded in maps inside Impl. Model and texture requests look in their cache first, then pass
 * resolvePath, which refuses paths outside the root, and only then reach a loader. Meshes are
 * found by name in a wrapper around the GPU resources, which records the name of each mesh created
 * through it. resolveMesh relies on that record: for a "file#part" source it loads the model
 * through getModel and then searches the same name again.
 */
#include "assets/AssetManager.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "assets/Model.h"
#include "assets/ModelResources.h"
#include "assets/PrimitiveMeshes.h"
#include "core/Files.h"
#include "core/Log.h"

namespace zv {

namespace {

// Forwards to the real resources and remembers the meshes made through it by
// name, so meshes of loaded models and built sources are found again even
// where the resources cannot search by name.
class IndexedResources final : public ModelResources {
public:
    explicit IndexedResources(std::unique_ptr<ModelResources> inner) : m_inner(std::move(inner)) {}

    MeshHandle createMesh(const MeshData& data, const std::string& name, const std::string& source) override {
        const MeshHandle h = m_inner->createMesh(data, name, source);
        if (h) {
            auto [it, added] = m_byName.emplace(name, h);
            // emplace leaves an entry that is already there, so the first mesh of a name keeps it
            // while it is alive; a later one takes over only once the resources no longer have the
            // first.
            if (!added && !m_inner->hasMesh(it->second)) it->second = h;
        }
        return h;
    }
    MeshHandle findMesh(const std::string& name) override {
        if (const MeshHandle h = m_inner->findMesh(name)) return h;
        const auto it = m_byName.find(name);
        // The recorded handle may have outlived its mesh, so it is tested before it is given out.
        return it != m_byName.end() && m_inner->hasMesh(it->second) ? it->second : MeshHandle{};
    }
    bool hasMesh(MeshHandle mesh) const override { return m_inner->hasMesh(mesh); }
    MaterialHandle createMaterial(const Material& material) override { return m_inner->createMaterial(material); }
    rhi::TextureHandle createTexture(const TextureSource& source) override { return m_inner->createTexture(source); }

private:
    std::unique_ptr<ModelResources> m_inner;
    std::unordered_map<std::string, MeshHandle> m_byName;
};

// A decimal number from the start of text: white space skipped, the longest
// valid prefix taken, 0 when nothing parses.
float leadingNumber(std::string_view text) {
    // Traced on " +2.5e3x": the space is skipped, the mantissa has two digits, the exponent is
    // complete, and "2.5e3" is parsed as 2500.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t digitsStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    size_t mantissa = i - digitsStart;
    if (i < text.size() && text[i] == '.') {
        ++i;
        const size_t frac = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        mantissa += i - frac;
    }
    // A sign or a point without any digit, such as "-" or ".", is no number.
    if (mantissa == 0) return 0.0f;
    size_t end = i;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t k = i + 1;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
        const size_t expDigits = k;
        while (k < text.size() && text[k] >= '0' && text[k] <= '9') ++k;
        // The exponent counts only with at least one digit: "4e+" ends after the 4 and gives 4.
        if (k > expDigits) end = k;
    }
    // from_chars accepts a leading minus but no plus, so the plus is stepped over.
    if (text[start] == '+') ++start;
    float value = 0.0f;
    // On a number too large for a float, from_chars leaves value untouched, so "1e99" gives 0.
    std::from_chars(text.data() + start, text.data() + end, value);
    return value;
}

bool isAbsoluteAnywhere(const std::filesystem::path& p) {
    // A drive letter or a root separator names a place outside the root on any platform.
    const std::string s = p.generic_string();
    if (!s.empty() && (s[0] == '/' || s[0] == '\\')) return true;
    // Tested on the text because a POSIX system takes "C:/x" for a relative path.
    return s.size() >= 2 && s[1] == ':' && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

std::unique_ptr<ModelResources> rendererResources(Renderer* renderer) {
    ENGINE_CHECK(renderer != nullptr);
    return std::make_unique<RendererResources>(*renderer);
}

}  // namespace

struct AssetManager::Impl {
    std::unique_ptr<IndexedResources> resources;
    std::filesystem::path root;
    // A null pointer here is a remembered failure, not a missing entry.
    std::unordered_map<std::string, std::shared_ptr<Model>> models;
    std::unordered_map<std::string, std::string> modelProblems;  // failed paths whose file exists
    std::unordered_map<std::string, rhi::TextureHandle> textures;
    // Texture key by handle index; texturePath still compares the whole handle before trusting a
    // match.
    std::unordered_map<uint32_t, std::string> textureKeys;
    MeshHandle fallbackCube;
};

AssetManager::AssetManager(Renderer* renderer, std::filesystem::path root)
    : AssetManager(rendererResources(renderer), std::move(root)) {}

AssetManager::AssetManager(std::unique_ptr<ModelResources> resources, std::filesystem::path root)
    : m_impl(std::make_unique<Impl>()) {
    m_impl->resources = std::make_unique<IndexedResources>(std::move(resources));
    m_impl->root = std::move(root);
    std::error_code ec;
    // The overload with an error code does not throw, so construction goes on even when the folder
    // cannot be made.
    std::filesystem::create_directories(m_impl->root, ec);
}

AssetManager::~AssetManager() = default;

const std::filesystem::path& AssetManager::root() const { return m_impl->root; }

std::filesystem::path AssetManager::resolvePath(const std::string& assetPath) const {
    const std::filesystem::path p = pathFromUtf8(assetPath);
    if (p.is_absolute() || isAbsoluteAnywhere(p)) {
        log(LogLevel::Warn, "Ressource refusée : « {} » n'est pas un chemin relatif au dossier des ressources",
            assetPath);
        return {};
    }
    // "a/../b" names b as text does, whatever "a" is on disk.
    const std::filesystem::path joined = m_impl->root / p.lexically_normal();
    // Through ".." and links alike.
    if (!isPathInside(joined, m_impl->root)) {
        log(LogLevel::Warn, "Ressource refusée : « {} » sort du dossier des ressources", assetPath);
        return {};
    }
    return joined;
}

std::string AssetManager::relativePath(const std::filesystem::path& path) const {
    std::error_code ec1, ec2;
    // Both sides have their links resolved before they are compared, otherwise a root reached
    // through a link would not be a prefix of its own files. The weak form also accepts a path
    // whose end does not exist yet.
    const std::filesystem::path root = std::filesystem::weakly_canonical(m_impl->root, ec1);
    const std::filesystem::path full = std::filesystem::weakly_canonical(path, ec2);
    std::filesystem::path rel;
    if (!ec1 && !ec2) rel = full.lexically_relative(root);
    // With root "/a/assets", "/a/assets/x/y.png" gives "x/y.png", while "/a/b.png" would give
    // "../b.png" and is therefore returned as it came. An error above leaves rel empty and ends
    // the same way.
    std::string out = (rel.empty() || *rel.begin() == "..") ? pathToUtf8(path) : pathToUtf8(rel);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::shared_ptr<Model> AssetManager::getModel(const std::string& assetPath) {
    // An empty path would resolve to the asset root folder itself.
    if (assetPath.empty()) {
        log(LogLevel::Warn, "Modèle refusé : le chemin est vide");
        return nullptr;
    }
    if (const auto it = m_impl->models.find(assetPath); it != m_impl->models.end()) return it->second;
    const std::filesystem::path file = resolvePath(assetPath);
    std::shared_ptr<Model> model;
    std::error_code ec;
    // A folder or a pipe under the name is no model file either.
    if (!file.empty() && std::filesystem::is_regular_file(file, ec)) {
        std::string why;
        model = loadModel(file, *m_impl->resources, assetPath, &why);
        // A reason is kept only when the file was there and the loader failed; a refused or absent
        // path gets none.
        if (!model) m_impl->modelProblems.emplace(assetPath, why.empty() ? "modèle invalide" : why);
    }
    // Stored even when null, so the next request for this path returns null at once, until
    // forgetFailedModel removes the entry.
    m_impl->models.emplace(assetPath, model);
    return model;
}

void AssetManager::forgetFailedModel(const std::string& assetPath) {
    // Only a null entry is erased; a model that loaded stays cached.
    if (const auto it = m_impl->models.find(assetPath); it != m_impl->models.end() && !it->second)
        m_impl->models.erase(it);
    m_impl->modelProblems.erase(assetPath);
}

const std::string* AssetManager::modelProblem(const std::string& assetPath) const {
    const auto it = m_impl->modelProblems.find(assetPath);
    return it != m_impl->modelProblems.end() ? &it->second : nullptr;
}

rhi::TextureHandle AssetManager::getTexture(const std::string& assetPath, bool srgb) {
    // The same image read as sRGB and as linear data makes two textures, hence two keys; the sRGB
    // one is the bare path.
    const std::string key = srgb ? assetPath : assetPath + "|lin";
    if (const auto it = m_impl->textures.find(key); it != m_impl->textures.end()) return it->second;
    const std::filesystem::path file = resolvePath(assetPath);
    rhi::TextureHandle handle;
    if (!file.empty()) {
        TextureSource source;
        source.file = file;
        source.srgb = srgb;
        source.name = assetPath;
        handle = m_impl->resources->createTexture(source);
    }
    if (!handle) {
        log(LogLevel::Warn, "Texture introuvable : {}", assetPath);
        return {};
    }
    // Reached only with a valid handle, so a failure leaves no trace and the file is tried again.
    // Both maps must be written together, since texturePath goes from index to key and back to the
    // handle.
    m_impl->textures[key] = handle;
    m_impl->textureKeys[handle.index] = key;
    return handle;
}

rhi::TextureHandle AssetManager::findTexture(const std::string& key) const {
    const auto it = m_impl->textures.find(key);
    return it != m_impl->textures.end() ? it->second : rhi::TextureHandle{};
}

const std::string* AssetManager::texturePath(rhi::TextureHandle handle) const {
    if (!handle) return nullptr;
    const auto key = m_impl->textureKeys.find(handle.index);
    if (key == m_impl->textureKeys.end()) return nullptr;
    const auto tex = m_impl->textures.find(key->second);
    // An equal index is not enough: the handle cached under the key must be the very one asked
    // about.
    if (tex == m_impl->textures.end() || tex->second != handle) return nullptr;
    return &key->second;
}

MeshHandle AssetManager::resolveMesh(const std::string& name, const std::string& source) {
    ModelResources& res = *m_impl->resources;
    if (const MeshHandle found = res.findMesh(name)) return found;
    if (source.empty()) return {};
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        const size_t colon = source.find(':', start);
        // "plane:10:4" gives "plane", "10" and "4"; the last part runs to the end of the text. The
        // views point into source, which outlives them here.
        parts.emplace_back(std::string_view(source).substr(start, colon == std::string::npos ? colon : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    const std::string_view shape = parts[0];
    MeshData data;
    if (shape == "cube") {
        data = makeCubeMesh({1, 1, 1});
    } else if (shape == "sphere") {
        data = makeSphereMesh(0.5f, 64, 32);
    } else if (shape == "plane") {
        // An absent part means 1, but a part that is present and unreadable gives 0 through
        // leadingNumber.
        const float size = parts.size() > 1 ? leadingNumber(parts[1]) : 1.0f;
        const float uv = parts.size() > 2 ? leadingNumber(parts[2]) : 1.0f;
        unsigned subdivisions = 1;
        if (parts.size() > 3) {
            const float n = leadingNumber(parts[3]);
            // Counts beyond what a mesh can index are left to the plane's own limit.
            if (n > 1.0f) subdivisions = n >= 4294967295.0f ? 4294967295u : static_cast<unsigned>(n);
        }
        data = makePlaneMesh(size, uv, subdivisions);
    } else if (shape == "cylinder") {
        data = makeCylinderMesh(0.5f, 1, 48);
    } else if (shape == "torus") {
        data = makeTorusMesh(0.5f, 0.18f, 96, 32);
    } else if (const size_t hash = source.find('#'); hash != std::string::npos) {
        // Called for its effect: loading the model creates its meshes through the recording
        // wrapper, which makes the search below succeed. For a model already cached nothing is
        // loaded again.
        getModel(source.substr(0, hash));
        return res.findMesh(name);
    } else {
        return {};
    }
    return res.createMesh(data, name, source);
}

MeshHandle AssetManager::resolveMeshOrCube(const std::string& name, const std::string& source) {
    if (const MeshHandle mesh = resolveMesh(name, source)) return mesh;
    log(LogLevel::Warn, "Scène : maillage « {} » introuvable, remplacé par un cube", name);
    ModelResources& res = *m_impl->resources;
    // Any live mesh named "Cube" is preferred; the private fallback is built on first need and
    // rebuilt if its mesh has since been removed.
    if (const MeshHandle cube = res.findMesh("Cube")) return cube;
    if (!m_impl->fallbackCube || !res.hasMesh(m_impl->fallbackCube))
        m_impl->fallbackCube = res.createMesh(makeCubeMesh({1, 1, 1}), "Cube", "cube");
    return m_impl->fallbackCube;
}

std::vector<std::filesystem::path> AssetManager::listFiles() const {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    std::error_code ec;
    fs::recursive_directory_iterator it(m_impl->root, fs::directory_options::none, ec);
    // An error while advancing ends the walk and keeps the files found so far.
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        const std::string name = pathToUtf8(it->path().filename());
        if (!name.empty() && name[0] == '.') {
            std::error_code typeError;
            // Must come before the next increment, which is the step that would enter the hidden
            // folder.
            if (it->is_directory(typeError)) it.disable_recursion_pending();
            continue;
        }
        std::error_code typeError;
        if (it->is_regular_file(typeError)) files.push_back(it->path());
    }
    // In the order paths compare, element by element, but on plain bytes (a
    // separator sorts below every character): comparing path objects costs
    // more than the walk once a folder holds thousands of files.
    std::vector<std::pair<std::string, size_t>> keys(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        keys[i] = {files[i].native(), i};
        // With plain bytes "a.b" would sort before "a/b", as '.' is one below '/'. With the
        // separator turned into a zero byte, "a/b" comes first, as it does when paths are compared
        // by element.
        std::replace(keys[i].first.begin(), keys[i].first.end(), '/', '\0');
    }
    std::sort(keys.begin(), keys.end());
    std::vector<fs::path> sorted;
    sorted.reserve(files.size());
    // The index kept beside each key leads back to the original path, which is moved out once.
    for (const auto& key : keys) sorted.push_back(std::move(files[key.second]));
    return sorted;
}

}  // namespace zv
