#include "editor/export/ExportJob.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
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

// The game's logs beside it, written on every start (the test start's too):
// the export's own, though a start of the game by the user may leave them.
constexpr const char* kGameLogs[] = {"Zorvan.log", "Zorvan.precedent.log"};

// The executable is named after the game, unless that name is already taken
// in the game folder by what the export or the test start puts there.
std::string executableName(const std::string& name) {
    bool taken = name == "assets" || name == "shaders" || name == kExportRecordName;
    for (const char* gameLog : kGameLogs) taken = taken || name == gameLog;
    return taken ? name + ".x86_64" : name;
}

// One file-name component, in bytes (NAME_MAX).
constexpr size_t kNameMax = 255;
// A version is a short label; a longer one would leave the game's name no room in the zip's.
constexpr size_t kVersionMax = 64;

// At most `limit` bytes of `name`, cut between two UTF-8 characters, without
// the trailing spaces and dots `sanitizeFileName` never leaves.
std::string shortenFileName(std::string name, size_t limit) {
    if (name.size() <= limit) return name;
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
    const size_t last = name.find_last_not_of(" .");
    name.resize(last == std::string::npos ? 0 : last + 1);
    return name.empty() ? "Jeu" : name;
}

// The game folder's name and the zip's, each one file name: the game's name
// gives way so that the zip, the executable and the icon files beside it fit,
// these last with the temporary name they are saved under first.
struct ExportNames {
    std::string folder;
    std::string zip;
};
ExportNames exportNames(const ProjectSettings& settings) {
    const std::string version = shortenFileName(sanitizeFileName(settings.version), kVersionMax);
    const size_t temporaryExtra = saveTemporaryPath("x", UINT64_MAX, UINT64_MAX).filename().string().size() - 1;
    const size_t longestSuffix =
        std::max({std::string_view(".x86_64").size(), std::string_view(".desktop").size() + temporaryExtra,
                  1 + version.size() + std::string_view(".zip").size()});
    const std::string folder = shortenFileName(sanitizeFileName(settings.name), kNameMax - longestSuffix);
    return {folder, folder + "-" + version + ".zip"};
}

// Saves written by an earlier engine: "<name>.tmp<pid>.<n>".
bool isLegacySaveTemporary(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size()) return false;
    const size_t mark = name.rfind(".tmp", dot == 0 ? 0 : dot - 1);
    if (mark == std::string_view::npos || mark + 4 >= dot) return false;
    const auto digits = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return digits(name.substr(mark + 4, dot - mark - 4)) && digits(name.substr(dot + 1));
}

// The game folder's record, one entry a line after its header: "f <path>" a
// file or link, "d <path>" a folder (relative to the game folder, '/'
// between names, '\\' and line ends escaped), "z <name>" the zip beside it.
constexpr std::string_view kRecordHeader = "zorvan-export 1";

struct ExportRecord {
    std::set<std::string> files;
    std::set<std::string> folders;
    std::string zip;  // empty: no zip of the export's
};

std::string escapeRecordText(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

std::optional<std::string> unescapeRecordText(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) return std::nullopt;
        if (text[i] == '\\') out += '\\';
        else if (text[i] == 'n') out += '\n';
        else if (text[i] == 'r') out += '\r';
        else return std::nullopt;
    }
    return out;
}

std::string formatRecord(const ExportRecord& record) {
    std::string out = std::string(kRecordHeader) + "\n";
    for (const std::string& folder : record.folders) out += "d " + escapeRecordText(folder) + "\n";
    for (const std::string& file : record.files) out += "f " + escapeRecordText(file) + "\n";
    if (!record.zip.empty()) out += "z " + escapeRecordText(record.zip) + "\n";
    return out;
}

