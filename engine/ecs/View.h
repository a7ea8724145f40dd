#pragma once
// A walk over the entities that have every listed component, driven by the
// smallest pool and reading it in place: no copy, no lookup for the driving
// pool. The callback may change component values but must not add or remove
// components of the listed types nor create or destroy entities; World::each
// is the walk that allows that.

#include <cstddef>
#include <tuple>
#include <utility>

#include "core/Log.h"
#include "ecs/Pool.h"

namespace zv {

template <typename... T>
class View {
public:
    explicit View(detail::Pool<T>&... pools) : pools_(&pools...) {}

    // Calls callback(Entity, T&...) for each entity holding all the components.
    template <typename F>
    void each(F&& callback) {
        dispatch(leadIndex(std::index_sequence_for<T...>{}), callback, std::index_sequence_for<T...>{});
    }

private:
    // The smallest pool drives; of equally small ones the first listed.
    template <size_t... I>
    size_t leadIndex(std::index_sequence<I...>) const {
        const size_t sizes[] = {std::get<I>(pools_)->dense.size()...};
        size_t lead = 0;
        for (size_t i = 1; i < sizeof...(I); ++i)
            if (sizes[i] < sizes[lead]) lead = i;
        return lead;
    }

    template <typename F, size_t... I>
    void dispatch(size_t lead, F& callback, std::index_sequence<I...>) {
        ((lead == I ? walk<I>(callback, std::index_sequence<I...>{}) : void()), ...);
    }

    template <size_t D, typename F, size_t... I>
    void walk(F& callback, std::index_sequence<I...>) {
        auto& driver = *std::get<D>(pools_);
        const size_t count = driver.dense.size();
        const Entity* entities = driver.dense.data();
        auto* first = driver.components.data();
        for (size_t i = 0; i < count; ++i) {
            const Entity e = entities[i];
            std::tuple<T*...> found;
            if ((fetch<I, D>(e, first + i, std::get<I>(found)) && ...)) callback(e, *std::get<I>(found)...);
        }
        // A walk that changed the driving pool under its own feet has read stale arrays.
        ENGINE_CHECK(driver.dense.size() == count && driver.dense.data() == entities);
    }

    template <size_t I, size_t D, typename C, typename Out>
    bool fetch(Entity e, C* atDriver, Out*& out) {
        if constexpr (I == D) {
            out = atDriver;
            return true;
        } else {
            out = std::get<I>(pools_)->tryGet(e);
            return out != nullptr;
        }
    }

    std::tuple<detail::Pool<T>*...> pools_;
};

}  // namespace zv
