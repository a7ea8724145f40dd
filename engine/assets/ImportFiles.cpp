// Import of files from outside the assets: copied into the folder of their
// kind, a model with the side files it names. An asset already there is
// never replaced by a different file; the new one takes a free name.

#include <algorithm>
#include <fstream>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "assets/AssetManager.h"
#include "assets/Model.h"
#include "assets/ModelReferences.h"
#include "core/Files.h"
#include "core/Log.h"

namespace zv {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSideExtensions[] = {".png", ".jpg", ".jpeg", ".tga", ".bmp", ".bin", ".mtl", ".dds", ".ktx2"};
constexpr const char* kTextureFolders[] = {"textures", "Textures", "texture", "maps", "images"};

bool isSideFile(const fs::path& p) {
    const std::string ext = lowerExtension(p);
    return std::any_of(std::begin(kSideExtensions), std::end(kSideExtensions), [&](const char* e) { return ext == e; });
}

bool oneOf(const std::string& ext, std::initializer_list<const char*> list) {
    return std::any_of(list.begin(), list.end(), [&](const char* e) { return ext == e; });
}

// Byte-for-byte equality; false when either cannot be read.
bool sameContent(const fs::path& a, const fs::path& b) {
    std::error_code ec1, ec2;
    const auto sa = fs::file_size(a, ec1), sb = fs::file_size(b, ec2);
    if (ec1 || ec2 || sa != sb) return false;
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb) return false;
    char ba[65536], bb[65536];
    while (fa && fb) {
        fa.read(ba, sizeof ba);
        fb.read(bb, sizeof bb);
        if (fa.gcount() != fb.gcount() || !std::equal(ba, ba + fa.gcount(), bb)) return false;
    }
    return true;
}

// A destination is free when nothing is there, or the very same bytes are.
bool freeFor(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    if (!fs::exists(target, ec) && !ec) return true;
    return sameContent(source, target);
}

// One file to copy: where from, where to below the destination folder.
struct Copy {
    fs::path from;
    fs::path below;
};

// Creates the folder and its missing parents, noting each one made.
void makeFolders(const fs::path& folder, std::vector<fs::path>& made) {
    std::vector<fs::path> missing;
    std::error_code ec;
    for (fs::path p = folder; !p.empty() && !fs::exists(p, ec) && !ec; p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    fs::create_directories(folder, ec);
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (fs::is_directory(*it, ec)) made.push_back(*it);
}

// Copies unless the identical file is already there, noting what it made.
// False after the warning.
bool copyStep(const fs::path& from, const fs::path& to, std::vector<fs::path>& made) {
    makeFolders(to.parent_path(), made);
    std::error_code ec;
    if (fs::exists(to, ec) && sameContent(from, to)) return true;
    ec.clear();
    // Never over an existing file: the caller chose a free name.
    fs::copy_file(from, to, fs::copy_options::none, ec);
    if (ec) {
        log(LogLevel::Warn, "Copie impossible : {} ({})", pathToUtf8(from), ec.message());
        return false;
    }
    made.push_back(to);
    return true;
}

fs::path numbered(const fs::path& folder, const std::string& stem, const std::string& ext, int n) {
    return folder / pathFromUtf8(n == 1 ? stem + ext : fmt::format("{}-{}{}", stem, n, ext));
}

// A name the assets can hold from a file's stem: leading dots would hide it
// (or make "." and ".."), trailing dots and blanks do not survive every file
// system; what is left empty becomes `fallback`.
std::string plainStem(std::string stem, const char* fallback) {
    stem.erase(0, std::min(stem.find_first_not_of('.'), stem.size()));
    while (!stem.empty() && (stem.back() == '.' || stem.back() == ' ')) stem.pop_back();
    return stem.empty() ? fallback : stem;
}

// The old rule, for a model whose own names cannot be read: every side file
// beside it and in its texture folders.
void folderSideFiles(const fs::path& source, std::vector<Copy>& copies) {
    std::error_code ec;
    const fs::path from = source.parent_path();
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->path() != source && it->is_regular_file(typeError) && isSideFile(it->path()))
            copies.push_back({it->path(), it->path().filename()});
    }
    if (ec) log(LogLevel::Warn, "Import : dossier {} illisible ({})", pathToUtf8(from), ec.message());
    for (const char* name : kTextureFolders) {
        const fs::path sub = from / name;
        ec.clear();
        if (!fs::is_directory(sub, ec)) continue;
        for (fs::recursive_directory_iterator it(sub, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code typeError;
            if (!it->is_regular_file(typeError) || !isSideFile(it->path())) continue;
            copies.push_back({it->path(), fs::path(name) / it->path().lexically_relative(sub)});
        }
        if (ec) log(LogLevel::Warn, "Import : dossier {} illisible ({})", pathToUtf8(sub), ec.message());
    }
}

