// Handle pools and the device's decisions that need no driver.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/Handle.h"
#include "rhi/vulkan/DeviceDetail.h"
#include "rhi/vulkan/RhiTypes.h"

namespace zv::rhi {
namespace {

// The default of 7 is deliberately checkable: a slot put back to a default-constructed Record
// reads 7, while one that was merely zeroed would read 0.
struct Record {
    std::string name;
    int value = 7;
};
// Used only as a template argument, so it needs no members. Handles with different tags are
// different types and can't be mixed up at compile time.
struct RecordTag {};
using Pool = HandlePool<Record, RecordTag>;
using H = Handle<RecordTag>;

// Follows slot 0 through a whole cycle: issued as {0, 1}, released, then issued again as {0, 2}.
// The generation is what tells the two holders of the same index apart.
TEST(HandlePool, IssuesReusesAndInvalidates) {
    Pool pool;
    const H a = pool.allocate();
    const H b = pool.allocate(Record{"b", 2});
    // Indices count from 0 but generations from 1, since generation 0 is kept for the null handle.
    EXPECT_EQ(a, (H{0, 1}));
    EXPECT_EQ(b, (H{1, 1}));
    EXPECT_EQ(pool.get(b).name, "b");

    // The name is changed before the release so that the reset checked below has something to
    // undo.
    pool.get(a).name = "gone";
    pool.release(a);
    EXPECT_FALSE(pool.contains(a));
    EXPECT_EQ(pool.find(a), nullptr);
    // valueAt takes a bare index with no generation, so it can still look into a slot that no live
    // handle reaches.
    EXPECT_EQ(pool.valueAt(0).name, "");  // released records are reset
    EXPECT_EQ(pool.valueAt(0).value, 7);

    const H again = pool.allocate();
    EXPECT_EQ(again, (H{0, 2}));
    EXPECT_FALSE(pool.contains(a));  // stale: same index, older generation
    EXPECT_TRUE(pool.contains(again));
}

// Slots 3 and 5 are released in that order, so 5 comes back first, then 3. With the free list
// empty, the next allocation grows the pool to index 6, as 0 to 5 are all held again.
TEST(HandlePool, FreeListIsLastInFirstOut) {
    Pool pool;
    H h[6];
    for (H& x : h) x = pool.allocate();
    pool.release(h[3]);
    pool.release(h[5]);
    EXPECT_EQ(pool.allocate().index, 5u);
    EXPECT_EQ(pool.allocate().index, 3u);
    EXPECT_EQ(pool.allocate().index, 6u);
}

TEST(HandlePool, NullAndOutOfRangeAreNotContained) {
    Pool pool;
    for (int i = 0; i < 8; ++i) pool.allocate();
    EXPECT_FALSE(pool.contains(H{}));
    EXPECT_FALSE(pool.contains((H{7, 0})));  // slot 7 is alive, but generation 0 is null
    // Eight allocations fill indices 0 to 7, so index 8 is the first one past the end. Its
    // generation is a plausible 1, which leaves the range check alone to reject it.
    EXPECT_FALSE(pool.contains((H{8, 1})));
    EXPECT_FALSE((H{7, 0}).isValid());
    // The generation fills the high 32 bits and the index the low 32, so {3, 2} packs to
    // 0x0000000200000003. fromValue undoes this.
    EXPECT_EQ((H{3, 2}).value(), (uint64_t(2) << 32) | 3);
    EXPECT_EQ(H::fromValue((uint64_t(9) << 32) | 4), (H{4, 9}));
    // The generation wraps from its maximum to 1 and skips 0; a wrap to 0 would issue a handle
    // that counts as null.
    EXPECT_EQ(Pool::nextGeneration(0xFFFFFFFFu), 1u);
    EXPECT_EQ(Pool::nextGeneration(1), 2u);
}

TEST(HandlePool, HandleLayoutIsIndexThenGeneration) {
    const H h{0x11223344u, 0x55667788u};
    uint64_t raw = 0;
    // The copy below reads eight bytes from the handle, so its size must be exactly 8. Alignment 4
    // shows that it is stored as two 32-bit fields, not as one 64-bit integer.
    static_assert(sizeof(H) == 8 && alignof(H) == 4);
    // With the index first in memory, a little-endian machine reads 0x5566778811223344, the same
    // number value() builds by shifting. The equality depends on that byte order.
    std::memcpy(&raw, &h, sizeof raw);
    EXPECT_EQ(raw, h.value());
}

TEST(HandlePoolDeathTest, GetAndReleaseOfUnheldHandlesAreFatal) {
    // In this style the child process runs the test again from its start instead of continuing
    // from a bare fork, which is more reliable when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Pool pool;
    const H a = pool.allocate();
    pool.release(a);
    // The pattern is a regular expression, hence the escaped parentheses, and it has to follow the
    // wording of the failed check's message. The fatal call runs in a child process, so the pool
    // here is unchanged for the next expectation.
    EXPECT_DEATH(pool.get(a), "Vérification échouée : contains\\(h\\)");
    EXPECT_DEATH(pool.release(a), "Vérification échouée : contains\\(h\\)");
    EXPECT_DEATH(pool.get((H{40, 1})), "Vérification échouée : contains\\(h\\)");
}

TEST(BindlessAllocator, HandsOutInOrderAndReusesLastFreed) {
    detail::BindlessAllocator table(3);
    EXPECT_EQ(table.allocate(), 0u);
    EXPECT_EQ(table.allocate(), 1u);
    table.release(0);
    EXPECT_EQ(table.allocate(), 0u);
    EXPECT_EQ(table.allocate(), 2u);
    // Capacity is 3 and slots 0, 1 and 2 are all held, so tryAllocate reports a full table with an
    // empty optional, where allocate ends the process.
    EXPECT_FALSE(table.tryAllocate().has_value());
    table.release(1);
    // Slot 1 was just freed, so a full table becomes usable again. An empty optional would compare
    // unequal to 1 and fail here.
    EXPECT_EQ(table.tryAllocate(), 1u);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(table.allocate(), "Vérification échouée : m_next < m_capacity");
}

TEST(DeviceChoice, ScoresPreferRealGpusAndTimestamps) {
    using detail::scoreDevice;
    // These are the numeric values of VkPhysicalDeviceType, written out so that the test needs no
    // Vulkan header.
    const uint32_t integrated = 1, discrete = 2, cpu = 4;
    EXPECT_EQ(scoreDevice(discrete, 0), 1000);
    EXPECT_EQ(scoreDevice(discrete, 64), 1001);
    // The second argument adds a single point when nonzero (1000 becomes 1001), so it can only
    // break ties; it must not lift an integrated device over a discrete one.
    EXPECT_GT(scoreDevice(discrete, 0), scoreDevice(integrated, 64));
    EXPECT_EQ(scoreDevice(integrated, 64), 101);
    // A software device is accepted, but loses to any real one.
    EXPECT_GT(scoreDevice(cpu, 64), -1);
    EXPECT_LT(scoreDevice(cpu, 64), scoreDevice(integrated, 0));
}

TEST(Swapchain, ImageCountAndPresentMode) {
    // One image more than the surface's minimum is requested, with at least 3 in total: a minimum
    // of 2 gives 3, 3 gives 4, and 1 also gives 3. A maximum of 0 means no limit; any other
    // maximum wins, so (2, 2) stays at 2.
    EXPECT_EQ(detail::swapchainImageCount(2, 0), 3u);
    EXPECT_EQ(detail::swapchainImageCount(3, 0), 4u);
    EXPECT_EQ(detail::swapchainImageCount(2, 2), 2u);
    EXPECT_EQ(detail::swapchainImageCount(1, 8), 3u);

    using namespace detail;
    const std::vector<uint32_t> fifoImmediate{kPresentFifo, kPresentImmediate};
    const std::vector<uint32_t> all{kPresentImmediate, kPresentFifo, kPresentMailbox};
    // With vertical sync on, FIFO is chosen even when other modes are offered. With it off, the
    // preference is mailbox, then immediate, then FIFO, whatever order the list has.
    EXPECT_EQ(choosePresentMode(true, all), kPresentFifo);
    EXPECT_EQ(choosePresentMode(false, all), kPresentMailbox);
    EXPECT_EQ(choosePresentMode(false, fifoImmediate), kPresentImmediate);
    EXPECT_EQ(choosePresentMode(false, {kPresentFifo}), kPresentFifo);
    EXPECT_STREQ(presentModeName(kPresentFifo), "synchro verticale");
    EXPECT_STREQ(presentModeName(kPresentMailbox), "mailbox");
    EXPECT_STREQ(presentModeName(kPresentImmediate), "immédiat");
}

// A user's size must never ask for targets the device cannot hold.
TEST(OffscreenExtent, SidesThenMemoryKeepingTheAspectRatio) {
    // The suffix makes the shift 64 bits wide, so multiples such as 64 * kGiB don't overflow.
    constexpr uint64_t kGiB = 1ull << 30;
    struct Case {
        const char* name;
        uint32_t width, height, maxSide;
        uint64_t memory, allocation;
        uint32_t bytesPerPixel, largest;
        detail::Extent expected;
    } cases[] = {
        {"fits as asked", 1920, 1080, 16384, 2 * kGiB, 2 * kGiB, 107, 32, {1920, 1080}},
        {"no memory bound", 20000, 20000, 16384, 0, 0, 0, 0, {16384, 16384}},
        {"each side alone", 2147483647, 64, 16384, 2 * kGiB, 2 * kGiB, 107, 32, {16384, 64}},
        {"zero sides", 0, 0, 16384, 2 * kGiB, 2 * kGiB, 107, 32, {1, 1}},
        // 2 GiB / 107 B: 20 069 940 pixels, a square of 4479.
        {"square past memory", 20000, 20000, 16384, 2 * kGiB, 8 * kGiB, 107, 32, {4479, 4479}},
        // 2 GiB / 32 B in the largest target: 67 108 864 pixels, 10922 x 6144 at 16:9.
        {"one target past an allocation", 16000, 9000, 16384, 64 * kGiB, 2 * kGiB, 107, 32, {10922, 6144}},
        // The sides first (16384 x 11250), then that ratio within 2 GiB / 107 B.
        {"both bounds", 20000, 11250, 16384, 2 * kGiB, 2 * kGiB, 107, 32, {5406, 3712}},
        {"memory for one pixel", 4000, 3000, 16384, 107, 2 * kGiB, 107, 32, {1, 1}},
        {"no memory at all", 4000, 3000, 16384, 0, 2 * kGiB, 107, 32, {1, 1}},
    };
    // Two limits apply to the pixel count: all targets together must fit in memory at
    // bytesPerPixel, and the largest single target must fit in one allocation at largest bytes per
    // pixel. The tighter one decides the size.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const detail::Extent e = detail::fitOffscreenExtent(c.width, c.height, c.maxSide, c.memory, c.allocation,
                                                            c.bytesPerPixel, c.largest);
        EXPECT_EQ(e.width, c.expected.width);
        EXPECT_EQ(e.height, c.expected.height);
        // A bytesPerPixel of 0 switches the memory bound off, leaving only the clamp to maxSide.
        // That differs from a memory of 0 with a real pixel cost, which shrinks the result to 1 x
        // 1.
        if (c.bytesPerPixel) {
            // The result never drops below one pixel, so with no memory at all it still costs 107
            // bytes. The max allows for that minimum.
            EXPECT_LE(uint64_t(e.width) * e.height * c.bytesPerPixel, std::max<uint64_t>(c.memory, c.bytesPerPixel));
            EXPECT_LE(uint64_t(e.width) * e.height * c.largest, c.allocation);
        }
    }
    // A software device gets an eighth of the heap, 2 of 16 GiB; otherwise the share is half, 4 of
    // 8 GiB.
    EXPECT_EQ(detail::targetMemoryShare(16 * kGiB, true), 2 * kGiB) << "a software device shares the system's memory";
    EXPECT_EQ(detail::targetMemoryShare(8 * kGiB, false), 4 * kGiB);
}

