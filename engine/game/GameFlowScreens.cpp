// The screens of the game flow, drawn each frame with the immediate-mode GUI.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>

#include <imgui.h>

#include "core/ProjectSettings.h"
#include "core/StartupSettings.h"
#include "core/Utf8.h"
#include "game/DrawnTexts.h"
#include "game/GameFlow.h"
#include "platform/InputNames.h"
#include "platform/InputState.h"
#include "ui/GuiColor.h"

namespace zv {

namespace {

// Smoothstep: 0 and 1 map to themselves with a flat slope at both ends, so fades start and stop
// gently. 0.25 gives (3 - 0.5) * 0.0625, about 0.16. The curve holds only for t in 0..1 (2 would
// give -4), so callers clamp first.
float smooth(float t) { return (3 - 2 * t) * t * t; }
float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
// Only alpha is clamped here. Callers rely on it to pass sums and products that may leave 0..1,
// such as a dim value plus 0.35.
uint32_t rgba(float r, float g, float b, float a) { return guiColorU32(r, g, b, clamp01(a)); }
uint32_t rgba(const Vec3& c, float a) { return guiColorU32(c.x, c.y, c.z, clamp01(a)); }
uint32_t white(float a) { return rgba(1, 1, 1, a); }
uint32_t black(float a) { return rgba(0, 0, 0, a); }

// FLT_MAX sets no width limit, and a wrap of 0 means the text is never broken into lines. The
// result is in pixels at the given size, whatever scale the current window has.
ImVec2 textSize(ImFont* font, float size, const std::string& text, float wrap = 0) {
    return font->CalcTextSizeA(size, FLT_MAX, wrap, text.c_str());
}

void drawShadowedText(ImDrawList* dl, ImFont* font, float size, ImVec2 at, uint32_t color, const std::string& text,
                      float wrap = 0) {
    // The alpha is read back from the packed colour so that the shadow fades together with its
    // text. A fully opaque text gets a shadow at 140/255, about 55 %.
    const float alpha = static_cast<float>(color >> IM_COL32_A_SHIFT) / 255.0f;
    // The offset follows the text size: at 34 pixels the shadow falls 1.7 to the right and about 2
    // below. It is added first so that the text lies over it.
    dl->AddText(font, size, {at.x + 0.05f * size, at.y + 0.06f * size}, black(alpha * 140 / 255), text.c_str(),
                nullptr, wrap);
    dl->AddText(font, size, at, color, text.c_str(), nullptr, wrap);
}

// A text placed by its bottom-right corner at a distance from the view's.
void drawHint(ImDrawList* dl, ImFont* font, float size, float x, float y, float w, float h, float right, float bottom,
              uint32_t color, const std::string& text) {
    // The text is measured first, since its left edge depends on its translated width. The right
    // and bottom margins then hold in every language.
    const ImVec2 ts = textSize(font, size, text);
    drawShadowedText(dl, font, size, {x + w - right - ts.x, y + h - bottom - ts.y}, color, text);
}

// The current window's text at a size in pixels. A window keeps its scale
// from one frame to the next, so the scale is worked out from the unscaled
// size each time; from the scaled one it would swing back every other frame.
void setWindowTextSize(float pixels) {
    ImGui::SetWindowFontScale(1.0f);
    // With an unscaled font of 16 pixels, asking for 22 gives a scale of 1.375. The clamp limits
    // that same font to between 8 and 32 pixels, and the inner max avoids a division by zero.
    ImGui::SetWindowFontScale(std::clamp(pixels / std::max(ImGui::GetFontSize(), 1.0f), 0.5f, 2.0f));
}

}  // namespace

GameFlow::Fonts GameFlow::guiFonts() const {
    Fonts f{ImGui::GetFont(), nullptr};
    if (m_ctx.fonts) m_ctx.fonts(f.regular, f.title);
    // The regular font is settled before the title font, because the title falls back to it. After
    // these two lines neither pointer depends on what the callback filled in.
    if (!f.regular) f.regular = ImGui::GetFont();
    if (!f.title) f.title = f.regular;
    return f;
}

GameFlow::View GameFlow::view() const {
    View v{0, 0, 1, 1, 1};
    // When the callback is empty or returns false, the whole view is replaced by the main
    // viewport, so values it may have half written are not kept.
    if (!(m_ctx.gameViewport && m_ctx.gameViewport(v.x, v.y, v.w, v.h))) {
        const ImGuiViewport* vp = ImGui::GetMainViewport();
        v = {vp->Pos.x, vp->Pos.y, vp->Size.x, vp->Size.y, 1};
    }
    // Screen sizes are written for a view 1000 pixels high and multiplied by this factor: 1080
    // gives 1.08, while 500 is held at 0.6 and anything from 2000 up at 2.
    v.s = std::clamp(v.h / 1000.0f, 0.6f, 2.0f);
    return v;
}

// Images are asked for once per path and kept in m_images. A path that yields id 0 is kept too, so
// a missing image does not cause a new load attempt on every frame.
uint64_t GameFlow::uiTexture(const std::string& path, uint32_t& width, uint32_t& height) {
    width = height = 1;
    if (path.empty() || !m_ctx.guiImage) return 0;
    // try_emplace tells a new path from a known one in a single lookup. The callback runs only for
    // a new entry and writes the size straight into it.
    auto [it, fresh] = m_images.try_emplace(path);
    if (fresh) {
        it->second.id = m_ctx.guiImage(path, it->second.width, it->second.height);
        // Both sides are kept at 1 or more because callers divide width by height to get the
        // aspect ratio.
        it->second.width = std::max(it->second.width, 1u);
        it->second.height = std::max(it->second.height, 1u);
        if (!it->second.id) it->second.width = it->second.height = 1;
    }
    width = it->second.width;
    height = it->second.height;
    return it->second.id;
}

// Draws nothing when there is no texture. In contain mode the whole image is shown, centred and
// sized from the height; otherwise the image fills the rectangle and its excess is cropped equally
// on two opposite sides.
void GameFlow::drawImage(ImDrawList* dl, const std::string& path, float x, float y, float w, float h, float alpha,
                         bool contain, float scale) {
    uint32_t tw = 1, th = 1;
    const uint64_t id = uiTexture(path, tw, th);
    if (!id) return;
    const ImTextureID tex = reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(id));
    const float aspect = static_cast<float>(tw) / static_cast<float>(th);
    if (contain) {
        // The height decides and the width follows the aspect ratio: h = 1000, scale 0.5 and an
        // image twice as wide as high give 1000 by 500. The shape of the rectangle does not
        // stretch it.
        const float ih = h * scale, iw = ih * aspect;
        const ImVec2 p0{x + (w - iw) / 2, y + (h - ih) / 2};
        dl->AddImage(tex, p0, {p0.x + iw, p0.y + ih}, {0, 0}, {1, 1}, white(alpha));
        return;
    }
    const float rectAspect = w / std::max(h, 1.0f);
    ImVec2 uv0{0, 0}, uv1{1, 1};
    // An image wider than the rectangle loses its left and right. An aspect of 2 in a rectangle of
    // 1.6 gives c = (1 - 0.8) / 2 = 0.1, so u runs from 0.1 to 0.9. In the other branch an aspect
    // of 1 in a rectangle of 2 gives c = 0.25, cropping a quarter from the top and from the
    // bottom.
    if (aspect > rectAspect) {
        const float c = (1 - rectAspect / aspect) / 2;
        uv0.x = c;
        uv1.x = 1 - c;
    } else {
        const float c = (1 - aspect / rectAspect) / 2;
        uv0.y = c;
        uv1.y = 1 - c;
    }
    dl->AddImage(tex, {x, y}, {x + w, y + h}, uv0, uv1, white(alpha));
}

