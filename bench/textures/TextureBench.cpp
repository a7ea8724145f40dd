// Texture preparation: what the ".zvtex" cache saves over preparing again,
// and how block compression scales over the job system.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <vector>

#include <unistd.h>

#include "assets/Image.h"
#include "assets/TextureCache.h"
#include "assets/TexturePipeline.h"
#include "core/JobSystem.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Multiplies the item counts of both 32-texture benchmarks, so their items per second are textures
// per second.
constexpr int kTextureCount = 32;
constexpr uint32_t kSize = 1024;

// Photo-like content: smooth gradients with fine noise, so neither PNG nor BC has an easy time.
zv::Image picture(uint32_t size, uint32_t seed) {
    zv::Image image;
    image.width = image.height = size;
    image.pixels.resize(size_t(size) * size * 4);
    // Unsigned arithmetic wraps modulo 2^32 here and in the loop, so a given size and seed yield
    // the same pixels on every run.
    uint32_t noise = seed * 2654435761u + 7;
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            noise = noise * 1664525u + 1013904223u;
            unsigned char* p = &image.pixels[(size_t(y) * size + x) * 4];
            // The top five bits, 0 to 31: the low bits of such a generator repeat after short
            // periods and would draw patterns.
            const uint32_t n = noise >> 27;
            // The sum can pass 255 and the mask wraps it: size 1024, x = 1023, n = 31 and seed 1
            // give 254 + 31 + 8 = 293, stored as 37.
            p[0] = static_cast<unsigned char>((x * 255 / size + n + seed * 8) & 0xFF);
            p[1] = static_cast<unsigned char>((y * 255 / size + n) & 0xFF);
            p[2] = static_cast<unsigned char>(((x + y) * 127 / size + (n ^ seed)) & 0xFF);
            p[3] = 255;
        }
    }
    return image;
}

// Built on the first call and kept until exit. Callers fetch it before their timed loop, so
// drawing and PNG encoding stay out of the measurements; seeds 1 to 32 give each file its own
// content.
const std::vector<Bytes>& encodedTextures() {
    static const std::vector<Bytes> files = [] {
        std::vector<Bytes> out;
        for (int i = 0; i < kTextureCount; ++i) {
            const zv::Image image = picture(kSize, uint32_t(i + 1));
            out.push_back(zv::encodePng(int32_t(kSize), int32_t(kSize), image.pixels.data()));
        }
        return out;
    }();
    return files;
}

zv::JobSystem& sharedJobs() {
    static zv::JobSystem jobs;
    return jobs;
}

// The settings belong to the whole process, not to one benchmark, so each benchmark sets its own
// before its loop. The pipeline is handed a bare pointer to the job system, which has to outlive
// its use there.
void configure(const std::filesystem::path& cacheDir, zv::JobSystem* jobs) {
    zv::TexturePipelineConfig config;
    config.compress = true;
    config.cacheDir = cacheDir;
    config.jobs = jobs;
    zv::configureTexturePipeline(config);
}

// Decode, mip chain and BC1 of 32 textures, as a first run does.
void BM_ColdPrepare32(benchmark::State& state) {
    const std::vector<Bytes>& files = encodedTextures();
    // No cache directory: the loop asks for the same 32 keys again and again, and with one, later
    // passes would read back what the first wrote.
    configure({}, &sharedJobs());
    for (auto _ : state) {
        for (const Bytes& f : files) {
            const uint64_t key = zv::textureContentKey(f.data(), f.size(), true);
            benchmark::DoNotOptimize(zv::loadOrPrepareTexture(key, f.data(), f.size(), true));
        }
    }
    state.SetItemsProcessed(state.iterations() * kTextureCount);
}
// Wall time, because the calling thread's CPU time would leave out the work done on the job
// system's threads.
BENCHMARK(BM_ColdPrepare32)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same 32 textures read back from their ".zvtex" files, as a second run does.
void BM_WarmCacheLoad32(benchmark::State& state) {
    const std::vector<Bytes>& files = encodedTextures();
    // The process id keeps two runs at the same time from sharing, and deleting, one directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zv_texture_bench_" + std::to_string(::getpid()));
    configure(dir, &sharedJobs());
    // Fills the cache untimed. The library may call this function several times with different
    // iteration counts, and each call ends by deleting the directory, so each has to fill it
    // again.
    for (const Bytes& f : files) {
        const uint64_t key = zv::textureContentKey(f.data(), f.size(), true);
        if (!zv::readTextureCache(key)) zv::loadOrPrepareTexture(key, f.data(), f.size(), true);
    }
    for (auto _ : state) {
        for (const Bytes& f : files) {
            const uint64_t key = zv::textureContentKey(f.data(), f.size(), true);
            benchmark::DoNotOptimize(zv::loadOrPrepareTexture(key, f.data(), f.size(), true));
        }
    }
    state.SetItemsProcessed(state.iterations() * kTextureCount);
    // Takes the directory out of the settings before its files go. The error code keeps a failed
    // removal from throwing.
    configure({}, nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_WarmCacheLoad32)->Unit(benchmark::kMillisecond)->UseRealTime();

// BC1 of one 2048 x 2048 level; argument = job-system workers, 0 = the calling thread alone.
void BM_Compress2048(benchmark::State& state) {
    static const zv::Image image = picture(2048, 3);
    const unsigned workers = static_cast<unsigned>(state.range(0));
    std::unique_ptr<zv::JobSystem> jobs = workers ? std::make_unique<zv::JobSystem>(workers) : nullptr;
    configure({}, jobs.get());
    // BC1 packs 4 x 4 pixels into 8 bytes: 2048 / 4 = 512 blocks a side, 512 * 512 * 8 = 2,097,152
    // bytes.
    Bytes out(size_t(512) * 512 * 8);
    for (auto _ : state) {
        zv::compressLevel(image.pixels, 2048, 2048, false, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    // Has to come before the return, which destroys this run's job system while the settings would
    // still point to it.
    configure({}, nullptr);
    // Items are blocks here, 262,144 per iteration, not textures.
    state.SetItemsProcessed(state.iterations() * 512 * 512);
}
BENCHMARK(BM_Compress2048)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(14)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
