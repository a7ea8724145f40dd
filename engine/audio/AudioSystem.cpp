/*
 * Plays one-shots, entity sound sources and crossfaded music through one miniaudio engine. Voices
 * live in a table of reusable slots: play and playAt take one that frees itself at its end, while
 * update walks the entity sources and lets sourceStep start, move and release theirs. The effects
 * group passes through a low-pass filter, an echo and a reverb, which update steers from the zones
 * around the listener. update also advances the audio clock that ends music fades, so it has to be
 * called regularly. If no engine could be started, the calls do nothing beyond remembering some
 * settings.
 */
#include "audio/AudioSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <unordered_set>
#include <vector>

#include <miniaudio.h>

#include "assets/AssetManager.h"
#include "audio/ReverbNode.h"
#include "audio/WavHeader.h"
#include "core/Files.h"
#include "core/Log.h"
#include "ecs/Components.h"
#include "ecs/World.h"

namespace zv {

namespace {

// Also stands for "no filtering": a cutoff of zero or less is turned into this value.
constexpr float kMaxCutoff = 20000.0f;

// A library sound must keep its address while it exists: each voice is
// allocated on its own.
struct Voice {
    ma_sound sound{};
    // While false, sound holds nothing to release and the slot may be taken again.
    bool inUse = false;
    bool autoRelease = false;  // a one-shot, released once played to its end
    uint64_t serial = 0;       // order of acquisition: the oldest one-shot gives way first
    Entity owner = Entity::kNone;  // the audio source holding it
};

// There are two of these, so that a track fading out can overlap the next one. A negative stopAt
// means that no release is planned.
struct MusicSlot {
    ma_sound sound{};
    bool loaded = false;
    double stopAt = -1.0;  // audio clock (s) at which a fading slot is released
};

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Decodes a whole file once on its own. The library's resource manager reads
// freed memory when a decode fails inside it (0.11.22), so only files known to
// decode reach it; a file that gives fewer frames than its header announces is
// cut short or damaged, and the rest would play as silence.
ma_result probeDecode(const std::string& path) {
    // Zero channels and rate keep the file's own, so the frames read can be compared with the
    // announced length.
    const ma_decoder_config config = ma_decoder_config_init(ma_format_f32, 0, 0);
    ma_decoder decoder;
    ma_result result = ma_decoder_init_file(path.c_str(), &config, &decoder);
    if (result != MA_SUCCESS) return result;
    ma_uint64 announced = 0;
    // With no known length, only a file that yields no frame at all fails the final test.
    if (ma_decoder_get_length_in_pcm_frames(&decoder, &announced) != MA_SUCCESS) announced = 0;
    std::vector<float> scratch(size_t(4096) * std::max<ma_uint32>(decoder.outputChannels, 1));
    ma_uint64 total = 0;
    for (;;) {
        ma_uint64 read = 0;
        result = ma_decoder_read_pcm_frames(&decoder, scratch.data(), 4096, &read);
        // Added before the result is tested, because the read that reports the end may still have
        // delivered frames.
        total += read;
        if (result != MA_SUCCESS || read == 0) break;
    }
    ma_decoder_uninit(&decoder);
    // Reaching the end is the normal way out. After it, a file announcing 48000 frames that gave
    // 30000 is refused as invalid.
    if (result != MA_SUCCESS && result != MA_AT_END) return result;
    return total == 0 || total < announced ? MA_INVALID_FILE : MA_SUCCESS;
}

// Why the file cannot play, or nothing when it decodes whole.
std::optional<std::string> unplayable(const std::filesystem::path& file, const std::string& path) {
    // The header goes first: its answer is more precise, and a bad one spares the full decode.
    if (std::optional<std::string> problem = wavHeaderProblem(file)) return problem;
    const ma_result result = probeDecode(path);
    if (result != MA_SUCCESS) return std::string(ma_result_description(result));
    return std::nullopt;
}

// The library keeps its data-source record when the file cannot be opened
// (0.11.22), and its job thread may still be writing to it: the record is
// parked and freed once the engine, and with it that thread, has stopped.
ma_result initSound(ma_engine& engine, const std::string& path, ma_uint32 flags, ma_sound_group* group,
                    ma_sound& sound, std::vector<void*>& parked) {
    // A reused slot still holds the bytes of its last sound. Once zeroed, a record pointer found
    // after a failure can only come from this attempt.
    std::memset(&sound, 0, sizeof sound);
    const ma_result result = ma_sound_init_from_file(&engine, path.c_str(), flags, group, nullptr, &sound);
    if (result != MA_SUCCESS && sound.pResourceManagerDataSource) {
        parked.push_back(sound.pResourceManagerDataSource);
        // From here the parked list alone holds the record, so it is freed once.
        sound.pResourceManagerDataSource = nullptr;
    }
    return result;
}

}  // namespace

// Needs no audio engine. It applies the test that acquireVoice makes before playing a file, and
// decodes the file to its end, so its cost grows with the length.
std::optional<std::string> soundFileProblem(const std::filesystem::path& file) {
    return unplayable(file, pathToUtf8(file));
}

// The library's nodes point at one another, so this block is allocated once and must not move
// while the engine runs.
struct AudioSystem::Impl {
    ma_context context{};
    // Set only for the null-backend context created by start(); otherwise the engine looks after
    // its own.
    bool contextReady = false;
    ma_engine engine{};
    ma_sound_group groups[3]{};
    // Guards the library calls: while false, engine and groups must not be touched.
    bool engineReady = false;
    bool offline = false;
    bool deviceOpened = false;  // a sound device mixes, not the null backend nor the caller