// Why the path is no file to import, or nothing.
std::optional<std::string> notAFile(const fs::path& source) {
    std::error_code ec;
    const fs::file_status status = fs::status(source, ec);
    if (fs::is_regular_file(status)) return std::nullopt;
    if (fs::is_directory(status)) return "dossier";
    if (ec || !fs::exists(status)) return "introuvable";
    return "pas un fichier ordinaire";
}

}  // namespace

std::string AssetManager::importFile(const fs::path& source, ImportRecord* record, const ImportCheck& check) {
    ImportRecord local;
    ImportRecord& out = record ? *record : local;
    out = {};
    if (std::optional<std::string> why = notAFile(source)) {
        out.problem = std::move(*why);
        return {};
    }
    if (check)
        if (std::optional<std::string> why = check(source)) {
            out.problem = std::move(*why);
            return {};
        }
    const std::string inside = relativePath(source);
    if (!pathFromUtf8(inside).is_absolute()) return inside;

    const std::string ext = lowerExtension(source);
    const bool model = oneOf(ext, {".glb", ".gltf", ".fbx", ".obj"});
    const std::string fileExt = pathToUtf8(source.extension());
    fs::path folder;
    const char* fallback = "fichier";
    if (model) {
        folder = root() / "import";
        fallback = "modele";
    } else if (oneOf(ext, {".wav", ".ogg", ".mp3", ".flac"})) {
        folder = root() / "sons";
        fallback = "son";
    } else if (oneOf(ext, {".png", ".jpg", ".jpeg", ".tga", ".bmp", ".hdr"})) {
        folder = root() / "textures";
        fallback = "image";
    } else {
        folder = root() / "import";
    }
    const std::string stem = plainStem(pathToUtf8(source.stem()), fallback);

    // Everything the import copies, relative to its destination folder: a
    // model brings the files it names, and only those.
    std::vector<Copy> copies{{source, pathFromUtf8(stem + fileExt)}};
    if (model) {
        const ModelReferences references = readModelReferences(source);
        for (const fs::path& file : references.files) copies.push_back({source.parent_path() / file, file});
        // A ".glb" holds what it does not name.
        if (!references.read && ext != ".glb") folderSideFiles(source, copies);
    }

    // A model keeps its side files beside it, so the whole set moves to a
    // free folder together; other files take a free name of their own.
    fs::path destination, target;
    for (int n = 1; n < 10000; ++n) {
        if (model) {
            destination = numbered(folder, stem, "", n);
            target = destination / copies[0].below;
            bool free = true;
            for (const Copy& c : copies) free = free && freeFor(c.from, destination / c.below);
            if (free) break;
        } else {
            destination = folder;
            target = numbered(folder, stem, fileExt, n);
            if (freeFor(source, target)) break;
        }
        target.clear();
    }
    if (target.empty()) {
        log(LogLevel::Warn, "Import impossible : aucun nom libre pour {}", pathToUtf8(source));
        out.problem = "aucun nom libre";
        return {};
    }
    if (!copyStep(source, target, out.made)) {
        discardImport(out, {});
        out = {"copie impossible", {}};
        return {};
    }
    for (size_t i = 1; i < copies.size(); ++i) copyStep(copies[i].from, destination / copies[i].below, out.made);
    log(LogLevel::Info, "Importé : {} → {}", pathToUtf8(source), pathToUtf8(target));
    return relativePath(target);
}

void AssetManager::discardImport(const ImportRecord& record, const std::string& assetPath) {
    // Newest first, so each folder is empty by the time its turn comes; one
    // that is not (something else was put there) stays.
    size_t files = 0;
    fs::path first;  // the imported file itself, copied before its side files
    for (auto it = record.made.rbegin(); it != record.made.rend(); ++it) {
        std::error_code ec;
        if (fs::is_directory(fs::symlink_status(*it, ec))) {
            fs::remove(*it, ec);
        } else if (fs::remove(*it, ec)) {
            ++files;
            first = *it;
        }
    }
    if (files > 0) log(LogLevel::Info, "Import retiré : {} ({} fichier(s))", pathToUtf8(first), files);
    if (!assetPath.empty()) forgetFailedModel(assetPath);
}

}  // namespace zv
