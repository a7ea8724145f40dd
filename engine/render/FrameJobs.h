#pragma once
// Data-parallel loops of the frame's CPU stages: split over the job system
// when there is one and the range is worth it, run inline otherwise.

#include <cstddef>

#include "core/JobSystem.h"

namespace zv {

template <typename Fn>
void forEachRange(JobSystem* jobs, size_t count, size_t grain, Fn&& fn) {
    if (!jobs || jobs->workerCount() == 0 || count <= grain) {
        if (count != 0) fn(size_t(0), count);
        return;
    }
    JobCounter counter;
    jobs->parallelFor(counter, unsigned(count), unsigned(grain),
                      [&fn](unsigned begin, unsigned end) { fn(size_t(begin), size_t(end)); });
    jobs->wait(counter);
}

}  // namespace zv
