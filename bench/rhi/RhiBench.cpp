// Floor costs of the device layer on the machine's driver: creation-time
// uploads, in place and through the staging ring, and an empty headless frame.
//
// What the upload figures hold: 256 MiB as GPU-only buffers (or textures) of
// one piece size, each created with its data, until the GPU has the last
// byte, then destroyed. Their reference is a memcpy of the same bytes in the
// same pieces: BM_MemcpyReference into memory already touched (what an upload
// into recycled device memory can reach), BM_MemcpyFreshReference and
// BM_MemcpyFreshSharedReference into memory the process has never touched
// (what a first upload into new device memory pays, page faults included).
// The page faults per MiB each case reports say which reference applies.
// Written in place an upload is one copy; through the staging ring it is two
// (into the ring, then the GPU's copy, which a software driver runs on a CPU
// core of its own and BM_DriverCopy measures alone).

#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "rhi/vulkan/Device.h"

namespace zv::rhi {
namespace {

constexpr size_t kTotal = 256u << 20;

std::unique_ptr<Device> headless(uint32_t width, uint32_t height, bool stageUploads = false) {
    DeviceDesc desc;
    desc.width = width;
    desc.height = height;
    desc.stageUploads = stageUploads;
    return Device::create(desc);
}

// One device per upload path for every case: creating one takes most of a
// second on a software driver, and its memory stays warm from case to case.
Device& sharedDevice(bool staged) {
    static std::unique_ptr<Device> devices[2];
    std::unique_ptr<Device>& d = devices[staged ? 1 : 0];
    if (!d) d = headless(16, 16, staged);
    return *d;
}

// Runs the deferred destructions of everything destroyed so far.
void drain(Device& device) {
    for (int i = 0; i < 2; ++i) {
        if (device.beginFrame()) device.endFrame();
    }
    device.waitIdle();
}

// Minor page faults of the process so far: a destination never touched before
// pays about one per page, so the counter tells which reference an upload matches.
int64_t minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void reportFaults(benchmark::State& state, int64_t faults) {
    state.counters["defauts/Mio"] = double(faults) / double(state.iterations() * int64_t(kTotal >> 20));
}

// Passes until one takes almost no new page, at most four. The allocator
// keeps one empty block of device memory and frees the others, so for some
// piece sizes part of every pass lands in fresh memory: the counter says so.
template <typename Pass>
void warmUp(Device& device, const Pass& pass) {
    for (int i = 0; i < 4; ++i) {
        const int64_t before = minorFaults();
        pass();
        drain(device);
        if (minorFaults() - before < int64_t(kTotal >> 12) / 100) return;
    }
}

// Warm passes first, then one timed pass per iteration, the deferred
// destructions run outside the timing; reports the timed passes' faults.
template <typename Pass>
void timeWarmPasses(benchmark::State& state, Device& device, const Pass& pass) {
    warmUp(device, pass);
    int64_t faults = 0;
    for (auto _ : state) {
        const int64_t before = minorFaults();
        pass();
        faults += minorFaults() - before;
        state.PauseTiming();
        drain(device);
        state.ResumeTiming();
    }
    reportFaults(state, faults);
}

const std::vector<uint8_t>& sourceBytes(size_t size) {
    static std::vector<uint8_t> bytes;
    if (bytes.size() < size) {
        bytes.resize(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 131u + (i >> 12));
    }
    return bytes;
}

// 256 MiB of buffers of one piece size; returns once the GPU holds them.
void uploadBuffers(Device& device, size_t piece) {
    const uint8_t* data = sourceBytes(piece).data();
    BufferDesc desc;
    desc.size = piece;
    desc.usage = BufferUsage::CopyDst;
    for (size_t done = 0; done < kTotal; done += piece) {
        const BufferHandle b = device.createBuffer(desc, data);
        benchmark::DoNotOptimize(b);
        device.destroy(b);
    }
    device.waitIdle();
}

// Arguments: piece size in KiB, 1 to force the staging ring. Warm: passes
// before timing, so the device memory the pieces land in has been touched.
void BM_StagingUpload(benchmark::State& state) {
    const size_t piece = size_t(state.range(0)) << 10;
    Device& device = sharedDevice(state.range(1) != 0);
    timeWarmPasses(state, device, [&] { uploadBuffers(device, piece); });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
    state.SetLabel(state.range(1) ? "anneau" : "sur place");
}
BENCHMARK(BM_StagingUpload)
    ->ArgNames({"KiB", "anneau"})
    ->ArgsProduct({{1024, 4096, 16384, 65536}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The first upload of a new device: every byte lands in device memory no one
// has touched yet. Its reference is BM_MemcpyFreshReference.
void BM_StagingUploadFirstTouch(benchmark::State& state) {
    const size_t piece = size_t(state.range(0)) << 10;
    int64_t faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Device> device = headless(16, 16, state.range(1) != 0);
        sourceBytes(piece);
        const int64_t before = minorFaults();
        state.ResumeTiming();
        uploadBuffers(*device, piece);
        state.PauseTiming();
        faults += minorFaults() - before;
        device.reset();
        state.ResumeTiming();
    }
    reportFaults(state, faults);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
}
BENCHMARK(BM_StagingUploadFirstTouch)
    ->ArgNames({"KiB", "anneau"})
    ->ArgsProduct({{4096}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The second copy of a staged upload alone: the GPU copying 256 MiB out of a
// host-visible buffer as large as the staging ring into GPU-only buffers of
// one piece size, in the ring's pieces, with no CPU copy in front of it. On a
// software driver this is a memcpy on the driver's own thread, and the staged
// upload cannot beat it.
void BM_DriverCopy(benchmark::State& state) {
    constexpr uint64_t kRing = 32u << 20, kPieceMax = 16u << 20;  // as the device stages them
    const uint64_t piece = uint64_t(state.range(0)) << 10;
    Device& device = sharedDevice(true);
    BufferDesc sd;
    sd.size = kRing;
    sd.usage = BufferUsage::CopyDst;
    sd.memory = MemoryUsage::Upload;
    const BufferHandle source = device.createBuffer(sd, sourceBytes(kRing).data());
    BufferDesc td;
    td.size = piece;
    td.usage = BufferUsage::CopyDst;
    std::vector<BufferHandle> targets(kTotal / piece);
    for (BufferHandle& t : targets) t = device.createBuffer(td);
    const auto pass = [&] {
        CommandList* cl = device.beginFrame();
        uint64_t at = 0;
        for (const BufferHandle t : targets) {
            for (uint64_t done = 0; done < piece;) {
                const uint64_t n = std::min(piece - done, kPieceMax);
                if (at + n > kRing) at = 0;
                cl->copyBuffer(source, at, t, done, n);
                at += n;
                done += n;
            }
        }
        device.endFrame();
        device.waitIdle();
    };
    pass();  // the targets' memory is touched once before timing
    for (auto _ : state) pass();
    for (const BufferHandle t : targets) device.destroy(t);
    device.destroy(source);
    drain(device);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
}
BENCHMARK(BM_DriverCopy)->ArgName("KiB")->Arg(1024)->Arg(4096)->Arg(16384)->Arg(65536)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// Textures always take the ring: an optimally tiled image is not written in
// place. Argument: side in texels of an RGBA8 texture with one level.
void BM_TextureUpload(benchmark::State& state) {
    const uint32_t side = uint32_t(state.range(0));
    const size_t piece = size_t(side) * side * 4;
    Device& device = sharedDevice(false);
    const uint8_t* data = sourceBytes(piece).data();
    TextureDesc desc;
    desc.width = desc.height = side;
    desc.mips = 1;
    const auto pass = [&] {
        for (size_t done = 0; done + piece <= kTotal; done += piece) {
            const TextureHandle t = device.createTexture(desc, data);
            benchmark::DoNotOptimize(t);
            device.destroy(t);
        }
        device.waitIdle();
    };
    timeWarmPasses(state, device, pass);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal / piece * piece));
}
BENCHMARK(BM_TextureUpload)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes copied by the CPU, piece by piece, into one destination that
// stays touched from one iteration to the next.
void BM_MemcpyReference(benchmark::State& state) {
    const size_t piece = size_t(state.range(0)) << 10;
    const uint8_t* data = sourceBytes(piece).data();
    std::vector<uint8_t> target(kTotal);
    const int64_t before = minorFaults();
    for (auto _ : state) {
        for (size_t done = 0; done < kTotal; done += piece) std::memcpy(target.data() + done, data, piece);
        benchmark::ClobberMemory();
    }
    reportFaults(state, minorFaults() - before);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
}
BENCHMARK(BM_MemcpyReference)->ArgName("KiB")->Arg(1024)->Arg(4096)->Arg(16384)->Arg(65536)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// The same copies into memory made for each pass by `make` (a pointer, null
// on failure) and given back by `drop` outside the timing: the page faults of
// a first upload are then in the figure too.
template <typename Make, typename Drop>
void freshCopies(benchmark::State& state, Make make, Drop drop) {
    const size_t piece = size_t(state.range(0)) << 10;
    const uint8_t* data = sourceBytes(piece).data();
    int64_t faults = 0;
    for (auto _ : state) {
        const int64_t before = minorFaults();
        uint8_t* target = make();
        if (!target) {
            state.SkipWithError("mémoire neuve indisponible");
            break;
        }
        for (size_t done = 0; done < kTotal; done += piece) std::memcpy(target + done, data, piece);
        benchmark::DoNotOptimize(target);
        benchmark::ClobberMemory();
        state.PauseTiming();
        faults += minorFaults() - before;
        drop(target);
        state.ResumeTiming();
    }
    reportFaults(state, faults);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
}

// Private memory the process has not touched yet.
void BM_MemcpyFreshReference(benchmark::State& state) {
    freshCopies(state, [] { return new uint8_t[kTotal]; }, [](uint8_t* p) { delete[] p; });
}
BENCHMARK(BM_MemcpyFreshReference)->ArgName("KiB")->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

// New shared memory, the kind a software driver gives device memory (a memory
// file mapped into the process): its page faults cost more than those of
// private memory, so this is what a first upload there matches.
void BM_MemcpyFreshSharedReference(benchmark::State& state) {
    const auto make = []() -> uint8_t* {
        const int fd = memfd_create("reference", MFD_CLOEXEC);
        if (fd < 0) return nullptr;
        void* mapped = ftruncate(fd, off_t(kTotal)) == 0
                           ? mmap(nullptr, kTotal, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                           : MAP_FAILED;
        close(fd);  // the mapping keeps the file
        return mapped == MAP_FAILED ? nullptr : static_cast<uint8_t*>(mapped);
    };
    freshCopies(state, make, [](uint8_t* p) { munmap(p, kTotal); });
}
BENCHMARK(BM_MemcpyFreshSharedReference)->ArgName("KiB")->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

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
