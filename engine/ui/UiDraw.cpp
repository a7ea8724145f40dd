// Drawing of laid-out nodes with the GUI's draw lists.
#include <algorithm>
#include <cmath>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "ecs/UiComponents.h"
#include "ecs/World.h"
#include "ui/GuiColor.h"
#include "ui/UiSystem.h"

namespace zv {
namespace {

// One step of the nested animation transforms: a scale about the pivot, then a shift, in laid-out
// pixels. The first three defaults change nothing. Node rectangles are never altered by it; only
// the points handed to the draw list are.
struct UiTransformEntry {
    float offsetX = 0, offsetY = 0, scale = 1, pivotX = 0, pivotY = 0;
};

// Outermost node first, innermost last. drawNode shrinks it back to the size it found, so it is
// empty between drawings, and each thread has its own.
thread_local std::vector<UiTransformEntry> t_stack;

ImVec2 uiTransformPoint(float x, float y) {
    // Innermost first: a node's own step works on laid-out positions, and its ancestors then act
    // on the result. One entry of scale 2 about pivot 100 moves x = 110 to 120.
    for (auto it = t_stack.rbegin(); it != t_stack.rend(); ++it) {
        x = (x - it->pivotX) * it->scale + it->pivotX + it->offsetX;
        y = (y - it->pivotY) * it->scale + it->pivotY + it->offsetY;
    }
    return {x, y};
}

float uiTransformScale() {
    float s = 1;
    // For lengths such as radii, borders and font sizes, which shifts and pivots do not affect.
    for (const UiTransformEntry& e : t_stack) s *= e.scale;
    return s;
}

uint32_t colorWithAlpha(const Vec4& c, float factor) {
    return guiColorU32(c.x, c.y, c.z, std::clamp(c.w * factor, 0.0f, 1.0f));
}

// Alpha is left alone, so an invisible colour stays invisible. A negative amount darkens, as the
// button's press colour does.
Vec4 raised(Vec4 c, float by) {
    c.x = std::min(c.x + by, 1.0f);
    c.y = std::min(c.y + by, 1.0f);
    c.z = std::min(c.z + by, 1.0f);
    return c;
}

Vec4 mix(const Vec4& a, const Vec4& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}

// NaN fails the first comparison and gives 0.
float clamp01(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }

}  // namespace

UiRect UiSystem::targetRect() const {
    UiRect r;
    // The service may decline by returning false, and the main viewport is used then.
    if (m_services.viewportRect && m_services.viewportRect(r)) return r;
    if (ImGui::GetCurrentContext()) {
        const ImGuiViewport* vp = ImGui::GetMainViewport();
        return {vp->Pos.x, vp->Pos.y, vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y};
    }
    // Without a GUI context a fixed size still gives callers something to lay out in.
    return {0, 0, 1920, 1080};
}

void UiSystem::drawBox(ImDrawList* dl, const UiNode& n, const UiRect& r, float s, float alpha, const Vec4& fill) {
    const ImVec2 p0 = uiTransformPoint(r.left, r.top), p1 = uiTransformPoint(r.right, r.bottom);
    const float k = uiTransformScale() * s;
    // The radius is capped at half the shorter side: 999 on a box 60 pixels high gives 30, a pill
    // shape. The outer maximum covers a rectangle of negative size.
    const float c = std::max(0.0f, std::min(0.5f * std::min(p1.x - p0.x, p1.y - p0.y), k * n.radius));
    // A node showing nothing but text casts no box shadow.
    if (n.shadow > 0 && (fill.w > 0 || !n.image.empty())) {
        const float S = k * n.shadow;
        // Stacked translucent boxes imitate a blur, the largest first. For S = 8 they grow by 8,
        // 6, 4 and 2 pixels, each at a tenth of the alpha, so the middle, covered by all four,
        // reaches about 34 %.
        for (int i = 4; i >= 1; --i) {
            const float d = static_cast<float>(i) * S * 0.25f;
            dl->AddRectFilled({p0.x - d, p0.y - d + 0.35f * S}, {p1.x + d, p1.y + d + 0.35f * S},
                              guiColorU32(0, 0, 0, clamp01(alpha * 0.1f)), c + d);
        }
    }
    if (fill.w > 0) {
        if (n.color2.w <= 0) {
            dl->AddRectFilled(p0, p1, colorWithAlpha(fill, alpha), c);
        } else {
            // The gradient recolours vertices already in the buffer, so the start of this box has
            // to be noted before it is added.
            const int first = dl->VtxBuffer.Size;
            dl->AddRectFilled(p0, p1, IM_COL32_WHITE, c);
            ImGui::ShadeVertsLinearColorGradientKeepAlpha(dl, first, dl->VtxBuffer.Size, p0, {p0.x, p1.y},
                                                          colorWithAlpha(fill, 1), colorWithAlpha(n.color2, 1));
            // The gradient call leaves vertex alpha as it was, so the fill's alpha is put in here
            // for the whole box. The alpha of color2 only switches the gradient on.
            const ImU32 a = static_cast<ImU32>(clamp01(fill.w * alpha) * 255.0f) << IM_COL32_A_SHIFT;
            for (int i = first; i < dl->VtxBuffer.Size; ++i)
                dl->VtxBuffer[i].col = (dl->VtxBuffer[i].col & ~IM_COL32_A_MASK) | a;
        }
    }
    if (n.border > 0 && n.borderColor.w > 0)
        dl->AddRect(p0, p1, colorWithAlpha(n.borderColor, alpha), c, 0, k * n.border);
}

void UiSystem::drawImage(ImDrawList* dl, const UiNode& n, const UiRect& r, float s, float alpha) {
    if (!m_services.image) return;
    const UiServices::Image img = m_services.image(n.image);
    if (!img.id) return;
    const ImTextureID tex = reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(img.id));
    // At least 1, so that an image reporting no size does not cause a division by zero.
    const float tw = static_cast<float>(std::max(img.width, 1u)), th = static_cast<float>(std::max(img.height, 1u));
    const uint32_t col = colorWithAlpha(n.tint, alpha);
    const float k = uiTransformScale() * s;
    const ImVec2 p0 = uiTransformPoint(r.left, r.top), p1 = uiTransformPoint(r.right, r.bottom);
    const float W = p1.x - p0.x, H = p1.y - p0.y, a = tw / th;
    switch (n.imageMode) {
    case UiImageFit::Stretch:
        dl->AddImageRounded(tex, p0, p1, {0, 0}, {1, 1}, col, k * n.radius);
        break;
    case UiImageFit::Contain: {
        // Fits the width first, then the height if that came out too tall. An image of 200x100 in
        // a box of 100x100 is drawn at 100x50, 25 pixels from the top.
        ImVec2 size{W, W / a};
        if (W / a > H) size = {H * a, H};
        const ImVec2 q0{p0.x + (W - size.x) / 2, p0.y + (H - size.y) / 2};
        dl->AddImageRounded(tex, q0, {q0.x + size.x, q0.y + size.y}, {0, 0}, {1, 1}, col, k * n.radius);
        break;
    }
    case UiImageFit::Cover: {
        // Fills the box and crops the texture instead. The same 200x100 image in a square box has
        // a = 2 and ratio = 1, so c = 0.25 and only the middle half of its width shows.
        const float ratio = W / std::max(H, 1.0f);
        ImVec2 uv0{0, 0}, uv1{1, 1};
        if (a <= ratio) {
            const float c = (1 - a / ratio) / 2;
            uv0 = {0, c};
            uv1 = {1, 1 - c};
        } else {
            const float c = (1 - ratio / a) / 2;
            uv0 = {c, 0};
            uv1 = {1 - c, 1};
        }
        dl->AddImageRounded(tex, p0, p1, uv0, uv1, col, k * n.radius);
        break;
    }
    case UiImageFit::NineSlice: {
        // Corners keep their size on screen however large the box is. Stopping at 0.49 of each
        // side keeps opposite corners from overlapping in a small box.
        const float b = std::max(0.0f, std::min({k * n.slice, 0.49f * W, 0.49f * H}));
        // The slice is measured in texture pixels here: 16 in an image 64 wide gives 0.25.
        const float u = std::min(n.slice / tw, 0.49f), v = std::min(n.slice / th, 0.49f);
        const float xs[4] = {p0.x, p0.x + b, p1.x - b, p1.x}, ys[4] = {p0.y, p0.y + b, p1.y - b, p1.y};
        const float us[4] = {0, u, 1 - u, 1}, vs[4] = {0, v, 1 - v, 1};
        // Corners keep their shape, edges stretch along one axis and the centre along both. The
        // node's radius plays no part in this mode.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                dl->AddImage(tex, {xs[x], ys[y]}, {xs[x + 1], ys[y + 1]}, {us[x], vs[y]}, {us[x + 1], vs[y + 1]},
                             col);
        break;
    }
    }
}

