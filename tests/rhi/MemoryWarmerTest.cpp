// The target warmer faults pages in without changing them, and lets go of a
// range before its memory is unmapped.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "rhi/vulkan/MemoryWarmer.h"

namespace {

using zv::rhi::MemoryWarmer;

// Shared memory as a software driver maps it.
struct SharedMapping {
    explicit SharedMapping(size_t bytes) : size(bytes) {
        fd = memfd_create("zv-warmer-test", MFD_CLOEXEC);
        if (fd < 0 || ftruncate(fd, off_t(bytes)) != 0) return;
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        data = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    }
    ~SharedMapping() {
        unmap();
        if (fd >= 0) close(fd);
    }
    void unmap() {
        if (data) munmap(data, size);
        data = nullptr;
    }
    size_t residentPages() const {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        std::vector<unsigned char> in((size + page - 1) / page);
        if (mincore(data, size, in.data()) != 0) return 0;
        size_t n = 0;
        for (unsigned char c : in) n += c & 1u;
        return n;
    }
    int fd = -1;
    uint8_t* data = nullptr;
    size_t size;
};

TEST(MemoryWarmer, FaultsEveryPageInAndKeepsWhatTheyHold) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t pages = 3000;  // several of the threads' pieces, and an odd tail
    SharedMapping m(pages * page);
    ASSERT_NE(m.data, nullptr);
    // A few pages already written, as by a GPU that got there first.
    for (size_t p = 0; p < pages; p += 97) std::memset(m.data + p * page, int(p % 251) + 1, page);
    const size_t before = m.residentPages();
    ASSERT_LT(before, pages / 10);

    MemoryWarmer warmer(3);
    warmer.warm(m.data, m.data, m.size);
    warmer.drain();
    EXPECT_EQ(m.residentPages(), pages);
    for (size_t p = 0; p < pages; ++p) {
        const uint8_t expected = p % 97 == 0 ? uint8_t(p % 251 + 1) : 0;
        ASSERT_EQ(m.data[p * page], expected) << "page " << p;
        ASSERT_EQ(m.data[p * page + page - 1], expected) << "page " << p;
    }
}

TEST(MemoryWarmer, ForgottenRangesAreLeftBeforeTheyAreUnmapped) {
    // Each range is forgotten and unmapped at once, mostly while threads are
    // still inside it: a thread that touched it afterwards would fault.
    MemoryWarmer warmer(4);
    for (int round = 0; round < 8; ++round) {
        std::vector<std::unique_ptr<SharedMapping>> maps;
        for (int i = 0; i < 4; ++i) {
            maps.push_back(std::make_unique<SharedMapping>(size_t(16) << 20));
            ASSERT_NE(maps.back()->data, nullptr);
            warmer.warm(maps.back().get(), maps.back()->data, maps.back()->size);
        }
        for (auto& m : maps) {
            warmer.forget(m.get());
            m->unmap();
        }
    }
    // Stopping drops what is queued; warming again starts the threads anew.
    SharedMapping m(size_t(1) << 20);
    warmer.stop();
    warmer.warm(&m, m.data, m.size);
    warmer.drain();
    EXPECT_EQ(m.residentPages(), m.size / size_t(sysconf(_SC_PAGESIZE)));
}

}  // namespace
