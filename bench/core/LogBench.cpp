#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "core/Log.h"

namespace {

const std::string kLine = "Texture « textures/sol_pierre.png » préparée : 1024 x 1024, 11 niveaux";

std::filesystem::path tempFile(const char* name) {
    return std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(::getpid()));
}

// The logger also writes every line to the console; point it at /dev/null
// so the terminal's speed is not what is measured.
void BM_LogLineToFile(benchmark::State& state) {
    const auto path = tempFile("zv_bench_log_");
    std::fflush(stdout);
    const int savedStdout = ::dup(STDOUT_FILENO);
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, STDOUT_FILENO);
    zv::openLog(path.c_str());
    for (auto _ : state) zv::log(zv::LogLevel::Info, "{}", kLine);
    zv::closeLog();
    std::fflush(stdout);
    ::dup2(savedStdout, STDOUT_FILENO);
    ::close(savedStdout);
    ::close(devNull);
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogLineToFile);

// The floor: the same bytes with a bare fwrite and fflush per line.
void BM_BareFwriteFflush(benchmark::State& state) {
    const auto path = tempFile("zv_bench_raw_");
    FILE* f = std::fopen(path.c_str(), "w");
    const std::string line = "[   1.234] info  " + kLine + "\n";
    for (auto _ : state) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fflush(f);
    }
    std::fclose(f);
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareFwriteFflush);

}  // namespace
