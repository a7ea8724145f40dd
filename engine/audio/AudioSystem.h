#pragma once
// Sound: groups, sources following their entities, occlusion, music.

#include <functional>

#include "core/Math.h"
#include "ecs/Entity.h"

namespace zv {

class AssetManager;
class World;

class AudioSystem {
public:
    // Line of sight for occlusion: true when something solid hides `to` from `from`.
    std::function<bool(Vec3 from, Vec3 to, Entity target)> lineOfSightBlocked;

    // Opens the audio device only when enabled; disabled, it stays silent.
    AudioSystem(AssetManager& assets, bool enabled);
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    void update(World& world, Vec3 listenerPosition, Vec3 listenerForward, Vec3 listenerUp, bool playing);
    // Stops every voice and source; sources with playOnStart start again with play.
    void stopAll(World& world);
    bool enabled() const { return m_enabled; }

private:
    AssetManager& m_assets;
    bool m_enabled;
};

}  // namespace zv