void UiSystem::drawText(ImDrawList* dl, const UiNode& n, const UiRect& r, float s, float alpha,
                        const std::string& text) {
    if (text.empty() || !ImGui::GetCurrentContext()) return;
    const ImVec2 p0 = uiTransformPoint(r.left, r.top), p1 = uiTransformPoint(r.right, r.bottom);
    const float F = std::max(uiTransformScale() * s * n.fontSize, 4.0f);
    ImFont* font = ImGui::GetFont();
    if (m_services.fonts) {
        const UiServices::Fonts f = m_services.fonts();
        // "texte" takes the first loaded font, "titre" or a size above 44 pixels the title font,
        // and any other name the menu font, with the current font wherever one is absent. The size
        // test leaves out the animation scale, so a zoom does not switch fonts midway.
        if (n.font == "texte") font = ImGui::GetIO().Fonts->Fonts.empty() ? font : ImGui::GetIO().Fonts->Fonts[0];
        else if (n.font == "titre" || n.fontSize * s > 44) font = f.title ? f.title : font;
        else font = f.menu ? f.menu : font;
    }
    // Lines: split at line feeds, then wrapped at the node's width.
    std::vector<std::pair<const char*, const char*>> lines;
    // The lines are pointers into text, not copies, so text must stay unchanged until the last one
    // is drawn.
    const char* begin = text.c_str();
    const char* const end = begin + text.size();
    const float wrapWidth = std::max(p1.x - p0.x, 1.0f);
    while (begin < end) {
        const char* eol = static_cast<const char*>(memchr(begin, '\n', static_cast<size_t>(end - begin)));
        if (!eol) eol = end;
        const char* at = begin;
        if (!n.wrap) {
            lines.emplace_back(at, eol);
        } else if (at == eol) {
            // The wrapping loop below would add nothing for an empty line, and its height would be
            // lost.
            lines.emplace_back(at, eol);
        } else {
            while (at < eol) {
                const char* cut = font->CalcWordWrapPositionA(F / font->FontSize, at, eol, wrapWidth);
                // Happens when the width holds not even one character; the loop would otherwise
                // never end.
                if (cut <= at) ++cut;  // a break that advances nothing advances one byte
                lines.emplace_back(at, cut);
                // Spaces at the break are skipped so that the next line does not start indented.
                at = cut;
                while (at < eol && *at == ' ') ++at;
            }
        }
        // Without a line feed this is one past the end, which stops the loop. A line feed at the
        // very end adds no blank line.
        begin = eol + 1;
    }
    const float L = 1.15f * F, block = static_cast<float>(lines.size()) * L;
    // Text taller than the node is not cut: when centred it sticks out equally above and below.
    float y = n.alignV == 0 ? p0.y : n.alignV == 2 ? p1.y - block : p0.y + (p1.y - p0.y - block) / 2;
    const uint32_t color = colorWithAlpha(n.textColor, alpha);
    for (const auto& [a, b] : lines) {
        // Measured line by line, so each line is aligned on its own.
        const float w = font->CalcTextSizeA(F, FLT_MAX, 0, a, b).x;
        const float x = n.alignH == 0 ? p0.x : n.alignH == 2 ? p1.x - w : p0.x + (p1.x - p0.x - w) / 2;
        if (n.outline > 0) {
            const float R = n.outline * uiTransformScale() * s;
            const uint32_t oc = colorWithAlpha(n.outlineColor, alpha);
            // Eight copies on a circle, 45 degrees apart, drawn first so that the text itself
            // covers their middle.
            for (int i = 0; i < 8; ++i)
                dl->AddText(font, F, {x + R * std::cos(0.785398f * i), y + R * std::sin(0.785398f * i)}, oc, a, b);
        } else if (n.textShadow) {
            // Follows the text's own alpha, so faint text does not get a stronger shadow. An
            // outline replaces the shadow.
            const float sa = alpha * 0.55f * n.textColor.w;
            dl->AddText(font, F, {x + 0.05f * F, y + 0.06f * F}, guiColorU32(0, 0, 0, clamp01(sa)), a, b);
        }
        dl->AddText(font, F, {x, y}, color, a, b);
        y += L;
    }
}

