/*
 * Hands out distinct component type ids from one atomic, relaxed counter.
 */
#include "ecs/TypeId.h"

#include <atomic>

namespace zv::detail {

uint32_t nextComponentTypeId() {
    static std::atomic<uint32_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace zv::detail
