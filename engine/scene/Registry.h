#pragma once
// The one list of component types that scene and prefab files hold: a name
// (the key in an entity's "components") and four operations on a World.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ecs/World.h"

namespace zv::serial {

struct ComponentCodec {
    std::string name;  // compared byte for byte
    std::function<bool(World&, Entity)> has;
    std::function<void(World&, Entity, nlohmann::json&)> write;
    std::function<void(World&, Entity, const nlohmann::json&)> read;
    std::function<void(World&, Entity)> remove;
};

// The registry, populated on first use (the built-in and gameplay entries first).
std::vector<ComponentCodec>& registeredComponents();
// The storage as it stands, without populating it.
std::vector<ComponentCodec>& registry();
// Replaces the entry of the same name where it stands, or appends.
void addCodec(ComponentCodec codec);
// Populates the registry once per process.
void ensureRegistry();

template <typename T>
void registerComponent(const char* name, std::function<void(const T&, nlohmann::json&)> write,
                       std::function<void(T&, const nlohmann::json&)> read) {
    ComponentCodec codec;
    codec.name = name;
    codec.has = [](World& w, Entity e) { return w.has<T>(e); };
    codec.write = [write](World& w, Entity e, nlohmann::json& j) { write(w.get<T>(e), j); };
    codec.read = [read](World& w, Entity e, const nlohmann::json& j) {
        T* c = w.tryGet<T>(e);
        read(c ? *c : w.add<T>(e), j);
    };
    codec.remove = [](World& w, Entity e) { w.remove<T>(e); };
    addCodec(std::move(codec));
}

}  // namespace zv::serial

namespace zv {
// "AiTarget", "AiBrain", "StreamingVolume".
void registerGameplayComponents();
}  // namespace zv
