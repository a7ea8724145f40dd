#include "editor/export/ExportJob.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "assets/Image.h"
#include "core/Files.h"
#include "core/Log.h"
#include "platform/ExecutableIcon.h"
#include "platform/Process.h"
#include "ui/UiText.h"

namespace zv {
namespace fs = std::filesystem;
namespace {

// `path` is `root` or lies below it; both already canonical.
bool isWithin(const fs::path& root, const fs::path& path) {
    auto r = root.begin();
    auto p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // the empty last element of "a/b/"
        if (p == path.end() || *r != *p) return false;
    }
    return true;
}

// A relative path made of plain names only: joined to a folder it stays inside.
bool isPlainRelative(const fs::path& path) {
    if (path.empty() || !path.is_relative()) return false;
    for (const fs::path& part : path)
        if (part == ".." || part == "." || part.empty()) return false;
    return true;
}

fs::path canonicalOrSelf(const fs::path& path) {
    std::error_code ec;
    fs::path c = fs::weakly_canonical(path, ec);
    return ec ? fs::absolute(path, ec).lexically_normal() : c;
}

// The executable is named after the game, unless that name is already taken
// in the game folder by what the export or the test start puts there.
fs::path executableName(const std::string& name) {
    if (name == "assets" || name == "shaders" || name == "Zorvan.log") return pathFromUtf8(name + ".x86_64");
    return pathFromUtf8(name);
}

}  // namespace

ExportJob::~ExportJob() {
    if (!m_worker.joinable()) return;
    // The worker may hold the last reference: it then lets itself go.
    if (m_worker.get_id() == std::this_thread::get_id()) m_worker.detach();
    else m_worker.join();
}

void ExportJob::setStatus(std::string text) {
    std::lock_guard<std::mutex> lock(mutex);
    status = std::move(text);
}

std::string ExportJob::statusText() {
    std::lock_guard<std::mutex> lock(mutex);
    return status;
}

void ExportJob::fail(const std::string& text) {
    log(LogLevel::Error, "Export : {}", text);
    setStatus(text);
    succeeded.store(false);
    done.store(true);
}

bool ExportJob::goOn() {
    if (!cancelled.load()) return true;
    fail("Export interrompu");
    return false;
}

void ExportJob::cancelAndWait() {
    cancelled.store(true);
    if (m_worker.joinable() && m_worker.get_id() != std::this_thread::get_id()) m_worker.join();
}

fs::path findPlayerExecutable(const fs::path& folder) {
    for (const char* name : {"ZorvanPlayer.exe", "ZorvanPlayer"}) {
        std::error_code ec;
        const fs::path candidate = folder / name;
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return {};
}

bool copyAssetTree(const fs::path& source, const fs::path& destination, ExportJob& job, float from, float to) {
    std::error_code ec;
    const fs::path sourceRoot = fs::canonical(source, ec);
    if (ec) return false;
    struct Item {
        fs::path file;      // as the walk found it (a link is read through)
        fs::path relative;  // from the walk's own names, never from a resolved path
    };
    std::vector<Item> files;
    // Links are never followed by the walk itself: a linked folder is not entered.
    fs::recursive_directory_iterator it(source, fs::directory_options::none, ec);
    if (ec) return false;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return false;
        const fs::path& path = it->path();
        const std::string name = path.filename().string();
        const fs::file_status own = it->symlink_status(ec);
        if (ec) return false;
        if (!name.empty() && name[0] == '.') {
            if (fs::is_directory(own)) it.disable_recursion_pending();
            continue;
        }
        if (path.extension() == ".ini") continue;
        if (fs::is_symlink(own)) {
            // Shipped as a file when it leads to a file of the project that
            // would ship itself; anything else would put outside files in the game.
            std::error_code linkError;
            const fs::path target = fs::canonical(path, linkError);
            bool shipped = !linkError && isWithin(sourceRoot, target);
            if (shipped) {
                for (const fs::path& part : target.lexically_relative(sourceRoot))
                    if (!part.empty() && part.string()[0] == '.') shipped = false;
                if (fs::is_directory(target, linkError)) continue;  // its folder is copied where it lies
                shipped = shipped && fs::is_regular_file(target, linkError) && target.extension() != ".ini";
            }
            if (!shipped) {
                log(LogLevel::Warn, "Export : lien ignoré, sa cible n'est pas un fichier du projet : {}", pathToUtf8(path));
                continue;
            }
        } else if (!fs::is_regular_file(own)) {
            continue;
        }
        fs::path relative = path.lexically_relative(source);
        if (!isPlainRelative(relative)) continue;
        files.push_back({path, std::move(relative)});
    }

    const fs::path destinationRoot = canonicalOrSelf(destination);
    const size_t n = files.size();
    for (size_t k = 1; k <= n; ++k) {
        if (job.cancelled.load()) return false;
        const Item& item = files[k - 1];
        const fs::path target = destination / item.relative;
        std::error_code ignored;
        fs::create_directories(target.parent_path(), ignored);
        std::error_code copyError;
        // What exists on disk of the target's folder must still be below "assets".
        if (!isWithin(destinationRoot, canonicalOrSelf(target.parent_path())))
            copyError = std::make_error_code(std::errc::permission_denied);
        if (!copyError && fs::is_symlink(fs::symlink_status(target, ignored))) fs::remove(target, ignored);
        if (!copyError) fs::copy_file(item.file, target, fs::copy_options::overwrite_existing, copyError);
        if (copyError) {
            job.setStatus("Copie impossible : " + pathToUtf8(item.file) + " (" + copyError.message() + ")");
            return false;
        }
        job.progress.store((to - from) * static_cast<float>(k) / static_cast<float>(n) + from);
    }
    return true;
}

