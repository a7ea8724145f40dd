// The three long steps of a game export on a project of 1 000 files, 500 MB
// in all: the copy of the project's files, the test start of the exported
// game (the real player, 90 headless frames) and its zip. Each runs once, in
// this order; the files live in a temporary folder removed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/Files.h"
#include "editor/export/ExportJob.h"
#include "platform/Process.h"

namespace {

using namespace zv;
namespace fs = std::filesystem;

constexpr int kFiles = 1000;
constexpr size_t kFileBytes = 500000;

const fs::path& folder() {
    static const fs::path f = fs::temp_directory_path() / ("zv_export_bench_" + std::to_string(::getpid()));
    return f;
}
fs::path project() { return folder() / "projet"; }
fs::path game() { return folder() / "Exports" / "Jeu"; }

// Half noise, half zeros: textures and models compress somewhat, not entirely.
void writeProject() {
    std::mt19937 random(7);
    std::vector<unsigned char> bytes(kFileBytes, 0);
    for (int i = 0; i < kFiles; ++i) {
        for (size_t b = 0; b < kFileBytes / 2; b += 4) {
            const uint32_t r = random();
            std::memcpy(bytes.data() + b, &r, 4);
        }
        const fs::path file = project() / ("dossier" + std::to_string(i % 20)) / ("fichier" + std::to_string(i) + ".bin");
        fs::create_directories(file.parent_path());
        writeFileBytes(file, bytes.data(), bytes.size());
    }
    writeTextFile(project() / "project.zvproject", "{\"name\": \"Jeu\"}");
}

void BM_ExportCopyOfTheProject(benchmark::State& state) {
    fs::remove_all(folder());
    writeProject();
    for (auto _ : state) {
        ExportJob job;
        if (!copyAssetTree(project(), game() / "assets", job, 0.1f, 0.6f)) state.SkipWithError("copie impossible");
    }
    state.SetBytesProcessed(int64_t(kFiles) * int64_t(kFileBytes));
    fs::remove_all(project());  // the disk holds one copy at a time
}

void BM_ExportTestStart(benchmark::State& state) {
    const fs::path player = findPlayerExecutable(executableDirectory());
    if (player.empty()) {
        state.SkipWithError("ZorvanPlayer absent à côté du banc");
        return;
    }
    fs::copy_file(player, game() / "Jeu", fs::copy_options::overwrite_existing);
    fs::copy(executableDirectory() / "shaders", game() / "shaders", fs::copy_options::recursive);
    for (auto _ : state) {
        const int r = runProcessAndWait({(game() / "Jeu").string(), "--headless", "--frames", "90", "--mute"}, game(),
                                        120000);
        if (r != 0) state.SkipWithError("le jeu exporté ne démarre pas");
    }
}

void BM_ExportZip(benchmark::State& state) {
    const fs::path zip = folder() / "Exports" / "Jeu-1.0.zip";
    for (auto _ : state) {
        fs::remove(zip);
        const int r = runProcessAndWait(
            {"bsdtar", "-a", "-c", "-f", zip.string(), "-C", (folder() / "Exports").string(), "--", "Jeu"}, {},
            300000);
        if (r != 0) state.SkipWithError("bsdtar a échoué");
    }
    std::error_code ec;
    state.counters["zip_MB"] = double(fs::file_size(zip, ec)) / 1e6;
    fs::remove_all(folder());
}

BENCHMARK(BM_ExportCopyOfTheProject)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ExportTestStart)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ExportZip)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
