// The audio system mixed offline: the effect chain's gains, spatial sources,
// occlusion, music fades, voices and their limits, reverb zones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ecs/Components.h"
#include "ecs/World.h"
#include "support/LogCapture.h"

#include "audio/AudioTestSupport.h"

namespace zv::test {
namespace {

constexpr Vec3 kForward{0, 0, -1}, kUp{0, 1, 0};

class AudioSystemTest : public AudioFixture {
protected:
    // Renders `blocks` blocks of 480 frames, updating before each as the frame loop does.
    std::vector<float> run(int blocks, bool playing = true, Vec3 listener = {0, 0, 0}) {
        // The update comes before the render, so a change made by a test is in effect from the
        // first block. A block of 480 frames is 10 ms at 48 kHz, which the tests use to count
        // time.
        std::vector<float> all;
        for (int i = 0; i < blocks; ++i) {
            audio->update(world, listener, kForward, kUp, playing);
            const std::vector<float> out = render(480);
            all.insert(all.end(), out.begin(), out.end());
        }
        return all;
    }
    Entity source(const std::string& clip, Vec3 position, bool loop = true) {
        const Entity e = world.create("source", position);
        auto& s = world.add<AudioSourceComponent>(e);
        s.clip = clip;
        s.loop = loop;
        // Makes the new position known to the next update. Sources loop by default so that they
        // last as long as a test needs.
        world.updateTransforms();
        return e;
    }
    // One world serves a whole test while makeAudio replaces the audio system, so loops that call
    // it also clear the world when they have added sources.
    World world;
};

TEST_F(AudioSystemTest, LowPassAttenuatesAHighToneAndPassesALowOne) {
    struct Case {
        double hz;
        float cutoff;
        float minRatio, maxRatio;
    } cases[] = {
        {100, 500, 0.9f, 1.05f},
        {8000, 500, 0.0f, 0.01f},
        {8000, 0, 0.97f, 1.03f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz, cutoff " << c.cutoff);
        makeAudio(48000, 2);
        write("ton.wav", wavBytes(48000, 48000, 2, sine(c.hz, 48000)));
        audio->lowpassDefault = c.cutoff;
        // Sets the filter before the sound starts, so no part of the tone is mixed with the cutoff
        // of the default state.
        audio->update(world, {}, kForward, kUp, false);
        audio->play("ton.wav", 1, 1, AudioSystem::kEffects);
        const std::vector<float> out = run(30, false);
        // A sine of amplitude 0.5 has an RMS of 0.354.
        const float ratio = rms(out, 2, 0, 4800, 14400) / (0.5f / std::sqrt(2.0f));
        EXPECT_GE(ratio, c.minRatio);
        EXPECT_LE(ratio, c.maxRatio);
    }
}

// Two values are kept apart: lowpassApplied returns what was asked for, lastCutoff what the filter
// was given. 0 and negative values mean no filtering and become 20000, while 40 is raised to the
// lower bound of 80.
TEST_F(AudioSystemTest, CutoffIsBroughtIntoItsRangeAndReconfiguredOnlyWhenItMoves) {
    makeAudio();
    struct Case {
        float asked, applied;
    } cases[] = {{40, 80}, {0, 20000}, {30000, 20000}, {-5, 20000}, {500, 500}};
    for (const Case& c : cases) {
        audio->lowpassDefault = c.asked;
        audio->update(world, {}, kForward, kUp, false);
        EXPECT_EQ(audio->lastCutoff(), c.applied) << c.asked;
        EXPECT_EQ(audio->lowpassApplied(), c.asked);
    }
    // Relies on the last case having left the filter at 500: the move is 0.5 Hz, so it stays
    // there.
    audio->lowpassDefault = 500.5f;
    audio->update(world, {}, kForward, kUp, false);
    EXPECT_EQ(audio->lastCutoff(), 500.0f) << "a move of 1 Hz or less keeps the filter";
}

TEST_F(AudioSystemTest, EchoRepeatsAfterItsDelayEachTimeScaledByTheFeedback) {
    makeAudio(44100, 2);
    constexpr size_t kDelay = 15435;  // 0.35 s at 44.1 kHz
    // A click of a single frame, so that each repeat stands out as one peak.
    write("clic.wav", wavBytes(44100, 44100, 2, [](uint32_t f, uint32_t) { return f == 0 ? 0.8f : 0.0f; }));
    for (float mix : {0.0f, 1.0f}) {
        SCOPED_TRACE(mix);
        makeAudio(44100, 2);
        audio->setEcho(mix, 0.5f);
        audio->play("clic.wav", 1, 1, AudioSystem::kEffects);
        // One second of stereo, long enough for the second repeat, which comes 30870 frames after
        // the click.
        std::vector<float> out(size_t(2) * 44100);
        ASSERT_EQ(audio->render(out.data(), 44100), 44100u);
        auto at = [&](size_t f) { return out[f * 2]; };
        // The click may come out a little late, so its peak is looked for in the first 1000 frames
        // and the repeats are measured from there.
        size_t peak = 0;
        for (size_t f = 0; f < 1000; ++f)
            if (std::fabs(at(f)) > std::fabs(at(peak))) peak = f;
        // Makes sure the click was heard before its level is used as a divisor.
        ASSERT_GT(std::fabs(at(peak)), 0.3f);
        size_t echo = kDelay - 500;
        for (size_t f = kDelay - 500; f < kDelay + 1500; ++f)
            if (std::fabs(at(f)) > std::fabs(at(echo))) echo = f;
        if (mix == 0.0f) {
            EXPECT_LT(std::fabs(at(echo)), 1e-4f) << "mix 0 leaves the signal unchanged";
            continue;
        }
        // The delay must be right to the frame. The first repeat has the full level of the click
        // at mix 1, and the feedback of 0.5 only lowers the ones after it.
        EXPECT_EQ(echo, peak + kDelay);
        EXPECT_NEAR(at(peak + kDelay) / at(peak), 1.0f, 0.01f);
        EXPECT_NEAR(at(peak + 2 * kDelay) / at(peak), 0.5f, 0.01f);
    }
}

// Sources and one-shots must be placed the same way, so both go through the same positions and
// checks.
TEST_F(AudioSystemTest, SpatialSoundIsLouderOnItsSideOfTheListener) {
    write("ton.wav", wavBytes(24000, 48000, 1, sine(440, 48000)));
    for (bool oneShot : {false, true})
        for (float x : {-4.0f, 4.0f}) {
            SCOPED_TRACE(testing::Message() << (oneShot ? "playAt " : "source ") << x);
            makeAudio();
            world.clear();
            if (oneShot)
                audio->playAt("ton.wav", {x, 0, 0}, 1, 1);
            else
                world.get<AudioSourceComponent>(source("ton.wav", {x, 0, 0})).occlusion = false;
            const std::vector<float> out = run(20);
            const float left = rms(out, 2, 0, 2400), right = rms(out, 2, 1, 2400);
            // Two channels that are almost silent could still meet the ratio by chance, so real
            // sound is asked for first.
            ASSERT_GT(left + right, 0.01f);
            // The listener looks along -z with y up, so negative x is on its left.
            if (x < 0)
                EXPECT_GT(left, 2 * right);
            else
                EXPECT_GT(right, 2 * left);
        }
}

TEST_F(AudioSystemTest, ReverbZoneAroundTheListenerLeavesATailInPlayOnly) {
    // 1 ms of sound in a file of 0.1 s. The file is over at frame 4800, so what is heard from
    // frame 9600 on is reverb.
    write("clic.wav", wavBytes(4800, 48000, 2, [](uint32_t f, uint32_t) { return f < 48 ? 0.8f : 0.0f; }));
    float tails[2] = {};
    for (bool playing : {false, true}) {
        makeAudio();
        world.clear();
        world.add<ReverbZoneComponent>(world.create("salle")).wet = 1.0f;
        world.updateTransforms();
        run(30, playing);  // the wet level settles
        audio->play("clic.wav", 1, 1, AudioSystem::kEffects);
        const std::vector<float> out = run(40, playing);
        // Indexed by the play flag: 0 is the editor, where the zone must have no effect, and 1 is
        // play mode.
        tails[playing] = rms(out, 2, 0, 9600);  // after the click and its sound are over
    }
    EXPECT_LT(tails[0], 1e-6f);
    EXPECT_GT(tails[1], 0.001f);
}

TEST_F(AudioSystemTest, OcclusionLowersTheLevelAndIsTestedEverySixthUpdateWithinRange) {
    write("ton.wav", wavBytes(24000, 48000, 1, sine(440, 48000)));
    struct Case {
        bool blocked;
        float distance;
        int expectedTests;
        float minLevel, maxLevel;
    } cases[] = {
        {false, 5, 6, 1.0f, 1.0f},
        {true, 5, 6, 1.0f - 0.65f * (1.0f - 1.0f / 64), 1.0f - 0.65f * (1.0f - 1.0f / 64)},
        {true, 70, 0, 1.0f, 1.0f},  // beyond maxDistance: never reported blocked
    };
    float freeLevel = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.blocked << " at " << c.distance);
        makeAudio();
        world.clear();
        int tests = 0;
        // Stands in for the scene's line-of-sight query and counts its calls, which is how the
        // third case shows that a source out of range is not tested at all.
        audio->occlusionTest = [&](Vec3, Vec3, Entity) {
            ++tests;
            return c.blocked;
        };
        const Entity e = source("ton.wav", {0, 0, -c.distance});
        const std::vector<float> out = run(36);
        EXPECT_EQ(tests, c.expectedTests);
        const AudioSourceComponent& s = world.get<AudioSourceComponent>(e);
        EXPECT_NEAR(1.0f - 0.65f * s.occlusionLevel, c.minLevel, 1e-5f);
        // Only the last five blocks are measured, when the level has come close to its final
        // value.
        const float level = rms(out, 2, 0, 31 * 480);
        // The free case has to run first, as its level is the reference for the blocked one. The
        // ratio cancels the loss by distance, which is the same for both.
        if (c.distance == 5 && !c.blocked) freeLevel = level;
        if (c.distance == 5 && c.blocked) {
            EXPECT_NEAR(level / freeLevel, c.maxLevel, 0.03f);
        }
    }
}

TEST_F(AudioSystemTest, MusicCrossFadesOverTheFadeTime) {
    makeAudio();
    // Two tones far enough apart for toneLevel to measure each alone in the mix, in files long
    // enough not to end during the test.
    write("a.wav", wavBytes(4 * 48000, 48000, 2, sine(300, 48000)));
    write("b.wav", wavBytes(4 * 48000, 48000, 2, sine(1200, 48000)));
    audio->playMusic("a.wav", 1, 0);
    run(10, false);
    audio->playMusic("b.wav", 1, 1.0f);
    EXPECT_EQ(audio->loadedMusicSlots(), 2u);
    const std::vector<float> out = run(130, false);  // 1.3 s
    std::vector<float> a, b;
    // 13 windows of 0.1 s. Both tones make whole cycles in a window, 30 and 120, so neither leaks
    // into the level of the other.
    for (size_t w = 0; w < 13; ++w) {
        a.push_back(toneLevel(out, 2, 0, 300, 48000, w * 4800, (w + 1) * 4800));
        b.push_back(toneLevel(out, 2, 0, 1200, 48000, w * 4800, (w + 1) * 4800));
    }
    EXPECT_GT(a[0], 0.4f);
    EXPECT_LT(b[0], 0.1f);
    // Windows 1 to 9 lie inside the 1 s fade, so each must be lower than the one before for a and
    // higher for b.
    for (size_t w = 1; w < 10; ++w) {
        EXPECT_LT(a[w], a[w - 1]) << w;
        EXPECT_GT(b[w], b[w - 1]) << w;
    }
    // Window 5 is centred on 0.55 s. A linear fade of a tone of 0.5 gives 0.225 for a and 0.275
    // for b there, both within the tolerance.
    EXPECT_NEAR(a[5], 0.25f, 0.06f);
    EXPECT_NEAR(b[5], 0.25f, 0.06f);
    EXPECT_LT(a[11], 0.01f);
    EXPECT_NEAR(b[11], 0.5f, 0.02f);
    // Released 0.1 s after the fade ended.
    EXPECT_EQ(audio->loadedMusicSlots(), 1u);
}

TEST_F(AudioSystemTest, MusicRequestsShareTwoSlots) {
    makeAudio();
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        write(name, wavBytes(3 * 48000, 48000, 2, sine(name[0] == 'a' ? 300 : name[0] == 'b' ? 900 : 1500, 48000)));
    audio->playMusic("a.wav", 0.5f, 0);
    run(10, false);
    // The fade scales the volume asked for; it does not square it.
    std::vector<float> out = run(10, false);
    // The tone's 0.5 times the volume 0.5; a squared volume would give 0.125.
    EXPECT_NEAR(toneLevel(out, 2, 0, 300, 48000, 0, 4800), 0.25f, 0.01f);

    // The new volume applies at once: the next blocks are already at 0.5, although a fade of 5 s
    // was passed.
    audio->playMusic("a.wav", 1, 5);  // the same path: only the volume
    out = run(10, false);
    EXPECT_NEAR(toneLevel(out, 2, 0, 300, 48000, 0, 4800), 0.5f, 0.01f);

    // A fades in slot 0, B is cut at once to make room for C in slot 1.
    audio->playMusic("b.wav", 1, 1);
    run(2, false);
    audio->playMusic("c.wav", 1, 1);
    EXPECT_EQ(audio->loadedMusicSlots(), 2u);
    out = run(20, false);
    // A carries on with its own fade through both later requests instead of being cut.
    EXPECT_GT(toneLevel(out, 2, 0, 300, 48000, 0, 4800), 0.2f);
    EXPECT_LT(toneLevel(out, 2, 0, 900, 48000, 0, 9600), 0.002f);
    // Between 0.1 and 0.2 s a linear fade of 1 s has reached about 0.15, which makes 0.15 * 0.5 =
    // 0.075 for C.
    EXPECT_GT(toneLevel(out, 2, 0, 1500, 48000, 4800, 9600), 0.05f);

    // An empty path fades out and frees the slot; a second one does nothing.
    audio->playMusic("", 1, 0.2f);
    // One second is enough for C's 0.2 s fade, the rest of A's fade and the release of both slots.
    run(100, false);
    EXPECT_EQ(audio->loadedMusicSlots(), 0u);
    audio->playMusic("", 1, 0.2f);
    EXPECT_EQ(audio->currentMusic(), "");
}

TEST_F(AudioSystemTest, SourceStartsWithoutAVelocityFromWhereItWasBefore) {
    makeAudio();
    write("ton.wav", wavBytes(48000, 48000, 1, sine(1000, 48000)));
    run(1);  // the audio clock runs: the next update has a time step
    source("ton.wav", {0.6f, 0, -0.6f});
    // 0.85 units in 10 ms from the origin would be a Doppler drop to about
    // 800 Hz, heard in the block after the one that computes it.
    const std::vector<float> out = run(3);
    // Each block is judged alone, since a wrong pitch in a single one would be lost in an average
    // over all three.
    for (size_t block = 0; block < 3; ++block) {
        const size_t from = block * 480, to = from + 480;
        EXPECT_GT(toneLevel(out, 2, 0, 1000, 48000, from, to), 4 * toneLevel(out, 2, 0, 800, 48000, from, to)) << block;
    }
}

TEST_F(AudioSystemTest, VoicesAreCappedByStealingTheOldestOneShot) {
    write("long.wav", wavBytes(48000, 48000, 1, sine(440, 48000)));
    write("aigu.wav", wavBytes(48000, 48000, 1, sine(1000, 48000)));
    // Filling the table keeps the oldest one-shot; one more takes its voice.
    for (int extra : {0, 1}) {
        SCOPED_TRACE(extra);
        makeAudio();
        world.clear();
        const Entity e = source("long.wav", {0, 0, -2});
        // The source gets its voice first and is thus the oldest of all. It must still keep it, as
        // only one-shots may be taken.
        run(1);
        const uint32_t held = world.get<AudioSourceComponent>(e).voice;
        ASSERT_NE(held, kNoHandle);
        LogCapture log;
        // The oldest one-shot has a pitch of its own, so its presence can be heard. The ones after
        // it are almost silent and do not cover it.
        audio->play("aigu.wav", 1, 1, AudioSystem::kInterface);
        // The source and the first one-shot hold two voices. With a table of 256, 254 more fill it
        // and the 255th has to take one.
        const int others = int(AudioSystem::kMaxVoices) - 2 + extra;
        for (int i = 0; i < others; ++i) audio->play("long.wav", 0.001f, 1, AudioSystem::kEffects);
        EXPECT_EQ(audio->activeVoiceCount(), AudioSystem::kMaxVoices);
        EXPECT_EQ(log.count("warn  Son : plus de 256 voix à la fois"), size_t(extra)) << log.text();
        const std::vector<float> out = run(10);
        const float oldest = toneLevel(out, 2, 0, 1000, 48000, 0, 4800);
        if (extra == 0)
            EXPECT_GT(oldest, 0.1f);
        else
            EXPECT_LT(oldest, 0.001f);
        EXPECT_EQ(world.get<AudioSourceComponent>(e).voice, held) << "a source's voice is never taken";
    }
    // A script playing a sound every frame: the table stays bounded, said once.
    LogCapture log;
    // Uses the audio system of the last pass, which has already given its warning, so 1000 further
    // sounds must add no line.
    for (int i = 0; i < 1000; ++i) audio->play("long.wav", 0.001f, 1, AudioSystem::kEffects);
    EXPECT_EQ(audio->activeVoiceCount(), AudioSystem::kMaxVoices);
    EXPECT_EQ(log.count("Son : plus de 256 voix"), 0u) << "already said";
}

TEST_F(AudioSystemTest, RemovedOrDestroyedSourcesReleaseTheirVoices) {
    write("boucle.wav", wavBytes(4800, 48000, 1, sine(440, 48000)));
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "removed");
        makeAudio();
        world.clear();
        const Entity keep = source("boucle.wav", {0, 0, -2});
        const Entity gone = source("boucle.wav", {0, 0, -3});
        run(3);
        EXPECT_EQ(audio->activeVoiceCount(), 2u);
        if (destroy) {
            world.destroy(gone);
            world.flushDestroyed();
        } else {
            world.remove<AudioSourceComponent>(gone);
        }
        // Nothing tells the audio system about the removal; the next update finds that the owner
        // is gone and frees its voice.
        run(1);
        EXPECT_EQ(audio->activeVoiceCount(), 1u);
        EXPECT_NE(world.get<AudioSourceComponent>(keep).voice, kNoHandle);
        // A copy of a playing component neither takes over nor frees its voice.
        const uint32_t kept = world.get<AudioSourceComponent>(keep).voice;
        const Entity copy = world.create("copie", {0, 0, -4});
        // The copied component brings along the handle of the original. The update must see that
        // the voice belongs to another entity and clear the handle in the copy, without stopping
        // the sound.
        world.add<AudioSourceComponent>(copy, world.get<AudioSourceComponent>(keep));
        world.updateTransforms();
        run(1);
        EXPECT_EQ(audio->activeVoiceCount(), 1u);
        EXPECT_EQ(world.get<AudioSourceComponent>(copy).voice, kNoHandle);
        EXPECT_EQ(world.get<AudioSourceComponent>(keep).voice, kept);
    }
}