void UiSystem::drawNode(ImDrawList* dl, UiNode& n, float s, float alpha, float time, const UiVars* local) {
    // Hides the whole subtree and keeps it out of the count.
    if (!n.visible) return;
    ++drawnElements;
    alpha *= n.alpha;
    // What this node pushes has to cover its children too, so it is removed only after they are
    // drawn. A return added between here and the final resize would leave entries behind for the
    // nodes that follow.
    const size_t mark = t_stack.size();
    const float cx = (n.rect.left + n.rect.right) / 2, cy = (n.rect.top + n.rect.bottom) / 2;
    if (n.anim != UiTransition::None) {
        // During the delay t stays 0, which makes e and the alpha 0: the node is not seen before
        // its animation starts.
        const float t = clamp01((time - n.animDelay) / std::max(n.animDuration, 0.01f));
        if (t < 1) {
            // Fast at first, then slowing down: halfway through the time e is already 0.875.
            const float e = 1 - (1 - t) * (1 - t) * (1 - t);
            alpha *= e;
            UiTransformEntry entry{0, 0, 1, cx, cy};
            // A slide starts 80 units away, scaled, and has 10 left when e is 0.875.
            const float d = s * 80 * (1 - e);
            switch (n.anim) {
            case UiTransition::SlideUp: entry.offsetY = d; break;
            case UiTransition::SlideDown: entry.offsetY = -d; break;
            case UiTransition::SlideLeft: entry.offsetX = d; break;
            case UiTransition::SlideRight: entry.offsetX = -d; break;
            case UiTransition::Zoom: entry.scale = 0.85f + 0.15f * e; break;
            case UiTransition::Bounce: {
                const float u = t - 1;
                // Starts at 0.6, overshoots to about 1.035 halfway through and settles at 1.
                entry.scale = 0.6f + 0.4f * (1 + 2.7f * u * u * u + 1.7f * u * u);
                break;
            }
            default: break;
            }
            // Fade arrives here with an entry that changes nothing, as it acts through alpha
            // alone.
            t_stack.push_back(entry);
        }
    }
    if (n.hoverScale != 1 && n.hover > 0) {
        const float h = clamp01(n.hover);
        // With hoverScale 1.1, a node fully hovered and fully pressed gets 1.08: pressing takes 2
        // points off.
        const float k = (1 - (1 - h) * (1 - h) * (1 - h)) * (n.hoverScale - 1) + 1 - 0.02f * n.press;
        t_stack.push_back({0, 0, k, cx, cy});
    }
    double value = n.value;
    if (!n.bind.empty()) {
        const nlohmann::json* v = nullptr;
        if (local)
            if (auto it = local->find(n.bind); it != local->end() && it->second.is_number()) v = &it->second;
        // A local variable wins only if it holds a number; otherwise the lookup goes on to
        // number(), which also receives the node's own value.
        value = v ? v->get<double>() : number(n.bind, n.value);
    }
    // The filled share of the range: 15 between 10 and 20 gives 0.5. A range that is empty or
    // reversed gives 0 and avoids dividing by zero.
    const float f = n.max > n.min ? clamp01(static_cast<float>((value - double(n.min)) / double(n.max - n.min))) : 0.0f;
    const TextResolver resolver = m_services.translate ? TextResolver(m_services.translate) : TextResolver();
    const std::string text = n.text.empty() ? std::string() : substituteText(n.text, vars, local, resolver);
    const UiRect& r = n.rect;
    switch (n.type) {
    case UiNodeType::Panel:
    case UiNodeType::Text:
    case UiNodeType::Image:
        // These three types are drawn alike; what shows depends on which members are filled in.
        drawBox(dl, n, r, s, alpha, n.color);
        if (!n.image.empty()) drawImage(dl, n, r, s, alpha);
        drawText(dl, n, r, s, alpha, text);
        break;
    case UiNodeType::Button: {
        // A colour left at alpha 0 is derived: a red of 0.5 becomes 0.6 when hovered and 0.52 when
        // pressed.
        const Vec4 hover = n.hoverColor.w > 0 ? n.hoverColor : raised(n.color, 0.1f);
        const Vec4 press = n.pressColor.w > 0 ? n.pressColor : raised(hover, -0.08f);
        const float h = clamp01(n.hover), e = 1 - (1 - h) * (1 - h) * (1 - h);
        // Press is blended over the hover result, so at 1 it shows the press colour whatever the
        // hover.
        drawBox(dl, n, r, s, alpha, mix(mix(n.color, hover, e), press, n.press));
        if (!n.image.empty()) drawImage(dl, n, r, s, alpha);
        drawText(dl, n, r, s, alpha, text);
        break;
    }
    case UiNodeType::Slider: {
        const float h = r.height();
        const float th = std::max(0.22f * h, 4.0f), mid = (r.top + r.bottom) / 2;
        // Shortened by half the height at both ends, so that the knob stays inside the node at 0
        // and at full value.
        const UiRect track{r.left + h / 2, mid - th / 2, r.right - h / 2, mid + th / 2};
        // drawBox takes its style from a node, so a copy is changed and the laid-out node stays as
        // it is.
        UiNode copy = n;
        copy.children.clear();
        // Divided by the scale because drawBox multiplies by it again; the ends come out fully
        // round.
        copy.radius = th / 2 / std::max(s, 0.001f);
        copy.shadow = 0;
        copy.image.clear();
        drawBox(dl, copy, track, s, alpha, n.color.w > 0 ? n.color : Vec4{1, 1, 1, 0.15f});
        copy.border = 0;
        UiRect fill = track;
        fill.right = track.left + (track.right - track.left) * f;
        drawBox(dl, copy, fill, s, alpha, n.fillColor);
        const ImVec2 knob = uiTransformPoint(fill.right, mid);
        const float kr = uiTransformScale() * (0.36f + 0.04f * n.hover) * h;
        dl->AddCircleFilled({knob.x, knob.y + 0.12f * kr}, kr, guiColorU32(0, 0, 0, clamp01(alpha * 0.3f)), 32);
        dl->AddCircleFilled(knob, kr, colorWithAlpha(n.textColor, alpha), 32);
        drawText(dl, n, r, s, alpha, text);
        break;
    }
    case UiNodeType::Checkbox: {
        const float h = r.height();
        UiNode copy = n;
        copy.children.clear();
        copy.radius = n.radius > 0 ? n.radius : 6;
        copy.image.clear();
        const Vec4 box = n.color.w > 0 ? raised(n.color, 0.08f * n.hover) : Vec4{1, 1, 1, 0.15f};
        drawBox(dl, copy, {r.left, r.top, r.left + h, r.bottom}, s, alpha, box);
        // A bound number serves as the state: 0 is unchecked, 1 is checked.
        if (value > 0.5) {
            // The tick is given as fractions of the box height. Each point is transformed here
            // because the draw list takes final positions.
            const ImVec2 pts[3] = {uiTransformPoint(r.left + 0.24f * h, r.top + 0.52f * h),
                                   uiTransformPoint(r.left + 0.43f * h, r.top + 0.72f * h),
                                   uiTransformPoint(r.left + 0.78f * h, r.top + 0.30f * h)};
            dl->AddPolyline(pts, 3, colorWithAlpha(n.fillColor, alpha), 0, uiTransformScale() * 0.12f * h);
        }
        UiNode label = copy;
        // The label is aligned left whatever the node asks, and starts 0.35 of the height past the
        // box.
        label.alignH = 0;
        drawText(dl, label, {r.left + 1.35f * h, r.top, r.right, r.bottom}, s, alpha, text);
        break;
    }
    case UiNodeType::ProgressBar: {
        drawBox(dl, n, r, s, alpha, n.color);
        // Takes s alone, since drawBox applies the animation scale to the whole rectangle.
        const float inset = s * n.border;
        UiRect fill{r.left + inset, r.top + inset, r.right - inset, r.bottom - inset};
        // A vertical bar fills from the bottom up.
        if (n.vertical) fill.top = fill.bottom - (fill.bottom - fill.top) * f;
        else fill.right = fill.left + (fill.right - fill.left) * f;
        if (f > 0.001f) {
            UiNode copy = n;
            copy.children.clear();
            copy.border = 0;
            copy.shadow = 0;
            // Without this a gradient meant for the background would colour the fill as well.
            copy.color2 = {0, 0, 0, 0};
            copy.image.clear();
            drawBox(dl, copy, fill, s, alpha, n.fillColor);
        }
        drawText(dl, n, r, s, alpha, text);
        break;
    }
    }
    // Drawn after their parent, hence over it, and with its faded alpha. They are not clipped to
    // its rectangle.
    for (UiNode& child : n.children) drawNode(dl, child, s, alpha, time, local);
    t_stack.resize(mark);
}

