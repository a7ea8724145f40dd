#include <gtest/gtest.h>

#include <string>

#include "platform/TestInput.h"
#include "support/LogCapture.h"

namespace zv {
namespace {

// Plays a script over frames 0..last the way the frame loop does: the poll
// rolls the state, then the frame's steps apply.
struct Replay {
    TestInput script;
    InputState in;
    uint64_t frame = 0;
    void to(uint64_t last) {
        for (; frame <= last; ++frame) {
            in.roll();
            script.apply(frame, in);
        }
    }
};

TEST(TestInputReplay, KeysPointerAndButtonsPlayInTheirFrames) {
    Replay r{TestInput::parse("5:enter,8:move:400:225,8:click:190.5:222,12:down:mouse1,12:down:shift,15:up:mouse1,"
                              "15:up:shift,20:down,3:escape"),
             {}};
    r.to(3);
    EXPECT_TRUE(r.in.keys[Key::Escape] && !r.in.prevKeys[Key::Escape]) << "written out of order, played in its frame";
    r.to(5);
    EXPECT_TRUE(r.in.keys[Key::Enter] && !r.in.prevKeys[Key::Enter]);
    EXPECT_FALSE(r.in.keys[Key::Escape]);
    r.to(6);
    EXPECT_FALSE(r.in.keys[Key::Enter]) << "a key alone is released in the next frame";
    EXPECT_EQ(r.in.mouseDelta.x, 0.0f);
    r.to(8);
    // Both moves of frame 8 in their written order: the motion sums to the last position.
    EXPECT_FLOAT_EQ(r.in.mousePosition.x, 190.5f);
    EXPECT_FLOAT_EQ(r.in.mousePosition.y, 222.0f);
    EXPECT_FLOAT_EQ(r.in.mouseDelta.x, 190.5f);
    EXPECT_FLOAT_EQ(r.in.mouseDelta.y, 222.0f);
    EXPECT_TRUE(r.in.mouseButtons[0] && !r.in.prevMouseButtons[0]) << "the click goes down with the move";
    r.to(9);
    EXPECT_FALSE(r.in.mouseButtons[0]);
    EXPECT_TRUE(r.in.prevMouseButtons[0]);
    EXPECT_EQ(r.in.mouseDelta.x, 0.0f) << "the pointer stays where it was put";
    EXPECT_FLOAT_EQ(r.in.mousePosition.x, 190.5f);
    r.to(14);
    EXPECT_TRUE(r.in.mouseButtons[1] && r.in.keys[Key::LeftShift]) << "held until their up";
    r.to(15);
    EXPECT_FALSE(r.in.mouseButtons[1] || r.in.keys[Key::LeftShift]);
    r.to(20);
    EXPECT_TRUE(r.in.keys[Key::Down]) << "a name alone is a key, even one named like a verb";
    EXPECT_FALSE(r.in.mouseButtons[0]);
}

TEST(TestInputReplay, BadEntriesAreLoggedAndLeftOut) {
    const char* bad[] = {"",          "enter",          "x5:enter",       "5x:enter",        "-1:enter",
                         "5:",        "5:nokey",        "5:enter:now",    "5:move:1",        "5:move:a:2",
                         "5:move:1:", "5:move:nan:2",   "5:move:inf:2",   "5:move:1e9:2",    "5:click:1:2:3",
                         "5:down:mouse3",  "5:up:Mouse0",    "5:down:mouse0:1", "99999999999999999999:enter",
                         "18446744073709551615:enter",  "18446744073709551615:click:1:2"};
    for (const char* entry : bad) {
        SCOPED_TRACE(entry);
        test::LogCapture log;
        const std::string text = std::string(entry) + ",7:space";
        const TestInput script = TestInput::parse(text);
        EXPECT_TRUE(log.contains(std::string("Entrée de test ignorée : « ") + entry + " »")) << log.text();
        ASSERT_EQ(script.steps().size(), 2u) << "only the good entry";
        EXPECT_EQ(script.steps()[0].frame, 7u);
        EXPECT_EQ(script.steps()[0].code, Key::Space);
    }
    test::LogCapture log;
    EXPECT_TRUE(TestInput::parse("").steps().empty());
    EXPECT_TRUE(log.text().empty()) << "an empty hook says nothing";
}

}  // namespace
}  // namespace zv