// Follows the started flag through play mode: set when the source starts, kept after its sound
// ends so that it does not start again, and cleared by the first update outside play mode.
TEST_F(AudioSystemTest, SourcePlaysOncePerPlayModeAndStopsWithIt) {
    makeAudio();
    // 2400 frames are 5 blocks, so the sound is over well within the 10 blocks run below.
    write("court.wav", wavBytes(2400, 48000, 1, sine(440, 48000)));
    const Entity e = source("court.wav", {0, 0, -2}, false);
    for (int entry = 0; entry < 2; ++entry) {
        SCOPED_TRACE(entry);
        run(1);
        const AudioSourceComponent& s = world.get<AudioSourceComponent>(e);
        EXPECT_NE(s.voice, kNoHandle);
        run(10);
        EXPECT_EQ(s.voice, kNoHandle) << "a one-shot frees its voice when it ends";
        EXPECT_TRUE(s.started) << "and does not start again";
        EXPECT_EQ(audio->activeVoiceCount(), 0u);
        run(1, false);
        EXPECT_FALSE(s.started);
    }
    // Leaving play mode stops a looping source at once; one-shots play on.
    world.get<AudioSourceComponent>(e).loop = true;
    run(1);
    // The one-shot lasts 50 ms and only one block passes before the count, so it is still playing
    // when the source has been stopped.
    audio->play("court.wav", 1, 1, AudioSystem::kInterface);
    EXPECT_EQ(audio->activeVoiceCount(), 2u);
    run(1, false);
    EXPECT_EQ(audio->activeVoiceCount(), 1u);
    // stopAll releases the rest and resets the sources.
    run(1);
    audio->stopAll(world);
    EXPECT_EQ(audio->activeVoiceCount(), 0u);
    EXPECT_EQ(world.get<AudioSourceComponent>(e).voice, kNoHandle);
    EXPECT_FALSE(world.get<AudioSourceComponent>(e).started);
}