void GameFlow::draw() {
    // The frame's last drawing: scanned on the way out, the flow's own
    // foreground texts (the host's banner) are read before the next frame clears them.
    struct ScanOnReturn {
        // Being a destructor, it also runs on the early returns below, so texts are scanned even
        // in frames where the flow opens no window.
        ~ScanOnReturn() { logDrawnTexts(); }
    } scan;
    // The GUI context is tested before view(), which asks the GUI for its main viewport and needs
    // a live context.
    if (!(m_ctx.playing && m_ctx.playing()) || state == GameFlowState::Off || !ImGui::GetCurrentContext()) return;
    const View v = view();
    // The banner goes to the foreground list ahead of the open test, so it shows during plain
    // play, when the flow has no window of its own.
    if (state == GameFlowState::InGame) drawHostBanner(ImGui::GetForegroundDrawList(), v);
    const bool inMenu = isInMenu();
    // The window is needed while anything of the flow can be seen, not only in menus. The intro
    // counts by itself so that its skip hint can show even when no cinematic is active.
    const bool open = inMenu || transitionFade > 0 || cinematics.active || cinematics.fade > 0 ||
                      state == GameFlowState::Intro;
    if (!open) return;
    ImGui::SetNextWindowPos({v.x, v.y});
    ImGui::SetNextWindowSize({v.w, v.h});
    // Begin reads the padding and border size, so both are pushed before it and popped right
    // after. Without them the content area would start inside the view's edge, and leaving them
    // pushed would pass them on to child windows.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                             ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground |
                             ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                             ImGuiWindowFlags_NoNav;
    // Outside the menus the window may cover the whole view during a fade or a cinematic. NoInputs
    // keeps it from taking the mouse from what lies behind.
    if (!inMenu) flags |= ImGuiWindowFlags_NoInputs;
    ImGui::Begin("##zv_jeu", nullptr, flags);
    ImGui::PopStyleVar(2);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PushClipRect({v.x, v.y}, {v.x + v.w, v.y + v.h}, true);
    const Fonts fonts = guiFonts();
    ImFont* regular = fonts.regular;

    // The cinematic overlay is added to the draw list before the state's screen and the fade, so
    // both of those cover it.
    if (cinematics.active || cinematics.fade > 0 || !cinematics.subtitle.empty()) {
        CinematicOverlayStyle style;
        style.translate = [this](const std::string& t) { return translations.translate(t); };
        style.subtitleScale = settings.subtitleScale;
        style.subtitleBackground = settings.subtitleBackground;
        style.inGame = state == GameFlowState::InGame;
        style.font = regular;
        drawCinematicOverlay(dl, cinematics, v.x, v.y, v.w, v.h, style);
    }
    // Intro has no screen of its own here. In game, the pause menu takes precedence and draws the
    // settings itself over its dark veil; settings opened without a pause are drawn straight over
    // the game.
    switch (state) {
    case GameFlowState::Splash: drawSplash(dl, v); break;
    case GameFlowState::MainMenu: drawMainMenu(dl, v); break;
    case GameFlowState::InGame:
        if (paused) drawPauseMenu(dl, v);
        else if (overlay == MenuOverlay::SettingsScreen) drawSettings(dl, v);
        break;
    default: break;
    }
    // The hint disappears as soon as a transition begins, so it is not offered once the intro is
    // already being left.
    if (state == GameFlowState::Intro && m_ctx.project.startup.introSkippable &&
        transitionPhase == TransitionPhase::Idle)
        drawHint(dl, regular, 20 * v.s, v.x, v.y, v.w, v.h, 30 * v.s, 24 * v.s, white(0.55f),
                 translations.translate("Échap : passer"));
    // The fade comes last so that it darkens every screen above it, and the loading screen is then
    // drawn over the black.
    if (transitionFade > 0) {
        dl->AddRectFilled({v.x, v.y}, {v.x + v.w, v.y + v.h}, black(transitionFade));
        if (showLoading) drawLoadingScreen(dl, v);
    }
    dl->PopClipRect();
    ImGui::End();
}

void GameFlow::drawSplash(ImDrawList* dl, const View& v) {
    const StartupSettings& st = m_ctx.project.startup;
    // An index below 0, or past the end of the project's list, selects the engine's own screen.
    // The sign is tested first because a negative index cast to size_t would become huge.
    const bool engineScreen = splashIndex < 0 || static_cast<size_t>(splashIndex) >= st.splashes.size();
    const float d = engineScreen ? 2.0f : st.splashes[static_cast<size_t>(splashIndex)].seconds;
    const float t = splashTime;
    // Fades in over 0.6 s, then out over the 0.6 s that end at d + 1.2. For d = 2 the picture is
    // full from 0.6 to 2.6 and gone at 3.2, so it stays fully visible for exactly d seconds.
    const float a = smooth(clamp01((d + 1.2f - t) / 0.6f)) * smooth(clamp01(t / 0.6f));
    if (engineScreen) {
        drawEngineSplash(dl, v, a);
        return;
    }
    const SplashScreen& sp = st.splashes[static_cast<size_t>(splashIndex)];
    // The background is opaque from the first frame; only the image and the text follow the fade.
    dl->AddRectFilled({v.x, v.y}, {v.x + v.w, v.y + v.h}, rgba(sp.background, 1));
    // The image sits 4 % of the height above the centre, which leaves room for the text below it.
    drawImage(dl, sp.image, v.x, v.y - 0.04f * v.h, v.w, v.h, a, true, std::clamp(sp.imageScale, 0.05f, 1.0f));
    if (!sp.text.empty()) {
        ImFont* font = guiFonts().regular;
        const float size = 26 * v.s;
        const ImVec2 ts = textSize(font, size, sp.text);
        // The text starts below the image's lower edge. With a height of 1000, s = 1 and a scale
        // of 0.5, the image ends at 710 and the text begins at 500 + 250 + 10 = 760.
        dl->AddText(font, size, {v.x + (v.w - ts.x) / 2, v.y + 0.5f * v.h + 0.5f * v.h * sp.imageScale + 10 * v.s},
                    white(0.85f * a), sp.text.c_str());
    }
}

