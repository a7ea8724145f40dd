#include <cstring>

#include "platform/Window.h"

namespace zv {

void InputState::roll() {
    std::memcpy(prevKeys, keys, sizeof(keys));
    std::memcpy(prevMouseButtons, mouseButtons, sizeof(mouseButtons));
    prevGamepadButtons = gamepad.buttons;
    prevLeftTrigger = gamepad.leftTrigger;
    prevRightTrigger = gamepad.rightTrigger;
    mouseDelta = {};
    wheel = 0.0f;
    typedText.clear();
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