UiNode* UiSystem::drawPreview(ImDrawList* dl, UiDocument& doc, const UiRect& R, float time, const UiNode* selected) {
    const float s = doc.scale(R.width(), R.height());
    doc.root.layout(R, s);
    drawNode(dl, doc.root, s, 1, time, nullptr);
    UiNode* hit = nullptr;
    const ImVec2 m = ImGui::GetIO().MousePos;
    if (m.x >= R.left && m.x < R.right && m.y >= R.top && m.y < R.bottom) {
        std::vector<UiNode*> stack{&doc.root};
        while (!stack.empty()) {
            UiNode* n = stack.back();
            stack.pop_back();
            if (!n->visible) continue;
            // Nodes are visited in drawing order, so the last match is the topmost. Children are
            // tested even when the mouse is outside their parent, as they may stick out of it. The
            // laid-out rectangles are used, without animation or hover scaling.
            if (m.x >= n->rect.left && m.x < n->rect.right && m.y >= n->rect.top && m.y < n->rect.bottom) hit = n;
            for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(&*it);
        }
    }
    if (selected) {
        const ImU32 blue = IM_COL32(80, 170, 255, 255);
        // Up to date only if selected belongs to doc, whose rectangles were just set above.
        const UiRect& r = selected->rect;
        dl->AddRect({r.left - 1, r.top - 1}, {r.right + 1, r.bottom + 1}, blue, 0, 0, 2);
        dl->AddRectFilled({r.right - 5, r.bottom - 5}, {r.right + 5, r.bottom + 5}, blue);
    }
    return hit;
}

