#pragma once
// The sound engine: one-shots in 2D or in the world, entities' audio sources,
// music that cross-fades between two slots, three sound groups (effects,
// music, interface) with a master volume, and the effects group's chain
// (low-pass, echo, reverb). Main thread only; the library mixes on its own
// device thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/Math.h"
#include "ecs/Entity.h"

namespace zv {

class AssetManager;
class World;
struct AudioSourceComponent;
struct WorldTransformComponent;

struct ReverbParams {
    float roomSize = 0.5f;
    float damping = 0.5f;
    float wet = 0.0f;
};

// Where the mix goes.
enum class AudioOutput : uint8_t {
    Device,   // the system's sound device; the null backend when none opens
    Null,     // the null backend: mixed in real time, heard by nobody
    Offline,  // no device thread: mixed only by AudioSystem::render (tests, tools)
};

struct AudioOutputSettings {
    AudioOutput output = AudioOutput::Device;
    uint32_t sampleRate = 0;  // 0: the device's
    uint32_t channels = 0;    // 0: the device's
};

// Why a sound file cannot be played (its WAV header disagrees with the file,
// or it does not decode whole), as "Son illisible" would say; nothing when it
// plays. Reads the file only: no device, no engine needed.
std::optional<std::string> soundFileProblem(const std::filesystem::path& file);

class AudioSystem {
public:
    static constexpr uint32_t kEffects = 0, kMusic = 1, kInterface = 2;
    // Voices playing at once; past it the oldest one-shot gives way.
    static constexpr uint32_t kMaxVoices = 256;

    // True when the straight path from the listener to the source is blocked.
    std::function<bool(Vec3 listener, Vec3 source, Entity entity)> occlusionTest;
    // The reverb and low-pass cutoff (Hz, 0 = none) where no reverb zone
    // reaches the listener; scripts write them.
    ReverbParams reverbDefaults;
    float lowpassDefault = 0.0f;

    // Enabled: the sound device (or the null backend when none opens, said
    // once). Disabled (--mute, headless): the null backend, silently.
    AudioSystem(AssetManager& assets, bool enabled);
    AudioSystem(AssetManager& assets, const AudioOutputSettings& settings);
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    // A non-spatial one-shot in group 0, 1 or 2; pitch <= 0 keeps the sound's.
    void play(const std::string& path, float volume, float pitch, uint32_t group);
    // A spatial one-shot in the effects group.
    void playAt(const std::string& path, Vec3 position, float volume, float pitch);
    // Cross-fades to `path` (empty: fades the music out); the same path only changes the volume.
    void playMusic(const std::string& path, float volume, float fadeSeconds);
    // Linear volume in [0, 1]; the group's gain is its square.
    void setGroupVolume(uint32_t group, float volume);
    // Echo level in [0, 1] and feedback in [0, 0.95]; ignored without the effect chain.
    void setEcho(float mix, float feedback);
    void setMasterVolume(float volume);
    // Pausing stops the effects group; music and interface play on.
    void setPaused(bool paused);
    // Releases every voice and resets every audio source; music goes on.
    void stopAll(World& world);
    // Once per frame: listener, music fades, reverb zones, audio sources.
    void update(World& world, Vec3 position, Vec3 forward, Vec3 up, bool playing);

    uint32_t activeVoiceCount() const;
    // A sound device was opened: false silent, on the null backend and offline,
    // where voices still play but nobody can hear them.
    bool isAvailable() const;
    // Offline output only: mixes the next `frames` interleaved frames into
    // `out` and returns how many were written (0 for other outputs).
    uint64_t render(float* out, uint64_t frames);
    uint32_t sampleRate() const;
    uint32_t channels() const;

    float masterVolume() const { return m_masterVolume; }
    float groupVolume(uint32_t group) const { return m_groupVolumes[group]; }
    const std::string& currentMusic() const { return m_currentMusic; }
    bool paused() const { return m_paused; }
    const ReverbParams& reverbApplied() const { return m_reverbApplied; }
    float lowpassApplied() const { return m_lowpassApplied; }
    // The echo the chain was last given, after clamping (0 and 0.4 before any).
    float echoMix() const { return m_echoMix; }
    float echoFeedback() const { return m_echoFeedback; }
    // The cutoff last given to the low-pass stage, -1 before the first.
    float lastCutoff() const { return m_lastCutoff; }
    // Music slots holding a track (playing or fading out).
    uint32_t loadedMusicSlots() const;
    // Whether the effects group runs through the chain.
    bool effectsReady() const;

    struct Impl;

private:
    void start(const AudioOutputSettings& settings);
    void sourceStep(Entity e, AudioSourceComponent& s, const WorldTransformComponent& t, bool playing, float dt,
                    Vec3 listener);

    std::unique_ptr<Impl> m_impl;
    AssetManager& m_assets;
    float m_masterVolume = 1.0f;
    std::array<float, 3> m_groupVolumes{1.0f, 1.0f, 1.0f};
    std::string m_currentMusic;
    bool m_paused = false;
    ReverbParams m_reverbApplied;
    float m_lowpassApplied = 0.0f;
    float m_lastCutoff = -1.0f;
    float m_echoMix = 0.0f;
    float m_echoFeedback = 0.4f;
    Vec3 m_lastListenerPosition{0, 0, 0};
    double m_lastAudioTime = -1.0;
};

}  // namespace zv
