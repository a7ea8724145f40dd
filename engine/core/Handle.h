#pragma once
// Typed index-and-generation handles and the slot pool that issues them.
// A handle that outlives its record is recognised as stale instead of
// reaching whatever reused the slot.

#include <cstdint>
#include <utility>
#include <vector>

#include "core/Log.h"

namespace zv {

// Index in the low half, generation in the high half; generation 0 is null.
template <typename Tag>
struct Handle {
    uint32_t index = 0;
    uint32_t generation = 0;

    constexpr bool isValid() const { return generation != 0; }
    constexpr explicit operator bool() const { return generation != 0; }
    constexpr uint64_t value() const { return (uint64_t(generation) << 32) | index; }
    static constexpr Handle fromValue(uint64_t v) { return {uint32_t(v), uint32_t(v >> 32)}; }
    friend constexpr bool operator==(Handle, Handle) = default;
};

// Records stored by value; released indices are reused last in, first out.
// References from get/find stay valid until the next allocate.
template <typename T, typename Tag>
class HandlePool {
public:
    using HandleType = Handle<Tag>;

    HandleType allocate() { return allocate(T{}); }

    HandleType allocate(T&& value) {
        uint32_t index;
        if (!m_freeList.empty()) {
            index = m_freeList.back();
            m_freeList.pop_back();
        } else {
            index = static_cast<uint32_t>(m_slots.size());
            m_slots.emplace_back();
        }
        Slot& slot = m_slots[index];
        slot.value = std::move(value);
        slot.generation = nextGeneration(slot.generation);
        slot.alive = true;
        return {index, slot.generation};
    }

    // A live slot never carries generation 0: 0xFFFFFFFF is followed by 1.
    static constexpr uint32_t nextGeneration(uint32_t g) { return g + 1 == 0 ? 1 : g + 1; }

    bool contains(HandleType h) const {
        return h.generation != 0 && h.index < m_slots.size() && m_slots[h.index].alive &&
               m_slots[h.index].generation == h.generation;
    }

    T& get(HandleType h) {
        ENGINE_CHECK(contains(h));
        return m_slots[h.index].value;
    }
    const T& get(HandleType h) const {
        ENGINE_CHECK(contains(h));
        return m_slots[h.index].value;
    }

    T* find(HandleType h) { return contains(h) ? &m_slots[h.index].value : nullptr; }
    const T* find(HandleType h) const { return contains(h) ? &m_slots[h.index].value : nullptr; }

    void release(HandleType h) {
        ENGINE_CHECK(contains(h));
        Slot& slot = m_slots[h.index];
        slot.value = T{};
        slot.alive = false;
        m_freeList.push_back(h.index);
    }

    // Slot walk in index order, for owners that visit every live record.
    uint32_t slotCount() const { return static_cast<uint32_t>(m_slots.size()); }
    bool aliveAt(uint32_t index) const { return index < m_slots.size() && m_slots[index].alive; }
    HandleType handleAt(uint32_t index) const { return {index, m_slots[index].generation}; }
    T& valueAt(uint32_t index) { return m_slots[index].value; }

    template <typename Fn>
    void forEachAlive(Fn&& fn) {
        for (uint32_t i = 0; i < m_slots.size(); ++i)
            if (m_slots[i].alive) fn(HandleType{i, m_slots[i].generation}, m_slots[i].value);
    }

    uint32_t aliveCount() const { return static_cast<uint32_t>(m_slots.size() - m_freeList.size()); }

private:
    struct Slot {
        T value{};
        uint32_t generation = 0;
        bool alive = false;
    };
    std::vector<Slot> m_slots;
    std::vector<uint32_t> m_freeList;
};

}  // namespace zv
