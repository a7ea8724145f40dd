// The editor's fly camera in the real executable, driven on a virtual display.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/Files.h"
#include "program/RunSupport.h"

namespace {

using namespace zv::testing;

class FlyCameraRun : public EngineRun {
public:
    RunResult start(const std::vector<std::string>& args, const std::string& prefix) { return run(args, prefix); }
};

// One F12 capture of a still scene, taken with the keys and buttons of `hold`
// held on the virtual display. F12 stays down until its capture is in the log,
// so the press is never missed; one capture per run, because a release and the
// next press read in one frame would make no press at all.
Shot flyShot(FlyCameraRun& run, const fs::path& dir, const std::string& hold) {
    const std::string script =
        // However it ends, nothing stays held on the display for the next run.
        "{ ( trap 'xdotool keyup F12 keyup w keyup shift keyup alt keyup F4 mouseup 3; touch fini' EXIT;"
        " seen() { [ \"$(grep -c \"$1\" Zorvan.log 2>/dev/null)\" -ge 1 ]; };"
        // Gives up with the run (or after a long while), so nothing is left behind.
        " waitfor() { n=0; until seen \"$1\"; do seen 'Arrêt propre' && exit; n=$((n+1));"
        " [ $n -gt 3000 ] && exit; sleep 0.05; done; };"
        " win=$(timeout 60 xdotool search --sync --name Zorvan | head -n 1); waitfor 'Scène ouverte';"
        " xdotool mousemove --window $win 160 100; " + hold +
        " xdotool keydown F12; waitfor 'Capture enregistrée'; xdotool keyup F12 keyup w keyup shift mouseup 3;"
        " xdotool keydown alt+F4; waitfor 'Arrêt propre' ) >/dev/null 2>&1 & } ; ";
    fs::remove(dir / "fini");
    Shot shot;
    // The frame limit only ends a run whose input never arrived.
    shot.run = run.start({"--project", kSample.string(), "--editor", "--scene", (dir / "vol.zvscene").string(),
                          "--frames", "20000", "--size", "320x200"},
                         script + "XDG_DATA_HOME=" + quote((dir / "data").string()));
    // The next run starts only once this one's keys are all up.
    for (int i = 0; i < 2400 && !fs::exists(dir / "fini"); ++i) ::usleep(50000);
    EXPECT_TRUE(fs::exists(dir / "fini")) << "the input script never ended";
    EXPECT_TRUE(contains(shot.run.log, "Arrêt propre.")) << shot.run.log;
    EXPECT_FALSE(contains(shot.run.log, "Image 20000 :")) << "the input never reached the window\n" << shot.run.log;
    const std::vector<fs::path> files = capturesOf(shot.run.log);
    if (files.size() == 1) shot.load(files[0]);
    EXPECT_EQ(files.size(), 1u) << shot.run.log;
    for (const fs::path& f : files) fs::remove(f);
    return shot;
}

TEST_F(FlyCameraRun, WindowedFlyCameraFliesOnlyWhileTheRightButtonIsHeld) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: run under xvfb-run (test program.flycamera.windowed)";
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool absent (tools/setup.sh)";
    zv::writeTextFile(m_dir / "captures", "not a folder");  // the captures go to the user folder
    // The editor's windows folded in the corners, off the pointer, which would give them the mouse.
    zv::writeTextFile(m_dir / "zorvan_editor.ini", "[Window][Hiérarchie]\nPos=0,170\nSize=60,30\nCollapsed=1\n"
                                                  "[Window][Inspecteur]\nPos=260,170\nSize=60,30\nCollapsed=1\n"
                                                  "[Window][Rendu]\nPos=0,30\nSize=60,30\nCollapsed=1\n"
                                                  "[Window][Statistiques]\nPos=260,30\nSize=60,30\nCollapsed=1\n"
                                                  "[Window][Ressources]\nPos=130,170\nSize=60,30\nCollapsed=1\n");
    zv::writeTextFile(m_dir / "vol.zvscene", R"({"format": "zorvan-scene", "version": 1,
        "camera": {"position": [0, 1.5, 6], "yaw": 0, "pitch": -10, "fov": 60},
        "entities": [
            {"name": "Cube", "uid": 1, "parent": 0, "components": {
                "Transform": {"position": [0, 0.5, 0]}, "MeshRenderer": {"mesh": "Cube"}}},
            {"name": "Sol", "uid": 2, "parent": 0, "components": {
                "Transform": {"scale": [20, 1, 20]}, "MeshRenderer": {"mesh": "Plan"}}}]})");
    const Shot still = flyShot(*this, m_dir, "");
    const Shot keysAlone = flyShot(*this, m_dir, "xdotool keydown w keydown shift;");
    // The wheel turned up while looking, and left Shift: even a very short frame flies far.
    const Shot flying =
        flyShot(*this, m_dir, "xdotool mousedown 3; xdotool click --repeat 30 --delay 0 4; xdotool keydown w keydown shift;");
    ASSERT_TRUE(still.ok && keysAlone.ok && flying.ok);
    ASSERT_EQ(still.rgb.size(), flying.rgb.size());
    ASSERT_EQ(still.rgb.size(), keysAlone.rgb.size());
    EXPECT_LT(meanDifference(still, keysAlone), 0.5f) << "W without the right button leaves the view";
    EXPECT_GT(meanDifference(still, flying), 4.0f) << "the right button and W fly";
}

}  // namespace
