// The codec's throughput: bytes written or read per second.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "net/NetCodec.h"

namespace zv {
namespace {

// Builds large seeded inputs and times NetWriter and NetReader over them, first one value type at
// a time, then as a mixed snapshot. The number, position and rotation makers feed the two
// templates, writeAll and readAll, which take the codec call as a lambda. Inputs are made outside
// the timed loops, and fixed seeds give repeated runs the same data. Each benchmark reports bytes
// as iterations times the size of one encoded pass, so the writer must hold exactly one pass when
// its loop ends.
constexpr int kCount = 1000000;

std::vector<uint64_t> numbers() {
    std::mt19937_64 random(1);
    // The shift stays within 0 to 63, so it is defined for a 64-bit value. A shift of 57 leaves 7
    // bits, a number below 128; a shift of 0 keeps all 64.
    std::vector<uint64_t> out(kCount);
    // Mostly small, as net ids and counts are, with some large ones.
    for (uint64_t& n : out) n = random() >> (random() % 64);
    return out;
}

std::vector<Vec3> positions() {
    std::mt19937 random(2);
    std::uniform_real_distribution<float> metres(-1000, 1000);
    std::vector<Vec3> out(kCount);
    // Braces evaluate left to right, so x, y and z take their draws in a fixed order.
    for (Vec3& p : out) p = {metres(random), metres(random), metres(random)};
    return out;
}

std::vector<Quat> rotations() {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(-1, 1);
    std::vector<Quat> out(kCount);
    for (Quat& q : out) {
        q = {unit(random), unit(random), unit(random), unit(random)};
        // Scaled to unit length, as a rotation must be: {0.5, 0.5, 0.5, 0.5} has length 1 and
        // stays as it is.
        const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        q = {q.x / len, q.y / len, q.z / len, q.w / len};
    }
    return out;
}

template <typename T, typename Write>
void writeAll(benchmark::State& state, const std::vector<T>& values, Write write) {
    NetWriter w;
    for (auto _ : state) {
        // Without the clear, passes would pile up in the buffer and size() below would cover them
        // all, counting bytes many times over.
        w.clear();
        for (const T& v : values) write(w, v);
        benchmark::DoNotOptimize(w.bytes().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(w.size()));
}

template <typename T, typename Write, typename Read>
void readAll(benchmark::State& state, const std::vector<T>& values, Write write, Read read) {
    NetWriter w;
    // Encoded once, before timing starts; the loop then measures reading alone.
    for (const T& v : values) write(w, v);
    for (auto _ : state) {
        NetReader r(w.bytes().data(), w.size());
        // The count is kCount rather than values.size(), so the vector passed in must hold exactly
        // kCount values.
        for (int i = 0; i < kCount; ++i) benchmark::DoNotOptimize(read(r));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(w.size()));
}

// Shared by the write and read benchmarks of a type, so both work on the same encoding.
const auto kVarint = [](NetWriter& w, uint64_t n) { w.writeVarint(n); };
const auto kPosition = [](NetWriter& w, Vec3 p) { w.writePosition(p); };
const auto kRotation = [](NetWriter& w, Quat q) { w.writePackedQuat(q); };

void BM_WriteVarints(benchmark::State& state) { writeAll(state, numbers(), kVarint); }
void BM_ReadVarints(benchmark::State& state) {
    readAll(state, numbers(), kVarint, [](NetReader& r) { return r.readVarint(); });
}
void BM_WritePositions(benchmark::State& state) { writeAll(state, positions(), kPosition); }
void BM_ReadPositions(benchmark::State& state) {
    readAll(state, positions(), kPosition, [](NetReader& r) { return r.readPosition(); });
}
void BM_WritePackedRotations(benchmark::State& state) { writeAll(state, rotations(), kRotation); }
void BM_ReadPackedRotations(benchmark::State& state) {
    readAll(state, rotations(), kRotation, [](NetReader& r) { return r.readPackedQuat(); });
}

// A snapshot of 1 000 entities: varint count, then net id, position, rotation each.
void writeSnapshot(NetWriter& w, const std::vector<Vec3>& p, const std::vector<Quat>& q) {
    w.clear();
    w.writeU8(7);
    w.writeVarint(1000);
    // The bound must match the count written above, and p and q must hold at least 1000 elements.
    for (size_t i = 0; i < 1000; ++i) {
        // Ids run from 1 to 1000, so varints of two lengths occur: one byte up to 127, two from
        // 128 on.
        w.writeVarint(i + 1);
        w.writePosition(p[i]);
        w.writePackedQuat(q[i]);
    }
}

void BM_WriteSnapshot(benchmark::State& state) {
    const std::vector<Vec3> p = positions();
    const std::vector<Quat> q = rotations();
    NetWriter w;
    for (auto _ : state) {
        writeSnapshot(w, p, q);
        benchmark::DoNotOptimize(w.bytes().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(w.size()));
}
void BM_ReadSnapshot(benchmark::State& state) {
    NetWriter w;
    writeSnapshot(w, positions(), rotations());
    for (auto _ : state) {
        NetReader r(w.bytes().data(), w.size());
        // The reads follow writeSnapshot's order field by field; a change there has to be made
        // here too.
        r.readU8();
        const uint64_t count = r.readVarint();
        // The ok() test ends the loop once the reader has failed, whatever count was read.
        for (uint64_t i = 0; i < count && r.ok(); ++i) {
            benchmark::DoNotOptimize(r.readVarint());
            benchmark::DoNotOptimize(r.readPosition());
            benchmark::DoNotOptimize(r.readPackedQuat());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(w.size()));
}

BENCHMARK(BM_WriteVarints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadVarints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePositions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPositions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePackedRotations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPackedRotations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSnapshot)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadSnapshot)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zv
