// The real executable with sound in its scene: silent (--mute, headless) or
// without a sound device, it plays the scene and ends cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Files.h"
#include "program/RunSupport.h"

namespace {

using namespace zv::testing;

// Builds a project whose scene mixes a valid synthesized clip with a damaged one, runs the engine
// on it in play mode, and judges the run from its exit code and log. Each run goes through
// runScene, which writes the project afresh, then expectCleanEnd, which holds what silent and
// audible runs share. The tests add only what differs: whether a missing sound device may be
// reported.
std::string toneWav(uint32_t frames, uint32_t rate) {
    // Appends the low n bytes of v, least significant first, as WAV requires: 48000 (0xBB80) over
    // 4 bytes gives 80 BB 00 00.
    auto le = [](std::string& s, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
    };
    std::string data;
    for (uint32_t f = 0; f < frames; ++f)
        le(data, uint32_t(int16_t(std::lround(8000.0 * std::sin(2.0 * 3.14159265 * 440.0 * f / rate)))), 2);
    std::string out = "RIFF";
    // The RIFF size leaves out its own 8-byte header: 4800 frames make 9600 data bytes, so 9636 is
    // written.
    le(out, uint32_t(36 + data.size()), 4);
    out += "WAVEfmt ";
    le(out, 16, 4);
    le(out, 1, 2);
    le(out, 1, 2);
    le(out, rate, 4);
    le(out, rate * 2, 4);
    le(out, 2, 2);
    le(out, 16, 2);
    out += "data";
    le(out, uint32_t(data.size()), 4);
    return out + data;
}

class AudioRun : public EngineRun {
protected:
    // The sample project with a scene holding a looping source, a source
    // whose file is damaged, and a reverb zone.
    fs::path makeProject() {
        const fs::path project = m_dir / "projet";
        // Without an overwrite option this copy throws on files already there, so a test that runs
        // twice must remove the folder in between.
        fs::copy(kSample, project, fs::copy_options::recursive);
        // A tenth of a second holds 44 whole periods of 440 Hz, so the looping clip joins its
        // start without a jump.
        const std::string wav = toneWav(4800, 48000);
        zv::writeFileAtomically(project / "assets" / "sons" / "bip.wav", wav.data(), wav.size());
        // The Ogg page signature followed by filler: recognizable as Ogg by its first bytes, but
        // not decodable.
        const std::string damaged = "OggS" + std::string(300, 'x');
        zv::writeFileAtomically(project / "assets" / "sons" / "abime.ogg", damaged.data(), damaged.size());
        const std::string scene = R"({"format": "zorvan-scene", "version": 1, "entities": [
            {"name": "Boucle", "uid": 1, "parent": 0, "components": {
                "Transform": {"position": [2, 0, 0]},
                "AudioSource": {"clip": "sons/bip.wav", "loop": true}}},
            {"name": "Abîmé", "uid": 2, "parent": 0, "components": {
                "Transform": {"position": [-2, 0, 0]},
                "AudioSource": {"clip": "sons/abime.ogg"}}},
            {"name": "Salle", "uid": 3, "parent": 0, "components": {
                "Transform": {"position": [0, 0, 0]}, "ReverbZone": {"radius": 20}}}]})";
        zv::writeFileAtomically(project / "assets" / "scenes" / "son.zvscene", scene.data(), scene.size());
        return project;
    }
    RunResult runScene(const std::vector<std::string>& extra) {
        const fs::path project = makeProject();
        std::vector<std::string> args = {"--project", project.string(), "--scene", (project / "assets" / "scenes" / "son.zvscene").string(), "--play",
                                         "--frames", "30"};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    }
    static void expectCleanEnd(const RunResult& r) {
        EXPECT_EQ(r.exitCode, 0) << r.log;
        EXPECT_TRUE(contains(r.log, "info  Son : ") && contains(r.log, " canaux")) << r.log;
        // An exact count, so a failed load that was retried and logged on each frame would fail
        // here.
        EXPECT_EQ(count(r.log, "Son illisible : "), 1u) << "once per entry into play\n" << r.log;
        EXPECT_TRUE(contains(r.log, "sons/abime.ogg (")) << r.log;
        EXPECT_FALSE(contains(r.log, "ERREUR")) << r.log;
        EXPECT_TRUE(contains(r.log, "info  Arrêt propre.")) << r.log;
    }
    static size_t count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
};

TEST_F(AudioRun, HeadlessAndMutedRunsAreSilentWithoutAWarning) {
    // The first element names its type so that the list's type can be deduced; the second converts
    // to it.
    for (const auto& extra : {std::vector<std::string>{"--headless"}, {"--headless", "--mute"}}) {
        SCOPED_TRACE(extra.back());
        const RunResult r = runScene(extra);
        expectCleanEnd(r);
        EXPECT_FALSE(contains(r.log, "aucun périphérique audio")) << r.log;
        fs::remove_all(m_dir / "projet");
    }
}

TEST_F(AudioRun, WindowedRunsWithoutASoundDeviceSaySoOnce) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: run under xvfb-run (test program.audio.windowed)";
    {
        const RunResult r = runScene({"--mute"});
        expectCleanEnd(r);
        EXPECT_FALSE(contains(r.log, "aucun périphérique audio")) << r.log;
    }
    fs::remove_all(m_dir / "projet");
    const RunResult r = runScene({});
    // At most one, not exactly one, because the result depends on the machine's sound device.
    expectCleanEnd(r);
    // A machine with a sound device says nothing; one without says it once.
    EXPECT_LE(count(r.log, "warn  Son : aucun périphérique audio, le jeu sera muet"), 1u) << r.log;
}

}  // namespace