// The logo is built from circles and letters at every frame, so it needs no image file. All its
// sizes derive from R or from a measured letter, so the parts keep their proportions when the view
// changes.
void GameFlow::drawEngineSplash(ImDrawList* dl, const View& v, float a) {
    const Fonts fonts = guiFonts();
    ImFont* regular = fonts.regular;
    ImFont* large = fonts.title;
    const float s = v.s;
    dl->AddRectFilledMultiColor({v.x, v.y}, {v.x + v.w, v.y + v.h}, rgba(0.03f, 0.05f, 0.10f, 1),
                                rgba(0.03f, 0.05f, 0.10f, 1), rgba(0.01f, 0.02f, 0.04f, 1),
                                rgba(0.01f, 0.02f, 0.04f, 1));
    const ImVec2 c{v.x + 0.5f * v.w, v.y + 0.44f * v.h};
    const float u = clamp01(splashTime / 1.5f);
    // The disc grows from 96 % to 100 % of its radius during the first 1.5 s, then stays still.
    const float R = (0.96f + 0.04f * smooth(u)) * 90 * s;
    // The halo goes from the widest, faintest disc (R + 42 * s, alpha 0.025) to the narrowest (R +
    // 7 * s, alpha 0.15). As they overlap, the light builds up towards the centre.
    for (int k = 1; k <= 6; ++k)
        dl->AddCircleFilled(c, R + static_cast<float>(7 - k) * 7 * s, rgba(0.25f, 0.55f, 1.0f, 0.025f * k * a), 96);
    dl->AddCircleFilled(c, R, rgba(0.16f, 0.45f, 0.95f, a), 96);
    dl->AddCircleFilled({c.x - 0.25f * R, c.y - 0.3f * R}, 0.62f * R, rgba(0.35f, 0.66f, 1.0f, 0.35f * a), 64);
    const float es = 96 * s;
    // Both characters are placed from the measured size of the first one, so the pair stays around
    // the disc's centre with whichever title font is in use.
    const ImVec2 letter = textSize(large, es, "Z");
    dl->AddText(large, es, {c.x - 0.62f * letter.x, c.y - 0.52f * letter.y}, white(a), "Z");
    dl->AddText(large, es * 0.45f, {c.x + 0.38f * letter.x, c.y + 0.02f * letter.y}, white(a), "2");
    // Each row holds radius, vertical offset and horizontal offset, in that order and as fractions
    // of R. The first dot has a radius of 0.11 R and lies 0.62 R to the right of the centre and
    // 0.55 R above it.
    const float dots[3][3] = {{0.11f, -0.55f, 0.62f}, {0.07f, -0.78f, 0.78f}, {0.05f, -0.86f, 0.52f}};
    for (const auto& d : dots) dl->AddCircleFilled({c.x + d[2] * R, c.y + d[1] * R}, d[0] * R, white(0.9f * a), 32);
    const std::string made = translations.translate("Fait avec");
    const ImVec2 ms = textSize(regular, 24 * s, made);
    const float top = c.y + R + 40 * s;
    dl->AddText(regular, 24 * s, {c.x - ms.x / 2, top}, white(0.6f * a), made.c_str());
    const ImVec2 ns = textSize(large, 48 * s, "ZORVAN");
    dl->AddText(large, 48 * s, {c.x - ns.x / 2, top + ms.y}, white(a), "ZORVAN");
}

// Draws the buttons, moves the selection and returns the index chosen in this frame, or -1 when
// there is none. It does not run the button's action: that is left to the caller, which owns both
// the list and the selection.
int GameFlow::menuButtonList(ImDrawList* dl, float x, float y, float w, float h,
                             const std::vector<MenuButton>& buttons, int32_t& selection, bool centred) {
    // The limit of 16 matches the size of buttonHighlight, which is indexed by button below.
    // Buttons past it are neither drawn nor selectable.
    const int n = std::min(static_cast<int>(buttons.size()), 16);
    if (n == 0) return -1;
    const MenuStyle& style = m_ctx.project.startup.style;
    ImFont* font = guiFonts().regular;
    // The scale depends on the height given to the list, not on the view's factor. A height of 460
    // with a button scale of 1 gives f = 0.77, text of about 26 pixels and buttons of about 40.
    const float f = std::clamp(h / 600.0f, 0.6f, 2.0f) * std::clamp(style.buttonScale, 0.5f, 2.0f);
    const float size = 34 * f, bw = std::min(w, 420 * f), bh = 1.55f * size;
    // The selection wraps around: with four buttons, going up from 0 leads to 3, and going down
    // from 3 leads to 0.
    if (pressed(Key::Up) || padPressed(GamepadButton::DpadUp) || pressed('Z') || pressed('W')) {
        selection = selection <= 0 ? n - 1 : selection - 1;
        playUiSound(0);
    }
    if (pressed(Key::Down) || padPressed(GamepadButton::DpadDown) || pressed('S')) {
        selection = selection >= n - 1 ? 0 : selection + 1;
        playUiSound(0);
    }
    // The selection lives on between frames and may come from a longer list, so it is brought into
    // range before it is used or returned.
    selection = std::clamp(selection, 0, n - 1);
    const bool choose = pressed(Key::Enter) || padPressed(GamepadButton::A);
    const InputState* in = m_ctx.input ? m_ctx.input() : nullptr;
    // Hovering changes the selection only when the mouse moves. Otherwise a cursor resting on a
    // button would take the selection back on every frame and the keyboard or pad could not leave
    // it.
    const bool mouseMoved = in && (in->mouseDelta.x != 0 || in->mouseDelta.y != 0);
    int clicked = -1;
    for (int i = 0; i < n; ++i) {
        const float bx = centred ? x + (w - bw) / 2 : style.layout == 2 ? x + w - bw : x;
        const float by = y + static_cast<float>(i) * 1.12f * bh;
        // Every button has the same "##b" name, so the index pushed here is what gives each its
        // own identity in the GUI.
        ImGui::PushID(i);
        ImGui::SetCursorScreenPos({bx, by});
        if (ImGui::InvisibleButton("##b", {bw, bh})) clicked = i;
        if (ImGui::IsItemHovered() && mouseMoved && selection != i) {
            selection = i;
            playUiSound(0);
        }
        ImGui::PopID();
        float& hl = buttonHighlight[i];
        // The highlight moves by 8 per second, so it is complete in an eighth of a second. It is
        // kept in the member array because the GUI remembers nothing of this animation from one
        // frame to the next.
        hl = clamp01(hl + (selection == i ? 8 : -8) * m_frameDt);
        const float K = smooth(hl);
        // The accent glow widens from 30 % to 100 % of the button as the highlight grows, and
        // fades out towards its right end.
        dl->AddRectFilledMultiColor({bx, by}, {bx + (0.3f + 0.7f * K) * bw, by + bh}, rgba(style.accent, 0.32f * K),
                                    rgba(style.accent, 0), rgba(style.accent, 0), rgba(style.accent, 0.32f * K));
        dl->AddRectFilled({bx, by + 0.18f * bh}, {bx + 4 * f * K, by + 0.82f * bh}, rgba(style.accent, K));
        const std::string label = translations.translate(buttons[static_cast<size_t>(i)].label);
        const ImVec2 ts = textSize(font, size, label);
        const float tx = centred ? bx + (bw - ts.x) / 2
                         : style.layout == 2 ? bx + bw - 18 * f - 12 * f * K - ts.x
                                             : bx + 18 * f + 12 * f * K;
        // Each channel goes from 82 % of the style's text colour to full white: 0.5 gives 0.41 at
        // rest and 1 when selected.
        const Vec3 c{style.text.x * 0.82f + (1 - style.text.x * 0.82f) * K,
                     style.text.y * 0.82f + (1 - style.text.y * 0.82f) * K,
                     style.text.z * 0.82f + (1 - style.text.z * 0.82f) * K};
        drawShadowedText(dl, font, size, {tx, by + (bh - ts.y) / 2}, rgba(c, 1), label);
    }
    // A click wins over the confirm key and returns the button under the mouse, which may differ
    // from the current selection.
    if (clicked >= 0) return clicked;
    return choose ? selection : -1;
}

