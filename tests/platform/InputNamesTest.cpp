/*
 * Checks the text names of keys, mouse buttons and gamepad controls, and the player bindings built
 * on them. A name is looked up in an input state, which keeps the current and the previous poll:
 * "down" reads the current one, "pressed" needs both. Bindings map an action to a list of such
 * names, and axes combine two of them with the stick. The tests fill the states by hand and call
 * roll to move on to the next poll.
 */
#include <gtest/gtest.h>

#include "platform/InputBindings.h"
#include "platform/InputNames.h"

namespace zv {
namespace {

TEST(InputNames, KeyCodesFromNames) {
    // Letters and digits use their ASCII codes, letters in capitals, and named keys start at 256.
    // Case does not matter and French names work beside English ones. Anything else gives 0,
    // including mouse and gamepad names, which are looked up elsewhere.
    const std::pair<const char*, uint16_t> cases[] = {
        {"a", 65}, {"A", 65}, {"z", 90}, {"0", 48}, {"9", 57}, {"space", 256}, {"SPACE", 256}, {"Space", 256},
        {"espace", 256}, {"Entree", 257}, {"echap", 258}, {"gauche", 262}, {"maj", 266}, {"rshift", 267},
        {"f1", 272}, {"F12", 283}, {"pagedown", 287}, {"", 0}, {".", 0}, {"mouse0", 0}, {"pad_a", 0},
        {"ralt", 0}, {"f13", 0}, {"spacebar", 0}, {"averyveryverylongname", 0},
    };
    for (const auto& [name, code] : cases) EXPECT_EQ(keyCodeFromName(name), code) << name;
}

TEST(InputNames, MouseButtonNamesAreExact) {
    EXPECT_EQ(mouseButtonIndex("mouse0"), 0);
    EXPECT_EQ(mouseButtonIndex("mouse2"), 2);
    // Only buttons 0 to 2 exist. Failure is -1 because 0 is a valid index.
    EXPECT_EQ(mouseButtonIndex("mouse3"), -1);
    EXPECT_EQ(mouseButtonIndex("Mouse0"), -1);
    EXPECT_EQ(mouseButtonIndex("mouse10"), -1);
}

TEST(InputNames, DownAndPressedByName) {
    InputState in;
    in.mouseButtons[0] = 1;
    in.keys[Key::Left] = 1;
    in.prevKeys[Key::Left] = 1;
    in.keys[Key::A] = 1;
    // The gamepad is not marked as connected, yet its buttons count: these lookups read the button
    // bits alone.
    in.gamepad.buttons = GamepadButton::A;
    EXPECT_TRUE(isInputDown(in, "mouse0"));
    EXPECT_FALSE(isInputDown(in, "Mouse0"));  // mouse names are case-sensitive
    EXPECT_TRUE(isInputDown(in, "pad_a"));
    EXPECT_FALSE(isInputDown(in, "PAD_A"));  // looked up as a key name
    EXPECT_TRUE(isInputDown(in, "gauche"));
    EXPECT_FALSE(wasInputPressed(in, "left"));  // held since the previous poll
    EXPECT_TRUE(wasInputPressed(in, "A"));
    EXPECT_TRUE(wasInputPressed(in, "mouse0"));
    EXPECT_TRUE(wasInputPressed(in, "pad_a"));
    in.prevGamepadButtons = GamepadButton::A;
    EXPECT_FALSE(wasInputPressed(in, "pad_a"));
    EXPECT_FALSE(isInputDown(in, "nothing"));
}

TEST(InputNames, HeldTriggerIsPressedOnlyOnce) {
    InputState in;
    // A trigger is an analogue value that counts as down past a threshold: 0.8 is, exactly 0.5 is
    // not.
    in.gamepad.rightTrigger = 0.8f;
    EXPECT_TRUE(isInputDown(in, "pad_rt"));
    EXPECT_TRUE(wasInputPressed(in, "pad_rt"));
    EXPECT_EQ(firstPressedInputName(in), "pad_rt");
    // Makes the current state the previous one while the current values stay, as a held control
    // looks at the next poll.
    in.roll();  // still held at the next poll
    EXPECT_TRUE(isInputDown(in, "pad_rt"));
    EXPECT_FALSE(wasInputPressed(in, "pad_rt"));
    EXPECT_EQ(firstPressedInputName(in), "");
    in.gamepad.leftTrigger = 0.5f;  // half-way is not down
    EXPECT_FALSE(isInputDown(in, "pad_lt"));
}

TEST(InputNames, DisplayNames) {
    // Names are matched like key names, so "PAGEUP" works too. An unknown or empty name comes back
    // unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"z", "Z"}, {"7", "7"}, {"espace", "Espace"}, {"gauche", "←"}, {"pad_a", "Manette A"},
        {"mouse1", "Clic droit"}, {"pad_lt", "Manette LT"}, {"pad_up", "Croix ↑"}, {"PAGEUP", "Page préc."},
        {"rctrl", "Ctrl droite"}, {"whatever", "whatever"}, {"", ""},
    };
    for (const auto& [name, label] : cases) EXPECT_EQ(inputDisplayName(name), label) << name;
}

TEST(InputNames, CaptureOrderAndEscape) {
    InputState in;
    in.keys[Key::Escape] = 1;
    EXPECT_EQ(firstPressedInputName(in), "");  // Escape stays free to cancel
    // From here each step adds an input that is searched earlier and leaves the others down.
    // Letters win over digits, digits over F5, and F5 over the mouse.
    in.mouseButtons[2] = 1;
    EXPECT_EQ(firstPressedInputName(in), "mouse2");
    in.keys[Key::F1 + 4] = 1;
    EXPECT_EQ(firstPressedInputName(in), "f5");
    in.keys['3'] = 1;
    EXPECT_EQ(firstPressedInputName(in), "3");
    // 65 + 16 is 81, the code of Q.
    in.keys[Key::A + 16] = 1;
    EXPECT_EQ(firstPressedInputName(in), "q");
    // All the keys above now count as held, so only the new gamepad buttons are left to find.
    in.roll();
    in.gamepad.buttons = GamepadButton::DpadLeft | GamepadButton::B;
    EXPECT_EQ(firstPressedInputName(in), "pad_b");
}

TEST(InputBindings, PlayerListsReplaceDefaults) {
    const std::vector<InputAction> actions = {
        {"avancer", "Avancer", {"z", "w", "up"}},
        {"sauter", "Sauter", {"space", "pad_a"}},
        {"tirer", "Tirer", {"mouse0"}},
    };
    InputBindings b;
    // An empty list unbinds an action, a filled one replaces its defaults, and an action not
    // mentioned keeps them. A name that is no known action is dropped, so three bindings remain.
    b.rebuild(actions, {{"sauter", {}}, {"tirer", {"e"}}, {"unknown", {"x"}}});
    ASSERT_EQ(b.bindings.size(), 3u);
    EXPECT_EQ(b.bindings[0].keys, (std::vector<std::string>{"z", "w", "up"}));
    ASSERT_NE(b.find("sauter"), nullptr);
    // An unbound action is still found, with an empty list; a null pointer means that there is no
    // such action.
    EXPECT_TRUE(b.find("sauter")->empty());
    EXPECT_EQ(b.find("unknown"), nullptr);
    EXPECT_EQ(b.find("Avancer"), nullptr);  // exact names only

    InputState in;
    in.keys[Key::Space] = 1;
    in.mouseButtons[0] = 1;
    EXPECT_FALSE(b.isDown(in, "sauter"));  // unbound by the player
    EXPECT_FALSE(b.isDown(in, "tirer"));   // rebound from mouse0 to "e"
    // 65 + 4 is the code of E, the new key for "tirer".
    in.keys[Key::A + 4] = 1;
    EXPECT_TRUE(b.isDown(in, "tirer"));
    EXPECT_TRUE(b.wasPressed(in, "tirer"));
    in.keys[Key::A + 22] = 1;  // w
    EXPECT_TRUE(b.isDown(in, "avancer"));
    // Space is still down from above, although the action that used it is unbound.
    EXPECT_TRUE(b.isDown(in, "space"));  // no such action: a raw input name

    b.rebuild(actions, {});
    // A rebuild starts from the defaults again, so the earlier unbinding leaves no trace.
    EXPECT_TRUE(b.isDown(in, "sauter"));
}

TEST(InputBindings, AxisKeysAndStick) {
    InputBindings none;  // no binding: "gauche"/"droite" are the arrow keys
    struct Case {
        bool left, right, connected;
        float stickX;
        float expected;
    };
    // A single key wins over the stick, even when that points the other way. Both keys together
    // cancel out and the stick's -0.5 comes through. The stick of a disconnected gamepad is
    // ignored.
    const Case cases[] = {
        {false, true, true, -1.0f, 1.0f},  {true, true, true, -0.5f, -0.5f}, {false, false, true, 0.3f, 0.3f},
        {false, true, false, -1.0f, 1.0f}, {true, false, false, 0.9f, -1.0f}, {false, false, false, 0.7f, 0.0f},
    };
    for (const Case& c : cases) {
        InputState in;
        in.keys[Key::Left] = c.left;
        in.keys[Key::Right] = c.right;
        in.gamepad.connected = c.connected;
        in.gamepad.leftX = c.stickX;
        EXPECT_FLOAT_EQ(none.axis(in, "gauche", "droite"), c.expected);
    }
    InputState in;
    in.gamepad.connected = true;
    in.gamepad.leftX = 0.8f;
    in.gamepad.leftY = -0.6f;
    // The vertical pair reads the stick's other axis, with "avancer" as the positive side.
    EXPECT_FLOAT_EQ(none.axis(in, "reculer", "avancer"), -0.6f);
    EXPECT_FLOAT_EQ(none.axis(in, "left", "right"), 0.0f);  // only the French pairs use the stick
}

}  // namespace
}  // namespace zv
