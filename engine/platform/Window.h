#pragma once
// The platform window as the engine sees it: size, focus, fullscreen, cursor
// lock, the input state it fills once per frame and the files dropped on it.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/InputState.h"

union SDL_Event;

namespace zv {

// The largest client side a window can be given (the windowing library refuses more).
inline constexpr int kMaxWindowSide = 16384;

struct WindowDesc {
    std::string title = "Zorvan";  // caption, UTF-8
    int width = 1600;              // wanted client size at 96 dpi
    int height = 900;
    bool resizable = true;
    bool headless = false;  // a window-less window: no display is touched
};

// Opaque handles for the layers that must reach the native window (the
// device's surface, the GUI backend); both null for a window-less window.
struct NativeWindowHandles {
    void* instance = nullptr;  // unused on this platform
    void* window = nullptr;    // SDL_Window*
};

class Window {
public:
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    virtual ~Window() = default;

    // Rolls the input, handles every queued event; false once a close was asked.
    virtual bool pollEvents() = 0;
    virtual int width() const = 0;   // drawable size in pixels
    virtual int height() const = 0;
    bool isMinimized() const { return width() == 0 || height() == 0; }
    virtual bool hasFocus() const = 0;
    virtual void setTitle(const std::string& utf8) = 0;
    virtual void setFullscreen(bool on) = 0;
    virtual void setSize(int width, int height) = 0;
    virtual bool isFullscreen() const = 0;
    virtual void setCursorLocked(bool on) = 0;
    virtual NativeWindowHandles nativeHandles() const = 0;
    virtual bool isHeadless() const = 0;
    float contentScale() const { return 1.0f; }

    // Grows until a consumer moves the list out; the window never clears it.
    std::vector<std::filesystem::path> droppedFiles;
    // Sees every event first (the GUI); returning true keeps it from the window.
    std::function<bool(const SDL_Event&)> messageHook;
    InputState input;
};

// The window-less window when desc.headless, else a desktop window.
std::unique_ptr<Window> createWindow(const WindowDesc& desc);
// A window without any display: fixed input, stored size and title.
std::unique_ptr<Window> createNullWindow(const WindowDesc& desc);

}  // namespace zv