void GameFlow::drawMainMenu(ImDrawList* dl, const View& v) {
    const StartupSettings& st = m_ctx.project.startup;
    const MainMenuSettings& mm = st.mainMenu;
    const MenuStyle& style = st.style;
    const Fonts fonts = guiFonts();
    ImFont* regular = fonts.regular;
    ImFont* large = fonts.title;
    const float s = v.s;
    // The texts appear over the first 0.8 s of menuTime. The same value drives the sideways slide
    // below, so both end together.
    const float a = smooth(clamp01(menuTime / 0.8f));
    if (!mm.backgroundImage.empty()) drawImage(dl, mm.backgroundImage, v.x, v.y, v.w, v.h, 1, false, 1);
    const float g = clamp01(style.dim);
    // The corners go clockwise from the top left, so the first and last colours form the left
    // edge. The dark side is the one holding the texts: a dim of 0.4 gives 0.75 on the left and
    // 0.08 on the right, and layout 2 mirrors it.
    if (style.layout == 0)
        dl->AddRectFilledMultiColor({v.x, v.y}, {v.x + v.w, v.y + v.h}, black(g + 0.35f), black(g * 0.2f),
                                    black(g * 0.2f), black(g + 0.35f));
    else if (style.layout == 2)
        dl->AddRectFilledMultiColor({v.x, v.y}, {v.x + v.w, v.y + v.h}, black(g * 0.2f), black(g + 0.35f),
                                    black(g + 0.35f), black(g * 0.2f));
    else
        dl->AddRectFilled({v.x, v.y}, {v.x + v.w, v.y + v.h}, black(g));
    // The margin is 8 % of the width. The slide A shrinks from 40 * s to 0 as the texts appear: at
    // a = 0.5 and s = 1 they are still 20 pixels left of their place.
    const float m = 0.08f * v.w, A = (1 - a) * 40 * s, T = v.y + 0.16f * v.h;
    auto placeX = [&](float width) {
        return style.layout == 1 ? v.x + (v.w - width) / 2 : style.layout == 2 ? v.x + v.w - m - width : v.x + m;
    };
    float subtitleTop = 0;
    if (!mm.logo.empty()) {
        // The logo takes 20 % of the view's height and its width follows the image. That height is
        // set aside even when no texture is available, so the subtitle keeps its position.
        uint32_t tw = 1, th = 1;
        const uint64_t id = uiTexture(mm.logo, tw, th);
        const float lh = 0.2f * v.h, lw = lh * static_cast<float>(tw) / static_cast<float>(th);
        if (id)
            dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(id)), {placeX(lw) - A, T},
                         {placeX(lw) - A + lw, T + lh}, {0, 0}, {1, 1}, white(a));
        subtitleTop = T + 16 * s + lh;
    } else {
        const std::string title = translations.translate(mm.title.empty() ? m_ctx.project.name : mm.title);
        const ImVec2 ts = textSize(large, 84 * s, title);
        drawShadowedText(dl, large, 84 * s, {placeX(ts.x) - A, T}, rgba(style.text, a), title);
        subtitleTop = T + 4 * s + ts.y;
    }
    if (!mm.subtitle.empty()) {
        const std::string sub = translations.translate(mm.subtitle);
        const ImVec2 ts = textSize(regular, 26 * s, sub);
        // The subtitle slides by only 60 % of the title's distance, so the two lines settle at
        // different speeds.
        drawShadowedText(dl, regular, 26 * s, {placeX(ts.x) - 0.6f * A, subtitleTop}, rgba(style.accent, 0.95f * a),
                         sub);
    }
    std::string footer = translations.translate(mm.footer);
    // The separator is added only after a footer text, so a project without one shows its version
    // alone.
    if (!footer.empty()) footer += "   ·   ";
    footer += "v" + m_ctx.project.version;
    dl->AddText(regular, 17 * s, {v.x + 0.04f * v.w, v.y + v.h - 2.2f * 17 * s}, white(0.45f * a), footer.c_str());
    // An open overlay returns before the button list, which keeps the keys and clicks meant for it
    // from also moving or choosing a button behind it.
    switch (overlay) {
    case MenuOverlay::SettingsScreen: drawSettings(dl, v); return;
    case MenuOverlay::CreditsScreen: drawCredits(dl, v); return;
    case MenuOverlay::JoinScreen: drawJoinScreen(dl, v); return;
    case MenuOverlay::None: break;
    }
    // Buttons are neither drawn nor read during a transition, so a second choice cannot start
    // while the first is under way.
    if (transitionPhase != TransitionPhase::Idle) return;
    const int chosen = menuButtonList(dl, v.x + m - 0.5f * A, v.y + 0.46f * v.h, v.w - 2 * m, 0.46f * v.h,
                                      mm.buttons, menuSelection, style.layout == 1);
    // The action runs as the last step, once the menu has been drawn, because it may change the
    // flow's state.
    if (chosen >= 0) runMenuAction(mm.buttons[static_cast<size_t>(chosen)]);
}

// Darkens the frozen or running game behind it by 60 %, then shows either the settings or the
// title and buttons, never both. pauseSelection is separate from the main menu's selection, so
// each menu keeps its own.
void GameFlow::drawPauseMenu(ImDrawList* dl, const View& v) {
    dl->AddRectFilled({v.x, v.y}, {v.x + v.w, v.y + v.h}, black(0.6f));
    if (overlay == MenuOverlay::SettingsScreen) {
        drawSettings(dl, v);
        return;
    }
    const StartupSettings& st = m_ctx.project.startup;
    const Fonts fonts = guiFonts();
    ImFont* large = fonts.title;
    const std::string title = translations.translate(st.pauseMenu.title);
    const ImVec2 ts = textSize(large, 64 * v.s, title);
    const float m = 0.08f * v.w;
    const float tx = st.style.layout == 1 ? v.x + (v.w - ts.x) / 2 : st.style.layout == 2 ? v.x + v.w - m - ts.x : v.x + m;
    drawShadowedText(dl, large, 64 * v.s, {tx, v.y + 0.2f * v.h}, rgba(st.style.text, 1), title);
    const int chosen = menuButtonList(dl, v.x + m, v.y + 0.36f * v.h, 0.84f * v.w, 0.5f * v.h, st.pauseMenu.buttons,
                                      pauseSelection, st.style.layout == 1);
    if (chosen >= 0) runMenuAction(st.pauseMenu.buttons[static_cast<size_t>(chosen)]);
}

