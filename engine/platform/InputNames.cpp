/*
 * Translates between textual input names, key codes or button bits, and the labels shown to the
 * player. State queries try mouse names, then triggers, then pad buttons, then the keyboard, and a
 * name matching none reads as not pressed. "Pressed" means down now and not down in the previous
 * state, so it depends on the previous values held in the same InputState. The key and pad tables
 * serve both directions, from name to code and from code to name or label.
 */
#include "platform/InputNames.h"

#include <array>

namespace zv {
namespace {

struct NamedKey {
    std::string_view name;
    uint16_t code;
    std::string_view label;  // empty: an accepted alias that is never shown
};

// Several names may share a code, but the one with a label is what display and capture use: "maj"
// is accepted, yet shown as "Maj" and captured as "shift". A new alias therefore needs an empty
// label. The function key entries rely on consecutive codes from F1.
constexpr NamedKey kNamedKeys[] = {
    {"space", Key::Space, "Espace"},
    {"enter", Key::Enter, "Entrée"},
    {"escape", Key::Escape, "Échap"},
    {"tab", Key::Tab, "Tab"},
    {"backspace", Key::Backspace, "Retour"},
    {"delete", Key::Delete, "Suppr"},
    {"left", Key::Left, "←"},
    {"right", Key::Right, "→"},
    {"up", Key::Up, "↑"},
    {"down", Key::Down, "↓"},
    {"shift", Key::LeftShift, "Maj"},
    {"rshift", Key::RightShift, "Maj droite"},
    {"ctrl", Key::LeftCtrl, "Ctrl"},
    {"rctrl", Key::RightCtrl, "Ctrl droite"},
    {"alt", Key::LeftAlt, "Alt"},
    {"f1", Key::F1 + 0, "F1"},
    {"f2", Key::F1 + 1, "F2"},
    {"f3", Key::F1 + 2, "F3"},
    {"f4", Key::F1 + 3, "F4"},
    {"f5", Key::F1 + 4, "F5"},
    {"f6", Key::F1 + 5, "F6"},
    {"f7", Key::F1 + 6, "F7"},
    {"f8", Key::F1 + 7, "F8"},
    {"f9", Key::F1 + 8, "F9"},
    {"f10", Key::F1 + 9, "F10"},
    {"f11", Key::F1 + 10, "F11"},
    {"f12", Key::F1 + 11, "F12"},
    {"home", Key::Home, "Début"},
    {"end", Key::End, "Fin"},
    {"pageup", Key::PageUp, "Page préc."},
    {"pagedown", Key::PageDown, "Page suiv."},
    {"espace", Key::Space, ""},
    {"entree", Key::Enter, ""},
    {"echap", Key::Escape, ""},
    {"gauche", Key::Left, ""},
    {"droite", Key::Right, ""},
    {"haut", Key::Up, ""},
    {"bas", Key::Down, ""},
    {"maj", Key::LeftShift, ""},
};

struct PadButton {
    std::string_view name;
    uint16_t bit;
    std::string_view label;
};

constexpr PadButton kPadButtons[] = {
    {"pad_a", GamepadButton::A, "Manette A"},
    {"pad_b", GamepadButton::B, "Manette B"},
    {"pad_x", GamepadButton::X, "Manette X"},
    {"pad_y", GamepadButton::Y, "Manette Y"},
    {"pad_lb", GamepadButton::LeftShoulder, "Manette LB"},
    {"pad_rb", GamepadButton::RightShoulder, "Manette RB"},
    {"pad_start", GamepadButton::Start, "Manette Start"},
    {"pad_back", GamepadButton::Back, "Manette Back"},
    {"pad_ls", GamepadButton::LeftStick, "Manette L3"},
    {"pad_rs", GamepadButton::RightStick, "Manette R3"},
    {"pad_up", GamepadButton::DpadUp, "Croix ↑"},
    {"pad_down", GamepadButton::DpadDown, "Croix ↓"},
    {"pad_left", GamepadButton::DpadLeft, "Croix ←"},
    {"pad_right", GamepadButton::DpadRight, "Croix →"},
};

// Analogue triggers count as down only above half travel, well past the point where they stop
// reading zero.
constexpr float kTriggerDown = 0.5f;

const PadButton* findPadButton(std::string_view name) {
    for (const PadButton& b : kPadButtons)
        if (b.name == name) return &b;
    return nullptr;
}

// Bytes outside A to Z pass unchanged, so accented UTF-8 letters are not folded.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool pressedKey(const InputState& in, uint16_t code) { return in.keys[code] && !in.prevKeys[code]; }

}  // namespace

uint16_t keyCodeFromName(std::string_view name) {
    // The length limit protects the 16-byte buffer filled below; no name in the table is that
    // long. 0 means "no key", which lets callers use the result directly as a condition.
    if (name.empty() || name.size() > 16) return 0;
    std::array<char, 16> buffer{};
    for (size_t i = 0; i < name.size(); ++i) buffer[i] = lowerAscii(name[i]);
    const std::string_view lower(buffer.data(), name.size());
    if (lower.size() == 1) {
        const char c = lower[0];
        // Letters map by distance from 'a', so "F" and "f" both give Key::A + 5. Digits use their
        // own character code.
        if (c >= 'a' && c <= 'z') return static_cast<uint16_t>(Key::A + (c - 'a'));
        if (c >= '0' && c <= '9') return static_cast<uint16_t>(c);
    }
    for (const NamedKey& k : kNamedKeys)
        if (k.name == lower) return k.code;
    return 0;
}

int mouseButtonIndex(std::string_view name) {
    // The exact length rejects "mouse" and "mouse10", so name[5] is always there to read. "mouse2"
    // gives 2 and "mouse3" gives -1, which keeps the index within the three buttons.
    if (name.size() != 6 || name.substr(0, 5) != "mouse") return -1;
    const char c = name[5];
    return c >= '0' && c <= '2' ? c - '0' : -1;
}

bool isInputDown(const InputState& in, std::string_view name) {
    if (const int b = mouseButtonIndex(name); b >= 0) return in.mouseButtons[b] != 0;
    if (name == "pad_lt") return in.gamepad.leftTrigger > kTriggerDown;
    if (name == "pad_rt") return in.gamepad.rightTrigger > kTriggerDown;
    if (const PadButton* p = findPadButton(name)) return (in.gamepad.buttons & p->bit) != 0;
    if (const uint16_t code = keyCodeFromName(name)) return in.keys[code] != 0;
    return false;
}

bool wasInputPressed(const InputState& in, std::string_view name) {
    if (const int b = mouseButtonIndex(name); b >= 0) return in.mouseButtons[b] && !in.prevMouseButtons[b];
    // A trigger is pressed on the frame it crosses the threshold: from 0.4 to 0.6 counts, from 0.6
    // to 0.8 does not.
    if (name == "pad_lt") return in.gamepad.leftTrigger > kTriggerDown && !(in.prevLeftTrigger > kTriggerDown);
    if (name == "pad_rt") return in.gamepad.rightTrigger > kTriggerDown && !(in.prevRightTrigger > kTriggerDown);
    if (const PadButton* p = findPadButton(name))
        return (in.gamepad.buttons & p->bit) && !(in.prevGamepadButtons & p->bit);
    if (const uint16_t code = keyCodeFromName(name)) return pressedKey(in, code);
    return false;
}

std::string inputDisplayName(std::string_view name) {
    // Mouse buttons and triggers are in neither table, so without these lines their raw names
    // would be shown.
    if (name == "mouse0") return "Clic gauche";
    if (name == "mouse1") return "Clic droit";
    if (name == "mouse2") return "Clic molette";
    if (name == "pad_lt") return "Manette LT";
    if (name == "pad_rt") return "Manette RT";
    if (const PadButton* p = findPadButton(name)) return std::string(p->label);
    if (const uint16_t code = keyCodeFromName(name)) {
        // Letter and digit codes are their own characters, letters in upper case, so "w" is shown
        // as "W".
        if ((code >= Key::A && code <= Key::Z) || (code >= '0' && code <= '9')) return std::string(1, static_cast<char>(code));
        for (const NamedKey& k : kNamedKeys)
            if (k.code == code && !k.label.empty()) return std::string(k.label);
    }
    // An unknown name is shown as written.
    return std::string(name);
}

// Returns a name that the other functions accept, in lower case for letters. When several inputs
// are pressed in the same frame, the order of the loops decides: letters, digits, named keys,
// mouse, pad buttons, then triggers.
std::string firstPressedInputName(const InputState& in) {
    for (uint16_t c = Key::A; c <= Key::Z; ++c)
        if (pressedKey(in, c)) return std::string(1, static_cast<char>(c - Key::A + 'a'));
    for (uint16_t c = '0'; c <= '9'; ++c)
        if (pressedKey(in, c)) return std::string(1, static_cast<char>(c));
    // Aliases are skipped so the main name is returned. Escape is never reported, so a caller sees
    // an empty result when it is the only key pressed.
    for (const NamedKey& k : kNamedKeys)
        if (!k.label.empty() && k.code != Key::Escape && pressedKey(in, k.code)) return std::string(k.name);
    for (int b = 0; b < 3; ++b)
        if (in.mouseButtons[b] && !in.prevMouseButtons[b]) return "mouse" + std::to_string(b);
    for (const PadButton& p : kPadButtons)
        if ((in.gamepad.buttons & p.bit) && !(in.prevGamepadButtons & p.bit)) return std::string(p.name);
    if (wasInputPressed(in, "pad_lt")) return "pad_lt";
    if (wasInputPressed(in, "pad_rt")) return "pad_rt";
    return {};
}

}  // namespace zv