void UiSystem::drawWorldUi() {
    if (!m_services.camera) return;
    const UiRect target = targetRect();
    const float W = target.width(), H = target.height();
    Vec3 eye;
    Mat4 viewProj;
    if (!m_services.camera(W / (H > 1 ? H : 1), eye, viewProj)) return;
    struct Entry {
        float distance;
        Entity entity;
        float x, y;
    };
    std::vector<Entry> entries;
    m_world.each<UiWorldComponent>([&](Entity e, UiWorldComponent& c) {
        if (c.path.empty()) return;
        const Vec3 p = transformPoint(m_world.worldMatrix(e), c.offset);
        const Vec3 d{p.x - eye.x, p.y - eye.y, p.z - eye.z};
        const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (distance > c.maxDistance) return;
        const Vec4 clip = viewProj * Vec4{p.x, p.y, p.z, 1};
        // A point behind the camera would be mirrored onto the screen, and a w near 0 would throw
        // it far away.
        if (clip.w <= 0.01f) return;
        // Maps -1..1 to pixels of the target. Y is flipped, as 1 is the top in clip space.
        entries.push_back({distance, e, target.left + W * (0.5f + 0.5f * clip.x / clip.w),
                           target.top + H * (0.5f - 0.5f * clip.y / clip.w)});
    });
    // Farthest first, so that nearer interfaces are painted over those behind them.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.distance > b.distance; });
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    const float player = m_services.uiScale ? m_services.uiScale() : 1.0f;
    for (const Entry& entry : entries) {
        UiWorldComponent* c = m_world.tryGet<UiWorldComponent>(entry.entity);
        if (!c) continue;
        const std::shared_ptr<UiDocument> doc = loadDocument(c->path);
        if (!doc) continue;
        float scale = doc->scale(W, H) * c->scale * player;
        // Natural size at a distance of 10: at 20 it is halved, and at 2.5 the factor 4 is capped
        // to 3. The floor of 0.15 is reached near 67.
        if (!c->constantSize) scale *= std::clamp(10.0f / std::max(entry.distance, 0.5f), 0.15f, 3.0f);
        // Moved and laid out on a copy, so that the loaded document, held through a shared
        // pointer, keeps its own offsets.
        UiNode root = doc->root;
        const float w = (root.offsetMax.x - root.offsetMin.x) * scale, h = (root.offsetMax.y - root.offsetMin.y) * scale;
        // The root's own placement is removed and only its size kept. The rectangle below is
        // centred on the projected point and stands on it by its bottom edge.
        root.anchorMin = root.anchorMax = {0, 0};
        root.offsetMax = {root.offsetMax.x - root.offsetMin.x, root.offsetMax.y - root.offsetMin.y};
        root.offsetMin = {0, 0};
        root.layout({entry.x - w / 2, entry.y - h, entry.x + w / 2, entry.y}, scale);
        // Fades out over the last 4 units before maxDistance: 1 unit short of it the alpha is
        // 0.25. The fixed time of 10 shows entry animations finished if their delay and duration
        // add up to no more than that.
        drawNode(dl, root, scale, clamp01(0.25f * (c->maxDistance - entry.distance)), 10, &c->vars);
    }
}

void UiSystem::draw() {
    // Reset before the early returns, so the count is 0 when nothing is drawn.
    drawnElements = 0;
    const bool playing = m_services.playing && m_services.playing();
    if (!playing || !ImGui::GetCurrentContext()) return;
    if (screens.empty() && m_world.pool<UiWorldComponent>().dense.empty()) return;
    const UiRect target = targetRect();
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    // Must be matched by the pop at the end, so nothing between them may return. What is drawn
    // first lies lowest: world interfaces, then screens in list order, then the tooltip.
    dl->PushClipRect({target.left, target.top}, {target.right, target.bottom}, true);
    drawWorldUi();
    for (auto& screen : screens)
        drawNode(dl, screen->doc.root, screenScale(screen->doc, target), 1, screen->time, nullptr);
    drawTooltip(dl, target);
    dl->PopClipRect();
}

}  // namespace zv
