// Sound files through the decoders: damaged ones of every format, and real
// content that no one here wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/Files.h"
#include "ecs/Components.h"
#include "ecs/World.h"
#include "support/LogCapture.h"
#include "support/TestData.h"

#include "audio/AudioTestSupport.h"

namespace zv::test {
namespace {

// Folders of the system's own sounds. They may be missing, and the tests that read them then skip
// those inputs.
const fs::path kFreedesktopSounds = "/usr/share/sounds/freedesktop/stereo";
const fs::path kAlsaSounds = "/usr/share/sounds/alsa";

class AudioFiles : public AudioFixture {
protected:
    // Renders in blocks, updating as the frame loop would, until no voice is
    // left; the number of frames rendered, at most `limit`.
    uint64_t playOut(World& world, uint64_t limit, uint64_t block, float* energy = nullptr) {
        // Counts whole blocks, so the result is the sound's length rounded up to a block. The
        // limit stops the loop if a voice never ends; it is tested before each block, and callers
        // pass a multiple of the block so that it is met exactly.
        uint64_t frames = 0;
        double sum = 0;
        while (audio->activeVoiceCount() > 0 && frames < limit) {
            const std::vector<float> out = render(block);
            for (float v : out) sum += double(v) * double(v);
            frames += block;
            // Finished voices are released in update. Without this call the voice count would stay
            // up and the loop would run to the limit.
            audio->update(world, {0, 0, 0}, {0, 0, -1}, {0, 1, 0}, false);
        }
        // The sum of squares over all samples of all channels. It only serves to tell sound from
        // silence.
        if (energy) *energy = float(sum);
        return frames;
    }
};

// Each damaged file is tried twice, as a one-shot and as the clip of a source, and must give one
// warning each time, no voice and a silent output.
TEST_F(AudioFiles, DamagedFileOfEveryFormatWarnsAndHoldsNoVoice) {
    makeAudio();
    World world;
    const Signal tone = sine(440, 48000);
    const std::string wav = wavBytes(48000, 48000, 2, tone);
    const std::string flac = flacBytes(48000, 48000, 2, tone);
    std::string ogg;
    // The Ogg cases need bytes from a real file. Where it is not installed the string stays empty,
    // and the cases cut from it are left out.
    if (fs::exists(kFreedesktopSounds / "bell.oga")) ogg = readFileToString(kFreedesktopSounds / "bell.oga");
    // The damage comes in kinds: noise, nothing at all, a header without data, a file cut to a
    // third, and the right first four bytes followed by noise, which gets past a check of the
    // signature alone. The first 44 bytes of the WAV are its header. The first 42 of the FLAC are
    // the marker (4), a block header (4) and the stream information (34).
    struct Case {
        const char* file;
        std::string bytes;
    } cases[] = {
        {"bruit.wav", std::string(600, 'x')},
        {"vide.wav", ""},
        {"entete.wav", wav.substr(0, 44)},
        {"coupe.wav", wav.substr(0, wav.size() / 3)},
        {"bruit.flac", "fLaC" + std::string(600, 'x')},
        {"entete.flac", flac.substr(0, 42)},
        {"coupe.flac", flac.substr(0, flac.size() / 3)},
        {"bruit.mp3", std::string(600, 'x')},
        {"bruit.ogg", "OggS" + std::string(600, 'x')},
        {"vide.ogg", ""},
        {"entete.ogg", ogg.substr(0, std::min<size_t>(ogg.size(), 200))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (std::string(c.file) == "entete.ogg" && ogg.empty()) continue;  // needs the real file, below  // needs the real file, below
        write(c.file, c.bytes);
        // A new capture for each file, so the counts below start at 0.
        LogCapture log;
        audio->play(c.file, 1, 1, 0);
        EXPECT_EQ(audio->activeVoiceCount(), 0u);
        EXPECT_EQ(log.count("warn  Son illisible : " + pathToUtf8(root / c.file) + " ("), 1u) << log.text();

        // An audio source with that clip stays silent, tried once per play.
        const Entity e = world.create("source");
        auto& s = world.add<AudioSourceComponent>(e);
        s.clip = c.file;
        world.updateTransforms();
        // Three updates in play mode, yet only one more warning is expected: the total of 2 is one
        // from play and one from the source.
        for (int i = 0; i < 3; ++i) audio->update(world, {0, 0, 0}, {0, 0, -1}, {0, 1, 0}, true);
        EXPECT_EQ(s.voice, kNoHandle);
        // The flag is set although no voice was obtained. It is what keeps the source from opening
        // the bad file again at every update.
        EXPECT_TRUE(s.started);
        EXPECT_EQ(log.count("Son illisible"), 2u);
        EXPECT_EQ(audio->activeVoiceCount(), 0u);
        // The source must be gone before the next case, or its updates would go on with this file.
        world.destroy(e);
        world.flushDestroyed();

        const std::vector<float> out = render(4800);
        EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0.0f);
    }
    // Neither MP3 nor Ogg holds its length in a header: a stream cut short
    // plays what is left before the cut, then frees its voice.
    std::vector<std::pair<std::string, std::string>> cut = {{"coupe.mp3", silentMp3Bytes(20).substr(0, 417 * 3 + 100)}};
    if (!ogg.empty()) cut.emplace_back("coupe.ogg", ogg.substr(0, ogg.size() / 2));
    for (const auto& [file, bytes] : cut) {
        SCOPED_TRACE(file);
        write(file, bytes);
        LogCapture log;
        audio->play(file, 1, 1, 0);
        EXPECT_EQ(audio->activeVoiceCount(), 1u);
        // The limit is 480000 frames, so fewer than 48000 means that the voice ended by itself and
        // was not stopped by the limit.
        EXPECT_LT(playOut(world, 48000 * 10, 480), 48000u);
        EXPECT_EQ(audio->activeVoiceCount(), 0u);
        EXPECT_FALSE(log.contains("warn")) << log.text();
    }
}

// Headers that disagree with their file, each made from one good WAV; the
// decoder would trust them, so they are refused before it sees the file.
TEST_F(AudioFiles, WavHeaderThatDisagreesWithItsFileIsRefusedWithTheReason) {
    makeAudio();
    World world;
    // 4800 stereo frames of 4 bytes make 19200 bytes of data, and 19244 with the 44-byte header.
    // The expected messages below quote these sizes.
    const std::string good = wavBytes(4800, 48000, 2, sine(440, 48000));
    // Copies the good file and overwrites one header field, low byte first as WAV stores numbers.
    // The last argument is the width of the field: 2 bytes for the channels, block alignment and
    // bits, 4 for sizes and the rate.
    const auto patched = [&](size_t at, uint32_t value, int bytes) {
        std::string b = good;
        for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = char((value >> (8 * i)) & 0xFF);
        return b;
    };
    const uint32_t dataSize = uint32_t(good.size() - 44);
    // With its identifier renamed, the data chunk is just an unknown chunk, so the file has none.
    std::string renamedData = good;
    renamedData.replace(36, 4, "junk");
    // The RIFF size leaves out its own first 8 bytes and the messages add them back: 19244 + 100 +
    // 8 = 19352, 2 + 8 = 10, and 35 + 8 = 43, one short of the 44 needed. A bit depth of 0 is
    // reported through the block alignment, which no longer agrees with it.
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;  // part of the line's French reason
    } cases[] = {
        {"fmt_court", patched(16, 14, 4), "bloc « fmt » de 14 octets"},
        {"riff_long", patched(4, uint32_t(good.size()) + 100, 4), "taille RIFF de 19352 octets pour un fichier de 19244"},
        {"riff_court", patched(4, 2, 4), "taille RIFF de 10 octets, 44 au moins"},
        {"riff_sans_format", patched(4, 35, 4), "taille RIFF de 43 octets, 44 au moins"},
        {"data_long", patched(40, dataSize + 1000, 4), "20200 octets de données annoncés, 19200 présents"},
        {"alignement", patched(32, 3, 2), "alignement de bloc 3"},
        {"sans_bits", patched(34, 0, 2), "alignement de bloc"},
        {"frequence_basse", patched(24, 255, 4), "fréquence de 255 Hz"},
        {"frequence_haute", patched(24, 400000, 4), "fréquence de 400000 Hz"},
        {"sans_canal", patched(22, 0, 2), "aucun canal"},
        {"sans_donnees", renamedData, "aucun bloc « data »"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string(c.name) + ".wav";
        write(file, c.bytes);
        LogCapture log;
        audio->play(file, 1, 1, 0);
        EXPECT_EQ(audio->activeVoiceCount(), 0u);
        // The text is matched from the opening bracket on, so the reason must come first inside
        // it.
        EXPECT_EQ(log.count("warn  Son illisible : " + pathToUtf8(root / file) + " (" + c.reason), 1u) << log.text();
        // Music must refuse the same files with the same reason. Its message names the path as it
        // was asked for, not the full path, and no slot may stay taken.
        audio->playMusic(file, 1, 0);
        EXPECT_EQ(audio->loadedMusicSlots(), 0u);
        EXPECT_EQ(log.count("warn  Musique illisible : " + file + " (" + c.reason), 1u) << log.text();
        const std::vector<float> out = render(480);
        EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0.0f);
    }

