/*
 * Tests the platform layer without a display: the headless window, the frame-to-frame bookkeeping
 * of the input state, the translation of SDL keys, the gamepad and the user data folders. Most
 * cases put values straight into the code and compare what comes back; the gamepad case drives a
 * virtual SDL joystick through real polls. The cases share process-wide state, namely environment
 * variables and SDL's initialised subsystems, so a case has to put back what it changes. ScopedEnv
 * does this for the variables.
 */
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <SDL.h>

#include "core/Files.h"
#include "platform/Clipboard.h"
#include "platform/Gamepad.h"
#include "platform/InputBindings.h"
#include "platform/SdlKeys.h"
#include "platform/UserFolder.h"
#include "platform/Window.h"

namespace zv {
namespace {

// Sets or clears an environment variable for one test, then puts it back.
class ScopedEnv {
public:
    // The old value is copied into a string before the change, because the pointer getenv returns
    // may not survive a setenv. A null value removes the variable, which is not the same as
    // setting it to "".
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { m_old ? setenv(m_name, m_old->c_str(), 1) : unsetenv(m_name); }

private:
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* m_name;
    // Empty means the variable did not exist: the destructor then unsets it instead of leaving it
    // set to "".
    std::optional<std::string> m_old;
};

TEST(NullWindow, NeverTouchesTheDisplay) {
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    WindowDesc desc;
    desc.headless = true;
    std::unique_ptr<Window> window = createWindow(desc);
    EXPECT_TRUE(window->isHeadless());
    // The description gives no size, so these are the dimensions a window gets by default.
    EXPECT_EQ(window->width(), 1600);
    EXPECT_EQ(window->height(), 900);
    EXPECT_FALSE(window->isMinimized());
    EXPECT_EQ(window->nativeHandles().window, nullptr);
    // Both requests must be accepted quietly: with no screen, the window goes on reporting that it
    // is not fullscreen.
    window->setFullscreen(true);
    window->setCursorLocked(true);
    EXPECT_FALSE(window->isFullscreen());
    window->setSize(1280, 720);
    EXPECT_EQ(window->width(), 1280);
    EXPECT_EQ(window->height(), 720);
    // One zero dimension is enough to count as minimized, even with the height still at 720.
    window->setSize(0, 720);
    EXPECT_TRUE(window->isMinimized());

    InputBindings bindings;
    // One action bound to a key, a mouse button, a pad button and a trigger, so that a stray input
    // on one of these devices would show as the action being down.
    bindings.rebuild({{"sauter", "Sauter", {"space", "mouse0", "pad_a", "pad_rt"}}}, {});
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(window->pollEvents());
        EXPECT_TRUE(window->hasFocus());
        EXPECT_FALSE(bindings.isDown(window->input, "sauter"));
        EXPECT_FALSE(window->input.gamepad.connected);
    }
    EXPECT_FALSE(setClipboardText("x"));
    EXPECT_EQ(clipboardText(), "");
    // The mask is zero only if no SDL subsystem is up in the whole process. An earlier case that
    // left one running would fail this line, and so would a global environment holding video open,
    // like the one in SdlWindowTest.cpp, if linked into the same program.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
}

TEST(NullWindow, PollRollsTheInput) {
    std::unique_ptr<Window> window = createNullWindow(WindowDesc{});
    InputState& in = window->input;
    in.keys[Key::Space] = 1;
    in.mouseButtons[1] = 1;
    in.gamepad.buttons = GamepadButton::Y;
    in.gamepad.leftTrigger = 1.0f;
    in.mouseDelta = {3, 4};
    in.wheel = 2;
    in.typedText = "x";
    window->pollEvents();
    // What can be held (keys, buttons, triggers) moves to the previous-frame fields; what adds up
    // within a frame (motion, wheel, text) starts again from zero.
    EXPECT_EQ(in.prevKeys[Key::Space], 1);
    EXPECT_EQ(in.prevMouseButtons[1], 1);
    EXPECT_EQ(in.prevGamepadButtons, GamepadButton::Y);
    EXPECT_EQ(in.prevLeftTrigger, 1.0f);
    EXPECT_EQ(in.mouseDelta.x, 0.0f);
    EXPECT_EQ(in.wheel, 0.0f);
    EXPECT_TRUE(in.typedText.empty());
}

// A tap shorter than a frame: press and release reach the same poll.
TEST(InputState, TapWithinOnePollReadsAsPressedForThatFrame) {
    InputState in;
    in.roll();
    in.setKey(Key::F12, true);
    // The release must wait for the next roll. Applied at once, it would leave the key at 0 and
    // the frame would never see the tap.
    in.setKey(Key::F12, false);
    in.setMouseButton(0, true);
    in.setMouseButton(0, false);
    EXPECT_TRUE(in.keys[Key::F12] && !in.prevKeys[Key::F12]);
    EXPECT_TRUE(in.mouseButtons[0] && !in.prevMouseButtons[0]);
    // The roll has to copy the current state to the previous one before it applies the waiting
    // release. The other way round both would be 0 and the release edge would be lost.
    in.roll();
    EXPECT_TRUE(!in.keys[Key::F12] && in.prevKeys[Key::F12]) << "released at the next poll";
    EXPECT_TRUE(!in.mouseButtons[0] && in.prevMouseButtons[0]);
    in.roll();
    EXPECT_FALSE(in.keys[Key::F12] || in.prevKeys[Key::F12]);

    // A key held since an earlier poll goes up at once.
    in.setKey(Key::A, true);
    // After this roll a frame has already seen the press, so the release has no reason to wait.
    in.roll();
    in.setKey(Key::A, false);
    EXPECT_TRUE(!in.keys[Key::A] && in.prevKeys[Key::A]);

    // Pressed again after its release within the poll: still held at the next.
    in.roll();
    in.setKey(Key::Space, true);
    in.setKey(Key::Space, false);
    // The second press must cancel the waiting release, or the roll would let go of a key that is
    // still held.
    in.setKey(Key::Space, true);
    in.roll();
    EXPECT_TRUE(in.keys[Key::Space] && in.prevKeys[Key::Space]);

    // Losing the focus drops a held-over release with the rest.
    in.roll();
    in.setKey(Key::Escape, true);
    in.setKey(Key::Escape, false);
    in.releaseAll();
    EXPECT_EQ(in.keys[Key::Escape], 0);
    in.roll();
    // A release still waiting from before releaseAll would bring this new press back to 0 at the
    // roll.
    in.setKey(Key::Escape, true);
    in.roll();
    EXPECT_EQ(in.keys[Key::Escape], 1) << "no stale release left behind";
    in.setMouseButton(7, true);  // out of range: ignored
}

TEST(SdlKeys, TranslationTable) {
    struct Case {
        SDL_Scancode scancode;
        SDL_Keycode sym;
        uint16_t key;
    };
    // Letters follow the symbol, so the layout decides: the A position typing "q" gives 81, the
    // code of 'Q'. Digits follow the position, so the 1 key gives '1' even where it types "&".
    // Both Enter keys share one code, and keys without a code give None.
    const Case cases[] = {
        {SDL_SCANCODE_A, SDLK_a, Key::A},
        {SDL_SCANCODE_Q, SDLK_a, Key::A},        // the key that types "a" on an AZERTY layout
        {SDL_SCANCODE_SEMICOLON, SDLK_m, 77},     // "m" on AZERTY sits on the QWERTY ";" position
        {SDL_SCANCODE_A, SDLK_q, 81},
        {SDL_SCANCODE_W, SDLK_LESS, Key::None},  // a letter position typing no letter
        {SDL_SCANCODE_1, SDLK_AMPERSAND, '1'},   // the digit row by position
        {SDL_SCANCODE_0, SDLK_0, '0'},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, Key::Enter},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, Key::Enter},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, Key::Escape},
        {SDL_SCANCODE_F1, SDLK_F1, Key::F1},
        {SDL_SCANCODE_F12, SDLK_F12, Key::F12},
        {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, Key::PageDown},
        {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, Key::LeftShift},
        {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, Key::RightShift},
        {SDL_SCANCODE_RCTRL, SDLK_RCTRL, Key::RightCtrl},
        {SDL_SCANCODE_RALT, SDLK_RALT, Key::RightAlt},
        {SDL_SCANCODE_LGUI, SDLK_LGUI, Key::LeftSuper},
        {SDL_SCANCODE_RGUI, SDLK_RGUI, Key::RightSuper},
        {SDL_SCANCODE_KP_1, SDLK_KP_1, Key::None},
        {SDL_SCANCODE_F13, SDLK_F13, Key::None},
        {SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, Key::None},
    };
    for (const Case& c : cases) EXPECT_EQ(keyFromSdl(c.scancode, c.sym), c.key) << SDL_GetScancodeName(c.scancode);
    // Scancodes below zero or past SDL's last one must come back as no key.
    EXPECT_EQ(keyFromSdl(-1, 0), Key::None);
    EXPECT_EQ(keyFromSdl(SDL_NUM_SCANCODES + 5, 0), Key::None);
}

