#include "platform/TestInput.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "core/Files.h"
#include "core/Log.h"
#include "platform/Gamepad.h"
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

// The whole text as one finite number.
std::optional<float> wholeFloat(std::string_view text) {
    float value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A client pixel coordinate: finite and within the largest window, a little
// outside it allowed for a pointer that left the window.
std::optional<float> wholeCoordinate(std::string_view text) {
    const std::optional<float> value = wholeFloat(text);
    if (!value || std::fabs(*value) > static_cast<float>(kMaxWindowSide)) return std::nullopt;
    return value;
}

// The GamepadButton bit of a pad button's name ("pad_a", "pad_up"), 0 otherwise;
// asked of the names the bindings use, so both read one table.
uint16_t padButtonFromName(std::string_view name) {
    static InputState probe;
    for (uint16_t bit = 1; bit != 0; bit = static_cast<uint16_t>(bit << 1)) {
        probe.gamepad.buttons = bit;
        if (isInputDown(probe, name)) return bit;
    }
    return 0;
}

struct PadAxisName {
    std::string_view name;
    TestInput::PadAxisIndex axis;
};
constexpr PadAxisName kPadAxes[] = {
    {"pad_lx", TestInput::LeftX},         {"pad_ly", TestInput::LeftY},
    {"pad_rx", TestInput::RightX},        {"pad_ry", TestInput::RightY},
    {"pad_lt", TestInput::LeftTrigger},   {"pad_rt", TestInput::RightTrigger},
};

// "pad_lx=-0.5": the axis and its raw position, sticks within -1..1, triggers 0..1.
std::optional<std::pair<TestInput::PadAxisIndex, float>> padAxisEntry(std::string_view text) {
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    const std::string_view name = text.substr(0, eq);
    const std::optional<float> value = wholeFloat(text.substr(eq + 1));
    if (!value) return std::nullopt;
    for (const PadAxisName& a : kPadAxes) {
        if (a.name != name) continue;
        const float low = a.axis >= TestInput::LeftTrigger ? 0.0f : -1.0f;
        if (*value < low || *value > 1.0f) return std::nullopt;
        return std::pair{a.axis, *value};
    }
    return std::nullopt;
}

// Entries split at the commas that no backslash escapes; the escapes stay for
// unescape() to read.
std::vector<std::string_view> splitEntries(std::string_view text) {
    std::vector<std::string_view> entries;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') ++i;
        else if (text[i] == ',') {
            entries.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    entries.push_back(text.substr(start));
    return entries;
}

// "\," is a comma and "\\" a backslash; any other escape, or nothing left, fails.
std::optional<std::string> unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size() || (text[i] != ',' && text[i] != '\\')) return std::nullopt;
        out += text[i];
    }
    if (out.empty() || toUtf8(toWide(out)) != out) return std::nullopt;  // as a real window would: valid UTF-8
    return out;
}

// Notches of a wheel entry: "+1", "-2", "0.5"; a real wheel never turns a hundred in a frame.
std::optional<float> wheelNotches(std::string_view text) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    const std::optional<float> value = wholeFloat(text);
    if (!value || std::fabs(*value) > 100.0f) return std::nullopt;
    return value;
}

int16_t rawStick(float v) { return static_cast<int16_t>(std::lround(v * 32767.0f)); }
uint8_t rawTrigger(float v) { return static_cast<uint8_t>(std::lround(v * 255.0f)); }

}  // namespace