TEST(ResultNames, StandardSpellingOrUnknown) {
    EXPECT_STREQ(detail::resultName(0), "VK_SUCCESS");
    // Extension results are numbered 1000000000 + (extension - 1) * 1000 + offset, negated for
    // errors: this one is extension 2, offset 4.
    EXPECT_STREQ(detail::resultName(-1000001004), "VK_ERROR_OUT_OF_DATE_KHR");
    EXPECT_STREQ(detail::resultName(1000001003), "VK_SUBOPTIMAL_KHR");
    EXPECT_STREQ(detail::resultName(-4), "VK_ERROR_DEVICE_LOST");
    // Results a failed shader or pipeline build gives must be named too.
    EXPECT_STREQ(detail::resultName(-13), "VK_ERROR_UNKNOWN");
    EXPECT_STREQ(detail::resultName(-1000012000), "VK_ERROR_INVALID_SHADER_NV");
    EXPECT_STREQ(detail::resultName(1000297000), "VK_PIPELINE_COMPILE_REQUIRED");
    EXPECT_STREQ(detail::resultName(3), "VK_EVENT_SET");
    EXPECT_STREQ(detail::resultName(-1000069000), "VK_ERROR_OUT_OF_POOL_MEMORY");
    EXPECT_STREQ(detail::resultName(12345), "VkResult inconnu");
}

