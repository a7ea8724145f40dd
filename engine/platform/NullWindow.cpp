#include <cstring>

#include "platform/Window.h"

namespace zv {

void InputState::roll() {
    std::memcpy(prevKeys, keys, sizeof(keys));
    std::memcpy(prevMouseButtons, mouseButtons, sizeof(mouseButtons));
    for (size_t k = 0; k < kKeyCount; ++k)
        if (heldOver[k]) keys[k] = heldOver[k] = 0;
    for (size_t b = 0; b < 3; ++b)
        if (mouseHeldOver[b]) mouseButtons[b] = mouseHeldOver[b] = 0;
    prevGamepadButtons = gamepad.buttons;
    prevLeftTrigger = gamepad.leftTrigger;
    prevRightTrigger = gamepad.rightTrigger;
    mouseDelta = {};
    wheel = 0.0f;
    typedText.clear();
}

namespace {

// One slot of a held/previous/held-over triple; see InputState::setKey.
void setSlot(uint8_t& held, uint8_t previous, uint8_t& heldOver, bool down) {
    if (down) {
        held = 1;
        heldOver = 0;
    } else if (held && !previous) {
        heldOver = 1;  // pressed during this poll: keep it down until the next
    } else {
        held = 0;
    }
}

}  // namespace

void InputState::setKey(uint16_t key, bool down) {
    if (key < kKeyCount) setSlot(keys[key], prevKeys[key], heldOver[key], down);
}

void InputState::setMouseButton(int slot, bool down) {
    if (slot >= 0 && slot < 3) setSlot(mouseButtons[slot], prevMouseButtons[slot], mouseHeldOver[slot], down);
}

void InputState::releaseAll() {
    std::memset(keys, 0, sizeof(keys));
    std::memset(mouseButtons, 0, sizeof(mouseButtons));
    std::memset(heldOver, 0, sizeof(heldOver));
    std::memset(mouseHeldOver, 0, sizeof(mouseHeldOver));
}

namespace {

class NullWindow final : public Window {
public:
    explicit NullWindow(const WindowDesc& desc) : m_width(desc.width), m_height(desc.height), m_title(desc.title) {}

    bool pollEvents() override {
        input.roll();
        return true;
    }
    int width() const override { return m_width; }
    int height() const override { return m_height; }
    bool hasFocus() const override { return true; }
    void setTitle(const std::string& utf8) override { m_title = utf8; }
    void setFullscreen(bool) override {}
    void setSize(int width, int height) override {
        m_width = width;
        m_height = height;
    }
    bool isFullscreen() const override { return false; }
    void setCursorLocked(bool) override {}
    NativeWindowHandles nativeHandles() const override { return {}; }
    bool isHeadless() const override { return true; }

private:
    int m_width;
    int m_height;
    std::string m_title;
};

}  // namespace

std::unique_ptr<Window> createNullWindow(const WindowDesc& desc) { return std::make_unique<NullWindow>(desc); }

}  // namespace zv