TestInput TestInput::parse(std::string_view text) {
    TestInput out;
    if (text.empty()) return out;
    for (const std::string_view entry : splitEntries(text)) {
        const std::vector<std::string_view> f = splitAt(entry, ':');
        const std::optional<uint64_t> frame = wholeFrame(f[0]);
        bool ok = frame.has_value() && f.size() >= 2;
        if (ok && (f[1] == "text" || f[1] == "drop") && f.size() >= 3) {
            // The rest of the entry, colons and all.
            const std::optional<std::string> rest = unescape(entry.substr(f[0].size() + f[1].size() + 2));
            ok = rest.has_value();
            if (ok) out.m_steps.push_back({*frame, f[1] == "text" ? Action::Text : Action::Drop, 0, {}, *rest});
        } else if (ok && f[1] == "wheel" && f.size() == 3) {
            const std::optional<float> notches = wheelNotches(f[2]);
            ok = notches.has_value();
            if (ok) out.m_steps.push_back({*frame, Action::Wheel, 0, {*notches, 0}, {}});
        } else if (ok && f.size() == 2 && f[1].find('=') != std::string_view::npos) {
            const auto axis = padAxisEntry(f[1]);
            ok = axis.has_value();
            if (ok) out.m_steps.push_back({*frame, Action::PadAxis, axis->first, {axis->second, 0}, {}});
        } else if (ok && f.size() == 2) {
            // A key or pad button alone: down in its frame, up in the next.
            const uint16_t key = keyCodeFromName(f[1]);
            const uint16_t pad = key == 0 ? padButtonFromName(f[1]) : 0;
            ok = (key != 0 || pad != 0) && *frame != UINT64_MAX;
            if (!ok && *frame != UINT64_MAX && f[1].find('+') != std::string_view::npos) {
                // A chord: every key down in its frame, in the written order, all up in the next.
                const std::vector<std::string_view> names = splitAt(f[1], '+');
                std::vector<uint16_t> keys;
                for (const std::string_view n : names) keys.push_back(keyCodeFromName(n));
                ok = std::find(keys.begin(), keys.end(), uint16_t{0}) == keys.end();
                if (ok) {
                    for (const uint16_t k : keys) out.m_steps.push_back({*frame, Action::KeyDown, k, {}, {}});
                    for (const uint16_t k : keys) out.m_steps.push_back({*frame + 1, Action::KeyUp, k, {}, {}});
                }
            } else if (ok) {
                out.m_steps.push_back({*frame, key ? Action::KeyDown : Action::PadDown, key ? key : pad, {}, {}});
                out.m_steps.push_back({*frame + 1, key ? Action::KeyUp : Action::PadUp, key ? key : pad, {}, {}});
            }
        } else if (ok && (f[1] == "move" || f[1] == "click") && f.size() == 4) {
            const std::optional<float> x = wholeCoordinate(f[2]), y = wholeCoordinate(f[3]);
            ok = x && y && (f[1] == "move" || *frame != UINT64_MAX);
            if (ok) {
                out.m_steps.push_back({*frame, Action::Move, 0, {*x, *y}, {}});
                if (f[1] == "click") {
                    out.m_steps.push_back({*frame, Action::MouseDown, 0, {}, {}});
                    out.m_steps.push_back({*frame + 1, Action::MouseUp, 0, {}, {}});
                }
            }
        } else if (ok && (f[1] == "down" || f[1] == "up") && f.size() == 3) {
            const bool down = f[1] == "down";
            const int button = mouseButtonIndex(f[2]);
            const uint16_t key = button < 0 ? keyCodeFromName(f[2]) : 0;
            const uint16_t pad = button < 0 && key == 0 ? padButtonFromName(f[2]) : 0;
            ok = button >= 0 || key != 0 || pad != 0;
            if (ok && button >= 0)
                out.m_steps.push_back({*frame, down ? Action::MouseDown : Action::MouseUp,
                                       static_cast<uint16_t>(button), {}, {}});
            else if (ok && key != 0)
                out.m_steps.push_back({*frame, down ? Action::KeyDown : Action::KeyUp, key, {}, {}});
            else if (ok)
                out.m_steps.push_back({*frame, down ? Action::PadDown : Action::PadUp, pad, {}, {}});
        } else {
            ok = false;
        }
        if (!ok) log(LogLevel::Warn, "Entrée de test ignorée : « {} »", entry);
    }
    std::stable_sort(out.m_steps.begin(), out.m_steps.end(),
                     [](const Step& a, const Step& b) { return a.frame < b.frame; });
    out.m_padReplayed = std::any_of(out.m_steps.begin(), out.m_steps.end(), [](const Step& s) {
        return s.action == Action::PadDown || s.action == Action::PadUp || s.action == Action::PadAxis;
    });
    return out;
}

void TestInput::apply(uint64_t frame, InputState& input, std::vector<std::filesystem::path>& droppedFiles) {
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
        case Action::PadDown: m_padButtons |= it->code; break;
        case Action::PadUp: m_padButtons &= static_cast<uint16_t>(~it->code); break;
        case Action::PadAxis: m_padAxes[it->code] = it->position.x; break;
        case Action::Wheel: input.wheel += it->position.x; break;
        case Action::Text: input.typedText += it->text; break;
        case Action::Drop: droppedFiles.push_back(pathFromUtf8(it->text)); break;
        }
    }
    if (!m_padReplayed) return;
    GamepadState& pad = input.gamepad;
    pad.connected = true;
    pad.buttons = m_padButtons;
    const InputVector left = applyRadialDeadZone(rawStick(m_padAxes[LeftX]), rawStick(m_padAxes[LeftY]), kLeftStickDeadZone);
    const InputVector right =
        applyRadialDeadZone(rawStick(m_padAxes[RightX]), rawStick(m_padAxes[RightY]), kRightStickDeadZone);
    pad.leftX = left.x;
    pad.leftY = left.y;
    pad.rightX = right.x;
    pad.rightY = right.y;
    pad.leftTrigger = triggerFromRaw(rawTrigger(m_padAxes[LeftTrigger]));
    pad.rightTrigger = triggerFromRaw(rawTrigger(m_padAxes[RightTrigger]));
}

}  // namespace zv