TEST(Formats, LevelSizes) {
    struct Case {
        Format format;
        uint32_t width, height;
        uint64_t bytes;
    };
    // Block formats round each side up to whole 4 x 4 blocks: BC5 at 5 x 3 takes 2 x 1 blocks of
    // 16 bytes, 32 in all. The others cost width * height * texel size, so RGBA16F at 3 x 3 is 9 *
    // 8 = 72. A value outside the enum yields 0.
    const Case cases[] = {
        {Format::BC5, 5, 3, 32},     {Format::RGBA16F, 3, 3, 72}, {Format::BC1, 6, 6, 32},
        {Format::BC1Srgb, 3, 3, 8},  {Format::BC3, 4, 4, 16},     {Format::RGBA8, 256, 256, 262144},
        {Format::R8, 3, 5, 15},      {Format::D24S8, 2, 2, 16},   {static_cast<Format>(40), 8, 8, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(imageLevelSize(c.format, c.width, c.height), c.bytes) << int(c.format);
    EXPECT_TRUE(isDepthFormat(Format::D24S8));
    EXPECT_FALSE(isDepthFormat(Format::R32F));
}

TEST(Formats, ReadbackBecomesRgbaWithOpaqueAlpha) {
    // Neither alpha, 0 nor 4, is opaque, so both must be overwritten with 255. The unequal color
    // bytes show whether red and blue were swapped, which only the BGRA source needs.
    const uint8_t bgra[8] = {10, 20, 30, 0, 1, 2, 3, 4};
    uint8_t out[8] = {};
    ASSERT_TRUE(convertToRgba8(Format::BGRA8Srgb, bgra, 2, out));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{30, 20, 10, 255, 3, 2, 1, 255}));
    ASSERT_TRUE(convertToRgba8(Format::RGBA8, bgra, 2, out));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{10, 20, 30, 255, 1, 2, 3, 255}));
    // A format the converter doesn't handle is reported by returning false, so callers must check
    // the result before using the output.
    EXPECT_FALSE(convertToRgba8(Format::RGBA16F, bgra, 1, out));
}