    // What writers really leave stays playable: the good file, a streamed one
    // whose sizes are all ones, one whose RIFF size was never written (0), and
    // a last odd chunk without its pad byte.
    std::string unpadded = good + "LIST" + std::string("\x03\0\0\0abc", 7);
    unpadded = std::string(unpadded).replace(4, 4, std::string("\0\0\0\0", 4));
    // The size counts the pad byte that is not there: the file has 19255 bytes, the header
    // announces 19248 + 8 = 19256. A check that allowed no difference would refuse it.
    const uint32_t riff = uint32_t(unpadded.size() - 8 + 1);
    for (int i = 0; i < 4; ++i) unpadded[4 + size_t(i)] = char((riff >> (8 * i)) & 0xFF);
    const std::pair<const char*, std::string> playable[] = {
        {"bon.wav", good},
        {"flux.wav", [&] {
             std::string b = good;
             b.replace(4, 4, std::string(4, char(0xFF)));
             b.replace(40, 4, std::string(4, char(0xFF)));
             return b;
         }()},
        {"riff_nul.wav", patched(4, 0, 4)},
        {"sans_bourrage.wav", unpadded},
    };
    for (const auto& [file, bytes] : playable) {
        SCOPED_TRACE(file);
        write(file, bytes);
        LogCapture log;
        audio->play(file, 1, 1, 0);
        EXPECT_EQ(audio->activeVoiceCount(), 1u) << log.text();
        float energy = 0;
        // The sound has 4800 frames, and one block more is allowed because the voice is only freed
        // by the update after its end. With sizes of all ones the length has to come from the
        // bytes present, and the extra chunk must not be played as sound.
        EXPECT_LE(playOut(world, 48000, 480, &energy), 4800u + 480u) << "the data's own length, not the file's";
        EXPECT_GT(energy, 0.0f);
        EXPECT_FALSE(log.contains("warn")) << log.text();
    }
}

TEST_F(AudioFiles, DamagedMusicWarnsAndTheOldMusicStillFades) {
    makeAudio();
    write("bonne.wav", wavBytes(96000, 48000, 2, sine(300, 48000)));
    write("abimee.ogg", "OggS" + std::string(300, 'y'));
    LogCapture log;
    audio->playMusic("bonne.wav", 1, 0);
    EXPECT_EQ(audio->loadedMusicSlots(), 1u);
    audio->playMusic("abimee.ogg", 1, 0.2f);
    EXPECT_EQ(log.count("warn  Musique illisible : abimee.ogg ("), 1u) << log.text();
    // The name is that of the last request, even though the file could not be loaded.
    EXPECT_EQ(audio->currentMusic(), "abimee.ogg");
    World world;
    // 40 blocks of 10 ms are 0.4 s, enough for the 0.2 s fade and the release that follows it.
    for (int i = 0; i < 40; ++i) {
        render(480);
        audio->update(world, {}, {0, 0, -1}, {0, 1, 0}, false);
    }
    EXPECT_EQ(audio->loadedMusicSlots(), 0u);
}

// Length in frames and rate from a WAV header, 0 when it has none.
std::pair<uint64_t, uint32_t> wavLength(const std::string& b) {
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return {0, 0};
    auto le = [&](size_t at, int n) {
        uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = (v << 8) | uint8_t(b[at + size_t(i)]);
        return v;
    };
    uint32_t rate = 0, blockAlign = 0;
    // Walks the chunks from the first one after "WAVE"; each has a 4-byte name and a 4-byte size
    // before its content.
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint64_t size = le(at + 4, 4);
        if (b.compare(at, 4, "fmt ") == 0) {
            // Offsets count from the start of the chunk, so they include its 8-byte header: the
            // rate is at 4 in the content and the block alignment at 12.
            rate = uint32_t(le(at + 12, 4));
            blockAlign = uint32_t(le(at + 20, 2));
        } else if (b.compare(at, 4, "data") == 0 && blockAlign > 0) {
            // The format chunk must have come first, as the division needs its block alignment:
            // 19200 bytes at 4 per frame give 4800 frames.
            return {size / blockAlign, rate};
        }
        // Chunks start on even offsets, so an odd size has a pad byte after it: a size of 3 moves
        // on by 8 + 3 + 1 = 12.
        at += 8 + size + (size & 1);
    }
    return {0, 0};
}