void GameFlow::drawCredits(ImDrawList* dl, const View& v) {
    // The scroll position depends on this time alone. The frame's duration is added here, so the
    // credits advance only while they are drawn.
    creditsTime += m_frameDt;
    dl->AddRectFilled({v.x, v.y}, {v.x + v.w, v.y + v.h}, black(0.85f));
    const Fonts fonts = guiFonts();
    ImFont* regular = fonts.regular;
    ImFont* large = fonts.title;
    std::vector<std::string> lines{translations.translate(m_ctx.project.name), ""};
    const std::string text = translations.translate(m_ctx.project.startup.credits);
    size_t start = 0;
    // Splits the text at line feeds and keeps empty lines as spacing. A final line feed adds no
    // extra line: "a\nb\n" gives just a and b. Carriage returns are dropped so that Windows line
    // endings do not reach the font.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        std::erase(line, '\r');
        lines.push_back(std::move(line));
        start = end + 1;
    }
    lines.push_back("");
    lines.push_back(translations.translate("Fait avec Zorvan"));
    const float pitch = 48 * v.s;
    // The first line starts at the bottom edge and the block climbs 45 * s pixels per second. At s
    // = 1 in a view 1000 high, it reaches the top after about 22 s.
    const float C = v.y + v.h - 45 * v.s * creditsTime;
    // Once the last line has passed the top, the scroll starts again. Ten lines at s = 1 take 480
    // pixels, so a view 1000 high loops after 1480 / 45, about 33 s. The new time shows from the
    // next frame, C being already worked out.
    if (C + pitch * static_cast<float>(lines.size()) < v.y) creditsTime = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
        const float top = C + static_cast<float>(k) * pitch;
        if (top < v.y - pitch || top > v.y + v.h) continue;
        ImFont* font = k == 0 ? large : regular;
        const float size = k == 0 ? 48 * v.s : 30 * v.s;
        const ImVec2 ts = textSize(font, size, lines[k]);
        const float alpha = clamp01(std::min(v.y + v.h - top, top - v.y) / (0.15f * v.h));
        dl->AddText(font, size, {v.x + (v.w - ts.x) / 2, top}, white(alpha), lines[k].c_str());
    }
    drawHint(dl, regular, 18 * v.s, v.x, v.y, v.w, v.h, 30 * v.s, 24 * v.s, white(0.5f),
             translations.translate("Échap : retour"));
    // An invisible button covers the whole view, so a click anywhere closes the credits.
    ImGui::SetCursorScreenPos({v.x, v.y});
    if (ImGui::InvisibleButton("##credits", {v.w, v.h})) overlay = MenuOverlay::None;
}

void GameFlow::drawLoadingScreen(ImDrawList* dl, const View& v) {
    const StartupSettings& st = m_ctx.project.startup;
    // Nothing shows until the fade passes one half: 0.75 gives 0.5 and 1 gives 1. The loading
    // screen thus appears only over a background that is already dark.
    const float e = clamp01((transitionFade - 0.5f) * 2);
    if (e <= 0) return;
    const Fonts fonts = guiFonts();
    ImFont* regular = fonts.regular;
    if (!st.loading.image.empty()) drawImage(dl, st.loading.image, v.x, v.y, v.w, v.h, e, false, 1);
    const ImVec2 c{v.x + v.w - 60 * v.s, v.y + v.h - 56 * v.s};
    // The arc turns at 4 radians per second, a full turn in about 1.6 s. It spans 4.2 radians,
    // roughly two thirds of a circle, and the gap is what makes the rotation visible.
    const float a0 = static_cast<float>(4 * m_clock);
    dl->PathArcTo(c, 16 * v.s, a0, a0 + 4.2f, 32);
    dl->PathStroke(rgba(st.style.accent, e), 0, 3.5f * v.s);
    const std::string text = translations.translate(st.loading.text);
    const ImVec2 ts = textSize(regular, 24 * v.s, text);
    // The text ends 36 * s to the left of the spinner's centre, so a longer translation grows
    // leftwards and never runs into it.
    drawShadowedText(dl, regular, 24 * v.s, {c.x - 36 * v.s - ts.x, c.y - ts.y / 2}, white(e), text);
    if (!loadingTip.empty()) {
        const std::string tip = translations.translate(loadingTip);
        dl->AddText(regular, 20 * v.s, {v.x + 40 * v.s, c.y - 10 * v.s}, white(0.7f * e), tip.c_str(), nullptr,
                    0.6f * v.w);
    }
}

