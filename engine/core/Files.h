#pragma once
// Whole-file reading and writing, the executable's own location, and the one
// conversion from the engine's UTF-8 strings to wide strings.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

// Full path of the running executable, computed once.
const std::filesystem::path& executablePath();
// The folder that holds the executable.
const std::filesystem::path& executableDirectory();

// The whole file, or nothing when it cannot be opened or read, or is not a
// regular file once links are followed (a folder, a named pipe, a device).
std::optional<std::vector<uint8_t>> readFileBytes(const std::filesystem::path& path);
// The file's bytes unchanged (a byte-order mark stays), or nothing.
std::optional<std::string> readTextFile(const std::filesystem::path& path);
// The same for a reader that refuses more than maxBytes: a longer file gives
// only its first maxBytes + 1 bytes, enough to be refused without the rest
// being read.
std::optional<std::string> readTextFile(const std::filesystem::path& path, size_t maxBytes);
// The file's bytes, or an empty string when it cannot be opened.
std::string readFileToString(const std::filesystem::path& path);
// Creates missing parent folders, truncates, writes. False when the file could not be written.
bool writeFileBytes(const std::filesystem::path& path, const void* data, size_t size);
bool writeTextFile(const std::filesystem::path& path, std::string_view text);
// Writes beside the target under a temporary name, flushes it to disk and
// renames it over the target, so a crash or a full disk leaves the previous
// file whole. A symbolic link is followed and kept: its final target is
// replaced. A target that exists and is not a regular file (a folder, a
// device, a pipe) is refused. A file is replaced only where a plain write to
// it would be allowed, and keeps its mode (and its owner where the saver may
// give it back): one without write permission, or without any write bit even
// for the superuser, is refused, and so is a folder that takes no new file.
// False (and no temporary left behind) on any failure.
bool writeFileAtomically(const std::filesystem::path& path, const void* data, size_t size);
// writeFileAtomically in two steps, for a save of several files that puts
// them in place only once all are written: the bytes go to a temporary beside
// the final target (links followed), checked and flushed as above; nothing
// when that fails. Committing renames it over the target; a failed commit
// removes the temporary.
struct StagedFile {
    std::filesystem::path temporary, target;
};
std::optional<StagedFile> stageFileAtomically(const std::filesystem::path& path, const void* data, size_t size);
bool commitStagedFile(const StagedFile& staged);
// The temporary a save writes beside its target before the rename:
// ".<name>.zvtmp-<pid>-<n>", hidden and of one recognisable form, so that
// listings, the export and the clean-up of dead saves can tell it apart.
std::filesystem::path saveTemporaryPath(const std::filesystem::path& target, uint64_t pid, uint64_t n);
// True when the file name has that form; the writer's process id goes to *pid.
bool isSaveTemporary(const std::filesystem::path& path, uint64_t* pid = nullptr);
// Removes the save temporaries under folder (hidden folders and links left
// alone) whose writing process no longer exists: saves killed midway. One of a
// running process, or whose process cannot be told gone, stays. Gives the
// files removed.
std::vector<std::filesystem::path> removeDeadSaveTemporaries(const std::filesystem::path& folder);
// Every byte to a file descriptor, retrying short and interrupted writes;
// false on any other failure. Async-signal-safe.
bool writeAllToFd(int fd, const void* data, size_t size);

// UTF-8 to wide characters; invalid sequences become U+FFFD.
std::wstring toWide(const std::string& utf8);
// Wide characters back to UTF-8; invalid code points become U+FFFD.
std::string toUtf8(const std::wstring& wide);
// A path from a UTF-8 string, and a path's UTF-8 text (for logs and files).
std::filesystem::path pathFromUtf8(std::string_view utf8);
std::string pathToUtf8(const std::filesystem::path& path);

// True for an asset path that stays inside the asset root as text: not
// absolute, no drive letter, no ".." that climbs above the root ("a/../b" is
// inside). Empty counts as safe.
bool isSafeAssetPath(std::string_view path);
// True when path, links and ".." resolved, lies inside folder (or is it).
bool isPathInside(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace zv