TEST(Gamepad, DeadZonesAndTriggers) {
    struct Case {
        int16_t x, y;
        float zone, ex, ey;
    };
    const float r = 0.2f * 32767.0f;
    // Past the zone, the stick's length is rescaled to start from 0: 0.62 with a zone of 0.24
    // gives (0.62 - 0.24) / (1 - 0.24) = 0.5. The centred stick with a zone of 0 must give 0, with
    // no division by its zero length.
    const Case cases[] = {
        {32767, 0, 0.24f, 1.0f, 0.0f},
        {-32768, 0, 0.24f, -1.0f, 0.0f},  // clamped to 1 in magnitude
        {static_cast<int16_t>(r), 0, 0.24f, 0.0f, 0.0f},
        {static_cast<int16_t>(0.62f * 32767.0f), 0, 0.24f, 0.5f, 0.0f},
        {static_cast<int16_t>(0.25f * 32767.0f), 0, 0.26f, 0.0f, 0.0f},
        {0, 0, 0.0f, 0.0f, 0.0f},
        {23170, 23170, 0.24f, 0.70710677f, 0.70710677f},  // direction kept
    };
    for (const Case& c : cases) {
        const InputVector v = applyRadialDeadZone(c.x, c.y, c.zone);
        // The cast to int16_t drops up to one raw unit, about 3e-5 of full travel, which the
        // tolerance has to absorb.
        EXPECT_NEAR(v.x, c.ex, 1e-4f) << c.x << "," << c.y;
        EXPECT_NEAR(v.y, c.ey, 1e-4f) << c.x << "," << c.y;
    }
    EXPECT_GT(applyRadialDeadZone(static_cast<int16_t>(0.25f * 32767.0f), 0, kLeftStickDeadZone).x, 0.0f);
    // Raw values up to 30 count as rest. From 31 on the value is divided by 255 without rescaling,
    // so a trigger starts at about 0.12 and not at 0.
    EXPECT_EQ(triggerFromRaw(30), 0.0f);
    EXPECT_FLOAT_EQ(triggerFromRaw(31), 31.0f / 255.0f);
    EXPECT_FLOAT_EQ(triggerFromRaw(255), 1.0f);
}