// Each control edits the settings directly and raises changed, which leads to a single
// applySettings at the end of the frame. Changes are thus seen at once, while this screen writes
// them to disk only when its back button is clicked.
void GameFlow::drawSettings(ImDrawList* dl, const View& v) {
    const StartupSettings& st = m_ctx.project.startup;
    const MenuStyle& style = st.style;
    const float s = v.s;
    const float pw = std::min(980 * s, 0.86f * v.w), ph = std::min(760 * s, 0.84f * v.h);
    const float px = v.x + (v.w - pw) / 2, py = v.y + (v.h - ph) / 2;
    ImFont* regular = drawPanel(dl, px, py, pw, ph, s, "Paramètres");

    // Tabs: the project's pages, then accessibility, always offered.
    std::vector<int> pages;
    if (st.settings.graphics) pages.push_back(0);
    if (st.settings.audio) pages.push_back(1);
    if (st.settings.controls) pages.push_back(2);
    pages.push_back(3);
    // A page kept from before may not be offered by the project, in which case the first one
    // opens. The list is never empty, as accessibility is always added.
    if (std::find(pages.begin(), pages.end(), settingsPage) == pages.end()) settingsPage = pages.front();
    static const char* const names[] = {"Graphismes", "Son", "Commandes", "Accessibilité"};
    const float tabY = py + 96 * s;
    float tabX = px + 36 * s;
    for (int page : pages) {
        const std::string name = translations.translate(names[page]);
        const ImVec2 ts = textSize(regular, 24 * s, name);
        ImGui::PushID(page);
        ImGui::SetCursorScreenPos({tabX - 10 * s, tabY - 6 * s});
        if (ImGui::InvisibleButton("##tab", {ts.x + 20 * s, ts.y + 16 * s})) {
            settingsPage = page;
            // Leaving a tab cancels a pending rebind; otherwise a command on a page no longer
            // shown would still be waiting for an input.
            rebindAction.clear();
            playUiSound(1);
        }
        const bool hovered = ImGui::IsItemHovered();
        ImGui::PopID();
        dl->AddText(regular, 24 * s, {tabX, tabY}, white(page == settingsPage ? 1.0f : hovered ? 0.85f : 0.5f),
                    name.c_str());
        if (page == settingsPage)
            dl->AddRectFilled({tabX, tabY + ts.y + 6 * s}, {tabX + ts.x, tabY + ts.y + 9 * s}, rgba(style.accent, 1));
        tabX += ts.x + 40 * s;
    }

    auto col = [](float r, float g, float b, float a = 1) { return ImVec4(r, g, b, a); };
    const ImVec4 accent = col(style.accent.x, style.accent.y, style.accent.z);
    auto scaled = [&](float k) { return col(accent.x * k, accent.y * k, accent.z * k); };
    // The twelve colours pushed here and the six style variables below must match the counts
    // popped after EndChild. Adding or removing one means changing its count too, or the style
    // would leak into the rest of the frame.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, col(0.14f, 0.15f, 0.18f));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, col(0.18f, 0.19f, 0.23f));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, col(0.20f, 0.22f, 0.26f));
    ImGui::PushStyleColor(ImGuiCol_SliderGrab, accent);
    ImGui::PushStyleColor(ImGuiCol_SliderGrabActive, accent);
    ImGui::PushStyleColor(ImGuiCol_CheckMark, accent);
    ImGui::PushStyleColor(ImGuiCol_Button, col(0.16f, 0.17f, 0.21f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, scaled(0.6f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, accent);
    ImGui::PushStyleColor(ImGuiCol_Header, scaled(0.5f));
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, scaled(0.6f));
    ImGui::PushStyleColor(ImGuiCol_PopupBg, col(0.08f, 0.09f, 0.11f, 0.98f));
    // The height is kept at 10 or more because the GUI reads a zero or negative child size as a
    // request to fill the remaining space.
    const float childW = pw - 72 * s, childH = std::max(py + ph - 90 * s - (tabY + 56 * s), 10.0f);
    // The commands page has a row per action besides its three: tighter rows,
    // down to a quarter of their padding, keep it whole where it would not fit;
    // past that it scrolls, with a bar wide enough to see.
    float padY = 8 * s, spacingY = 14 * s;
    if (settingsPage == 2) {
        const float rows = static_cast<float>(st.actions.size() + 3);
        // A row takes 22 * s of text plus 18 * s of padding and spacing, and k shrinks only the
        // latter. At s = 1 with 518 pixels for 12 actions, 15 rows get 34.5 each, so k = 12.5 / 18
        // = 0.69 and the rows fit.
        const float k = std::clamp((childH / rows - 22 * s) / (18 * s), 0.25f, 1.0f);
        padY = 5 * s * k;
        spacingY = 8 * s * k;
    }
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {12 * s, padY});
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {12 * s, spacingY});
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 6 * s);
    ImGui::PushStyleVar(ImGuiStyleVar_GrabRounding, 6 * s);
    ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, 18 * s);
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 16 * s);
    ImGui::SetCursorScreenPos({px + 36 * s, tabY + 56 * s});
    bool changed = false;
    if (ImGui::BeginChild("##zv_reglages", {childW, childH}, false, ImGuiWindowFlags_NoBackground)) {
        // The font scale belongs to a window, so it is set inside the child and does not touch the
        // flow's own window.
        setWindowTextSize(22 * s);
        const float labelW = 0.42f * childW, controlW = childW - labelW - 8 * s;
        // Writes the name on the left and prepares position and width for whatever item comes
        // next, so the control must follow immediately.
        auto label = [&](const char* text) {
            const std::string t = translations.translate(text);
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(t.c_str());
            ImGui::SameLine(labelW);
            ImGui::SetNextItemWidth(controlW);
        };
        // Integer sliders in per cent store value / 100 back.
        auto percentSlider = [&](const char* id, float& value, int lo) {
            // Rounding, rather than truncating, makes a stored p / 100 come back as the same p.
            // The setting is written only when the slider moves, so just showing it does not alter
            // a finer value.
            int p = static_cast<int>(std::lround(value * 100));
            if (ImGui::SliderInt(id, &p, lo, 100, "%d %%")) {
                value = static_cast<float>(p) / 100;
                changed = true;
            }
        };
        auto percent = [&](const char* text, float& value) {
            // All these sliders are named "##v"; the text pushed as an identity tells them apart.
            ImGui::PushID(text);
            label(text);
            percentSlider("##v", value, 0);
            ImGui::PopID();
        };
        if (settingsPage == 0) {
            const std::vector<std::string> langs = translations.languages();
            // With fewer than two languages there is nothing to choose and the row is left out.
            // The loop runs over a local list, so changing the language within it does not disturb
            // the iteration.
            if (langs.size() >= 2) {
                label("Langue");
                if (ImGui::BeginCombo("##lang", languageDisplayName(translations.current).c_str())) {
                    for (const std::string& code : langs)
                        if (ImGui::Selectable(languageDisplayName(code).c_str(), code == translations.current)) {
                            setLanguage(code);
                            changed = true;
                        }
                    ImGui::EndCombo();
                }
            }
            const bool editor = m_ctx.editorMode && m_ctx.editorMode();
            label("Plein écran");
            // Full screen cannot be changed from within the editor: the box stays visible but
            // disabled, with a note beside it. EndDisabled must come in both cases, as
            // BeginDisabled is called either way.
            ImGui::BeginDisabled(editor);
            changed |= ImGui::Checkbox("##fs", &settings.fullscreen);
            ImGui::EndDisabled();
            if (editor) {
                ImGui::SameLine();
                ImGui::TextDisabled("%s", translations.translate("(jeu exporté)").c_str());
            }
            label("Synchronisation verticale");
            changed |= ImGui::Checkbox("##vs", &settings.vsync);
            label("Qualité");
            if (ImGui::BeginCombo("##q", translations.translate(qualityLevelName(settings.quality)).c_str())) {
                for (int q = 0; q < 4; ++q)
                    if (ImGui::Selectable(translations.translate(qualityLevelName(q)).c_str(), q == settings.quality)) {
                        settings.quality = static_cast<uint8_t>(q);
                        changed = true;
                    }
                ImGui::EndCombo();
            }
            label("Luminosité");
            changed |= ImGui::SliderFloat("##lum", &settings.brightness, 0.5f, 1.8f, "%.2f");
            label("Résolution de rendu");
            percentSlider("##rs", settings.renderScale, 50);
        } else if (settingsPage == 1) {
            percent("Volume général", settings.masterVolume);
            percent("Musique", settings.musicVolume);
            percent("Effets", settings.effectsVolume);
            percent("Interface", settings.interfaceVolume);
        } else if (settingsPage == 2) {
            label("Sensibilité de la souris");
            changed |= ImGui::SliderFloat("##sens", &settings.mouseSensitivity, 0.2f, 3.0f, "%.2f");
            label("Inverser l'axe vertical");
            changed |= ImGui::Checkbox("##inv", &settings.invertY);
            // One column per input of the command that has the most, at least
            // two: every input shows, and an empty slot adds one.
            size_t columns = 2;
            for (const InputAction& action : st.actions)
                if (const std::vector<std::string>* inputs = bindings.find(action.name))
                    columns = std::max(columns, inputs->size());
            columns = std::min<size_t>(columns, 6);  // a settings file may list any number
            const float gap = 12 * s;
            // Clear of the scroll bar when the page scrolls.
            const float columnsW = std::min(controlW, ImGui::GetContentRegionAvail().x - labelW);
            // At s = 1 with a control width of about 519, two columns are 253 pixels wide and six
            // are 76. The lower bound keeps the width positive in a very narrow panel, where a
            // negative one would mean something else to the GUI.
            const float bw = std::max((columnsW - gap * static_cast<float>(columns - 1)) / static_cast<float>(columns),
                                      8 * s);
            for (const InputAction& action : st.actions) {
                ImGui::PushID(action.name.c_str());
                const std::string shown = translations.translate(action.label.empty() ? action.name : action.label);
                ImGui::AlignTextToFramePadding();
                ImGui::TextUnformatted(shown.c_str());
                const std::vector<std::string>* inputs = bindings.find(action.name);
                for (int slot = 0; slot < static_cast<int>(columns); ++slot) {
                    ImGui::SameLine(labelW + static_cast<float>(slot) * (bw + gap));
                    // Several slots can show the same text, such as the dash of an empty one, so
                    // the slot number within the action's name gives each button its identity.
                    ImGui::PushID(slot);
                    std::string text;
                    if (rebindAction == action.name && rebindSlot == slot) text = translations.translate("Appuyez…");
                    else if (inputs && static_cast<size_t>(slot) < inputs->size())
                        text = translations.translate(inputDisplayName((*inputs)[static_cast<size_t>(slot)]));
                    else text = "—";
                    if (ImGui::Button(text.c_str(), {bw, 0})) {
                        // A click only records which slot is waiting; no input is read here. The
                        // same pair makes the slot show its prompt from the next frame on.
                        rebindAction = action.name;
                        rebindSlot = slot;
                        playUiSound(1);
                    }
                    ImGui::PopID();
                }
                ImGui::PopID();
            }
            if (ImGui::Button(translations.translate("Rétablir les commandes").c_str())) {
                // Both steps are needed: clearing removes the player's own choices, and rebuilding
                // makes the live bindings follow the project's actions again.
                settings.bindings.clear();
                bindings.rebuild(st.actions, settings.bindings);
                changed = true;
            }
            if (!rebindAction.empty()) {
                ImGui::SameLine();
                ImGui::TextDisabled(
                    "%s", translations.translate("Appuyez sur une touche, un bouton… (Échap : annuler)").c_str());
            }
        } else {
            label("Taille de l'interface");
            changed |= ImGui::SliderFloat("##uis", &settings.uiScale, 0.75f, 1.75f, "%.2f");
            label("Taille des sous-titres");
            changed |= ImGui::SliderFloat("##sts", &settings.subtitleScale, 0.8f, 2.0f, "%.2f");
            label("Fond des sous-titres");
            percentSlider("##stb", settings.subtitleBackground, 0);
            static const char* const filters[] = {"Aucun", "Protanopie (rouge)", "Deutéranopie (vert)",
                                                  "Tritanopie (bleu)"};
            // The stored number is limited to 3 before it indexes the names, so a larger one shows
            // the last filter. The setting itself changes only when the player picks an entry.
            const unsigned cb = std::min(settings.colorBlind, 3u);
            label("Daltonisme");
            if (ImGui::BeginCombo("##cb", translations.translate(filters[cb]).c_str())) {
                for (unsigned i = 0; i < 4; ++i)
                    if (ImGui::Selectable(translations.translate(filters[i]).c_str(), i == cb)) {
                        settings.colorBlind = i;
                        changed = true;
                    }
                ImGui::EndCombo();
            }
            label("Réduire les mouvements");
            changed |= ImGui::Checkbox("##rm", &settings.reduceMotion);
            ImGui::SameLine();
            // Wrapped at the control column's right edge, not the page's.
            ImGui::PushTextWrapPos(labelW + controlW);
            ImGui::TextDisabled("%s",
                                translations.translate("Sans flou de mouvement ni profondeur de champ.").c_str());
            ImGui::PopTextWrapPos();
        }
    }
    // EndChild is called whatever BeginChild returned, as the GUI requires, and the style is
    // popped only after it.
    ImGui::EndChild();
    ImGui::PopStyleVar(6);
    ImGui::PopStyleColor(12);
    if (changed) applySettings();

    // This comes after the child is closed so that the button belongs to the flow's window and
    // stays put when the page scrolls. Clearing rebindAction leaves no slot waiting once the
    // screen is gone.
    if (panelBackButton(dl, px, py, pw, ph, s, "##retour")) {
        playUiSound(1);
        saveSettings();
        overlay = MenuOverlay::None;
        rebindAction.clear();
    }
}

