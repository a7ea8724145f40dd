#pragma once
// Process-wide component type ids: dense, drawn in first-use order, shared by
// every World of the process and never written to a file.

#include <cstdint>

namespace zv {

namespace detail {
// Returns the counter's value and advances it; safe from any thread.
uint32_t nextComponentTypeId();
}  // namespace detail

template <typename T>
uint32_t typeId() {
    static const uint32_t id = detail::nextComponentTypeId();
    return id;
}

}  // namespace zv
