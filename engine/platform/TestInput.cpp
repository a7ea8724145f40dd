#include "platform/TestInput.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "core/Log.h"
#include "platform/InputNames.h"
#include "platform/Window.h"

namespace zv {
namespace {

std::vector<std::string_view> splitAt(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        const size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// The whole field or nothing: "12x" and "" are not numbers.
std::optional<uint64_t> wholeFrame(std::string_view text) {
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A client pixel coordinate: finite and within the largest window, a little
// outside it allowed for a pointer that left the window.
std::optional<float> wholeCoordinate(std::string_view text) {
    float value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        std::fabs(value) > static_cast<float>(kMaxWindowSide))
        return std::nullopt;
    return value;
}

}  // namespace

TestInput TestInput::parse(std::string_view text) {
    TestInput out;
    if (text.empty()) return out;
    for (const std::string_view entry : splitAt(text, ',')) {
        const std::vector<std::string_view> f = splitAt(entry, ':');
        const std::optional<uint64_t> frame = wholeFrame(f[0]);
        bool ok = frame.has_value() && f.size() >= 2;
        if (ok && f.size() == 2) {
            // A key alone: down in its frame, up in the next.
            const uint16_t key = keyCodeFromName(f[1]);
            ok = key != 0 && *frame != UINT64_MAX;
            if (ok) {
                out.m_steps.push_back({*frame, Action::KeyDown, key, {}});
                out.m_steps.push_back({*frame + 1, Action::KeyUp, key, {}});
            }
        } else if (ok && (f[1] == "move" || f[1] == "click") && f.size() == 4) {
            const std::optional<float> x = wholeCoordinate(f[2]), y = wholeCoordinate(f[3]);
            ok = x && y && (f[1] == "move" || *frame != UINT64_MAX);
            if (ok) {
                out.m_steps.push_back({*frame, Action::Move, 0, {*x, *y}});
                if (f[1] == "click") {
                    out.m_steps.push_back({*frame, Action::MouseDown, 0, {}});
                    out.m_steps.push_back({*frame + 1, Action::MouseUp, 0, {}});
                }
            }
        } else if (ok && (f[1] == "down" || f[1] == "up") && f.size() == 3) {
            const bool down = f[1] == "down";
            const int button = mouseButtonIndex(f[2]);
            const uint16_t key = button < 0 ? keyCodeFromName(f[2]) : 0;
            ok = button >= 0 || key != 0;
            if (ok && button >= 0)
                out.m_steps.push_back({*frame, down ? Action::MouseDown : Action::MouseUp,
                                       static_cast<uint16_t>(button), {}});
            else if (ok)
                out.m_steps.push_back({*frame, down ? Action::KeyDown : Action::KeyUp, key, {}});
        } else {
            ok = false;
        }
        if (!ok) log(LogLevel::Warn, "Entrée de test ignorée : « {} »", entry);
    }
    std::stable_sort(out.m_steps.begin(), out.m_steps.end(),
                     [](const Step& a, const Step& b) { return a.frame < b.frame; });
    return out;
}

void TestInput::apply(uint64_t frame, InputState& input) const {
    auto it = std::lower_bound(m_steps.begin(), m_steps.end(), frame,
                               [](const Step& s, uint64_t f) { return s.frame < f; });
    for (; it != m_steps.end() && it->frame == frame; ++it) {
        switch (it->action) {
        case Action::KeyDown: input.keys[it->code] = 1; break;
        case Action::KeyUp: input.keys[it->code] = 0; break;
        case Action::MouseDown: input.mouseButtons[it->code] = 1; break;
        case Action::MouseUp: input.mouseButtons[it->code] = 0; break;
        case Action::Move:
            // The motion a real pointer would have reported since the poll.
            input.mouseDelta.x += it->position.x - input.mousePosition.x;
            input.mouseDelta.y += it->position.y - input.mousePosition.y;
            input.mousePosition = it->position;
            break;
        }
    }
}

}  // namespace zv
