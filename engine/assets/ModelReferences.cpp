#include "assets/ModelReferences.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <nlohmann/json.hpp>

#include "assets/Model.h"
#include "core/Files.h"
#include "core/Log.h"

namespace zv {

namespace {

namespace fs = std::filesystem;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The next blank-separated word of s, taken off its front.
std::string_view takeWord(std::string_view& s) {
    s = trimmed(s);
    size_t end = 0;
    while (end < s.size() && !blank(s[end])) ++end;
    const std::string_view word = s.substr(0, end);
    s.remove_prefix(end);
    return word;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// Tools on Windows write '\' between folders.
std::string slashed(std::string_view stored) {
    std::string s(stored);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

// The name as a normal path relative to the model's folder; empty when it
// climbs out of it: absolute, a drive ("C:") or scheme ("http:"), or "..".
fs::path inFolder(const std::string& name) {
    const fs::path p = pathFromUtf8(name).lexically_normal();
    if (p.empty() || p.has_root_name() || p.has_root_directory()) return {};
    const std::string first = pathToUtf8(*p.begin());
    if (first == ".." || first.find(':') != std::string::npos) return {};
    return p;
}

// "%20" and the like, as URIs write them.
std::string percentDecoded(std::string_view uri) {
    std::string out;
    for (size_t i = 0; i < uri.size(); ++i) {
        unsigned value = 0;
        if (uri[i] == '%' && i + 2 < uri.size()) {
            const auto [end, ec] = std::from_chars(uri.data() + i + 1, uri.data() + i + 3, value, 16);
            if (ec == std::errc() && end == uri.data() + i + 3) {
                out.push_back(char(value));
                i += 2;
                continue;
            }
        }
        out.push_back(uri[i]);
    }
    // A name ends at a NUL, for the loader as for the file system.
    if (const size_t zero = out.find('\0'); zero != std::string::npos) out.resize(zero);
    return out;
}

class Collector {
public:
    explicit Collector(const fs::path& model) : m_model(model), m_folder(model.parent_path()) {}

    // Keeps the first of these names that is a regular file inside the
    // folder; false when none is.
    bool keep(std::initializer_list<fs::path> names) {
        for (const fs::path& name : names) {
            if (name.empty() || name == m_model.filename()) continue;
            const fs::path file = m_folder / name;
            std::error_code ec;
            // A link may lead anywhere: what it leads to must lie inside too.
            if (!fs::is_regular_file(file, ec) || !isPathInside(file, m_folder)) continue;
            if (m_seen.insert(name).second) m_out.files.push_back(name);
            return true;
        }
        return false;
    }

    void outside(std::string_view stored) {
        log(LogLevel::Warn, "Import : « {} », nommé par {}, sort du dossier du modèle : non copié", stored,
            pathToUtf8(m_model.filename()));
    }

    // A texture name read by the FBX/OBJ loader, tried where that loader
    // looks: as given, then by its file name beside the model or in its
    // "textures" folder; `besideLibrary` is the name read from the material
    // library's own folder.
    void texture(std::string_view stored, const fs::path& besideLibrary = {}) {
        const std::string s = slashed(trimmed(stored));
        if (s.empty()) return;
        const fs::path given = inFolder(s);
        const fs::path name = pathFromUtf8(s).filename();
        const fs::path plain = name == "." || name == ".." ? fs::path() : name;
        if (!keep({given, besideLibrary, plain, plain.empty() ? plain : fs::path("textures") / plain}) &&
            given.empty())
            outside(stored);
    }

    // A file named relative to the model's folder only (glTF URIs, OBJ material libraries).
    bool exact(std::string_view stored, const std::string& name) {
        const fs::path given = inFolder(name);
        if (given.empty()) {
            outside(stored);
            return false;
        }
        return keep({given});
    }

    const fs::path& model() const { return m_model; }
    ModelReferences take(bool read) {
        m_out.read = read;
        return std::move(m_out);
    }

private:
    fs::path m_model, m_folder;
    std::set<fs::path> m_seen;
    ModelReferences m_out;
};

// The JSON text of a ".gltf", or the JSON chunk of a ".glb" (read alone: the
// binary chunk after it may be large).
std::optional<std::string> gltfJson(const fs::path& model) {
    std::ifstream in(model, std::ios::binary);
    if (!in) return std::nullopt;
    char header[20] = {};
    in.read(header, sizeof header);
    const std::streamsize got = in.gcount();
    if (got >= 4 && std::memcmp(header, "glTF", 4) == 0) {
        uint32_t length = 0, type = 0;
        if (got < 20) return std::nullopt;
        std::memcpy(&length, header + 12, 4);
        std::memcpy(&type, header + 16, 4);
        std::error_code ec;
        const uintmax_t size = fs::file_size(model, ec);
        if (ec || type != 0x4E4F534Au || length > size - 20) return std::nullopt;  // "JSON"
        std::string text(length, '\0');
        in.read(text.data(), std::streamsize(length));
        if (in.gcount() != std::streamsize(length)) return std::nullopt;
        return text;
    }
    std::string text(header, size_t(got));
    text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return text;
}

bool readGltf(Collector& c) {
    const std::optional<std::string> text = gltfJson(c.model());
    if (!text) return false;
    const nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
    if (!doc.is_object()) return false;
    for (const char* list : {"buffers", "images"}) {
        const auto entries = doc.find(list);
        if (entries == doc.end() || !entries->is_array()) continue;
        for (const nlohmann::json& entry : *entries) {
            if (!entry.is_object()) continue;
            const auto uri = entry.find("uri");
            if (uri == entry.end() || !uri->is_string()) continue;
            const std::string& u = uri->get_ref<const std::string&>();
            // Data URIs hold their bytes; the parser reads no file for them.
            if (u.empty() || u.rfind("data:", 0) == 0) continue;
            c.exact(u, percentDecoded(u));
        }
    }
    return true;
}

// The file name of a material-library texture statement: the rest of the
// line once its options ("-bm 0.5", "-o 0 0 0"...) are passed.
std::string_view mapFileName(std::string_view rest) {
    struct Option {
        const char* name;
        int least, most;  // numbers that follow it
    };
    static constexpr Option kOptions[] = {{"-blendu", 1, 1}, {"-blendv", 1, 1}, {"-boost", 1, 1}, {"-mm", 2, 2},
                                          {"-o", 1, 3},      {"-s", 1, 3},      {"-t", 1, 3},     {"-texres", 1, 1},
                                          {"-clamp", 1, 1},  {"-bm", 1, 1},     {"-imfchan", 1, 1}, {"-type", 1, 1},
                                          {"-cc", 1, 1}};
    for (;;) {
        std::string_view probe = rest;
        const std::string word = lower(takeWord(probe));
        const Option* option = nullptr;
        for (const Option& o : kOptions)
            if (word == o.name) option = &o;
        if (!option) return trimmed(rest);
        for (int n = 0; n < option->most; ++n) {
            std::string_view after = probe;
            const std::string_view value = takeWord(after);
            double number = 0;
            const bool numeric = !value.empty() && std::from_chars(value.data(), value.data() + value.size(), number).ec ==
                                                       std::errc();
            // "-clamp on", "-imfchan r", "-type sphere": a word is its value.
            if (n >= option->least && !numeric) break;
            probe = after;
        }
        rest = probe;
    }
}

bool textureStatement(const std::string& keyword) {
    return keyword.rfind("map_", 0) == 0 || keyword == "bump" || keyword == "disp" || keyword == "decal" ||
           keyword == "refl" || keyword == "norm";
}

void readMaterialLibrary(Collector& c, const fs::path& library) {
    std::ifstream in(c.model().parent_path() / library, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        std::string_view rest = line;
        if (!textureStatement(lower(takeWord(rest)))) continue;
        const std::string_view name = mapFileName(rest);
        const std::string s = slashed(name);
        fs::path beside;
        if (library.has_parent_path() && !inFolder(s).empty()) beside = inFolder(pathToUtf8(library.parent_path()) + "/" + s);
        c.texture(name, beside);
    }
}

bool readObj(Collector& c) {
    std::ifstream in(c.model(), std::ios::binary);
    if (!in) return false;
    std::vector<fs::path> libraries;
    bool missing = false;
    std::string line;
    while (std::getline(in, line)) {
        std::string_view rest = line;
        if (lower(takeWord(rest)) != "mtllib") continue;
        // The loader takes the rest of the line as one name; the format allows several.
        const std::string whole = slashed(trimmed(rest));
        if (whole.empty()) continue;
        const size_t before = libraries.size();
        if (c.exact(whole, whole)) libraries.push_back(inFolder(whole));
        for (std::string_view words = rest; libraries.size() == before && !trimmed(words).empty();) {
            const fs::path word = inFolder(slashed(takeWord(words)));
            if (c.keep({word})) libraries.push_back(word);
        }
        missing = missing || libraries.size() == before;
    }
    // The loader falls back on the library named after the model when a named one is missing.
    if (missing) {
        fs::path own = c.model().filename();
        own.replace_extension(".mtl");
        if (c.keep({own})) libraries.push_back(own);
    }
    for (const fs::path& library : libraries) readMaterialLibrary(c, library);
    return true;
}

bool readFbx(Collector& c) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(c.model().string(), 0);
    if (!scene) return false;
    for (unsigned m = 0; m < scene->mNumMaterials; ++m) {
        const aiMaterial& material = *scene->mMaterials[m];
        for (unsigned t = aiTextureType_NONE + 1; t <= AI_TEXTURE_TYPE_MAX; ++t) {
            const aiTextureType type = aiTextureType(t);
            for (unsigned i = 0; i < material.GetTextureCount(type); ++i) {
                aiString path;
                if (material.GetTexture(type, i, &path) != AI_SUCCESS || path.length == 0) continue;
                // Embedded images ("*0", or a name the file carries the content of) need no file.
                if (path.C_Str()[0] == '*' || scene->GetEmbeddedTexture(path.C_Str())) continue;
                c.texture(path.C_Str());
            }
        }
    }
    return true;
}

}  // namespace

ModelReferences readModelReferences(const std::filesystem::path& model) {
    Collector c(model);
    const std::string ext = lowerExtension(model);
    bool read = false;
    if (ext == ".gltf" || ext == ".glb")
        read = readGltf(c);
    else if (ext == ".obj")
        read = readObj(c);
    else if (ext == ".fbx")
        read = readFbx(c);
    return c.take(read);
}

}  // namespace zv
