#include "platform/SdlWindow.h"

#include <algorithm>
#include <cmath>

#include <SDL.h>
#include <SDL_vulkan.h>

#include "core/Files.h"
#include "core/Log.h"
#include "platform/Gamepad.h"
#include "platform/SdlKeys.h"

namespace zv {
namespace {

// The display's scale against 96 dpi in quarter steps, never below 1: X11
// reports physical densities such as 100 dpi for plain 1:1 screens.
float displayScale() {
    float hdpi = 0.0f;
    if (SDL_GetDisplayDPI(0, nullptr, &hdpi, nullptr) != 0 || !(hdpi > 0.0f)) return 1.0f;
    return std::max(1.0f, std::round(hdpi / 96.0f * 4.0f) / 4.0f);
}

int mouseButtonSlot(uint8_t button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        default: return -1;
    }
}

class SdlWindow final : public Window {
public:
    explicit SdlWindow(const WindowDesc& desc);
    ~SdlWindow() override;

    bool pollEvents() override;
    int width() const override { return m_width; }
    int height() const override { return m_height; }
    bool hasFocus() const override { return m_focused; }
    void setTitle(const std::string& utf8) override { SDL_SetWindowTitle(m_window, utf8.c_str()); }
    void setFullscreen(bool on) override;
    void setSize(int width, int height) override;
    bool isFullscreen() const override { return m_fullscreen; }
    void setCursorLocked(bool on) override;
    NativeWindowHandles nativeHandles() const override { return {nullptr, m_window}; }
    bool isHeadless() const override { return false; }

private:
    void handleEvent(const SDL_Event& event);
    void handleWindowEvent(const SDL_WindowEvent& event);
    void handleKey(const SDL_KeyboardEvent& event, bool down);
    void updateClientSize();

    SDL_Window* m_window = nullptr;
    int m_savedCursorX = 0;
    int m_savedCursorY = 0;
    int m_width = 0;
    int m_height = 0;
    bool m_open = true;
    bool m_focused = true;
    bool m_fullscreen = false;
    SDL_Rect m_windowed{};  // where the window stood before it went full screen
    bool m_cursorLocked = false;
    std::unique_ptr<Gamepad> m_gamepad;
};

SdlWindow::SdlWindow(const WindowDesc& desc) {
    // The engine's own handlers turn SIGINT and SIGTERM into a quit.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        log(LogLevel::Error, "SDL : vidéo indisponible : {}", SDL_GetError());
        ENGINE_CHECK(SDL_WasInit(SDL_INIT_VIDEO));
    }
    const float scale = displayScale();
    // A larger request would fail window creation outright; the caller warns.
    const auto side = [scale](int wanted) {
        return static_cast<int>(std::clamp(std::lround(static_cast<float>(wanted) * scale), 1L, long(kMaxWindowSide)));
    };
    const int w = side(desc.width);
    const int h = side(desc.height);
    int x = 0;
    int y = 0;
    SDL_Rect screen{};
    if (SDL_GetDisplayBounds(0, &screen) == 0) {
        x = screen.x + std::max(0, (screen.w - w) / 2);
        y = screen.y + std::max(0, (screen.h - h) / 2);
    }
    Uint32 flags = SDL_WINDOW_VULKAN | SDL_WINDOW_ALLOW_HIGHDPI;
    if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
    m_window = SDL_CreateWindow(desc.title.c_str(), x, y, w, h, flags);
    if (!m_window) log(LogLevel::Error, "SDL : fenêtre impossible à créer : {}", SDL_GetError());
    ENGINE_CHECK(m_window);
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    m_gamepad = std::make_unique<Gamepad>();
    SDL_ShowWindow(m_window);
    updateClientSize();
}