TEST_F(AudioSystemTest, GroupVolumesApplyTheirSquareAndPauseStopsOnlyEffects) {
    makeAudio();
    write("grave.wav", wavBytes(48000, 48000, 2, sine(400, 48000)));
    write("aigu.wav", wavBytes(48000, 48000, 2, sine(1000, 48000)));
    struct Case {
        float asked, stored;
    } cases[] = {{0.5f, 0.5f}, {2, 1}, {-1, 0}};
    // Group volumes are clamped to the range 0 to 1 when set, and the getter returns the clamped
    // value, not its square.
    for (const Case& c : cases) {
        audio->setGroupVolume(AudioSystem::kMusic, c.asked);
        EXPECT_EQ(audio->groupVolume(AudioSystem::kMusic), c.stored);
    }
    audio->setGroupVolume(AudioSystem::kInterface, 0.5f);
    audio->play("grave.wav", 1, 1, AudioSystem::kEffects);
    audio->play("aigu.wav", 1, 1, AudioSystem::kInterface);
    std::vector<float> out = run(10, false);
    EXPECT_NEAR(toneLevel(out, 2, 0, 400, 48000, 0, 4800), 0.5f, 0.02f);
    // Volume 0.5 squared is 0.25, and 0.25 times the tone's 0.5 is 0.125. The effects group is
    // untouched and stays at 0.5.
    EXPECT_NEAR(toneLevel(out, 2, 0, 1000, 48000, 0, 4800), 0.125f, 0.01f);

    audio->setPaused(true);
    // Pausing twice must not need two resumes: the single setPaused(false) below brings the
    // effects back.
    audio->setPaused(true);
    out = run(10, false);
    EXPECT_LT(toneLevel(out, 2, 0, 400, 48000, 0, 4800), 0.001f);
    EXPECT_NEAR(toneLevel(out, 2, 0, 1000, 48000, 0, 4800), 0.125f, 0.01f);
    audio->setPaused(false);
    out = run(10, false);
    EXPECT_NEAR(toneLevel(out, 2, 0, 400, 48000, 0, 4800), 0.5f, 0.02f);

    audio->setMasterVolume(-1);
    // Unlike a group volume, the master volume is returned as it was given; the output is silent
    // all the same.
    EXPECT_EQ(audio->masterVolume(), -1.0f);
    out = run(2, false);
    EXPECT_EQ(rms(out, 2, 0, 480), 0.0f);
}

