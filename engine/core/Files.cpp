#include "core/Files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zv {

const std::filesystem::path& executablePath() {
    static const std::filesystem::path path = [] {
        std::error_code ec;
        // No fixed-size buffer: read_symlink grows until the whole link fits.
        std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) p = std::filesystem::current_path(ec) / "zorvan";
        return p;
    }();
    return path;
}

const std::filesystem::path& executableDirectory() {
    static const std::filesystem::path dir = executablePath().parent_path();
    return dir;
}

namespace {

// At most limit bytes of a regular file (links followed) into a vector or a
// string; nothing when it is not one, cannot be read, or shrinks while read.
template <typename Bytes>
std::optional<Bytes> readRegularFile(const std::filesystem::path& path, size_t limit) {
    // Non-blocking open so a named pipe cannot stall the reader; only regular
    // files (links followed) are read: folders, pipes and devices are refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return std::nullopt;
    }
    Bytes bytes(std::min(static_cast<size_t>(st.st_size), limit), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    if (done != bytes.size()) return std::nullopt;  // shrank or failed while read
    return bytes;
}

}  // namespace

std::optional<std::vector<uint8_t>> readFileBytes(const std::filesystem::path& path) {
    return readRegularFile<std::vector<uint8_t>>(path, SIZE_MAX);
}

std::optional<std::string> readTextFile(const std::filesystem::path& path) {
    return readRegularFile<std::string>(path, SIZE_MAX);
}

std::optional<std::string> readTextFile(const std::filesystem::path& path, size_t maxBytes) {
    return readRegularFile<std::string>(path, maxBytes == SIZE_MAX ? SIZE_MAX : maxBytes + 1);
}

std::string readFileToString(const std::filesystem::path& path) {
    auto text = readTextFile(path);
    return text ? std::move(*text) : std::string();
}

bool writeFileBytes(const std::filesystem::path& path, const void* data, size_t size) {
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    if (size > 0) out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.flush();
    return static_cast<bool>(out);
}

bool writeTextFile(const std::filesystem::path& path, std::string_view text) {
    return writeFileBytes(path, text.data(), text.size());
}

bool writeAllToFd(int fd, const void* data, size_t size) {
    if (fd < 0) return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

namespace {

constexpr std::string_view kTemporaryMark = ".zvtmp-";

bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::filesystem::path saveTemporaryPath(const std::filesystem::path& target, uint64_t pid, uint64_t n) {
    std::string name = "." + target.filename().string();
    name += kTemporaryMark;
    name += std::to_string(pid) + "-" + std::to_string(n);
    return target.parent_path() / name;
}

bool isSaveTemporary(const std::filesystem::path& path, uint64_t* pid) {
    const std::string name = path.filename().string();
    if (name.size() < 2 || name[0] != '.') return false;
    const size_t mark = name.rfind(kTemporaryMark);
    if (mark == std::string::npos || mark < 2) return false;
    const std::string_view rest = std::string_view(name).substr(mark + kTemporaryMark.size());
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos) return false;
    const std::string_view pidText = rest.substr(0, dash), sequenceText = rest.substr(dash + 1);
    if (!allDigits(pidText) || !allDigits(sequenceText) || pidText.size() > 19) return false;
    if (pid) *pid = std::stoull(std::string(pidText));
    return true;
}

namespace {

// Only a pid that cannot name a live process; 0 and values beyond a pid's
// range were never written by a save and are kept.
bool processGone(uint64_t pid) {
    if (pid == 0 || pid > static_cast<uint64_t>(INT32_MAX)) return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

std::vector<std::filesystem::path> removeDeadSaveTemporaries(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::vector<fs::path> removed;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        const fs::file_status status = it->symlink_status(typeError);
        if (fs::is_directory(status)) {
            if (it->path().filename().string().starts_with('.')) it.disable_recursion_pending();
            continue;
        }
        uint64_t pid = 0;
        if (!fs::is_regular_file(status) || !isSaveTemporary(it->path(), &pid) || !processGone(pid)) continue;
        if (fs::remove(it->path(), typeError)) removed.push_back(it->path());
    }
    return removed;
}

namespace {

// The file a save must replace: symbolic links are followed to their final
// target (which need not exist yet), so the link itself stays. Nothing when
// that target exists and is not a regular file (a folder, a device, a pipe)
// or the links loop.
std::optional<std::filesystem::path> replaceableTarget(const std::filesystem::path& path) {
    std::filesystem::path target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0) {
            if (errno == ENOENT) return target;
            return std::nullopt;
        }
        if (S_ISREG(st.st_mode)) return target;
        if (!S_ISLNK(st.st_mode)) return std::nullopt;
        std::error_code ec;
        const std::filesystem::path link = std::filesystem::read_symlink(target, ec);
        if (ec) return std::nullopt;
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    return std::nullopt;
}

// True when the current user may write path as a plain write would, judged
// by the permissions and not by privilege: the superuser is held to the write
// bits too, so a file (or folder) someone set read-only stays so under root.
bool writable(const std::filesystem::path& path, const struct stat& st) {
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return false;
    return ::geteuid() != 0 || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// The replace writes a new entry in the target's folder and renames it over
// the target: refused where a plain write could not change the target (no
// write permission, a read-only file system) or where the folder takes no new
// entry. *existing is filled when the target is there.
bool mayReplace(const std::filesystem::path& target, struct stat& existing, bool& exists) {
    exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !writable(target, existing)) return false;
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    struct stat folderStat {};
    if (::stat(folder.c_str(), &folderStat) != 0 || !writable(folder, folderStat)) return false;
    return ::faccessat(AT_FDCWD, folder.c_str(), X_OK, AT_EACCESS) == 0;
}

}  // namespace

std::optional<StagedFile> stageFileAtomically(const std::filesystem::path& path, const void* data, size_t size) {
    const std::optional<std::filesystem::path> target = replaceableTarget(path);
    if (!target) return std::nullopt;
    std::error_code ec;
    if (target->has_parent_path()) std::filesystem::create_directories(target->parent_path(), ec);
    struct stat old {};
    bool exists = false;
    if (!mayReplace(*target, old, exists)) return std::nullopt;
    // The temporary sits in the target's folder (rename stays on one file
    // system) and is unique per call, so threads saving at once never share one.
    static std::atomic<uint64_t> sequence{0};
    StagedFile staged{saveTemporaryPath(*target, static_cast<uint64_t>(getpid()), sequence.fetch_add(1)), *target};
    // Over an existing file the temporary is private until it has the file's
    // own mode, so a file kept from others is never readable by them meanwhile.
    const int fd = ::open(staged.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0644);
    if (fd < 0) return std::nullopt;
    bool ok = writeAllToFd(fd, data, size);
    if (ok && exists) {
        // The owner is kept where the saver may give the file back (the
        // superuser may); where it may not, the saver owns the new file.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
            static_cast<void>(::fchown(fd, old.st_uid, old.st_gid) == 0);
        ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    }
    // Without the sync a power loss after the rename could leave an empty file.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        std::filesystem::remove(staged.temporary, ec);
        return std::nullopt;
    }
    return staged;
}

