// Mixing cost as a share of real time on the calling thread: the offline
// output mixes where the device thread would.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "assets/AssetManager.h"
#include "support/NoResources.h"
#include "audio/AudioSystem.h"
#include "audio/ReverbNode.h"
#include "ecs/Components.h"
#include "ecs/World.h"

namespace {

using namespace zv;
namespace fs = std::filesystem;

constexpr uint32_t kRate = 48000;
constexpr uint32_t kBlock = 480;  // 10 ms

// A mono tone, 16-bit.
void writeTone(const fs::path& file, uint32_t seconds = 1) {
    std::string d;
    for (uint32_t f = 0; f < kRate * seconds; ++f) {
        const auto v = int16_t(std::lround(6000.0 * std::sin(2.0 * 3.14159265358979 * 330.0 * f / kRate)));
        d.push_back(char(v & 0xFF));
        d.push_back(char((v >> 8) & 0xFF));
    }
    auto le = [](std::string& s, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
    };
    std::string out = "RIFF";
    le(out, uint32_t(36 + d.size()), 4);
    out += "WAVEfmt ";
    le(out, 16, 4);
    le(out, 1, 2);
    le(out, 1, 2);
    le(out, kRate, 4);
    le(out, kRate * 2, 4);
    le(out, 2, 2);
    le(out, 16, 2);
    out += "data";
    le(out, uint32_t(d.size()), 4);
    out += d;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(out.data(), std::streamsize(out.size()));
}

// Looping spatial sources spread around the listener, through the whole
// effect chain with the reverb and the echo on.
void BM_MixVoicesThroughTheEffectChain(benchmark::State& state) {
    const fs::path root = fs::temp_directory_path() / ("zv_audio_bench_" + std::to_string(::getpid()));
    writeTone(root / "ton.wav");
    {
        AssetManager assets(std::make_unique<zv::test::NoResources>(), root);
        AudioSystem audio(assets, AudioOutputSettings{AudioOutput::Offline, kRate, 2});
        audio.reverbDefaults = {0.7f, 0.4f, 0.35f};
        audio.setEcho(0.3f, 0.4f);
        World world;
        const auto voices = int(state.range(0));
        for (int i = 0; i < voices; ++i) {
            const float a = float(i) * 0.7f;
            const Entity e = world.create("source", {10 * std::cos(a), float(i % 5), 10 * std::sin(a)});
            auto& s = world.add<AudioSourceComponent>(e);
            s.clip = "ton.wav";
            s.loop = true;
            s.volume = 0.05f;
        }
        world.updateTransforms();
        std::vector<float> out(size_t(kBlock) * 2);
        audio.update(world, {0, 0, 0}, {0, 0, -1}, {0, 1, 0}, true);
        if (audio.activeVoiceCount() != uint32_t(voices)) state.SkipWithError("voices did not start");
        // The update runs on the main thread once per frame; this is the device thread's share.
        for (auto _ : state) {
            audio.render(out.data(), kBlock);
            benchmark::DoNotOptimize(out.data());
        }
        // Seconds of work per second of sound.
        state.counters["share_of_real_time"] = benchmark::Counter(
            double(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
    fs::remove_all(root);
}
BENCHMARK(BM_MixVoicesThroughTheEffectChain)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

// Sounds of the interface and 2D effects: no spatializer, no resampler.
void BM_MixOneShots2D(benchmark::State& state) {
    const fs::path root = fs::temp_directory_path() / ("zv_audio_bench2d_" + std::to_string(::getpid()));
    writeTone(root / "ton.wav", 12);
    {
        AssetManager assets(std::make_unique<zv::test::NoResources>(), root);
        AudioSystem audio(assets, AudioOutputSettings{AudioOutput::Offline, kRate, 2});
        audio.reverbDefaults = {0.7f, 0.4f, 0.35f};
        audio.setEcho(0.3f, 0.4f);
        World world;
        audio.update(world, {0, 0, 0}, {0, 0, -1}, {0, 1, 0}, true);
        const auto voices = int(state.range(0));
        for (int i = 0; i < voices; ++i) audio.play("ton.wav", 0.05f, 1, AudioSystem::kEffects);
        std::vector<float> out(size_t(kBlock) * 2);
        for (auto _ : state) {
            audio.render(out.data(), kBlock);
            benchmark::DoNotOptimize(out.data());
        }
        if (audio.activeVoiceCount() != uint32_t(voices)) state.SkipWithError("voices ended early");
        state.counters["share_of_real_time"] = benchmark::Counter(
            double(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
    fs::remove_all(root);
}
// Ten seconds of sound at most, within the file's twelve.
BENCHMARK(BM_MixOneShots2D)->Arg(256)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// Feeds `warmUp` blocks, the first of them `first` and the rest `rest`, then
// times blocks of `rest`.
void reverbBlocks(benchmark::State& state, const std::vector<float>& first, const std::vector<float>& rest,
                  int warmUp) {
    auto node = std::make_unique<ReverbNode>();
    node->setup(kRate, 2);
    node->targetWet.store(0.35f);
    std::vector<float> out(rest.size());
    for (int i = 0; i < warmUp; ++i) {
        uint32_t n = kBlock;
        node->process(i == 0 ? first.data() : rest.data(), kBlock, out.data(), n);
    }
    for (auto _ : state) {
        uint32_t n = kBlock;
        node->process(rest.data(), kBlock, out.data(), n);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["share_of_real_time"] = benchmark::Counter(
        double(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ReverbNodeBlock(benchmark::State& state) {
    std::vector<float> in(size_t(kBlock) * 2);
    for (size_t i = 0; i < in.size(); ++i) in[i] = float(std::sin(double(i) * 0.01)) * 0.3f;
    reverbBlocks(state, in, in, 200);  // past the fade-in of the wet level
}
BENCHMARK(BM_ReverbNodeBlock)->Unit(benchmark::kMicrosecond);

// The tail of one click a minute after it: what the lines hold has decayed
// to the smallest floats.
void BM_ReverbNodeDecayedTail(benchmark::State& state) {
    std::vector<float> click(size_t(kBlock) * 2, 0.0f), silence(click.size(), 0.0f);
    click[0] = click[1] = 1.0f;
    reverbBlocks(state, click, silence, 6000);
}
BENCHMARK(BM_ReverbNodeDecayedTail)->Unit(benchmark::kMicrosecond);

}  // namespace
