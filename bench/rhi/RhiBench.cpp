// Floor costs of the device layer on the machine's driver: creation-time
// uploads through the staging path, and an empty headless frame.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "rhi/vulkan/Device.h"

namespace zv::rhi {
namespace {

constexpr size_t kPiece = 4u << 20;
constexpr size_t kTotal = 256u << 20;

std::unique_ptr<Device> headless(uint32_t width, uint32_t height) {
    DeviceDesc desc;
    desc.width = width;
    desc.height = height;
    return Device::create(desc);
}

void drain(Device& device) {
    for (int i = 0; i < 2; ++i) {
        if (device.beginFrame()) device.endFrame();
    }
}

// 256 MiB as 64 GPU-only buffers of 4 MiB, each filled through a staging
// buffer and a blocking copy.
void BM_StagingUpload(benchmark::State& state) {
    auto device = headless(16, 16);
    const std::vector<uint8_t> data(kPiece, 0x5A);
    BufferDesc desc;
    desc.size = kPiece;
    desc.usage = BufferUsage::CopyDst;
    for (auto _ : state) {
        for (size_t done = 0; done < kTotal; done += kPiece) {
            const BufferHandle b = device->createBuffer(desc, data.data());
            benchmark::DoNotOptimize(b);
            device->destroy(b);
        }
        state.PauseTiming();
        drain(*device);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
}
BENCHMARK(BM_StagingUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes copied by the CPU, piece by piece, into one destination.
void BM_MemcpyReference(benchmark::State& state) {
    const std::vector<uint8_t> data(kPiece, 0x5A);
    std::vector<uint8_t> target(kTotal);
    for (auto _ : state) {
        for (size_t done = 0; done < kTotal; done += kPiece) std::memcpy(target.data() + done, data.data(), kPiece);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
}
BENCHMARK(BM_MemcpyReference)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same copies into memory the process has not touched yet, as the upload's
// fresh buffers are: the page faults a driver that maps device memory from the
// system pays are then in both figures.
void BM_MemcpyFreshReference(benchmark::State& state) {
    const std::vector<uint8_t> data(kPiece, 0x5A);
    for (auto _ : state) {
        std::unique_ptr<uint8_t[]> target(new uint8_t[kTotal]);
        for (size_t done = 0; done < kTotal; done += kPiece) std::memcpy(target.get() + done, data.data(), kPiece);
        benchmark::DoNotOptimize(target.get());
        benchmark::ClobberMemory();
        state.PauseTiming();
        target.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
}
BENCHMARK(BM_MemcpyFreshReference)->Unit(benchmark::kMillisecond)->UseRealTime();

// begin, clear the 1600x900 back buffer, end: what every later frame pays at least.
void BM_EmptyHeadlessFrame(benchmark::State& state) {
    auto device = headless(1600, 900);
    RenderingDesc pass;
    pass.colorCount = 1;
    pass.colors[0].load = LoadOp::Clear;
    pass.colors[0].clearColor = {0.1f, 0.2f, 0.3f, 1.0f};
    for (auto _ : state) {
        CommandList* cl = device->beginFrame();
        pass.colors[0].texture = device->backbuffer();
        cl->beginRendering(pass);
        cl->endRendering();
        device->endFrame();
    }
    device->waitIdle();
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EmptyHeadlessFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zv::rhi
