/*
 * Replays scripted input such as "5:enter" on an input state and checks what a reader would see in
 * each frame. TestInput::parse turns the comma-separated entries into steps carrying a frame
 * number, and Replay then rolls the state and applies the steps due, one frame after another. Each
 * case moves forward to a chosen frame and compares the current state with the previous one to
 * tell a press from a hold. Entries that cannot be read are logged and dropped, while the others
 * still play.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/Gamepad.h"
#include "platform/TestInput.h"
#include "support/LogCapture.h"

namespace zv {
namespace {

// Plays a script over frames 0..last the way the frame loop does: the poll
// rolls the state, then the frame's steps apply.
struct Replay {
    TestInput script;
    InputState in;
    // The next frame to play. to(3) plays 0 to 3 and leaves 4 here, so to(5) goes on with 4 and 5;
    // a call for a frame already played does nothing.
    uint64_t frame = 0;
    std::vector<std::filesystem::path> dropped{};
    void to(uint64_t last) {
        for (; frame <= last; ++frame) {
            // Rolled before the steps, so that what they press differs from the previous state and
            // reads as new in this frame.
            in.roll();
            script.apply(frame, in, dropped);
        }
    }
};

TEST(TestInputReplay, KeysPointerAndButtonsPlayInTheirFrames) {
    // An entry is a frame, then a key name or a verb with its arguments, separated by colons. A
    // key or a click releases itself, while "down" holds until the matching "up".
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
    // From the origin, x goes 400 then -209.5, which makes 190.5; y goes 225 then -3, which makes
    // 222.
    EXPECT_FLOAT_EQ(r.in.mouseDelta.x, 190.5f);
    EXPECT_FLOAT_EQ(r.in.mouseDelta.y, 222.0f);
    EXPECT_TRUE(r.in.mouseButtons[0] && !r.in.prevMouseButtons[0]) << "the click goes down with the move";
    r.to(9);
    EXPECT_FALSE(r.in.mouseButtons[0]);
    EXPECT_TRUE(r.in.prevMouseButtons[0]);
    EXPECT_EQ(r.in.mouseDelta.x, 0.0f) << "the pointer stays where it was put";
    EXPECT_FLOAT_EQ(r.in.mousePosition.x, 190.5f);
    // Frame 14 is the last one before the "up" entries of frame 15.
    r.to(14);
    EXPECT_TRUE(r.in.mouseButtons[1] && r.in.keys[Key::LeftShift]) << "held until their up";
    r.to(15);
    EXPECT_FALSE(r.in.mouseButtons[1] || r.in.keys[Key::LeftShift]);
    r.to(20);
    EXPECT_TRUE(r.in.keys[Key::Down]) << "a name alone is a key, even one named like a verb";
    EXPECT_FALSE(r.in.mouseButtons[0]);
}

TEST(TestInputReplay, ChordsGoDownTogetherAndUpInTheNextFrame) {
    Replay r{TestInput::parse("4:ctrl+shift+z"), {}};
    r.to(4);
    // In a chord, ctrl and shift stand for the left-hand keys, and a letter for its capital's
    // code.
    for (const uint16_t k : {uint16_t(Key::LeftCtrl), uint16_t(Key::LeftShift), uint16_t('Z')})
        EXPECT_TRUE(r.in.keys[k] && !r.in.prevKeys[k]) << k;
    r.to(5);
    for (const uint16_t k : {uint16_t(Key::LeftCtrl), uint16_t(Key::LeftShift), uint16_t('Z')}) EXPECT_FALSE(r.in.keys[k]) << k;
}

// The pad's entries play as the first controller would: buttons pressed for a
// frame or held, sticks through their dead zones, triggers above their threshold.
TEST(TestInputReplay, PadButtonsAndAxesFeedTheGamepadState) {
    // An axis takes a value from -1 to 1 after "=", while buttons follow the same rules as keys.
    Replay r{TestInput::parse("4:pad_down,6:down:pad_a,6:pad_start,9:up:pad_a,10:pad_lx=-1.0,10:pad_ly=0.1,"
                              "10:pad_rt=1,12:pad_lx=0.2,12:pad_ly=0,14:pad_rx=0.6,14:pad_ry=-0.8"),
             {}};
    r.in.gamepad.buttons = GamepadButton::Y;  // as a window's poll would have left it
    // Frame 0 has no entry of its own, yet the Y left above must already be gone: one pad entry
    // anywhere in the script is enough for it to take over the pad.
    r.to(0);
    EXPECT_TRUE(r.in.gamepad.connected);
    EXPECT_EQ(r.in.gamepad.buttons, 0u) << "the replay is the pad from the first frame";
    r.to(4);
    EXPECT_EQ(r.in.gamepad.buttons, GamepadButton::DpadDown);
    EXPECT_EQ(r.in.prevGamepadButtons, 0u) << "pressed in its frame";
    r.to(5);
    EXPECT_EQ(r.in.gamepad.buttons, 0u) << "a button alone is released in the next frame";
    r.to(6);
    EXPECT_EQ(r.in.gamepad.buttons, GamepadButton::A | GamepadButton::Start);
    r.to(8);
    EXPECT_EQ(r.in.gamepad.buttons, GamepadButton::A) << "held until its up";
    r.to(9);
    EXPECT_EQ(r.in.gamepad.buttons, 0u);
    EXPECT_EQ(r.in.gamepad.leftX, 0.0f);
    r.to(10);
    // The raw length is the square root of 1.01, about 1.005, so x ends near -0.995 and not at -1.
    // On its own, a y of 0.1 would fall inside the zone.
    const float full = 1 / std::hypot(1.0f, 0.1f);  // past the rim: the direction kept at length 1
    EXPECT_NEAR(r.in.gamepad.leftX, -full, 1e-3f) << "full left, beyond the dead zone";
    EXPECT_GT(r.in.gamepad.leftY, 0.0f) << "the dead zone is radial: the x deflection carries y";
    EXPECT_FLOAT_EQ(r.in.gamepad.rightTrigger, 1.0f);
    r.to(11);
    EXPECT_NEAR(r.in.gamepad.leftX, -full, 1e-3f) << "an axis stays where it was put";
    // Both axes are set again because the zone looks at the length of the pair: 0.2 with y at 0
    // stays below it.
    r.to(12);
    EXPECT_EQ(r.in.gamepad.leftX, 0.0f) << "inside the left stick's dead zone";
    r.to(14);
    // The length of (0.6, 0.8) is 1, so the dead zone cancels out and the scale is 1 up to
    // rounding: the stick reads as written.
    const float m = std::hypot(0.6f, 0.8f), scale = (m - kRightStickDeadZone) / (1 - kRightStickDeadZone) / m;
    EXPECT_NEAR(r.in.gamepad.rightX, 0.6f * scale, 1e-3f);
    EXPECT_NEAR(r.in.gamepad.rightY, -0.8f * scale, 1e-3f) << "y up, as the state has it";
    EXPECT_FLOAT_EQ(r.in.gamepad.rightTrigger, 1.0f);

    Replay keysOnly{TestInput::parse("2:enter"), {}};
    keysOnly.in.gamepad.buttons = GamepadButton::Y;
    keysOnly.to(3);
    EXPECT_EQ(keysOnly.in.gamepad.buttons, GamepadButton::Y) << "without pad entries the polled pad stays";
}

TEST(TestInputReplay, WheelTextAndDropsPlayInTheirFrames) {
    // C++ halves the backslashes first: the script holds "\," for a comma that does not end the
    // entry, and "\\" for one backslash. Text and paths run to the end of their entry, so further
    // colons belong to them.
    Replay r{TestInput::parse("3:wheel:+1,3:wheel:-0.5,4:text:Salut\\, ça va : oui,4:text:\\\\é,"
                              "5:drop:/tmp/modèle\\, 1.glb,6:drop:/tmp/a:b\\\\c.glb,7:space"),
             {}};
    r.to(2);
    EXPECT_EQ(r.in.wheel, 0.0f);
    r.to(3);
    EXPECT_FLOAT_EQ(r.in.wheel, 0.5f) << "the notches of a frame add up";
    EXPECT_TRUE(r.in.typedText.empty());
    r.to(4);
    EXPECT_EQ(r.in.wheel, 0.0f) << "the poll clears it";
    // The two texts of frame 4 are joined in their written order.
    EXPECT_EQ(r.in.typedText, "Salut, ça va : oui\\é") << "escapes read, colons kept";
    EXPECT_TRUE(r.dropped.empty());
    r.to(5);
    EXPECT_TRUE(r.in.typedText.empty());
    ASSERT_EQ(r.dropped.size(), 1u);
    EXPECT_EQ(r.dropped[0], std::filesystem::path("/tmp/modèle, 1.glb"));
    r.to(7);
    ASSERT_EQ(r.dropped.size(), 2u) << "the list grows until its consumer takes it";
    EXPECT_EQ(r.dropped[1], std::filesystem::path("/tmp/a:b\\c.glb"));
    EXPECT_TRUE(r.in.keys[Key::Space]) << "the entries after the escapes still read";

    test::LogCapture log;
    // The script ends on a single backslash, and the whole entry is refused rather than kept as
    // "a".
    const TestInput open = TestInput::parse("5:text:a\\");
    EXPECT_TRUE(open.steps().empty()) << "a backslash that escapes nothing";
    EXPECT_TRUE(log.contains("Entrée de test ignorée")) << log.text();
}

TEST(TestInputReplay, BadEntriesAreLoggedAndLeftOut) {
    // Covers missing parts, malformed or negative frames, unknown or wrongly capitalised names,
    // values out of range or not finite, and bad escapes or UTF-8. 18446744073709551615 is the
    // largest 64-bit number: it reads as a frame, but the entries using it need a release one
    // frame later, which would wrap round to 0.
    const char* bad[] = {"",          "enter",          "x5:enter",       "5x:enter",        "-1:enter",
                         "5:",        "5:nokey",        "5:enter:now",    "5:move:1",        "5:move:a:2",
                         "5:move:1:", "5:move:nan:2",   "5:move:inf:2",   "5:move:1e9:2",    "5:click:1:2:3",
                         "5:down:mouse3",  "5:up:Mouse0",    "5:down:mouse0:1", "99999999999999999999:enter",
                         "18446744073709551615:enter",  "18446744073709551615:click:1:2",
                         "5:pad_q",   "5:down:pad_q",   "5:pad_lx=1.5",   "5:pad_ly=-1.01",  "5:pad_lt=-0.5",
                         "5:pad_lx=", "5:pad_lx=nan",   "5:pad_lx=1x",    "5:pad_a=1",       "5:pad_lz=0.5",
                         "18446744073709551615:pad_a",
                         "5:wheel",   "5:wheel:",       "5:wheel:x",      "5:wheel:++1",     "5:wheel:nan",
                         "5:wheel:1000", "5:wheel:1:2", "5:text:",        "5:text:a\\b",     "5:text:\xff",
                         "5:drop:",   "5:drop:\\n",     "5:Text:a",
                         "5:ctrl+",   "5:+z",           "5:ctrl++z",      "5:ctrl+nokey",    "5:ctrl+pad_a",
                         "18446744073709551615:ctrl+z"};
    for (const char* entry : bad) {
        SCOPED_TRACE(entry);
        test::LogCapture log;
        // A good entry follows each bad one, to show that reading picks up again after the comma.
        const std::string text = std::string(entry) + ",7:space";
        const TestInput script = TestInput::parse(text);
        EXPECT_TRUE(log.contains(std::string("Entrée de test ignorée : « ") + entry + " »")) << log.text();
        // One key entry makes two steps, the press in frame 7 and its release.
        ASSERT_EQ(script.steps().size(), 2u) << "only the good entry";
        EXPECT_EQ(script.steps()[0].frame, 7u);
        EXPECT_EQ(script.steps()[0].code, Key::Space);
    }
    test::LogCapture log;
    // A wholly empty script is not an error, while an empty entry before a comma, the first of the
    // list above, is logged.
    EXPECT_TRUE(TestInput::parse("").steps().empty());
    EXPECT_TRUE(log.text().empty()) << "an empty hook says nothing";
}

}  // namespace
}  // namespace zv