TEST_F(AudioSystemTest, NearestReverbZoneShapesTheReverbInPlayOnly) {
    makeAudio();
    // Leaves the zone's other settings at their defaults, on which the expected numbers below are
    // built.
    auto zone = [&](Vec3 at, float lowpass = 0) {
        const Entity e = world.create("zone", at);
        world.add<ReverbZoneComponent>(e).lowpass = lowpass;
        world.updateTransforms();
        return e;
    };
    // The weight of a zone fits (13 - distance) / 3: 2/3 at 11 units, 0.6 at 11.2, 0.5 at 11.5 and
    // 0 at 14. It scales the wet level of 0.35 and moves the room size from 0.5 towards 0.75. The
    // low-pass is not scaled: it applies in full at weight 0.6 and not at all at 0.5.
    struct Case {
        const char* what;
        std::vector<std::pair<Vec3, float>> zones;
        bool playing;
        float roomSize, wet, lowpass;
    } cases[] = {
        {"11 units from a zone", {{{11, 0, 0}, 0}}, true, 0.5f + 0.25f * (2.0f / 3), 0.35f * (2.0f / 3), 0},
        {"14 units away", {{{14, 0, 0}, 0}}, true, 0.5f, 0.0f, 0},
        {"editor", {{{0, 0, 0}, 0}}, false, 0.5f, 0.0f, 0},
        {"low-pass at weight 0.6", {{{11.2f, 0, 0}, 500}}, true, 0.5f + 0.25f * 0.6f, 0.35f * 0.6f, 500},
        {"low-pass at weight 0.5", {{{11.5f, 0, 0}, 500}}, true, 0.5f + 0.25f * 0.5f, 0.35f * 0.5f, 0},
        {"first of equals wins", {{{1, 0, 0}, 300}, {{-1, 0, 0}, 200}}, true, 0.75f, 0.35f, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.clear();
        std::vector<Entity> zones;
        for (const auto& [at, lowpass] : c.zones) zones.push_back(zone(at, lowpass));
        // Gives the second zone another room size, so that picking it would show 0.1 where 0.75 is
        // expected.
        if (zones.size() == 2) world.get<ReverbZoneComponent>(zones[1]).roomSize = 0.1f;
        audio->update(world, {0, 0, 0}, kForward, kUp, c.playing);
        EXPECT_NEAR(audio->reverbApplied().roomSize, c.roomSize, 1e-4f);
        EXPECT_NEAR(audio->reverbApplied().wet, c.wet, 1e-4f);
        EXPECT_EQ(audio->lowpassApplied(), c.lowpass);
    }
}

TEST_F(AudioSystemTest, PathsOutsideTheAssetsAreRefused) {
    makeAudio();
    // A good file that really exists there, so a refusal can only come from its path and not from
    // a failed read.
    writeBytes(root.parent_path() / "dehors.wav", wavBytes(4800, 48000, 1, sine(440, 48000)));
    LogCapture log;
    audio->play("../dehors.wav", 1, 1, AudioSystem::kEffects);
    // An absolute path must be refused like a relative one that climbs out of the folder.
    audio->playAt((root.parent_path() / "dehors.wav").string(), {0, 0, 0}, 1, 1);
    audio->playMusic("../dehors.wav", 1, 0);
    EXPECT_EQ(audio->activeVoiceCount(), 0u);
    EXPECT_EQ(audio->loadedMusicSlots(), 0u);
    EXPECT_EQ(log.count("warn  Ressource refusée"), 3u) << log.text();
    // The paths are turned down before a decoder opens the file, so no message about an unreadable
    // sound may follow.
    EXPECT_FALSE(log.contains("illisible"));
    // The file lies outside the test's own folder, so it is removed here.
    fs::remove(root.parent_path() / "dehors.wav");
}

TEST_F(AudioSystemTest, DisabledAudioRunsOnTheNullOutputWithoutAWord) {
    LogCapture log;
    // The second argument turns the sound device off. Voices are still created and counted, so
    // code that plays sounds needs no special case.
    audio = std::make_unique<AudioSystem>(*assets, false);
    EXPECT_FALSE(audio->isAvailable()) << "the null output is no sound device";
    EXPECT_FALSE(log.contains("warn")) << log.text();
    EXPECT_TRUE(log.contains("info  Son : ")) << log.text();
    write("ton.wav", wavBytes(4800, 48000, 1, sine(440, 48000)));
    audio->play("ton.wav", 1, 1, AudioSystem::kInterface);
    EXPECT_EQ(audio->activeVoiceCount(), 1u);
    // Room for 8 stereo frames, the number asked for below.
    float out[16];
    EXPECT_EQ(audio->render(out, 8), 0u) << "the device thread mixes, not the caller";
}

}  // namespace
}  // namespace zv::test
