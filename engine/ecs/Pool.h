#pragma once
// The sparse set holding one component type: the sparse array maps a slot
// index to a dense position; entities and components sit packed in dense
// order, so walks never go through an indirection.

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "ecs/Entity.h"

namespace zv::detail {

// Type-erased face of every pool, for work on all pools of an entity.
class PoolBase {
public:
    virtual ~PoolBase() = default;
    // Removes the component of exactly this id, if any (swap with the last, pop).
    virtual void remove(Entity e) = 0;
    // Whether the pool holds a component for exactly this id.
    virtual bool has(Entity e) const = 0;
    // Number of components held.
    virtual uint64_t size() const = 0;
};

template <typename T>
class Pool final : public PoolBase {
public:
    static constexpr uint32_t kEmpty = 0xFFFFFFFF;

    // Slot index -> dense position, kEmpty where the slot has none. Only grows.
    std::vector<uint32_t> sparse;
    // Full id of the owner of each component.
    std::vector<Entity> dense;
    // The components, in the order of `dense`.
    std::vector<T> components;
    // Advanced by every emplace and remove, so a walk that keeps dense
    // positions (the transform update) knows when they may have moved.
    uint64_t layoutVersion = 0;

    Pool() = default;
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // Dense position of exactly this id, or kEmpty.
    uint32_t find(Entity e) const {
        const uint32_t i = e.index();
        if (i >= sparse.size()) return kEmpty;
        const uint32_t p = sparse[i];
        return (p != kEmpty && dense[p] == e) ? p : kEmpty;
    }

    // Without arguments: T's defaults (an existing component is reset). With a
    // T: that value (an existing component is assigned). Otherwise T is built
    // from the arguments (a path for scripts and prefabs).
    template <typename... Args>
    T& emplace(Entity e, Args&&... args) {
        ++layoutVersion;
        const uint32_t i = e.index();
        if (i >= sparse.size()) {
            const size_t grown = sparse.size() * 2;
            sparse.resize(grown > i + size_t(1) ? grown : i + size_t(1), kEmpty);
        }
        const uint32_t p = sparse[i];
        if (p != kEmpty) {
            components[p] = make(std::forward<Args>(args)...);
            return components[p];
        }
        sparse[i] = uint32_t(dense.size());
        dense.push_back(e);
        if constexpr (sizeof...(Args) == 0)
            components.emplace_back();
        else
            components.push_back(make(std::forward<Args>(args)...));
        return components.back();
    }

    T* tryGet(Entity e) {
        const uint32_t p = find(e);
        return p == kEmpty ? nullptr : &components[p];
    }
    const T* tryGet(Entity e) const {
        const uint32_t p = find(e);
        return p == kEmpty ? nullptr : &components[p];
    }

    void remove(Entity e) override {
        const uint32_t p = find(e);
        if (p == kEmpty) return;
        ++layoutVersion;
        const uint32_t last = uint32_t(dense.size() - 1);
        if (p != last) {
            dense[p] = dense[last];
            components[p] = std::move(components[last]);
            sparse[dense[p].index()] = p;
        }
        dense.pop_back();
        components.pop_back();
        sparse[e.index()] = kEmpty;
    }
    bool has(Entity e) const override { return find(e) != kEmpty; }
    uint64_t size() const override { return dense.size(); }

private:
    template <typename... Args>
    static T make(Args&&... args) {
        if constexpr (sizeof...(Args) == 1 && (std::is_same_v<std::remove_cvref_t<Args>, T> && ...))
            return T(std::forward<Args>(args)...);
        else
            return T{std::forward<Args>(args)...};
    }
};

}  // namespace zv::detail
