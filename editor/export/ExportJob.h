#pragma once
// A standalone game made from the open project, on a thread of its own: the
// player executable under the game's name, the compiled shaders and the
// project's files, one headless test start and a zip to send.
//
// The game folder "Exports/<N>" holds the executable <N> (mode 0755), "<N>.png"
// and "<N>.desktop" when the project has an icon, "shaders/*.spv", "assets/"
// and the export's record of what it made there; the zip "<N>-<V>.zip" beside
// it holds the folder <N> without the record. <N> and <V> are shortened to fit
// one file name. A later export removes only what the record names and
// refuses a folder holding anything else: the user's files there are kept.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/ProjectSettings.h"

namespace zv {

// The export's record in the game folder: what it and the game's test start made there.
inline constexpr const char* kExportRecordName = ".zorvan-export";

// What one export works from; the worker keeps its own copy.
struct ExportRequest {
    std::filesystem::path projectFolder;  // the asset root, holding "project.zvproject"
    std::filesystem::path outputFolder;   // where the game folder and the zip go
    ProjectSettings settings;             // name, version and icon
    bool makeZip = true;
    bool verify = true;  // start the exported game once, headless
    // The folder holding the player executable and "shaders": the editor's own.
    std::filesystem::path engineFolder;
    int verifyTimeoutMs = 120000;
    int zipTimeoutMs = 300000;
};

// Shared by the editor (reads once a frame) and the worker (writes). The paths
// are written before `done` and read only after it.
struct ExportJob {
    std::atomic<float> progress{0.0f};
    std::atomic<bool> done{false};
    std::atomic<bool> succeeded{false};  // stored before done
    std::filesystem::path gameFolder;
    std::filesystem::path zipPath;  // empty when no zip is offered
    std::filesystem::path executablePath;
    std::mutex mutex;  // guards status
    std::string status;
    std::atomic<bool> cancelled{false};

    ExportJob() = default;
    ~ExportJob();
    ExportJob(const ExportJob&) = delete;
    ExportJob& operator=(const ExportJob&) = delete;

    // The worker's body; the outcome is in the job.
    static void run(ExportRequest request, std::shared_ptr<ExportJob> job);
    void setStatus(std::string text);
    std::string statusText();
    // Logs "Export : <text>", makes it the status, then succeeded = false and done = true.
    void fail(const std::string& text);
    // Asks a running export to stop (its child process is killed, no further
    // file is started) and waits for the worker; the job ends "Export interrompu".
    void cancelAndWait();

private:
    friend std::shared_ptr<ExportJob> startExportJob(ExportRequest request);
    // False when the export was cancelled, after failing the job.
    bool goOn();
    // Stores succeeded, then done, after what must come before them.
    void finish(bool success);
    // Brings the game folder's record up to date; run by the worker just before done.
    std::function<void()> m_beforeDone;
    std::thread m_worker;  // touched by the editor's thread only, and by the last holder
};

// Starts the export on its own thread and returns at once; the status is "Démarrage".
std::shared_ptr<ExportJob> startExportJob(ExportRequest request);

// Copies every regular file of `source` below `destination` under the same
// relative path, except names beginning with '.' (folders not entered),
// ".ini" files and the temporaries of interrupted saves; links are copied only when they lead to a file inside
// `source`. Progress rises from `from` to `to`, one step per file.
bool copyAssetTree(const std::filesystem::path& source, const std::filesystem::path& destination, ExportJob& job,
                   float from, float to);

// The editor's request for the project at `assetRoot`: the game goes to
// "Exports" beside the project folder, "Mon jeu" for an empty name, with zip and test start.
ExportRequest makeExportRequest(const std::filesystem::path& assetRoot, const ProjectSettings& project);

// The player beside the editor in `folder` ("ZorvanPlayer.exe", then "ZorvanPlayer"); empty when absent.
std::filesystem::path findPlayerExecutable(const std::filesystem::path& folder);

}  // namespace zv
