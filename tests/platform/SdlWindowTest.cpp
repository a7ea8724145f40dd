// Runs under Xvfb: a real SDL window driven by synthetic events.
#include <chrono>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>
#include <SDL.h>

#include "platform/Clipboard.h"
#include "platform/VulkanSurface.h"
#include "platform/Window.h"

namespace zv {
namespace {

// The virtual X server resets when its last client leaves, and a client that
// connects during the reset is refused: SDL then falls back to a driver
// without windows. Video stays initialised for the whole run so that the
// cases' windows never meet a server in reset.
class KeepVideo : public ::testing::Environment {
public:
    // SDL counts the initialisations of a subsystem, so a window that closes video only gives back
    // its own share while this one keeps it up.
    void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
};
// Runs during static initialisation, before the tests start. GoogleTest owns the environment and
// deletes it, so nothing here may; the variable exists only to make the call happen.
[[maybe_unused]] ::testing::Environment* const keepVideo = ::testing::AddGlobalTestEnvironment(new KeepVideo);

// Gives each case a fresh 800x600 window and helpers that queue events as SDL would. A queued
// event has no effect on the window's input until pollEvents reads it.
class SdlWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        WindowDesc desc;
        desc.title = "Zorvan — essai";
        desc.width = 800;
        desc.height = 600;
        window = createWindow(desc);
        ASSERT_NE(window, nullptr);
        // Borrowed from the window, so it is valid only as long as the window lives.
        sdl = static_cast<SDL_Window*>(window->nativeHandles().window);
        // Without this poll, the creation events would mix with those a case pushes and be read in
        // its first frame.
        window->pollEvents();  // whatever the server sent at creation
    }

    // Pushing an event does not change SDL's own keyboard state, so a case that needs Alt held
    // must also pass it in mod. The repeat argument marks the key-downs a held key generates.
    void pushKey(SDL_Scancode scancode, SDL_Keycode sym, bool down, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = SDL_GetWindowID(sdl);
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.scancode = scancode;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        // SDL_PushEvent returns 1 when the event was queued, 0 when a filter refused it and a
        // negative value on error.
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }

    void pushWindowEvent(SDL_WindowEventID id) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(sdl);
        e.window.event = static_cast<Uint8>(id);
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }

    // Position and relative motion are separate fields that SDL does not check against each other,
    // so a case must pass values that agree if it reads both.
    void pushMotion(int x, int y, int dx, int dy) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }

    std::unique_ptr<Window> window;
    SDL_Window* sdl = nullptr;
};

TEST_F(SdlWindowTest, OpensWithTheConfiguredSizeAndTitle) {
    ASSERT_NE(sdl, nullptr);
    EXPECT_FALSE(window->isHeadless());
    EXPECT_EQ(window->width(), 800);
    EXPECT_EQ(window->height(), 600);
    EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Zorvan — essai");
    window->setTitle("Zorvan — scène.zvscene");
    EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Zorvan — scène.zvscene");
    const std::vector<const char*> extensions = vulkanSurfaceExtensions(*window);
    // The list holds C strings, so they are compared by content and not by address.
    EXPECT_NE(std::find_if(extensions.begin(), extensions.end(),
                           [](const char* e) { return std::strcmp(e, "VK_KHR_surface") == 0; }),
              extensions.end());
    ASSERT_TRUE(setClipboardText("copié"));
    EXPECT_EQ(clipboardText(), "copié");
}

TEST_F(SdlWindowTest, KeysRollAndFocusLossReleasesThem) {
    pushKey(SDL_SCANCODE_A, SDLK_a, true);
    pushKey(SDL_SCANCODE_LALT, SDLK_LALT, true);
    ASSERT_TRUE(window->pollEvents());
    EXPECT_EQ(window->input.keys[Key::A], 1);
    EXPECT_EQ(window->input.prevKeys[Key::A], 0);
    EXPECT_EQ(window->input.keys[Key::LeftAlt], 1);
    // No event is waiting: the key stays down and only its previous state catches up.
    window->pollEvents();
    EXPECT_EQ(window->input.keys[Key::A], 1);
    EXPECT_EQ(window->input.prevKeys[Key::A], 1);

    // No key-up is pushed, so the loss of focus alone has to release the key. The previous state
    // stays 1, which lets the frame see an ordinary release.
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    window->pollEvents();
    EXPECT_FALSE(window->hasFocus());
    EXPECT_EQ(window->input.keys[Key::A], 0);
    EXPECT_EQ(window->input.prevKeys[Key::A], 1);
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    window->pollEvents();
    EXPECT_TRUE(window->hasFocus());

    // The GUI may keep an event to itself.
    window->messageHook = [](const SDL_Event& e) { return e.type == SDL_KEYDOWN; };
    pushKey(SDL_SCANCODE_B, SDLK_b, true);
    window->pollEvents();
    // Letter codes follow the alphabet, so A + 1 is B.
    EXPECT_EQ(window->input.keys[Key::A + 1], 0);
}

// A frame slower than the tap: key-down and key-up wait in the same poll.
TEST_F(SdlWindowTest, TapWithinOneFrameIsPressedThatFrame) {
    pushKey(SDL_SCANCODE_F12, SDLK_F12, true);
    pushKey(SDL_SCANCODE_F12, SDLK_F12, false);
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = SDL_GetWindowID(sdl);
    e.button.button = SDL_BUTTON_LEFT;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    // SDL_PushEvent copies the event, so the same object can be changed and pushed again.
    e.type = SDL_MOUSEBUTTONUP;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    window->pollEvents();
    EXPECT_TRUE(window->input.keys[Key::F12] && !window->input.prevKeys[Key::F12]);
    EXPECT_TRUE(window->input.mouseButtons[0] && !window->input.prevMouseButtons[0]);
    // Nothing new is queued: the roll alone applies the releases that were held over.
    window->pollEvents();
    EXPECT_EQ(window->input.keys[Key::F12], 0);
    EXPECT_EQ(window->input.mouseButtons[0], 0);
}