// Length from the granule position of the last Ogg page, rate from the Vorbis
// identification header.
std::pair<uint64_t, uint32_t> oggVorbisLength(const std::string& b) {
    const size_t id = b.find("\x01vorbis");
    const size_t last = b.rfind("OggS");
    // The granule position takes bytes 6 to 13 of the page and the rate bytes 12 to 15 of the
    // identification header, hence the 14 and 16 bytes required. Both searches are checked before
    // their results are used in a sum.
    if (id == std::string::npos || last == std::string::npos || last + 14 > b.size() || id + 16 > b.size())
        return {0, 0};
    uint64_t granule = 0;
    // Stored low byte first, so the loop goes from the last byte down.
    for (int i = 7; i >= 0; --i) granule = (granule << 8) | uint8_t(b[last + 6 + size_t(i)]);
    uint32_t rate = 0;
    // The rate follows the 7-byte marker, a 4-byte version and 1 byte for the channels: 7 + 4 + 1
    // = 12.
    for (int i = 3; i >= 0; --i) rate = (rate << 8) | uint8_t(b[id + 12 + size_t(i)]);
    return {granule, rate};
}

TEST_F(AudioFiles, RealSoundsDecodeToTheirHeaderLengthWithoutWarning) {
    struct Source {
        fs::path folder;
        const char* extension;
        const char* copiedAs;
    } sources[] = {{kFreedesktopSounds, ".oga", ".ogg"}, {kAlsaSounds, ".wav", ".wav"}};
    std::vector<fs::path> files;
    for (const Source& s : sources) {
        if (!fs::is_directory(s.folder)) continue;
        for (const auto& entry : fs::directory_iterator(s.folder))
            if (entry.path().extension() == s.extension) {
                // Sounds are played by a path inside the assets, so the system's files are copied
                // there first.
                const fs::path copy = root / (entry.path().stem().string() + s.copiedAs);
                fs::copy_file(entry.path(), copy);
                files.push_back(copy);
            }
    }
    if (files.empty()) {
        const char* reason = "sound-theme-freedesktop and alsa-utils are not installed (tools/setup.sh installs them)";
        // Missing sounds are a failure where test data is required and a skip elsewhere, so a
        // machine without the packages can still run the tests.
        if (testDataRequired()) FAIL() << reason;
        GTEST_SKIP() << reason;
    }
    // A directory is listed in no fixed order; sorting makes each run go through the files in the
    // same one.
    std::sort(files.begin(), files.end());

    makeAudio(48000, 2);
    World world;
    constexpr uint64_t kBlock = 256;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::string bytes = readFileToString(file);
        const auto [frames, rate] = file.extension() == ".wav" ? wavLength(bytes) : oggVorbisLength(bytes);
        ASSERT_GT(frames, 0u);
        ASSERT_GT(rate, 0u);
        LogCapture log;
        audio->play(file.filename().string(), 1, 1, 0);
        ASSERT_EQ(audio->activeVoiceCount(), 1u) << log.text();
        float energy = 0;
        const uint64_t played = playOut(world, 48000 * 120, kBlock, &energy);
        // Converts the length to output frames: 44100 frames at 44.1 kHz last one second and so
        // take 48000 here.
        const double expected = double(frames) * 48000.0 / double(rate);
        // Released at the first update after its last frame.
        EXPECT_GE(double(played) + 2.0, expected);
        // The voice can outlast its sound by up to one block, as it is only freed between blocks.
        // The 2 frames on either side leave room for rounding in the rate conversion.
        EXPECT_LE(double(played), expected + double(kBlock) + 2.0);
        EXPECT_GT(energy, 0.0f);
        EXPECT_FALSE(log.contains("warn")) << log.text();
    }
}

}  // namespace
}  // namespace zv::test