// The record of the game folder, or nothing when there is none a later export
// can trust: absent, not a plain file, of another form, or naming a path that
// would leave the folder.
std::optional<ExportRecord> readRecord(const fs::path& game) {
    const fs::path path = game / kExportRecordName;
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(path, ec))) return std::nullopt;
    const std::optional<std::string> text = readTextFile(path);
    if (!text) return std::nullopt;
    ExportRecord record;
    size_t at = 0;
    bool header = true;
    while (at < text->size()) {
        size_t end = text->find('\n', at);
        if (end == std::string::npos) end = text->size();
        const std::string_view line = std::string_view(*text).substr(at, end - at);
        at = end + 1;
        if (header) {
            if (line != kRecordHeader) return std::nullopt;
            header = false;
            continue;
        }
        if (line.size() < 3 || line[1] != ' ') return std::nullopt;
        std::optional<std::string> value = unescapeRecordText(line.substr(2));
        if (!value) return std::nullopt;
        const fs::path relative = fs::path(*value);
        if (line[0] == 'z') {
            if (relative.has_parent_path() || !isPlainRelative(relative)) return std::nullopt;
            record.zip = std::move(*value);
        } else if (line[0] == 'f' || line[0] == 'd') {
            if (!isPlainRelative(relative) || *value != relative.generic_string()) return std::nullopt;
            (line[0] == 'f' ? record.files : record.folders).insert(std::move(*value));
        } else {
            return std::nullopt;
        }
    }
    if (header) return std::nullopt;
    return record;
}

// What lies in the game folder, links not followed, the record left out.
struct FolderEntry {
    std::string relative;  // '/' between names
    bool folder;           // a real folder, not a link to one
};
std::optional<std::vector<FolderEntry>> listGameFolder(const fs::path& game, std::error_code& ec) {
    std::vector<FolderEntry> entries;
    fs::recursive_directory_iterator it(game, fs::directory_options::none, ec);
    if (ec) return std::nullopt;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return std::nullopt;
        const fs::file_status own = it->symlink_status(ec);
        if (ec) return std::nullopt;
        std::string relative = it->path().lexically_relative(game).generic_string();
        if (relative == kExportRecordName) continue;
        entries.push_back({std::move(relative), fs::is_directory(own)});
    }
    if (ec) return std::nullopt;
    return entries;
}

// A temporary the record's own atomic save left behind.
bool isRecordTemporary(const std::string& relative) {
    return isSaveTemporary(relative) && relative.rfind("." + std::string(kExportRecordName) + ".zvtmp-", 0) == 0;
}

// An archiver's pattern that matches `text` alone.
std::string literalPattern(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// "a, b, c et 4 autres": the first few, sorted.
std::string listFew(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    constexpr size_t kShown = 3;
    std::string out;
    for (size_t k = 0; k < names.size() && k < kShown; ++k) out += (k ? ", " : "") + names[k];
    if (names.size() > kShown)
        out += fmt::format(" et {} autre{}", names.size() - kShown, names.size() - kShown > 1 ? "s" : "");
    return out;
}

// Kept up to date in the game folder while the export writes there, so that
// what an interrupted export left is still known as its own.
class RecordKeeper {
public:
    RecordKeeper(fs::path game, std::string ownZip) : m_game(std::move(game)) { m_record.zip = std::move(ownZip); }

    void planFile(const fs::path& relative) {
        const std::string text = relative.generic_string();
        m_record.files.insert(text);
        for (fs::path parent = relative.parent_path(); !parent.empty(); parent = parent.parent_path())
            m_record.folders.insert(parent.generic_string());
    }
    void planFolder(const fs::path& relative) { m_record.folders.insert(relative.generic_string()); }
    void planZip(std::string name) { m_record.zip = std::move(name); }

    // What is planned, and what lies in the folder now (all of it the export's
    // or its test start's: the folder held nothing else when the export began).
    bool save() {
        std::error_code ec;
        if (const auto entries = listGameFolder(m_game, ec))
            for (const FolderEntry& e : *entries)
                if (!isRecordTemporary(e.relative)) (e.folder ? m_record.folders : m_record.files).insert(e.relative);
        const std::string text = formatRecord(m_record);
        return writeFileAtomically(m_game / kExportRecordName, text.data(), text.size());
    }

private:
    fs::path m_game;
    ExportRecord m_record;
};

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
    finish(false);
}

