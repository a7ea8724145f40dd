#include "gameplay/Dialogue.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <imgui.h>

#include "core/Log.h"
#include "platform/InputState.h"
#include "ui/GuiColor.h"

namespace zv {
namespace {

constexpr float kWholeText = 1e9f;

// Digits and letters by their ASCII codes.
constexpr uint16_t kKeyDigit1 = '1', kKeyS = 'S', kKeyW = 'W', kKeyZ = 'Z';

}  // namespace

size_t utf8Length(const std::string& text) {
    size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

std::string utf8Prefix(const std::string& text, size_t count) {
    size_t at = 0;
    for (size_t i = 0; i < count && at < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        at += c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    }
    return text.substr(0, std::min(at, text.size()));
}

bool DialogueSystem::start(const std::string& path, Entity speakerEntity, const std::string& startLine) {
    std::shared_ptr<DialogueDoc> doc = cache[path];
    if (!doc) {
        doc = std::make_shared<DialogueDoc>();
        const std::filesystem::path file = hooks.resolvePath ? hooks.resolvePath(path) : std::filesystem::path();
        if (file.empty() || !loadDialogue(file, *doc)) {
            log(LogLevel::Error, "Dialogue introuvable ou illisible : {}", path);
            cache.erase(path);
            return false;
        }
        cache[path] = doc;
    }
    if (doc->lines.empty()) return false;
    m_doc = doc;
    m_path = path;
    speaker = speakerEntity;
    m_line = -1;
    visibleChoices.clear();
    m_active = true;
    hooks.tell("on_dialogue_start", {path});
    // The callback may already have stopped it or started another one.
    if (!m_active || m_doc != doc) return true;
    enter(!startLine.empty() ? startLine : !doc->start.empty() ? doc->start : doc->lines.front().id);
    return true;
}

void DialogueSystem::enter(const std::string& lineId) {
    if (lineId.empty() || !m_doc) {
        finish();
        return;
    }
    const std::shared_ptr<DialogueDoc> doc = m_doc;
    const auto it = std::find_if(doc->lines.begin(), doc->lines.end(),
                                 [&](const DialogueLine& l) { return l.id == lineId; });
    if (it == doc->lines.end()) {
        log(LogLevel::Warn, "Dialogue {} : réplique « {} » introuvable", m_path, lineId);
        finish();
        return;
    }
    const int32_t index = static_cast<int32_t>(it - doc->lines.begin());
    const DialogueLine line = *it;  // Lua below may start another dialogue
    m_line = index;
    revealed = typewriterSpeed <= 0 ? kWholeText : 0;
    lineTime = 0;
    highlight = 0;
    auto stillHere = [&] { return m_active && m_doc == doc && m_line == index; };

    // Before the voice and the action: a line's own action cannot change what it offers.
    std::vector<int32_t> visible;
    for (size_t i = 0; i < line.choices.size(); ++i)
        if (conditionPasses(line.choices[i].condition)) visible.push_back(static_cast<int32_t>(i));
    if (!stillHere()) return;
    visibleChoices = std::move(visible);

    if (!line.voice.empty() && hooks.playVoice) hooks.playVoice(line.voice);
    if (!line.action.empty() && hooks.runCode) {
        const std::string error = hooks.runCode(line.action);
        if (!error.empty()) log(LogLevel::Warn, "Dialogue : action de « {} » : {}", line.id, error);
        if (!stillHere()) return;
    }
    hooks.tell("on_dialogue_line", {m_path, line.id});
}

bool DialogueSystem::conditionPasses(const std::string& expression) {
    if (expression.empty() || !hooks.evaluate) return true;
    bool truth = false;
    const std::string error = hooks.evaluate(expression, truth);
    if (!error.empty()) {
        log(LogLevel::Warn, "Dialogue : condition « {} » : {}", expression, error);
        return false;
    }
    return truth;
}

bool DialogueSystem::choose(int32_t index) {
    const DialogueLine* line = currentLine();
    if (!line || index < 0 || static_cast<size_t>(index) >= visibleChoices.size()) return false;
    const int32_t at = visibleChoices[static_cast<size_t>(index)];
    if (at < 0 || static_cast<size_t>(at) >= line->choices.size()) return false;
    // Copies: the callback and the action may end this dialogue or start another.
    const DialogueChoice choice = line->choices[static_cast<size_t>(at)];
    const std::string lineId = line->id;
    const std::shared_ptr<DialogueDoc> doc = m_doc;
    hooks.tell("on_dialogue_choice", {lineId, at + 1, choice.text});
    if (!choice.action.empty() && hooks.runCode) {
        const std::string error = hooks.runCode(choice.action);
        if (!error.empty()) log(LogLevel::Warn, "Dialogue : action du choix : {}", error);
    }
    if (m_active && m_doc == doc) enter(choice.next);
    return true;
}

void DialogueSystem::finish() {
    const std::string path = m_path;
    m_active = false;
    m_line = -1;
    visibleChoices.clear();
    m_doc.reset();  // before the callback, which may start the next dialogue
    hooks.tell("on_dialogue_end", {path});
}

void DialogueSystem::stop() {
    if (m_active) finish();
}

const DialogueLine* DialogueSystem::currentLine() const {
    if (!m_active || !m_doc || m_line < 0 || static_cast<size_t>(m_line) >= m_doc->lines.size()) return nullptr;
    return &m_doc->lines[static_cast<size_t>(m_line)];
}

void DialogueSystem::uncache(const std::string& path) { cache.erase(path); }

void DialogueSystem::clearCache() { cache.clear(); }

std::string DialogueSystem::resolveText(const std::string& text) const {
    static const UiVars kNone;
    const UiVars* vars = hooks.variables ? hooks.variables() : nullptr;
    return substituteText(text, vars ? *vars : kNone, nullptr, hooks.translate);
}

void DialogueSystem::advance() {
    const DialogueLine* line = currentLine();
    if (!line) return;
    if (revealed < static_cast<float>(utf8Length(resolveText(line->text)))) {
        revealed = kWholeText;
        return;
    }
    if (visibleChoices.empty()) enter(std::string(line->next));
}

void DialogueSystem::update(float dt) {
    const DialogueLine* line = currentLine();
    if (!line) return;
    revealed += dt * std::max(typewriterSpeed, 1.0f);
    lineTime += dt;
    const bool full = revealed >= static_cast<float>(utf8Length(resolveText(line->text)));
    if (line->autoAdvance > 0 && visibleChoices.empty() && full && lineTime >= line->autoAdvance) {
        enter(std::string(line->next));
        return;
    }
    const InputState* in = hooks.input ? hooks.input() : nullptr;
    if (!in) return;
    auto key = [&](uint16_t k) { return in->keys[k] && !in->prevKeys[k]; };
    auto pad = [&](uint16_t bit) { return (in->gamepad.buttons & bit) && !(in->prevGamepadButtons & bit); };
    const int32_t n = static_cast<int32_t>(visibleChoices.size());
    if (n > 0 && full) {
        for (int32_t i = 0; i < std::min(n, 9); ++i)
            if (key(static_cast<uint16_t>(kKeyDigit1 + i))) {
                choose(i);
                return;
            }
        if (key(Key::Down) || key(kKeyS) || pad(GamepadButton::DpadDown)) highlight = (highlight + 1) % n;
        if (key(Key::Up) || key(kKeyZ) || key(kKeyW) || pad(GamepadButton::DpadUp)) highlight = (highlight + n - 1) % n;
        if (key(Key::Enter) || pad(GamepadButton::A)) choose(highlight);
        return;
    }
    const bool click = in->mouseButtons[0] && !in->prevMouseButtons[0] && !(hooks.guiWantsMouse && hooks.guiWantsMouse());
    if (key(Key::Space) || key(Key::Enter) || pad(GamepadButton::A) || click) advance();
}

void DialogueSystem::draw() {
    const DialogueLine* line = currentLine();
    if (!line || !hooks.guiShown()) return;
    float vx, vy, vw, vh;
    hooks.area(vx, vy, vw, vh);
    const float k = std::clamp(vh / 1000.0f, 0.6f, 2.2f) * hooks.scaleSetting();
    const float s = hooks.subtitleScale ? hooks.subtitleScale() : 1.0f;
    ImFont* font = nullptr;
    ImFont* titleFont = nullptr;
    hooks.fontPair(font, titleFont);
    const float W = std::min(1300 * k, 0.86f * vw);
    const float f = 26 * k;
    const float textSize = 26 * k * s, choiceSize = 24 * k * s, speakerSize = 28 * k;

    const std::string text = resolveText(line->text);
    const size_t count = utf8Length(text);
    const bool full = revealed >= static_cast<float>(count);
    const std::string shown = full ? text : utf8Prefix(text, static_cast<size_t>(std::max(revealed, 0.0f)));
    // Measured on the whole text, so the box keeps its size while the text appears.
    const float th = font->CalcTextSizeA(textSize, FLT_MAX, W - 2 * f - 150 * k, text.c_str()).y;

    std::vector<std::string> labels;
    std::vector<float> heights;
    float D = 0;
    if (full && !visibleChoices.empty()) {
        D = 16 * k;
        for (size_t i = 0; i < visibleChoices.size(); ++i) {
            const size_t at = static_cast<size_t>(visibleChoices[i]);
            const std::string choiceText = at < line->choices.size() ? resolveText(line->choices[at].text) : "";
            labels.push_back(fmt::format("{}. {}", i + 1, choiceText));
            heights.push_back(font->CalcTextSizeA(choiceSize, FLT_MAX, W - 3 * f, labels.back().c_str()).y);
            D += 14 * k + heights.back();
        }
    }
    const float E = 40 * k + 2 * f + th + D;
    const float x0 = vx + (vw - W) / 2, y0 = vy + vh - E - 40 * k;
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    dl->AddRectFilled({x0, y0}, {x0 + W, y0 + E}, guiColorU32(0.04f, 0.05f, 0.07f, 0.88f), 12 * k);
    dl->AddRect({x0, y0}, {x0 + W, y0 + E}, guiColorU32(1, 1, 1, 0.12f), 12 * k, 0, 1.5f * k);

    float g = x0 + f;
    if (!line->portrait.empty() && hooks.image)
        if (const uint64_t id = hooks.image(line->portrait)) {
            const float P = std::min(130 * k, E - 2 * f);
            dl->AddImageRounded(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(id)), {g, y0 + f},
                                {g + P, y0 + f + P}, {0, 0}, {1, 1}, guiColorU32(1, 1, 1, 1), 8 * k);
            g += P + f;
        }
    const std::string who = resolveText(line->speaker);
    if (!who.empty())
        dl->AddText(titleFont, speakerSize, {g, y0 + f - 4 * k}, guiColorU32(1, 0.82f, 0.45f, 1), who.c_str());
    dl->AddText(font, textSize, {g, y0 + f + 38 * k}, guiColorU32(1, 1, 1, 0.96f), shown.c_str(), nullptr,
                x0 + W - f - g);
    if (!full) return;

    if (visibleChoices.empty()) {
        if (line->autoAdvance > 0) return;
        const float R = x0 + W - f, M = y0 + E - f;
        const double t = hooks.elapsed ? hooks.elapsed() : ImGui::GetTime();
        const float a = 0.5f + 0.5f * static_cast<float>(std::sin(5 * t));
        dl->AddTriangleFilled({R - 14 * k, M - 10 * k}, {R, M - 10 * k}, {R - 7 * k, M},
                              guiColorU32(1, 0.82f, 0.45f, a));
        return;
    }
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const bool clicked = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    float y = y0 + f + 38 * k + th + 16 * k;
    for (size_t i = 0; i < labels.size(); ++i) {
        const float h = heights[i];
        const ImVec2 rowMin{g - 10 * k, y - 5 * k}, rowMax{x0 + W - f, y + h + 5 * k};
        const bool inside = mouse.x >= rowMin.x && mouse.x < rowMax.x && mouse.y >= rowMin.y && mouse.y < rowMax.y;
        if (inside) highlight = static_cast<int32_t>(i);
        const bool lit = highlight == static_cast<int32_t>(i);
        if (lit) dl->AddRectFilled(rowMin, rowMax, guiColorU32(1, 0.82f, 0.45f, 0.16f), 6 * k);
        dl->AddText(font, choiceSize, {g, y}, lit ? guiColorU32(1, 0.9f, 0.6f, 1) : guiColorU32(0.85f, 0.88f, 0.92f, 1),
                    labels[i].c_str(), nullptr, W - 3 * f);
        if (inside && clicked) {
            choose(static_cast<int32_t>(i));
            return;
        }
        y += 14 * k + h;
    }
}

}  // namespace zv