// Takes the untranslated title and translates it itself. The frame goes straight to the draw list
// and creates no GUI item, so callers place their own controls afterwards at fixed offsets from px
// and py.
ImFont* GameFlow::drawPanel(ImDrawList* dl, float px, float py, float pw, float ph, float s, const char* title) {
    ImFont* regular = ImGui::GetFont();
    ImFont* large = regular;
    if (m_ctx.fonts) m_ctx.fonts(regular, large);
    if (!regular) regular = ImGui::GetFont();
    if (!large) large = regular;
    dl->AddRectFilled({px, py}, {px + pw, py + ph}, rgba(0.06f, 0.07f, 0.09f, 0.94f), 14 * s);
    dl->AddRect({px, py}, {px + pw, py + ph}, rgba(m_ctx.project.startup.style.accent, 0.35f), 14 * s, 0, 1.5f * s);
    dl->AddText(large, 44 * s, {px + 36 * s, py + 26 * s}, white(1), translations.translate(title).c_str());
    return regular;
}

bool GameFlow::panelBackButton(ImDrawList* dl, float px, float py, float pw, float ph, float s, const char* id) {
    ImFont* regular = ImGui::GetFont();
    ImFont* large = nullptr;
    if (m_ctx.fonts) m_ctx.fonts(regular, large);
    if (!regular) regular = ImGui::GetFont();
    const std::string back = translations.translate("Retour");
    const ImVec2 bs = textSize(regular, 26 * s, back);
    // Measured from the bottom-right corner, so a longer translation extends to the left. The text
    // ends 70 * s from the panel's right side and its box, 20 * s wider on each side, ends 50 * s
    // from it.
    const ImVec2 at{px + pw - bs.x - 70 * s, py + ph - bs.y - 40 * s};
    ImGui::SetCursorScreenPos({at.x - 20 * s, at.y - 10 * s});
    // The button is submitted before its background is drawn, because IsItemHovered speaks of the
    // last item. No other item may come between the two.
    const bool clicked = ImGui::InvisibleButton(id, {bs.x + 40 * s, bs.y + 20 * s});
    dl->AddRectFilled({at.x - 20 * s, at.y - 10 * s}, {at.x + bs.x + 20 * s, at.y + bs.y + 10 * s},
                      rgba(m_ctx.project.startup.style.accent, ImGui::IsItemHovered() ? 0.9f : 0.6f), 8 * s);
    dl->AddText(regular, 26 * s, at, white(1), back.c_str());
    return clicked;
}