TEST_F(SdlWindowTest, AltEnterTogglesFullscreenOncePerPress) {
    pushKey(SDL_SCANCODE_LALT, SDLK_LALT, true, KMOD_LALT);
    pushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, true, KMOD_LALT);
    window->pollEvents();
    EXPECT_TRUE(window->isFullscreen());
    // The Enter that toggles is kept from the input, so the program does not also act on it; Alt
    // still gets through.
    EXPECT_EQ(window->input.keys[Key::Enter], 0);
    EXPECT_EQ(window->input.keys[Key::LeftAlt], 1);
    // An odd number on purpose: if repeats toggled, three of them would end outside fullscreen and
    // the check below would fail.
    for (int i = 0; i < 3; ++i) pushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, true, KMOD_LALT, 1);
    window->pollEvents();
    EXPECT_TRUE(window->isFullscreen());
    pushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, false, KMOD_LALT);
    pushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, true, KMOD_LALT);
    window->pollEvents();
    EXPECT_FALSE(window->isFullscreen());
}

TEST_F(SdlWindowTest, FullscreenAndResize) {
    window->setFullscreen(true);
    // Asking again for the current mode must change nothing, unlike a toggle.
    window->setFullscreen(true);
    EXPECT_TRUE(window->isFullscreen());
    // The server answers a change of mode or size asynchronously, so a few polls leave room for
    // its events. The fullscreen size depends on the screen, hence the loose check.
    for (int i = 0; i < 5; ++i) window->pollEvents();
    EXPECT_GT(window->width(), 0);
    window->setSize(640, 480);  // leaves fullscreen first
    EXPECT_FALSE(window->isFullscreen());
    for (int i = 0; i < 5; ++i) window->pollEvents();
    EXPECT_EQ(window->width(), 640);
    EXPECT_EQ(window->height(), 480);
    window->setCursorLocked(true);
    window->setCursorLocked(true);
    window->pollEvents();
    window->setCursorLocked(false);
}

TEST_F(SdlWindowTest, MouseWheelTextAndDrops) {
    pushMotion(10, 20, 3, 4);
    // Within one poll the motions add up, 3 + 2 = 5 and 4 + 5 = 9, while the position is that of
    // the last event.
    pushMotion(12, 25, 2, 5);
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    // SDL numbers the right button 3; the input state keeps it at index 1, after the left one at
    // 0.
    e.button.button = SDL_BUTTON_RIGHT;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = 1;
    // The whole and the precise amount agree, so each event is worth one notch, and pushing it
    // twice gives 2.
    e.wheel.preciseY = 1.0f;
    SDL_PushEvent(&e);
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_TEXTINPUT;
    std::strcpy(e.text.text, "é");
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_DROPFILE;
    // Whoever takes a drop event frees its file name with SDL_free, so the name must come from
    // SDL's allocator; a literal would not do.
    e.drop.file = SDL_strdup("/tmp/modèle 1.glb");
    SDL_PushEvent(&e);
    window->pollEvents();
    const InputState& in = window->input;
    EXPECT_EQ(in.mousePosition.x, 12.0f);
    EXPECT_EQ(in.mousePosition.y, 25.0f);
    EXPECT_EQ(in.mouseDelta.x, 5.0f);
    EXPECT_EQ(in.mouseDelta.y, 9.0f);
    EXPECT_EQ(in.mouseButtons[1], 1);
    EXPECT_EQ(in.wheel, 2.0f);
    EXPECT_EQ(in.typedText, "é");
    ASSERT_EQ(window->droppedFiles.size(), 1u);
    EXPECT_EQ(window->droppedFiles[0], std::filesystem::path("/tmp/modèle 1.glb"));

    window->pollEvents();
    EXPECT_EQ(in.wheel, 0.0f);
    EXPECT_EQ(in.mouseDelta.x, 0.0f);
    EXPECT_TRUE(in.typedText.empty());
    EXPECT_EQ(in.mousePosition.x, 12.0f);  // kept between polls
    EXPECT_EQ(window->droppedFiles.size(), 1u);  // only a consumer empties it
}

TEST_F(SdlWindowTest, CloseRequests) {
    pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    EXPECT_FALSE(window->pollEvents());
    EXPECT_FALSE(window->pollEvents());  // never back

    // The fixture's window already answers false for good, so the Alt+F4 case needs one that has
    // not been closed.
    WindowDesc desc;
    std::unique_ptr<Window> other = createWindow(desc);
    other->pollEvents();
    // The event carries the id of the fixture's window, yet the other window must react: all
    // windows read from SDL's single queue.
    pushKey(SDL_SCANCODE_F4, SDLK_F4, true, KMOD_LALT);
    EXPECT_FALSE(other->pollEvents());
}

TEST_F(SdlWindowTest, PumpOfAThousandEvents) {
    for (int i = 0; i < 1000; ++i) pushMotion(i % 800, i % 600, 1, 0);
    const auto start = std::chrono::steady_clock::now();
    window->pollEvents();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Each motion is worth 1, so a total of 1000 shows that none was lost or merged.
    EXPECT_EQ(window->input.mouseDelta.x, 1000.0f);
    // The time is printed and not checked, since it depends on the machine.
    std::printf("pollEvents with 1000 queued events: %.3f ms\n", ms);
}

}  // namespace
}  // namespace zv