// A virtual controller stands in for a real one: SDL maps it like any pad.
TEST(Gamepad, VirtualControllerConnectsAndReads) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    Gamepad pad;
    GamepadState state;
    // This first search finds nothing and starts the wait before the next one.
    pad.poll(state, true);
    EXPECT_FALSE(state.connected);

    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                 SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    // The test's own handle, needed to set the virtual buttons and axes; the Gamepad has to find
    // and open the device by itself.
    SDL_Joystick* joystick = SDL_JoystickOpen(device);
    ASSERT_NE(joystick, nullptr);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // pushed up
    SDL_JoystickUpdate();

    // The missing pad is looked for again only after 2 s.
    pad.poll(state, true);
    EXPECT_FALSE(state.connected);
    SDL_Delay(2050);
    pad.poll(state, true);
    ASSERT_TRUE(state.connected);
    EXPECT_EQ(state.buttons, GamepadButton::A | GamepadButton::DpadLeft);
    // SDL counts y downwards and the state upwards, so -32768 becomes +1.
    EXPECT_FLOAT_EQ(state.leftY, 1.0f);
    EXPECT_FLOAT_EQ(state.leftX, 0.0f);
    EXPECT_FLOAT_EQ(state.rightTrigger, 0.0f);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    // No SDL_JoystickUpdate is called here, so the poll itself has to fetch the new trigger value.
    pad.poll(state, true);  // a connected pad is read every frame
    EXPECT_FLOAT_EQ(state.rightTrigger, 1.0f);

    pad.poll(state, false);  // in the background: connected, all zero
    EXPECT_TRUE(state.connected);
    EXPECT_EQ(state.buttons, 0);
    EXPECT_EQ(state.leftY, 0.0f);
    EXPECT_EQ(state.rightTrigger, 0.0f);

    SDL_JoystickClose(joystick);
    SDL_JoystickDetachVirtual(device);
    // Unlike a connection, a loss is reported at the very next poll.
    pad.poll(state, true);
    EXPECT_FALSE(state.connected);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