void ExportJob::finish(bool success) {
    if (m_beforeDone) std::exchange(m_beforeDone, nullptr)();
    succeeded.store(success);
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

namespace {

struct AssetItem {
    fs::path file;      // as the walk found it (a link is read through)
    fs::path relative;  // from the walk's own names, never from a resolved path
};

// The files of the project the game ships; nothing when the walk fails.
std::optional<std::vector<AssetItem>> listAssetTree(const fs::path& source) {
    std::error_code ec;
    const fs::path sourceRoot = fs::canonical(source, ec);
    if (ec) return std::nullopt;
    std::vector<AssetItem> files;
    // Links are never followed by the walk itself: a linked folder is not entered.
    fs::recursive_directory_iterator it(source, fs::directory_options::none, ec);
    if (ec) return std::nullopt;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return std::nullopt;
        const fs::path& path = it->path();
        const std::string name = path.filename().string();
        const fs::file_status own = it->symlink_status(ec);
        if (ec) return std::nullopt;
        if (!name.empty() && name[0] == '.') {
            if (fs::is_directory(own)) it.disable_recursion_pending();
            continue;
        }
        if (path.extension() == ".ini") continue;
        // What a save cut short left beside its file is no part of the game.
        if (isSaveTemporary(path) || isLegacySaveTemporary(name)) continue;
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
                shipped = shipped && fs::is_regular_file(target, linkError) && target.extension() != ".ini" &&
                          !isSaveTemporary(target) && !isLegacySaveTemporary(target.filename().string());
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
    return files;
}

bool copyAssetItems(const std::vector<AssetItem>& files, const fs::path& destination, ExportJob& job, float from,
                    float to) {
    const fs::path destinationRoot = canonicalOrSelf(destination);
    const size_t n = files.size();
    for (size_t k = 1; k <= n; ++k) {
        if (job.cancelled.load()) return false;
        const AssetItem& item = files[k - 1];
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

// Why the export may not write into `game` or over the zip at `zip`, or
// nothing when all there is an earlier export's: then `entries` is what it
// left and `ownZip` says whether the zip is its too. Nothing is changed.
std::optional<std::string> checkEarlierExport(const fs::path& game, const fs::path& zip,
                                              std::vector<FolderEntry>& entries, bool& ownZip) {
    std::error_code ec;
    std::optional<ExportRecord> record;
    const fs::file_status own = fs::symlink_status(game, ec);
    if (fs::exists(own)) {
        if (!fs::is_directory(fs::status(game, ec)))
            return "Un fichier qui ne vient pas d'un export occupe la place du dossier du jeu : " + pathToUtf8(game);
        const auto listed = listGameFolder(game, ec);
        if (!listed) return "Le dossier du jeu ne peut pas être lu : " + pathToUtf8(game) + " (" + ec.message() + ")";
        entries = *listed;
        // A folder from an export that kept no record is the user's as much as any other.
        record = readRecord(game);
        std::set<std::string> foreign;
        for (const FolderEntry& e : entries) {
            const bool recorded = record && (e.folder ? record->folders : record->files).count(e.relative) > 0;
            if (!recorded && !isRecordTemporary(e.relative)) foreign.insert(e.relative);
        }
        // A folder no export made stands for all it holds.
        std::vector<std::string> named;
        for (const std::string& relative : foreign)
            if (!foreign.count(fs::path(relative).parent_path().generic_string()))
                named.push_back(pathToUtf8(fs::path(relative)));
        if (!named.empty())
            return "Le dossier du jeu contient des fichiers qui ne viennent pas d'un export : " + listFew(std::move(named));
    }
    ownZip = false;
    if (!zip.empty() && fs::exists(fs::symlink_status(zip, ec))) {
        ownZip = record && record->zip == zip.filename().string() && !fs::is_directory(fs::symlink_status(zip, ec));
        if (!ownZip) return "Un fichier qui ne vient pas d'un export porte le nom du zip : " + pathToUtf8(zip);
    }
    return std::nullopt;
}

// Removes what an earlier export left, deepest first: a folder goes once empty.
void removeEarlierExport(const fs::path& game, std::vector<FolderEntry> entries) {
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.relative > b.relative; });
    for (const FolderEntry& e : entries) {
        std::error_code ignored;
        fs::remove(game / e.relative, ignored);
    }
}

}  // namespace

bool copyAssetTree(const fs::path& source, const fs::path& destination, ExportJob& job, float from, float to) {
    const std::optional<std::vector<AssetItem>> files = listAssetTree(source);
    return files && copyAssetItems(*files, destination, job, from, to);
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

    const ExportNames names = exportNames(request.settings);
    const fs::path game = request.outputFolder / pathFromUtf8(names.folder);
    const fs::path zip = request.makeZip ? request.outputFolder / pathFromUtf8(names.zip) : fs::path();
    job.gameFolder = game;
    job.setStatus("Préparation du dossier");
    const fs::path gameReal = canonicalOrSelf(game);
    const fs::path projectReal = canonicalOrSelf(request.projectFolder);
    if (isWithin(gameReal, projectReal) || isWithin(projectReal, gameReal))
        return job.fail("Le dossier du jeu recouvre le projet : " + pathToUtf8(game));
    // Only what an earlier export made goes; anything else stops the export before it changes a thing.
    std::vector<FolderEntry> earlier;
    bool ownZip = false;
    if (const std::optional<std::string> refusal = checkEarlierExport(game, zip, earlier, ownZip))
        return job.fail(*refusal);
    removeEarlierExport(game, std::move(earlier));
    fs::create_directories(game / "shaders", ec);
    if (ec) return job.fail("Impossible de créer " + pathToUtf8(game) + " (" + ec.message() + ")");

    const std::string executableFile = executableName(names.folder);
    RecordKeeper record(game, ownZip ? names.zip : std::string());
    record.planFile(pathFromUtf8(executableFile));
    record.planFolder("shaders");
    for (const char* gameLog : kGameLogs) record.planFile(gameLog);
    std::vector<fs::path> shaderFiles;
    for (fs::directory_iterator it(shaders, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ignored;
        if (it->path().extension() == ".spv" && it->is_regular_file(ignored)) {
            shaderFiles.push_back(it->path());
            record.planFile(fs::path("shaders") / it->path().filename());
        }
    }
    if (!record.save()) return job.fail("Impossible d'écrire la liste de l'export dans " + pathToUtf8(game));
    // From here on every end of the export leaves the record whole, before done.
    struct DropHook {
        ExportJob& job;
        ~DropHook() { job.m_beforeDone = nullptr; }
    } dropHook{job};
    job.m_beforeDone = [&record, &game] {
        if (!record.save()) log(LogLevel::Warn, "Export : liste de l'export non mise à jour dans {}", pathToUtf8(game));
    };

    job.setStatus("Copie du lecteur et des shaders");
    if (!job.goOn()) return;
    const fs::path executable = game / pathFromUtf8(executableFile);
    job.executablePath = executable;
    fs::copy_file(player, executable, fs::copy_options::overwrite_existing, ec);
    if (ec) return job.fail("Copie du lecteur impossible (" + ec.message() + ")");
    fs::permissions(executable, fs::perms(0755), fs::perm_options::replace, ec);
    for (const fs::path& shader : shaderFiles) {
        std::error_code ignored;
        fs::copy_file(shader, game / "shaders" / shader.filename(), fs::copy_options::none, ignored);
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
    const std::optional<std::vector<AssetItem>> assets = listAssetTree(request.projectFolder);
    if (assets) {
        for (const AssetItem& item : *assets) record.planFile(fs::path("assets") / item.relative);
        record.save();
    }
    if (!assets || !copyAssetItems(*assets, game / "assets", job, 0.1f, 0.6f)) {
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
        job.zipPath = zip;
        record.planZip(names.zip);
        record.save();
        fs::remove(zip, ec);
        // The record is the local folder's bookkeeping, nothing the players need.
        // "--" ends the options: a game name may begin with '-'.
        const int r = runProcessAndWait({"bsdtar", "-a", "-c", "-f", zip.string(), "--exclude",
                                         literalPattern(game.filename().string() + "/" + kExportRecordName), "-C",
                                         request.outputFolder.string(), "--", game.filename().string()},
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
    job.finish(true);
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
