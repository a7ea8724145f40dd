/*
 * Wraps SDL's clipboard calls, giving an empty string or false while SDL's video subsystem is not
 * initialised.
 */
#include "platform/Clipboard.h"

#include <SDL.h>

namespace zv {

std::string clipboardText() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return {};
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
}

bool setClipboardText(const std::string& utf8) {
    return SDL_WasInit(SDL_INIT_VIDEO) && SDL_SetClipboardText(utf8.c_str()) == 0;
}

}  // namespace zv
