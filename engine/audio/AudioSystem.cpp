#include "audio/AudioSystem.h"

#include "core/Log.h"
#include "ecs/Components.h"
#include "ecs/World.h"

namespace zv {

AudioSystem::AudioSystem(AssetManager& assets, bool enabled) : m_assets(assets), m_enabled(enabled) {
}

AudioSystem::~AudioSystem() = default;

void AudioSystem::update(World& world, Vec3, Vec3, Vec3, bool playing) {
    (void)m_assets;
    if (playing) return;
    world.each<AudioSourceComponent>([](Entity, AudioSourceComponent& s) {
        s.voice = kNoHandle;
        s.started = false;
    });
}

void AudioSystem::stopAll(World& world) {
    world.each<AudioSourceComponent>([](Entity, AudioSourceComponent& s) {
        s.voice = kNoHandle;
        s.started = false;
    });
}

}  // namespace zv