void GameFlow::drawHostBanner(ImDrawList* dl, const View& v) {
    if (!m_ctx.networkStatus) return;
    const GameFlowContext::NetworkStatus net = m_ctx.networkStatus();
    // Only a game hosted through the relay shows the banner. Until its code arrives, a waiting
    // message stands in its place.
    if (!net.hostingViaRelay) return;
    const std::string text = net.joinCode.empty()
                                 ? translations.translate("Ouverture de la partie…")
                                 : translations.translate("Code de la partie :") + " " + net.joinCode;
    ImFont* regular = ImGui::GetFont();
    ImFont* large = nullptr;
    if (m_ctx.fonts) m_ctx.fonts(regular, large);
    if (!regular) regular = ImGui::GetFont();
    const float size = 22 * v.s;
    const ImVec2 ts = textSize(regular, size, text);
    const ImVec2 at{v.x + v.w - ts.x - 24, v.y + 16};
    dl->AddRectFilled({at.x - 10, at.y - 6}, {at.x + ts.x + 10, at.y + ts.y + 6}, black(0.45f), 6);
    dl->AddText(regular, size, at, white(0.95f), text.c_str());
}

void GameFlow::drawJoinScreen(ImDrawList* dl, const View& v) {
    const MenuStyle& style = m_ctx.project.startup.style;
    const float s = v.s;
    const float pw = std::min(860 * s, 0.8f * v.w), ph = std::min(640 * s, 0.8f * v.h);
    const float px = v.x + (v.w - pw) / 2, py = v.y + (v.h - ph) / 2;
    drawPanel(dl, px, py, pw, ph, s, "Rejoindre une partie");

    // One copy of the network's status serves the whole frame, so the buttons, messages and list
    // below all agree on whether a join is under way.
    const GameFlowContext::NetworkStatus net = m_ctx.networkStatus ? m_ctx.networkStatus()
                                                                   : GameFlowContext::NetworkStatus{};
    // An empty nickname is replaced only in what is sent; the setting stays empty and the field
    // shows it so. The name is taken before the field is drawn, so an edit counts from the next
    // frame.
    const std::string playerName = settings.nickname.empty() ? "Joueur" : settings.nickname;
    const ImVec4 accent(style.accent.x, style.accent.y, style.accent.z, 1);
    auto scaled = [&](float k) { return ImVec4(accent.x * k, accent.y * k, accent.z * k, 1); };
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0.14f, 0.15f, 0.18f, 1));
    ImGui::PushStyleColor(ImGuiCol_Button, scaled(0.6f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, accent);
    ImGui::PushStyleColor(ImGuiCol_Header, scaled(0.4f));
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, scaled(0.6f));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {12 * s, 8 * s});
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {12 * s, 12 * s});
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 6 * s);
    ImGui::SetCursorScreenPos({px + 36 * s, py + 100 * s});
    const float childW = pw - 72 * s, childH = std::max(ph - 190 * s, 10.0f);
    if (ImGui::BeginChild("##zv_rejoindre", {childW, childH}, false, ImGuiWindowFlags_NoBackground)) {
        setWindowTextSize(22 * s);
        const float labelW = 0.3f * childW;
        auto textRow = [&](const char* label, std::string& text, const char* id) {
            const std::string t = translations.translate(label);
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(t.c_str());
            ImGui::SameLine(labelW);
            ImGui::SetNextItemWidth(childW - labelW - 8 * s);
            // The GUI edits a fixed buffer of 128 bytes, terminator included. The string is
            // replaced only after an edit, so a longer text is not cut merely by being shown.
            char buffer[128];
            copyUtf8ToBuffer(text, buffer, sizeof buffer);
            if (ImGui::InputText(id, buffer, sizeof buffer)) text = buffer;
        };
        textRow("Pseudo", settings.nickname, "##pseudo");
        const std::string& relay = m_ctx.project.relay;
        // Joining by code goes through the relay, so its rows exist only when the project names
        // one. Joining by address is offered in both cases.
        if (!relay.empty()) {
            textRow("Code de la partie", joinCode, "##code");
            ImGui::BeginDisabled(net.connecting);
            // The button is called before the code is tested, so it is drawn even with an empty
            // code; a click then does nothing.
            if (ImGui::Button(translations.translate("Rejoindre par code").c_str(), {280 * s, 0}) &&
                !joinCode.empty()) {
                saveSettings();
                std::string host;
                uint16_t port = 27970;
                splitHostPort(relay, 27970, host, port);
                if (m_ctx.joinGameByCode) m_ctx.joinGameByCode(playerName, host, port, joinCode);
                playUiSound(1);
            }
            ImGui::EndDisabled();
        }
        textRow("Adresse de l'hôte", joinAddress, "##adresse");
        ImGui::BeginDisabled(net.connecting);
        if (ImGui::Button(translations.translate("Rejoindre").c_str(), {200 * s, 0}) && !joinAddress.empty()) {
            // The address is saved before the attempt, so it is remembered even if the join fails.
            settings.lastAddress = joinAddress;
            saveSettings();
            std::string host;
            uint16_t port = 0;
            splitHostPort(joinAddress, m_ctx.project.port, host, port);
            if (m_ctx.joinGame) m_ctx.joinGame(playerName, host, port);
            playUiSound(1);
        }
        ImGui::EndDisabled();
        ImGui::SameLine();
        // While a join is under way the last error is hidden, so an old failure is not taken for
        // the state of the new attempt.
        if (net.connecting) ImGui::TextUnformatted(translations.translate("Connexion…").c_str());
        else if (!net.error.empty())
            ImGui::TextColored({1.0f, 0.5f, 0.4f, 1}, "%s", translations.translate(net.error).c_str());
        ImGui::TextDisabled("%s", translations.translate("Parties sur le réseau local").c_str());
        if (net.games.empty()) ImGui::TextUnformatted(translations.translate("Recherche…").c_str());
        for (size_t i = 0; i < net.games.size(); ++i) {
            const GameFlowContext::NetworkStatus::FoundGame& g = net.games[i];
            // Two games can produce the same line of text, so the index keeps their entries
            // distinct.
            ImGui::PushID(static_cast<int>(i));
            const std::string line =
                g.name + "   (" + std::to_string(g.players) + "/" + std::to_string(g.maxPlayers) + ")   " + g.address +
                ":" + std::to_string(g.port);
            // The entry is drawn in any case, but a click is ignored during a join. A found game
            // already has its address and port apart, so they are passed on without going through
            // splitHostPort.
            if (ImGui::Selectable(line.c_str()) && !net.connecting) {
                joinAddress = g.address;
                if (m_ctx.joinGame) m_ctx.joinGame(playerName, g.address, g.port);
                playUiSound(1);
            }
            ImGui::PopID();
        }
    }
    ImGui::EndChild();
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(5);

    if (panelBackButton(dl, px, py, pw, ph, s, "##retour_j")) {
        playUiSound(1);
        // Leaving ends the search for local games, and also drops a join still under way, which
        // would otherwise carry on behind the menu.
        if (m_ctx.stopDiscovery) m_ctx.stopDiscovery();
        if (net.connecting && m_ctx.leaveGame) m_ctx.leaveGame();
        overlay = MenuOverlay::None;
    }
}

}  // namespace zv
