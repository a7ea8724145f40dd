/*
 * Encodes test signals into sound file bytes, writes them under a temporary asset root and
 * measures what an offline audio system renders. The WAV and FLAC encoders sample a Signal frame
 * by frame and share toPcm16, so both formats carry the same samples for the same signal. A test
 * built on AudioFixture writes its files, calls makeAudio, then render, and can pass the
 * interleaved result to rms or toneLevel.
 */
#pragma once
// An audio system mixing offline on a temporary asset root, and the sound
// files the cases write into it: WAV and FLAC of any signal, silent MP3.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "assets/AssetManager.h"
#include "assets/ModelResources.h"
#include "audio/AudioSystem.h"
#include "support/NoResources.h"

namespace zv::test {

namespace fs = std::filesystem;


constexpr double kPi = 3.14159265358979323846;

// One sample per frame and channel, in [-1, 1].
using Signal = std::function<float(uint32_t frame, uint32_t channel)>;

// Captures its parameters by value, so the returned Signal outlives the call. At 1000 Hz and rate
// 48000, frame 12 is a quarter cycle and yields the full amplitude.
inline Signal sine(double hz, uint32_t rate, float amplitude = 0.5f) {
    return [=](uint32_t f, uint32_t) { return amplitude * float(std::sin(2.0 * kPi * hz * double(f) / rate)); };
}

// Lowest byte first: 48000 (0xBB80) in 4 bytes becomes 80 BB 00 00.
inline void putLe(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

inline void writeBytes(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

inline int16_t toPcm16(float v) { return int16_t(std::lround(std::fmax(-1.0f, std::fmin(1.0f, v)) * 32767.0f)); }

// 16-bit PCM WAV.
inline std::string wavBytes(uint32_t frames, uint32_t rate, uint32_t channels, const Signal& signal) {
    std::string d;
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c) putLe(d, uint16_t(toPcm16(signal(f, c))), 2);
    std::string out = "RIFF";
    // The RIFF size counts what follows this field: 4 bytes of WAVE, 24 of format chunk, 8 of data
    // chunk header, then the samples.
    putLe(out, 36 + d.size(), 4);
    out += "WAVEfmt ";
    putLe(out, 16, 4);
    putLe(out, 1, 2);
    putLe(out, channels, 2);
    putLe(out, rate, 4);
    putLe(out, uint64_t(rate) * channels * 2, 4);
    putLe(out, channels * 2, 2);
    putLe(out, 16, 2);
    out += "data";
    putLe(out, d.size(), 4);
    return out + d;
}

// FLAC with verbatim subframes: the simplest stream a decoder must accept.
inline std::string flacBytes(uint32_t frames, uint32_t rate, uint32_t channels, const Signal& signal) {
    // Packs fields most significant bit first, as FLAC does. A partial byte stays in acc, absent
    // from bytes, until align pads it with zeros.
    struct Bits {
        std::string bytes;
        uint32_t acc = 0;
        int count = 0;
        void put(uint64_t v, int n) {
            for (int i = n - 1; i >= 0; --i) {
                acc = (acc << 1) | uint32_t((v >> i) & 1);
                if (++count == 8) {
                    bytes.push_back(char(acc));
                    acc = 0;
                    count = 0;
                }
            }
        }
        void align() {
            while (count != 0) put(0, 1);
        }
    };
    auto crc8 = [](const std::string& s) {
        uint8_t crc = 0;
        for (unsigned char b : s) {
            crc ^= b;
            for (int i = 0; i < 8; ++i) crc = uint8_t((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
        }
        return crc;
    };
    auto crc16 = [](const std::string& s) {
        uint16_t crc = 0;
        for (unsigned char b : s) {
            crc ^= uint16_t(b << 8);
            for (int i = 0; i < 8; ++i) crc = uint16_t((crc & 0x8000) ? (crc << 1) ^ 0x8005 : crc << 1);
        }
        return crc;
    };
    constexpr uint32_t kBlock = 1152;
    Bits info;
    info.put(kBlock, 16);
    info.put(kBlock, 16);
    info.put(0, 24);
    info.put(0, 24);
    info.put(rate, 20);
    info.put(channels - 1, 3);
    info.put(15, 5);  // 16 bits per sample
    info.put(frames, 36);
    for (int i = 0; i < 16; ++i) info.put(0, 8);
    std::string out = "fLaC";
    out.push_back(char(0x80));  // last metadata block, STREAMINFO
    // The block length is 24 bits, high byte first: 0, 0, 34. The fields above take 144 bits, or
    // 18 bytes, and the 16 zero bytes complete the 34.
    putLe(out, 0, 2);
    out.push_back(char(34));
    out += info.bytes;
    uint32_t frameNumber = 0;
    for (uint32_t start = 0; start < frames; start += kBlock, ++frameNumber) {
        // The last block may be shorter: 1200 frames give blocks of 1152 and 48.
        const uint32_t n = std::min(kBlock, frames - start);
        Bits h;
        h.put(0x3FFE, 14);
        h.put(0, 1);
        h.put(0, 1);  // fixed block size
        h.put(7, 4);  // block size - 1 in 16 bits after the header
        h.put(0, 4);  // sample rate from STREAMINFO
        h.put(channels - 1, 4);
        h.put(0, 3);  // sample size from STREAMINFO
        h.put(0, 1);
        // One byte reaches frame number 127, which limits the stream to 128 * 1152 = 147456
        // frames.
        h.put(frameNumber, 8);  // UTF-8 coded; below 128 here
        h.put(n - 1, 16);
        std::string frame = h.bytes;
        // The header fields add up to 56 bits, so h.bytes is complete without align.
        frame.push_back(char(crc8(frame)));
        Bits body;
        for (uint32_t c = 0; c < channels; ++c) {
            body.put(0, 1);
            body.put(1, 6);  // verbatim
            body.put(0, 1);
            for (uint32_t f = 0; f < n; ++f) body.put(uint16_t(toPcm16(signal(start + f, c))), 16);
        }
        body.align();
        frame += body.bytes;
        // Covers the frame from its sync code to the last sample, CRC-8 included, so it comes
        // after both are appended.
        const uint16_t crc = crc16(frame);
        frame.push_back(char(crc >> 8));
        frame.push_back(char(crc & 0xFF));
        out += frame;
    }
    return out;
}

// MPEG-1 layer III frames of silence (128 kbit/s, 44100 Hz, stereo): 1152 frames each.
inline std::string silentMp3Bytes(uint32_t mpegFrames) {
    std::string out;
    for (uint32_t i = 0; i < mpegFrames; ++i) {
        // 144 * 128000 / 44100 is 417.96; a frame without the padding bit takes the whole part,
        // 417 bytes.
        std::string f(417, '\0');
        f[0] = char(0xFF);
        f[1] = char(0xFB);
        f[2] = char(0x90);
        f[3] = char(0x00);
        out += f;
    }
    return out;
}

inline float rms(const std::vector<float>& samples, uint32_t channels, uint32_t channel, size_t from = 0,
                 size_t to = SIZE_MAX) {
    const size_t frames = samples.size() / channels;
    // The default end becomes the end of the samples; an empty stretch then returns 0 instead of
    // dividing by zero.
    to = std::min(to, frames);
    double sum = 0;
    for (size_t f = from; f < to; ++f) {
        const double v = samples[f * channels + channel];
        sum += v * v;
    }
    return to > from ? float(std::sqrt(sum / double(to - from))) : 0.0f;
}

// Amplitude of one frequency over a stretch of one channel (Goertzel).
inline float toneLevel(const std::vector<float>& samples, uint32_t channels, uint32_t channel, double hz,
                       uint32_t rate, size_t from, size_t to) {
    // Correlating with both a cosine and a sine makes the result independent of phase. Over whole
    // cycles, a sine of amplitude 0.5 reads 0.5. The stretch must hold at least one frame and lie
    // within the samples.
    const double w = 2.0 * kPi * hz / rate;
    double re = 0, im = 0;
    for (size_t f = from; f < to; ++f) {
        const double x = samples[f * channels + channel];
        re += x * std::cos(w * double(f));
        im -= x * std::sin(w * double(f));
    }
    return float(2.0 * std::sqrt(re * re + im * im) / double(to - from));
}

class AudioFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id and test name keep tests running in parallel processes out of each other's
        // files.
        root = fs::temp_directory_path() / ("zv_audio_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(root);
        fs::create_directories(root);
        assets = std::make_unique<AssetManager>(std::make_unique<NoResources>(), root);
    }
    void TearDown() override {
        // The audio system was built on *assets, so it is destroyed before the asset manager.
        audio.reset();
        assets.reset();
        fs::remove_all(root);
    }
    // Must come before render, which uses audio. Another call destroys the previous system, and
    // references to it dangle.
    AudioSystem& makeAudio(uint32_t rate = 48000, uint32_t channels = 2) {
        audio = std::make_unique<AudioSystem>(*assets, AudioOutputSettings{AudioOutput::Offline, rate, channels});
        return *audio;
    }
    std::vector<float> render(uint64_t frames) {
        std::vector<float> out(size_t(frames) * audio->channels());
        EXPECT_EQ(audio->render(out.data(), frames), frames);
        return out;
    }
    void write(const std::string& assetPath, const std::string& bytes) { writeBytes(root / assetPath, bytes); }

    fs::path root;
    std::unique_ptr<AssetManager> assets;
    std::unique_ptr<AudioSystem> audio;
};

}  // namespace zv::test