bool commitStagedFile(const StagedFile& staged) {
    if (std::rename(staged.temporary.c_str(), staged.target.c_str()) == 0) return true;
    std::error_code ec;
    std::filesystem::remove(staged.temporary, ec);
    return false;
}

bool writeFileAtomically(const std::filesystem::path& path, const void* data, size_t size) {
    const std::optional<StagedFile> staged = stageFileAtomically(path, data, size);
    return staged && commitStagedFile(*staged);
}

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at s[i], advancing i; malformed input (bad lead,
// truncated, overlong, surrogate, above U+10FFFF) yields U+FFFD for one byte.
char32_t decodeUtf8(std::string_view s, size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) { ++i; return b0; }
    int extra;
    char32_t cp;
    char32_t minimum;
    if ((b0 & 0xE0) == 0xC0) { extra = 1; cp = b0 & 0x1F; minimum = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { extra = 2; cp = b0 & 0x0F; minimum = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { extra = 3; cp = b0 & 0x07; minimum = 0x10000; }
    else { ++i; return kReplacement; }
    if (s.size() - i <= static_cast<size_t>(extra)) {  // truncated sequence
        ++i;
        return kReplacement;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        if ((b & 0xC0) != 0x80) { ++i; return kReplacement; }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; return kReplacement; }
    i += static_cast<size_t>(extra) + 1;
    return cp;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::wstring toWide(const std::string& utf8) {
    std::wstring out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) out += static_cast<wchar_t>(decodeUtf8(utf8, i));
    return out;
}

std::string toUtf8(const std::wstring& wide) {
    std::string out;
    out.reserve(wide.size());
    for (wchar_t c : wide) appendUtf8(out, static_cast<char32_t>(c));
    return out;
}

std::filesystem::path pathFromUtf8(std::string_view utf8) {
    // Linux paths are byte strings and the engine's strings are UTF-8 already.
    return std::filesystem::path(std::string(utf8));
}

std::string pathToUtf8(const std::filesystem::path& path) { return path.string(); }

bool isSafeAssetPath(std::string_view path) {
    if (path.empty()) return true;
    if (path[0] == '/' || path[0] == '\\') return false;
    if (path.size() >= 2 && path[1] == ':') return false;  // a drive letter
    // ".." may step back inside the path ("a/../b"), never above its start.
    int64_t depth = 0;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

bool isPathInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    std::error_code ec1, ec2;
    const std::filesystem::path p = std::filesystem::weakly_canonical(path, ec1);
    const std::filesystem::path f = std::filesystem::weakly_canonical(folder, ec2);
    if (ec1 || ec2 || f.empty()) return false;
    auto fi = f.begin(), pi = p.begin();
    for (; fi != f.end(); ++fi, ++pi) {
        // A trailing separator leaves an empty last element.
        if (fi->empty() && std::next(fi) == f.end()) break;
        if (pi == p.end() || *fi != *pi) return false;
    }
    return true;
}

}  // namespace zv