    ma_lpf_node lowpass{};
    // The echo: the splitter feeds the reverb directly (dry, full level) and
    // through the delay (wet = mix, decay = feedback); the reverb's input sums both.
    ma_splitter_node split{};
    ma_delay_node echo{};
    ReverbNode reverb;
    bool effectsReady = false;
    uint32_t channels = 0;
    uint32_t sampleRate = 0;

    MusicSlot music[2];
    // The slot playing the requested track, or -1. A slot that is fading out stays loaded but is
    // no longer current.
    int32_t currentMusicSlot = -1;
    // Engine time in seconds as of the last update(), not read afresh by playMusic.
    double audioNow = 0.0;

    // Slots are reused and never erased, so an index stays valid as a handle; whether it still
    // belongs to its holder is for voiceOf to say.
    std::vector<std::unique_ptr<Voice>> voices;
    uint32_t inUse = 0;
    uint64_t nextSerial = 0;
    bool capWarned = false;
    std::unordered_set<std::string> decodable;  // files that decoded whole once
    std::vector<void*> parkedSources;           // records of failed opens, freed after the engine stops

    int32_t acquireVoice(const std::filesystem::path& file, bool spatial, bool looping, bool autoRelease,
                         uint32_t group, Entity owner, bool fixedPitch = false);
    void releaseVoice(uint32_t index);
    void releaseFinishedVoices();
    void releaseAllVoices();
    bool buildEffects();
    // Turns a stored handle into a voice only if that entity still holds it. An index out of
    // range, a freed slot or one taken over by another owner gives null.
    Voice* voiceOf(uint32_t index, Entity owner) {
        if (index >= voices.size()) return nullptr;
        Voice& v = *voices[index];
        return v.inUse && v.owner == owner ? &v : nullptr;
    }
};

// Returns the index of a voice that is loaded but not started, or -1. The caller sets volume and
// position and then starts it.
int32_t AudioSystem::Impl::acquireVoice(const std::filesystem::path& file, bool spatial, bool looping,
                                        bool autoRelease, uint32_t group, Entity owner, bool fixedPitch) {
    // The asset manager refused the path and said why.
    if (file.empty()) return -1;
    // UTF-8 is the system's own encoding for file names here.
    const std::string path = pathToUtf8(file);
    // The full decode is paid once per path. A failure is not remembered, so the next request
    // tests the file again.
    if (!decodable.count(path)) {
        if (const std::optional<std::string> why = unplayable(file, path)) {
            log(LogLevel::Warn, "Son illisible : {} ({})", path, *why);
            return -1;
        }
        decodable.insert(path);
    }
    if (inUse >= kMaxVoices) {
        // A script playing a sound every frame must not grow the table without end.
        int32_t oldest = -1;
        // Only one-shots may be cut. With a source's voice at serial 12 and one-shots at 15 and
        // 18, the one at 15 goes. If sources hold every voice, the new request is refused instead.
        for (size_t i = 0; i < voices.size(); ++i) {
            const Voice& v = *voices[i];
            if (v.inUse && v.autoRelease && (oldest < 0 || v.serial < voices[size_t(oldest)]->serial))
                oldest = int32_t(i);
        }
        if (!capWarned) {
            capWarned = true;
            log(LogLevel::Warn, "Son : plus de {} voix à la fois, les plus anciennes sont coupées", kMaxVoices);
        }
        if (oldest < 0) return -1;
        releaseVoice(uint32_t(oldest));
    }
    // Takes the first free slot and grows the table only when there is none. As fewer than
    // kMaxVoices are in use by now, the table cannot outgrow that limit.
    size_t index = 0;
    while (index < voices.size() && voices[index]->inUse) ++index;
    if (index == voices.size()) voices.push_back(std::make_unique<Voice>());
    Voice& v = *voices[index];

    // Decoded in memory when loaded, rather than piece by piece while mixing.
    ma_uint32 flags = MA_SOUND_FLAG_DECODE;
    if (!spatial) flags |= MA_SOUND_FLAG_NO_SPATIALIZATION;
    // The resampler is most of a voice's mixing cost; the library still
    // resamples a file whose rate differs from the engine's.
    if (fixedPitch) flags |= MA_SOUND_FLAG_NO_PITCH;
    const ma_result result = initSound(engine, path, flags, &groups[group], v.sound, parkedSources);
    if (result != MA_SUCCESS) {
        log(LogLevel::Warn, "Son illisible : {} ({})", path, ma_result_description(result));
        return -1;
    }
    // Marked as taken only after the load succeeded: a failed one leaves the slot free, and
    // releaseVoice does not touch its sound.
    v.inUse = true;
    v.autoRelease = autoRelease;
    v.serial = nextSerial++;
    v.owner = owner;
    ++inUse;
    ma_sound_set_looping(&v.sound, looping ? MA_TRUE : MA_FALSE);
    return int32_t(index);
}

// Does nothing for a free slot or an index out of range, so releasing twice is allowed. It does
// not know the component's handle, which the caller has to clear.
void AudioSystem::Impl::releaseVoice(uint32_t index) {
    if (index >= voices.size() || !voices[index]->inUse) return;
    Voice& v = *voices[index];
    ma_sound_uninit(&v.sound);
    v.inUse = false;
    v.owner = Entity::kNone;
    --inUse;
}

// Runs before each one-shot and in each update(), so ended sounds give back their slots before the
// limit is tested. Voices held by a source are left to sourceStep.
void AudioSystem::Impl::releaseFinishedVoices() {
    for (size_t i = 0; i < voices.size(); ++i) {
        Voice& v = *voices[i];
        if (v.inUse && v.autoRelease && ma_sound_get_data_source(&v.sound) && ma_sound_at_end(&v.sound))
            releaseVoice(uint32_t(i));
    }
}

void AudioSystem::Impl::releaseAllVoices() {
    for (size_t i = 0; i < voices.size(); ++i) releaseVoice(uint32_t(i));
}

// Creates the nodes first and links them last. If one cannot be created, those before it are
// undone in reverse order, and the effects group keeps its direct route to the output.
bool AudioSystem::Impl::buildEffects() {
    ma_node_graph* graph = ma_engine_get_node_graph(&engine);
    // Below about 40 kHz the usual 20 kHz would sit above the Nyquist limit.
    const double openCutoff = std::min(double(kMaxCutoff), 0.49 * double(sampleRate));
    const ma_lpf_node_config lpfConfig = ma_lpf_node_config_init(channels, sampleRate, openCutoff, 2);
    if (ma_lpf_node_init(graph, &lpfConfig, nullptr, &lowpass) != MA_SUCCESS) return false;

    const ma_splitter_node_config splitConfig = ma_splitter_node_config_init(channels);
    if (ma_splitter_node_init(graph, &splitConfig, nullptr, &split) != MA_SUCCESS) {
        ma_lpf_node_uninit(&lowpass, nullptr);
        return false;
    }
    // A delay of 0.35 s, so 16800 frames at 48000 Hz. Multiplying before dividing keeps the
    // integer result exact to the frame.
    const ma_uint32 delay = sampleRate * 35 / 100;
    ma_delay_node_config delayConfig = ma_delay_node_config_init(channels, sampleRate, delay, 0.4f);
    delayConfig.delay.delayStart = MA_TRUE;  // only the repeats: the dry signal goes round the delay
    delayConfig.delay.dry = 1.0f;
    // The echo is silent until setEcho raises this.
    delayConfig.delay.wet = 0.0f;
    if (delay == 0 || ma_delay_node_init(graph, &delayConfig, nullptr, &echo) != MA_SUCCESS) {
        ma_splitter_node_uninit(&split, nullptr);
        ma_lpf_node_uninit(&lowpass, nullptr);
        return false;
    }
    reverb.setup(sampleRate, channels);
    if (reverb.init(graph) != MA_SUCCESS) {
        ma_delay_node_uninit(&echo, nullptr);
        ma_splitter_node_uninit(&split, nullptr);
        ma_lpf_node_uninit(&lowpass, nullptr);
        return false;
    }

    // Links two nodes only if the bus exists and the channel counts agree; otherwise that link is
    // left out.
    auto connect = [](ma_node* from, ma_uint32 outBus, ma_node* to) {
        if (ma_node_get_output_bus_count(from) <= outBus || ma_node_get_input_bus_count(to) == 0) return;
        if (ma_node_get_output_channels(from, outBus) != ma_node_get_input_channels(to, 0)) return;
        ma_node_attach_output_bus(from, outBus, to, 0);
    };
    // Linked from the output backwards. The effects group is moved over last, when the path behind
    // it already leads to the output; the other groups bypass the chain.
    connect(&reverb.base, 0, ma_engine_get_endpoint(&engine));
    connect(&echo, 0, &reverb.base);
    connect(&split, 0, &reverb.base);
    connect(&split, 1, &echo);
    connect(&lowpass, 0, &split);
    connect(&groups[kEffects], 0, &lowpass);
    return true;
}

AudioSystem::AudioSystem(AssetManager& assets, bool enabled) : m_impl(std::make_unique<Impl>()), m_assets(assets) {
    // Zero channels and rate leave the choice to the library and the device.
    start({enabled ? AudioOutput::Device : AudioOutput::Null, 0, 0});
}

AudioSystem::AudioSystem(AssetManager& assets, const AudioOutputSettings& settings)
    : m_impl(std::make_unique<Impl>()), m_assets(assets) {
    start(settings);
}

// Tries the requested output and, when a device was wanted but failed, the null backend. If
// nothing starts, it returns with engineReady false and the object stays silent.
void AudioSystem::start(const AudioOutputSettings& settings) {
    Impl& m = *m_impl;
    ma_engine_config config = ma_engine_config_init();
    config.channels = settings.channels;
    config.sampleRate = settings.sampleRate;
    // The context is created at most once. The engine only borrows it, so it stays in Impl and is
    // released by the destructor.
    auto useNullBackend = [&] {
        if (!m.contextReady) {
            const ma_backend backends[] = {ma_backend_null};
            m.contextReady = ma_context_init(backends, 1, nullptr, &m.context) == MA_SUCCESS;
        }
        config.pContext = m.contextReady ? &m.context : nullptr;
    };
    ma_result result = MA_ERROR;
    if (settings.output == AudioOutput::Offline) {
        m.offline = true;
        config.noDevice = MA_TRUE;
        // With no device to take a format from, the engine needs both values: stereo at 48000 Hz
        // unless the settings say otherwise.
        if (config.channels == 0) config.channels = 2;
        if (config.sampleRate == 0) config.sampleRate = 48000;
        result = ma_engine_init(&config, &m.engine);
    } else {
        const bool wantDevice = settings.output == AudioOutput::Device;
        if (!wantDevice) useNullBackend();
        result = ma_engine_init(&config, &m.engine);
        // Describes the first attempt. If the null backend then succeeds, result becomes a success
        // but this stays true, so the warning is still given.
        bool noDevice = result != MA_SUCCESS;
        if (wantDevice && result == MA_SUCCESS) {
            // Without any sound device the library falls back on its null backend by itself.
            const ma_device* device = ma_engine_get_device(&m.engine);
            noDevice = device && device->pContext && device->pContext->backend == ma_backend_null;
        }
        if (wantDevice && result != MA_SUCCESS) {
            // Mixed all the same, so that sounds end, voices free and music fades as with a device.
            useNullBackend();
            if (m.contextReady) result = ma_engine_init(&config, &m.engine);
        }
        // Said once; silence asked for (--mute, headless) is no news.
        if (wantDevice ? noDevice : result != MA_SUCCESS)
            log(LogLevel::Warn, "Son : aucun périphérique audio, le jeu sera muet");
    }
    if (result != MA_SUCCESS) return;

    m.engineReady = true;
    if (settings.output == AudioOutput::Device) {
        const ma_device* device = ma_engine_get_device(&m.engine);
        m.deviceOpened = device && device->pContext && device->pContext->backend != ma_backend_null;
    }
    for (ma_sound_group& g : m.groups) (void)ma_sound_group_init(&m.engine, 0, nullptr, &g);
    // Read back from the engine, because the settings may have been zero. buildEffects relies on
    // both values, so they come first.
    m.channels = ma_engine_get_channels(&m.engine);
    m.sampleRate = ma_engine_get_sample_rate(&m.engine);
    m.effectsReady = m.buildEffects();
    if (!m.effectsReady) log(LogLevel::Warn, "Son : effets (réverbération, filtres) indisponibles");
    log(LogLevel::Info, "Son : {} Hz, {} canaux", m.sampleRate, m.channels);
}

// Works from the sources towards the output: sounds, then the groups they play in, then the effect
// nodes, and the engine last. The parked records wait until the engine has stopped, and the
// context outlives the engine that uses it.
AudioSystem::~AudioSystem() {
    Impl& m = *m_impl;
    if (m.engineReady) {
        m.releaseAllVoices();
        for (MusicSlot& slot : m.music)
            if (slot.loaded) ma_sound_uninit(&slot.sound);
        for (ma_sound_group& g : m.groups) ma_sound_group_uninit(&g);
        if (m.effectsReady) {
            m.reverb.uninit();
            ma_delay_node_uninit(&m.echo, nullptr);
            ma_splitter_node_uninit(&m.split, nullptr);
            ma_lpf_node_uninit(&m.lowpass, nullptr);
        }
        // Copied beforehand, since the records are freed after the engine is gone.
        const ma_allocation_callbacks callbacks = m.engine.allocationCallbacks;
        ma_engine_uninit(&m.engine);
        for (void* record : m.parkedSources) ma_free(record, &callbacks);
    }
    if (m.contextReady) ma_context_uninit(&m.context);
}

// A one-shot heard without position. Finished voices are released first, so that they do not count
// towards the limit. A pitch of zero or less, or one that is not a number, plays at normal speed.
void AudioSystem::play(const std::string& path, float volume, float pitch, uint32_t group) {
    ENGINE_CHECK(group < 3);
    Impl& m = *m_impl;
    if (!m.engineReady) return;
    m.releaseFinishedVoices();
    // Nothing changes the pitch of a 2D one-shot once it plays, and nothing moves it.
    const int32_t index = m.acquireVoice(m_assets.resolvePath(path), false, false, true, group, Entity::kNone,
                                         !(pitch > 0) || pitch == 1.0f);
    if (index < 0) return;
    ma_sound* sound = &m.voices[size_t(index)]->sound;
    ma_sound_set_volume(sound, volume);
    if (pitch > 0) ma_sound_set_pitch(sound, pitch);
    ma_sound_start(sound);
}

// A one-shot that stays where it was started. It plays in the effects group, so the zones' reverb
// and filter apply to it.
void AudioSystem::playAt(const std::string& path, Vec3 position, float volume, float pitch) {
    Impl& m = *m_impl;
    if (!m.engineReady) return;
    m.releaseFinishedVoices();
    const int32_t index = m.acquireVoice(m_assets.resolvePath(path), true, false, true, kEffects, Entity::kNone);
    if (index < 0) return;
    ma_sound* sound = &m.voices[size_t(index)]->sound;
    ma_sound_set_position(sound, position.x, position.y, position.z);
    ma_sound_set_volume(sound, volume);
    if (pitch > 0) ma_sound_set_pitch(sound, pitch);
    // Distance lowers the volume between these two bounds and no further beyond the second.
    ma_sound_set_min_distance(sound, 1.5f);
    ma_sound_set_max_distance(sound, 80.0f);
    ma_sound_start(sound);
}

// Asking for the current track again changes its volume without restarting it, and an empty path
// fades the music out. The path is remembered even when the file turns out to be unplayable, so
// repeating the call does not try it again.
void AudioSystem::playMusic(const std::string& path, float volume, float fadeSeconds) {
    Impl& m = *m_impl;
    if (path == m_currentMusic) {
        if (m.engineReady && m.currentMusicSlot >= 0)
            ma_sound_set_volume(&m.music[m.currentMusicSlot].sound, volume);
        return;
    }
    m_currentMusic = path;
    if (!m.engineReady) return;
    const auto fadeMs = ma_uint64(std::max(fadeSeconds, 0.0f) * 1000.0f);
    if (m.currentMusicSlot >= 0 && m.music[m.currentMusicSlot].loaded) {
        MusicSlot& old = m.music[m.currentMusicSlot];
        // The -1 starts from the present fade level, so a track still fading in does not jump to
        // full volume first.
        ma_sound_set_fade_in_milliseconds(&old.sound, -1.0f, 0.0f, fadeMs);
        // Leaves a tenth of a second after the fade before update() releases the slot: a fade of 2
        // s begun at 10.0 ends at 12.1.
        old.stopAt = m.audioNow + double(fadeSeconds) + 0.1;
    }
    m.currentMusicSlot = -1;
    if (path.empty()) return;

    // Slot 0 if it is free, otherwise slot 1. When both are loaded, the track in slot 1 is cut at
    // once to make room.
    const int32_t index = m.music[0].loaded ? 1 : 0;
    MusicSlot& slot = m.music[index];
    if (slot.loaded) {
        ma_sound_uninit(&slot.sound);
        slot.loaded = false;
    }
    const std::filesystem::path file = m_assets.resolvePath(path);
    if (file.empty()) return;  // refused, and said so
    // Streamed, so not decoded whole first; the header is still checked.
    if (const std::optional<std::string> problem = wavHeaderProblem(file)) {
        log(LogLevel::Warn, "Musique illisible : {} ({})", path, *problem);
        return;
    }
    const std::string utf8 = pathToUtf8(file);
    const ma_result result =
        initSound(m.engine, utf8,
                  MA_SOUND_FLAG_STREAM | MA_SOUND_FLAG_NO_SPATIALIZATION | MA_SOUND_FLAG_NO_PITCH,
                  &m.groups[kMusic], slot.sound, m.parkedSources);
    if (result != MA_SUCCESS) {
        log(LogLevel::Warn, "Musique illisible : {} ({})", path, ma_result_description(result));
        return;
    }
    // Set only after a successful open, since update() and the destructor release whatever is
    // marked as loaded.
    slot.loaded = true;
    slot.stopAt = -1.0;
    ma_sound_set_looping(&slot.sound, MA_TRUE);
    ma_sound_set_volume(&slot.sound, volume);
    // The fade scales the volume: from silence to the volume asked for, not to its square.
    ma_sound_set_fade_in_milliseconds(&slot.sound, 0.0f, 1.0f, fadeMs);
    ma_sound_start(&slot.sound);
    m.currentMusicSlot = index;
}

// The stored value is the plain setting, while the engine gets its square, which makes the lower
// part of the range finer: 0.5 gives a gain of 0.25. The setting is kept even without an engine.
void AudioSystem::setGroupVolume(uint32_t group, float volume) {
    ENGINE_CHECK(group < 3);
    const float v = clamp01(volume);
    m_groupVolumes[group] = v;
    if (m_impl->engineReady) ma_sound_group_set_volume(&m_impl->groups[group], v * v);
}

// Feedback stops at 0.95, so each repeat is quieter than the one before and the echo dies away.
// Without the effect nodes the values are not stored either.
void AudioSystem::setEcho(float mix, float feedback) {
    Impl& m = *m_impl;
    if (!m.engineReady || !m.effectsReady) return;
    m_echoMix = clamp01(mix);
    m_echoFeedback = std::clamp(feedback, 0.0f, 0.95f);
    ma_delay_node_set_wet(&m.echo, m_echoMix);
    ma_delay_node_set_decay(&m.echo, m_echoFeedback);
}

// The value is remembered as given. The engine receives at least 0, with no upper limit, so more
// than 1 amplifies.
void AudioSystem::setMasterVolume(float volume) {
    m_masterVolume = volume;
    if (m_impl->engineReady) ma_engine_set_volume(&m_impl->engine, std::max(volume, 0.0f));
}

// Stops the effects group as a whole: its voices stay allocated and go on from the same point,
// while the other groups keep playing.
void AudioSystem::setPaused(bool paused) {
    if (paused == m_paused) return;
    m_paused = paused;
    if (!m_impl->engineReady) return;
    if (paused)
        ma_sound_group_stop(&m_impl->groups[kEffects]);
    else
        ma_sound_group_start(&m_impl->groups[kEffects]);
}

// Cuts one-shots and source voices but leaves the music. The handles are cleared because the slots
// may soon belong to others, and resetting started lets play-on-start sources begin again at the
// next playing update.
void AudioSystem::stopAll(World& world) {
    if (!m_impl->engineReady) return;
    m_impl->releaseAllVoices();
    world.each<AudioSourceComponent>([](Entity, AudioSourceComponent& s) {
        s.voice = kNoHandle;
        s.started = false;
    });
}

// The order matters: the clock comes first because the fades and velocities use it, then the
// listener and the zones, then the sources, and last the voices left without one.
void AudioSystem::update(World& world, Vec3 position, Vec3 forward, Vec3 up, bool playing) {
    Impl& m = *m_impl;
    if (!m.engineReady) return;
    m.releaseFinishedVoices();

    const ma_uint64 frames = ma_engine_get_time_in_pcm_frames(&m.engine);
    // Counts mixed frames rather than wall time, in whole milliseconds: 72024 frames at 48000 Hz
    // give 1.5 s.
    m.audioNow = double(frames * 1000 / m.sampleRate) / 1000.0;
    for (MusicSlot& slot : m.music) {
        if (slot.loaded && slot.stopAt >= 0 && slot.stopAt <= m.audioNow) {
            ma_sound_uninit(&slot.sound);
            slot.loaded = false;
            slot.stopAt = -1.0;
        }
    }
    // Zero on the first update, when there is no earlier time, and at most a quarter of a second
    // after a stall.
    double dt = m_lastAudioTime < 0 ? 0.0 : std::clamp(m.audioNow - m_lastAudioTime, 0.0, 0.25);
    m_lastAudioTime = m.audioNow;

    ma_engine_listener_set_position(&m.engine, 0, position.x, position.y, position.z);
    ma_engine_listener_set_direction(&m.engine, 0, forward.x, forward.y, forward.z);
    ma_engine_listener_set_world_up(&m.engine, 0, up.x, up.y, up.z);
    Vec3 velocity{0, 0, 0};
    // Moving 2 units in 0.02 s makes 100 units per second, whose square of 10000 passes the limit
    // of 2500 below, so it counts as a cut. Speeds under 50 are kept.
    if (dt > 0) velocity = (position - m_lastListenerPosition) * float(1.0 / dt);
    m_lastListenerPosition = position;
    // A camera cut gives no Doppler sweep.
    if (dot(velocity, velocity) >= 2500.0f) velocity = {0, 0, 0};
    ma_engine_listener_set_velocity(&m.engine, 0, velocity.x, velocity.y, velocity.z);

    ReverbParams reverb = reverbDefaults;
    float cutoff = lowpassDefault;
    if (playing) {
        float best = 0.0f;
        world.each<ReverbZoneComponent, WorldTransformComponent>(
            [&](Entity, const ReverbZoneComponent& zone, const WorldTransformComponent& t) {
                const float d = length(t.world.translation() - position);
                // Full weight inside the radius, then a linear fall over the blend distance: 12
                // units from a zone of radius 10 and blend 4 gives 1 - 2/4 = 0.5. The minimum of
                // 0.01 avoids a division by zero.
                const float w =
                    d <= zone.radius ? 1.0f : clamp01(1.0f - (d - zone.radius) / std::max(zone.blend, 0.01f));
                // The strongest zone wins and weights are not added up. On a tie the first one
                // visited stays, and a weight of zero changes nothing.
                if (!(w > best)) return;
                best = w;
                // Moves from the default towards the zone: from 0.2 to 0.8 at weight 0.5 gives
                // 0.5.
                reverb.roomSize = reverbDefaults.roomSize + (zone.roomSize - reverbDefaults.roomSize) * w;
                reverb.damping = reverbDefaults.damping + (zone.damping - reverbDefaults.damping) * w;
                reverb.wet = reverbDefaults.wet + (zone.wet - reverbDefaults.wet) * w;
                // The filter is not blended but switches in above half weight. A cutoff of zero or
                // less means no filter, so it is replaced instead of being compared as the lower
                // value.
                if (zone.lowpass > 0 && w > 0.5f) cutoff = cutoff <= 0 ? zone.lowpass : std::min(cutoff, zone.lowpass);
            });
    }
    m_reverbApplied = reverb;
    m_lowpassApplied = cutoff;

    if (m.effectsReady) {
        // Each target stands on its own, so relaxed stores are enough.
        m.reverb.targetRoomSize.store(clamp01(reverb.roomSize), std::memory_order_relaxed);
        m.reverb.targetDamping.store(clamp01(reverb.damping), std::memory_order_relaxed);
        m.reverb.targetWet.store(clamp01(reverb.wet), std::memory_order_relaxed);
        float fc = cutoff <= 0 ? kMaxCutoff : std::clamp(cutoff, 80.0f, kMaxCutoff);
        // Skips the filter's recalculation for changes of up to 1 Hz. The value is remembered
        // before the sample-rate cap below, so a capped request still compares equal next time.
        if (std::fabs(fc - m_lastCutoff) > 1.0f) {
            m_lastCutoff = fc;
            fc = std::min(fc, 0.49f * float(m.sampleRate));
            const ma_lpf_config config = ma_lpf_config_init(ma_format_f32, m.channels, m.sampleRate, fc, 2);
            // Changes the coefficients but keeps the filter's running state, which a fresh init
            // would reset.
            ma_lpf_reinit(&config, &m.lowpass.lpf);
        }
    }

    world.each<AudioSourceComponent, WorldTransformComponent>(
        [&](Entity e, AudioSourceComponent& s, const WorldTransformComponent& t) {
            sourceStep(e, s, t, playing, float(dt), position);
        });

    // Voices whose source is gone (component removed, entity destroyed) would
    // otherwise play on, a loop for ever.
    for (size_t i = 0; i < m.voices.size(); ++i) {
        const Voice& v = *m.voices[i];
        // One-shots have no owner and end by themselves.
        if (!v.inUse || v.owner == Entity::kNone) continue;
        const AudioSourceComponent* s = world.alive(v.owner) ? world.tryGet<AudioSourceComponent>(v.owner) : nullptr;
        // Also catches an entity whose component was replaced and now names another voice or none.
        if (!s || s->voice != uint32_t(i)) m.releaseVoice(uint32_t(i));
    }
}

// Brings one source's voice in line with its component. Stop is handled before play, so asking for
// both in the same frame restarts the sound.
void AudioSystem::sourceStep(Entity e, AudioSourceComponent& s, const WorldTransformComponent& t, bool playing,
                             float dt, Vec3 listener) {
    Impl& m = *m_impl;
    // A copied component names a voice that another source holds.
    if (s.voice != kNoHandle && !m.voiceOf(s.voice, e)) s.voice = kNoHandle;
    if (!playing) {
        if (s.voice != kNoHandle) m.releaseVoice(s.voice);
        s.voice = kNoHandle;
        // Lets a play-on-start source begin again the next time play starts.
        s.started = false;
        return;
    }
    // started is left alone here, so stopping a play-on-start source does not set it off again at
    // once.
    if (s.stopRequested) {
        if (s.voice != kNoHandle) m.releaseVoice(s.voice);
        s.voice = kNoHandle;
        s.stopRequested = false;
    }
    bool startedNow = false;
    // With an empty clip started stays false, so a play-on-start source begins once it is given a
    // clip.
    if ((s.playRequested || (s.playOnStart && !s.started)) && !s.clip.empty()) {
        if (s.voice != kNoHandle) m.releaseVoice(s.voice);
        // Not released automatically, so the voice limit cannot take it away; the end of this
        // method frees it. A category above 2 falls into the last group, which keeps the index
        // valid.
        const int32_t index = m.acquireVoice(m_assets.resolvePath(s.clip), s.spatial, s.loop, false,
                                             std::min<uint32_t>(s.category, 2), e);
        s.voice = index < 0 ? kNoHandle : uint32_t(index);
        if (index >= 0) ma_sound_start(&m.voices[size_t(index)]->sound);
        s.started = true;  // a bad clip is tried once each time play starts
        startedNow = true;
    }
    // Dropped even if nothing could be played, so an old request does not fire later.
    s.playRequested = false;
    if (s.voice == kNoHandle) return;
    ma_sound* sound = &m.voices[s.voice]->sound;

    const Vec3 p = t.world.translation();
    ma_sound_set_position(sound, p.x, p.y, p.z);
    // No velocity from wherever the source was before it started.
    Vec3 u{0, 0, 0};
    if (dt > 0 && s.started && !startedNow) u = (p - s.lastPosition) * (1.0f / dt);
    s.lastPosition = p;
    ma_sound_set_doppler_factor(sound, s.doppler);
    // At 100 units per second or more the move counts as a jump, and the sound keeps the velocity
    // it had.
    if (dot(u, u) < 10000.0f) ma_sound_set_velocity(sound, u.x, u.y, u.z);

    if (s.spatial && s.occlusion && occlusionTest) {
        const uint32_t c = s.occlusionCounter++;
        // The test runs on every sixth step, starting with the first.
        if (c % 6 == 0) {
            // At maxDistance or beyond, the test is skipped and the source counts as unobstructed.
            const float blocked =
                length(p - listener) >= s.maxDistance ? 0.0f : (occlusionTest(listener, p, e) ? 1.0f : 0.0f);
            // Goes half of the remaining way each time, so that the volume does not jump: 0, 0.5,
            // 0.75, 0.875 behind a lasting obstacle.
            s.occlusionLevel += (blocked - s.occlusionLevel) * 0.5f;
        }
    } else {
        s.occlusionLevel = 0.0f;
    }
    // Full occlusion leaves 35% of the volume, and a level of 0.5 leaves 67.5%.
    ma_sound_set_volume(sound, (1.0f - 0.65f * s.occlusionLevel) * s.volume);
    if (s.pitch > 0) ma_sound_set_pitch(sound, s.pitch);
    ma_sound_set_min_distance(sound, s.minDistance);
    ma_sound_set_max_distance(sound, s.maxDistance);

    // started stays true, so a play-on-start sound is heard once and not repeated.
    if (!s.loop && ma_sound_get_data_source(sound) && ma_sound_at_end(sound)) {
        m.releaseVoice(s.voice);
        s.voice = kNoHandle;
    }
}

// Counts one-shots and source voices, not music.
uint32_t AudioSystem::activeVoiceCount() const { return m_impl->inUse; }

// False when mixing runs on the null backend or offline, even though sounds are processed there.
bool AudioSystem::isAvailable() const { return m_impl->deviceOpened; }

// Offline only: the caller pulls the mix and so moves the audio clock forward. out must hold
// frames times channels() floats, and the result is the number of frames written.
uint64_t AudioSystem::render(float* out, uint64_t frames) {
    if (!m_impl->engineReady || !m_impl->offline) return 0;
    ma_uint64 read = 0;
    ma_engine_read_pcm_frames(&m_impl->engine, out, frames, &read);
    return read;
}

uint32_t AudioSystem::sampleRate() const { return m_impl->sampleRate; }

uint32_t AudioSystem::channels() const { return m_impl->channels; }

// Gives 2 while one track fades out under the next.
uint32_t AudioSystem::loadedMusicSlots() const {
    return uint32_t(m_impl->music[0].loaded) + uint32_t(m_impl->music[1].loaded);
}

bool AudioSystem::effectsReady() const { return m_impl->effectsReady; }

}  // namespace zv