void ExportJob::run(ExportRequest request, std::shared_ptr<ExportJob> shared) {
    ExportJob& job = *shared;
    std::error_code ec;
    const fs::path player = findPlayerExecutable(request.engineFolder);
    if (player.empty()) return job.fail("ZorvanPlayer.exe est introuvable à côté d'Zorvan.exe : réinstallez Zorvan.");
    const fs::path shaders = request.engineFolder / "shaders";
    if (!fs::is_directory(shaders, ec)) return job.fail("Dossier shaders/ introuvable à côté d'Zorvan.exe.");
    if (!fs::is_directory(request.projectFolder, ec))
        return job.fail("Dossier des ressources introuvable : " + pathToUtf8(request.projectFolder));
    if (!job.goOn()) return;

    const std::string name = sanitizeFileName(request.settings.name);
    const fs::path game = request.outputFolder / pathFromUtf8(name);
    job.gameFolder = game;
    job.setStatus("Préparation du dossier");
    // The old game folder goes with all it holds: never when that is the project.
    const fs::path gameReal = canonicalOrSelf(game);
    const fs::path projectReal = canonicalOrSelf(request.projectFolder);
    if (isWithin(gameReal, projectReal) || isWithin(projectReal, gameReal))
        return job.fail("Le dossier du jeu recouvre le projet : " + pathToUtf8(game));
    fs::remove_all(game, ec);
    ec.clear();
    fs::create_directories(game / "shaders", ec);
    if (ec) return job.fail("Impossible de créer " + pathToUtf8(game) + " (" + ec.message() + ")");

    job.setStatus("Copie du lecteur et des shaders");
    if (!job.goOn()) return;
    const fs::path executable = game / executableName(name);
    job.executablePath = executable;
    fs::copy_file(player, executable, fs::copy_options::overwrite_existing, ec);
    if (ec) return job.fail("Copie du lecteur impossible (" + ec.message() + ")");
    fs::permissions(executable, fs::perms(0755), fs::perm_options::replace, ec);
    for (fs::directory_iterator it(shaders, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ignored;
        if (it->path().extension() == ".spv" && it->is_regular_file(ignored))
            fs::copy_file(it->path(), game / "shaders" / it->path().filename(), fs::copy_options::none, ignored);
    }
    job.progress.store(0.1f);

    const std::string& icon = request.settings.icon;
    if (!icon.empty()) {
        job.setStatus("Icône du jeu");
        // An icon is a file of the project, like every other file the game ships.
        std::optional<Image> image;
        if (isSafeAssetPath(icon)) image = loadImage(request.projectFolder / pathFromUtf8(icon));
        if (image) {
            std::vector<IconImage> images;
            for (const uint32_t size : {16u, 24u, 32u, 48u, 64u, 128u, 256u}) {
                const Image thumbnail = makeThumbnail(*image, size);
                const std::vector<unsigned char> png =
                    encodePng(int32_t(size), int32_t(size), thumbnail.pixels.data());
                images.push_back({int(size), std::vector<uint8_t>(png.begin(), png.end())});
            }
            if (!replaceExecutableIcon(executable, images))
                log(LogLevel::Warn, "Export : icône non appliquée à {}", pathToUtf8(executable));
        } else {
            log(LogLevel::Warn, "Export : icône illisible ({}), icône d'Zorvan gardée", icon);
        }
    }

    job.setStatus("Copie des ressources du projet");
    if (!job.goOn()) return;
    if (!copyAssetTree(request.projectFolder, game / "assets", job, 0.1f, 0.6f)) {
        if (!job.goOn()) return;
        return job.fail(job.statusText());
    }

    if (request.verify) {
        job.setStatus("Vérification : le jeu démarre");
        if (!job.goOn()) return;
        const int r = runProcessAndWait({executable.string(), "--headless", "--frames", "90", "--mute"}, game,
                                        request.verifyTimeoutMs, &job.cancelled);
        if (!job.goOn()) return;
        if (r == 0) fs::remove(game / "Zorvan.log", ec);
        else if (r < 0) return job.fail("Le jeu exporté n'a pas pu être lancé pour vérification.");
        else
            return job.fail(fmt::format("Le jeu exporté ne démarre pas (code {}) : voir {}", r,
                                        pathToUtf8(game / "Zorvan.log")));
    }
    job.progress.store(0.75f);

    if (request.makeZip) {
        job.setStatus("Création du zip");
        if (!job.goOn()) return;
        const fs::path zip =
            request.outputFolder / pathFromUtf8(name + "-" + sanitizeFileName(request.settings.version) + ".zip");
        job.zipPath = zip;
        fs::remove(zip, ec);
        // "--" ends the options: a game name may begin with '-'.
        const int r = runProcessAndWait({"bsdtar", "-a", "-c", "-f", zip.string(), "-C", request.outputFolder.string(),
                                         "--", game.filename().string()},
                                        request.outputFolder, request.zipTimeoutMs, &job.cancelled);
        if (!job.goOn()) return;
        std::error_code zipError;
        if (r != 0 || !fs::is_regular_file(zip, zipError)) {
            log(LogLevel::Warn, "Export : zip impossible (tar code {}), le dossier reste utilisable", r);
            job.zipPath.clear();
        }
    }

    job.progress.store(1.0f);
    job.setStatus("Jeu prêt");
    log(LogLevel::Info, "Export terminé : {}", pathToUtf8(executable));
    job.succeeded.store(true);
    job.done.store(true);
}

std::shared_ptr<ExportJob> startExportJob(ExportRequest request) {
    auto job = std::make_shared<ExportJob>();
    job->setStatus("Démarrage");
    log(LogLevel::Info, "Export de « {} » vers {}", request.settings.name, pathToUtf8(request.outputFolder));
    if (request.engineFolder.empty()) request.engineFolder = executableDirectory();
    try {
        job->m_worker = std::thread(&ExportJob::run, std::move(request), job);
    } catch (const std::system_error& e) {
        job->fail(std::string("Impossible de démarrer l'export (") + e.what() + ")");
    }
    return job;
}

ExportRequest makeExportRequest(const fs::path& assetRoot, const ProjectSettings& project) {
    ExportRequest request;
    std::error_code ec;
    fs::path root = fs::absolute(assetRoot, ec).lexically_normal();
    if (!root.has_filename()) root = root.parent_path();
    request.projectFolder = root;
    request.outputFolder = root.parent_path() / "Exports";
    request.settings = project;
    if (request.settings.name.empty()) request.settings.name = "Mon jeu";
    request.makeZip = true;
    request.verify = true;
    request.engineFolder = executableDirectory();
    return request;
}

}  // namespace zv
