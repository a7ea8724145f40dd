// Import of files from outside the assets: copied into the folder of their
// kind, a model with the side files it needs. An asset already there is
// never replaced by a different file; the new one takes a free name.

#include <algorithm>
#include <fstream>

#include <fmt/format.h>

#include "assets/AssetManager.h"
#include "assets/Model.h"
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

// Copies unless the identical file is already there. False after the warning.
bool copyStep(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    if (fs::exists(to, ec) && sameContent(from, to)) return true;
    ec.clear();
    // Never over an existing file: the caller chose a free name.
    fs::copy_file(from, to, fs::copy_options::none, ec);
    if (ec) {
        log(LogLevel::Warn, "Copie impossible : {} ({})", pathToUtf8(from), ec.message());
        return false;
    }
    return true;
}

fs::path numbered(const fs::path& folder, const std::string& stem, const std::string& ext, int n) {
    return folder / pathFromUtf8(n == 1 ? stem + ext : fmt::format("{}-{}{}", stem, n, ext));
}

}  // namespace

std::string AssetManager::importFile(const fs::path& source) {
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) return {};
    const std::string inside = relativePath(source);
    if (!pathFromUtf8(inside).is_absolute()) return inside;

    const std::string ext = lowerExtension(source);
    const bool model = oneOf(ext, {".glb", ".gltf", ".fbx", ".obj"});
    const std::string stem = pathToUtf8(source.stem());
    const std::string fileExt = pathToUtf8(source.extension());
    fs::path folder;
    if (model)
        folder = root() / "import";
    else if (oneOf(ext, {".wav", ".ogg", ".mp3", ".flac"}))
        folder = root() / "sons";
    else if (oneOf(ext, {".png", ".jpg", ".jpeg", ".tga", ".bmp", ".hdr"}))
        folder = root() / "textures";
    else
        folder = root() / "import";

    // Everything the import copies, relative to its destination folder.
    std::vector<Copy> copies{{source, source.filename()}};
    if (model && ext != ".glb") {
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

    // A model keeps its side files beside it, so the whole set moves to a
    // free folder together; other files take a free name of their own.
    fs::path destination, target;
    for (int n = 1; n < 10000; ++n) {
        if (model) {
            destination = numbered(folder, stem, "", n);
            target = destination / source.filename();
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
        return {};
    }
    if (!copyStep(source, target)) return {};
    for (size_t i = 1; i < copies.size(); ++i) copyStep(copies[i].from, destination / copies[i].below);
    log(LogLevel::Info, "Importé : {} → {}", pathToUtf8(source), pathToUtf8(target));
    return relativePath(target);
}

}  // namespace zv