TEST(PipelineCacheFile, OnlyAWholeFileOfThisDeviceIsAccepted) {
    const uint8_t uuid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const uint8_t otherUuid[16] = {};
    // The driver's data: header (length 32, version 1, vendor, device, UUID) and a body.
    std::vector<uint8_t> driver = {32, 0, 0, 0, 1, 0, 0, 0, 0x34, 0x12, 0, 0, 0x78, 0x56, 0, 0};
    driver.insert(driver.end(), uuid, uuid + 16);
    // With the 32-byte header this makes 72 bytes of driver data.
    for (int i = 0; i < 40; ++i) driver.push_back(uint8_t(i * 7));
    const std::vector<uint8_t> file = detail::wrapPipelineCacheData(driver.data(), driver.size());
    ASSERT_EQ(file.size(), detail::kPipelineCachePrefix + driver.size());
    using detail::PipelineCacheCheck;
    EXPECT_EQ(detail::checkPipelineCacheFile(file, 0x1234, 0x5678, uuid), PipelineCacheCheck::Valid);
    // Each of the next three calls changes one identity value and leaves the file intact, so the
    // answer is OtherDevice and not Damaged.
    EXPECT_EQ(detail::checkPipelineCacheFile(file, 0x1234, 0x5679, uuid), PipelineCacheCheck::OtherDevice);
    EXPECT_EQ(detail::checkPipelineCacheFile(file, 0x1235, 0x5678, uuid), PipelineCacheCheck::OtherDevice);
    EXPECT_EQ(detail::checkPipelineCacheFile(file, 0x1234, 0x5678, otherUuid), PipelineCacheCheck::OtherDevice);

    // Every change works on a fresh copy and is checked against the matching device, so a
    // rejection can only come from the damage itself.
    const auto damaged = [&](auto&& change) {
        std::vector<uint8_t> f = file;
        change(f);
        return detail::checkPipelineCacheFile(f, 0x1234, 0x5678, uuid);
    };
    EXPECT_EQ(damaged([](auto& f) { f.back() ^= 1; }), PipelineCacheCheck::Damaged);           // body
    EXPECT_EQ(damaged([](auto& f) { f[20] ^= 1; }), PipelineCacheCheck::Damaged);              // driver header
    EXPECT_EQ(damaged([](auto& f) { f.pop_back(); }), PipelineCacheCheck::Damaged);            // truncated
    EXPECT_EQ(damaged([](auto& f) { f.resize(20); }), PipelineCacheCheck::Damaged);            // half written
    EXPECT_EQ(damaged([](auto& f) { f[0] = 'X'; }), PipelineCacheCheck::Damaged);              // not ours
    EXPECT_EQ(damaged([](auto& f) { f.clear(); }), PipelineCacheCheck::Damaged);
    // A driver header whose length runs past the data, hash recomputed.
    std::vector<uint8_t> longHeader = driver;
    // The header now claims 200 bytes where only 72 exist. Since wrapping computes a matching
    // hash, the length has to be checked on its own.
    longHeader[0] = 200;
    EXPECT_EQ(detail::checkPipelineCacheFile(detail::wrapPipelineCacheData(longHeader.data(), longHeader.size()),
                                             0x1234, 0x5678, uuid),
              PipelineCacheCheck::Damaged);
}

}  // namespace
}  // namespace zv::rhi
