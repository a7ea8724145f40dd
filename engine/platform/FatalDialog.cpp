/*
 * Gives the fatal handler a function that shows an SDL error box, or a null pointer when nobody
 * can answer. Whether a display exists is decided when the box is needed, not at installation.
 */
#include "platform/FatalDialog.h"

#include <cstdlib>

#include <SDL.h>

#include "core/Log.h"

namespace zv {
namespace {

bool displayReachable() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

void showFatalDialog(const char* title, const char* text) {
    if (!displayReachable()) return;
    // The crash may come before the video subsystem was started, so it is started here if needed;
    // if that fails, no box is shown.
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr);
}

}  // namespace

void installFatalDialog(bool interactive) { setFatalDialog(interactive ? &showFatalDialog : nullptr); }

}  // namespace zv