TEST(UserFolder, XdgThenHomeThenNothing) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // An absolute XDG_DATA_HOME wins, then HOME with .local/share added, then an empty path. An
    // empty variable counts as an unset one.
    const Case cases[] = {
        {"/data/xdg", "/home/u", "/data/xdg"},
        {"relative/xdg", "/home/u", "/home/u/.local/share"},  // a relative value is invalid
        {"", "/home/u", "/home/u/.local/share"},
        {nullptr, "/home/u", "/home/u/.local/share"},
        {nullptr, nullptr, ""},
        {nullptr, "", ""},
    };
    for (const Case& c : cases) {
        // Both variables are set or cleared for each row, so the values of the machine running the
        // test never show through.
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(roamingAppDataFolder().string(), c.expected);
    }
}

// While a stand-in lives, games' files go to a fresh folder of its own, never
// to the player's; it goes away with everything written in it.
TEST(UserFolder, TemporaryFolderStandsInForThePlayersAndIsRemoved) {
    // A folder under the system's temporary one plays the player's, so the real one is never
    // touched.
    const std::filesystem::path player = std::filesystem::temp_directory_path() / "zv_player_data";
    std::filesystem::create_directories(player);
    ScopedEnv xdg("XDG_DATA_HOME", player.c_str());
    std::filesystem::path used;
    {
        TemporaryUserFolder stand;
        used = gameDataFolder();
        EXPECT_EQ(used, stand.path());
        EXPECT_NE(used, player);
        EXPECT_TRUE(std::filesystem::is_directory(used));
        EXPECT_TRUE(std::filesystem::is_empty(used));
        EXPECT_EQ(roamingAppDataFolder(), player) << "logs and crash reports keep the player's folder";
        // Nested folders with a file inside: the removal has to be recursive.
        std::filesystem::create_directories(used / "Jeu" / "sauvegardes");
        EXPECT_TRUE(writeTextFile(used / "Jeu" / "sauvegardes" / "partie.json", "{}"));
    }
    EXPECT_FALSE(std::filesystem::exists(used));
    EXPECT_EQ(gameDataFolder(), player);
    std::filesystem::remove_all(player);
}

}  // namespace
}  // namespace zv
