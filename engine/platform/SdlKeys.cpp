#include "platform/SdlKeys.h"

#include <array>

#include <SDL.h>

#include "platform/Key.h"

namespace zv {
namespace {

constexpr std::array<uint16_t, SDL_NUM_SCANCODES> makeScancodeTable() {
    std::array<uint16_t, SDL_NUM_SCANCODES> t{};
    for (int i = 0; i < 9; ++i) t[SDL_SCANCODE_1 + i] = static_cast<uint16_t>('1' + i);
    t[SDL_SCANCODE_0] = '0';
    t[SDL_SCANCODE_RETURN] = Key::Enter;
    t[SDL_SCANCODE_KP_ENTER] = Key::Enter;
    t[SDL_SCANCODE_ESCAPE] = Key::Escape;
    t[SDL_SCANCODE_BACKSPACE] = Key::Backspace;
    t[SDL_SCANCODE_TAB] = Key::Tab;
    t[SDL_SCANCODE_SPACE] = Key::Space;
    for (int i = 0; i < 12; ++i) t[SDL_SCANCODE_F1 + i] = static_cast<uint16_t>(Key::F1 + i);
    t[SDL_SCANCODE_HOME] = Key::Home;
    t[SDL_SCANCODE_END] = Key::End;
    t[SDL_SCANCODE_PAGEUP] = Key::PageUp;
    t[SDL_SCANCODE_PAGEDOWN] = Key::PageDown;
    t[SDL_SCANCODE_DELETE] = Key::Delete;
    t[SDL_SCANCODE_LEFT] = Key::Left;
    t[SDL_SCANCODE_RIGHT] = Key::Right;
    t[SDL_SCANCODE_UP] = Key::Up;
    t[SDL_SCANCODE_DOWN] = Key::Down;
    t[SDL_SCANCODE_LSHIFT] = Key::LeftShift;
    t[SDL_SCANCODE_RSHIFT] = Key::RightShift;
    t[SDL_SCANCODE_LCTRL] = Key::LeftCtrl;
    t[SDL_SCANCODE_RCTRL] = Key::RightCtrl;
    t[SDL_SCANCODE_LALT] = Key::LeftAlt;
    t[SDL_SCANCODE_RALT] = Key::RightAlt;
    t[SDL_SCANCODE_LGUI] = Key::LeftSuper;
    t[SDL_SCANCODE_RGUI] = Key::RightSuper;
    return t;
}

constexpr auto kScancodeToKey = makeScancodeTable();

}  // namespace

uint16_t keyFromSdl(int scancode, int keycode) {
    if (keycode >= 'a' && keycode <= 'z') return static_cast<uint16_t>(Key::A + (keycode - 'a'));
    // A letter position that types no letter on this layout is not a letter key.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return Key::None;
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return Key::None;
    return kScancodeToKey[static_cast<size_t>(scancode)];
}

}  // namespace zv