SdlWindow::~SdlWindow() {
    if (m_cursorLocked) SDL_SetRelativeMouseMode(SDL_FALSE);
    m_gamepad.reset();
    SDL_DestroyWindow(m_window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlWindow::updateClientSize() {
    if (SDL_GetWindowFlags(m_window) & SDL_WINDOW_MINIMIZED) {
        m_width = m_height = 0;
        return;
    }
    int w = 0;
    int h = 0;
    SDL_Vulkan_GetDrawableSize(m_window, &w, &h);
    m_width = std::max(0, w);
    m_height = std::max(0, h);
}

bool SdlWindow::pollEvents() {
    input.roll();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (messageHook && messageHook(event)) continue;
        handleEvent(event);
    }
    m_gamepad->poll(input.gamepad, m_focused);
    return m_open;
}

void SdlWindow::handleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT: m_open = false; break;
        case SDL_WINDOWEVENT: handleWindowEvent(event.window); break;
        case SDL_KEYDOWN: handleKey(event.key, true); break;
        case SDL_KEYUP: handleKey(event.key, false); break;
        case SDL_TEXTINPUT: input.typedText += event.text.text; break;
        case SDL_MOUSEMOTION:
            input.mousePosition = {static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)};
            input.mouseDelta.x += static_cast<float>(event.motion.xrel);
            input.mouseDelta.y += static_cast<float>(event.motion.yrel);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            input.setMouseButton(mouseButtonSlot(event.button.button), event.type == SDL_MOUSEBUTTONDOWN);
            break;
        case SDL_MOUSEWHEEL: {
            const float notches = event.wheel.preciseY;
            input.wheel += event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -notches : notches;
            break;
        }
        case SDL_DROPFILE:
            if (event.drop.file) {
                if (*event.drop.file) droppedFiles.push_back(pathFromUtf8(event.drop.file));
                SDL_free(event.drop.file);
            }
            break;
        default: break;
    }
}

void SdlWindow::handleWindowEvent(const SDL_WindowEvent& event) {
    switch (event.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED: updateClientSize(); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: m_focused = true; break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // No key-up arrives for keys released elsewhere: drop them all.
            m_focused = false;
            input.releaseAll();
            break;
        case SDL_WINDOWEVENT_CLOSE: m_open = false; break;
        default: break;
    }
}

void SdlWindow::handleKey(const SDL_KeyboardEvent& event, bool down) {
    const bool alt = (event.keysym.mod & KMOD_ALT) != 0;
    if (down && alt && event.keysym.scancode == SDL_SCANCODE_RETURN) {
        // Auto-repeat of a held Alt+Enter must not flip the mode back and forth.
        if (!event.repeat) setFullscreen(!m_fullscreen);
        return;
    }
    const uint16_t key = keyFromSdl(event.keysym.scancode, event.keysym.sym);
    if (key != Key::None) input.setKey(key, down);
    // Without a window manager nothing else would turn Alt+F4 into a close request.
    if (down && alt && key == Key::F1 + 3) m_open = false;
}

void SdlWindow::setFullscreen(bool on) {
    if (on == m_fullscreen) return;
    m_fullscreen = on;
    // Borderless over the whole display, made by hand: the library's own
    // full-screen desktop mode leaves the window at its size where no window
    // manager carries the request out, while it reports the screen's size.
    if (on) {
        SDL_GetWindowPosition(m_window, &m_windowed.x, &m_windowed.y);
        SDL_GetWindowSize(m_window, &m_windowed.w, &m_windowed.h);
        const int display = std::max(0, SDL_GetWindowDisplayIndex(m_window));
        SDL_Rect screen{};
        if (SDL_GetDisplayBounds(display, &screen) != 0) {
            log(LogLevel::Warn, "Plein écran : {}", SDL_GetError());
            m_fullscreen = false;
            return;
        }
        SDL_SetWindowBordered(m_window, SDL_FALSE);
        SDL_SetWindowPosition(m_window, screen.x, screen.y);
        SDL_SetWindowSize(m_window, screen.w, screen.h);
    } else {
        SDL_SetWindowBordered(m_window, SDL_TRUE);
        SDL_SetWindowSize(m_window, m_windowed.w, m_windowed.h);
        SDL_SetWindowPosition(m_window, m_windowed.x, m_windowed.y);
    }
    updateClientSize();
}

void SdlWindow::setSize(int width, int height) {
    setFullscreen(false);
    SDL_SetWindowSize(m_window, width, height);
    updateClientSize();
}

void SdlWindow::setCursorLocked(bool on) {
    if (on == m_cursorLocked) return;
    m_cursorLocked = on;
    if (on) {
        SDL_GetMouseState(&m_savedCursorX, &m_savedCursorY);
        SDL_SetRelativeMouseMode(SDL_TRUE);
    } else {
        SDL_SetRelativeMouseMode(SDL_FALSE);
        SDL_WarpMouseInWindow(m_window, m_savedCursorX, m_savedCursorY);
    }
}

}  // namespace

std::unique_ptr<Window> createSdlWindow(const WindowDesc& desc) { return std::make_unique<SdlWindow>(desc); }

std::unique_ptr<Window> createWindow(const WindowDesc& desc) {
    return desc.headless ? createNullWindow(desc) : createSdlWindow(desc);
}

}  // namespace zv
