// Pointer, keyboard and gamepad interaction with the widgets of open screens.
#include <algorithm>
#include <climits>
#include <cmath>

#include <cfloat>

#include <imgui.h>

#include "ui/GuiColor.h"
#include "ui/UiSystem.h"

namespace zv {
namespace {

constexpr uint16_t kPadUp = 0x0001, kPadDown = 0x0002, kPadLeft = 0x0004, kPadRight = 0x0008, kPadA = 0x1000;

bool isWidget(UiNodeType type) {
    return type == UiNodeType::Button || type == UiNodeType::Slider || type == UiNodeType::Checkbox;
}

// Left and top inclusive, right and bottom exclusive.
bool contains(const UiRect& r, UiVec2 p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

}  // namespace

// Depth first, a parent before its children, so a nested widget comes later in the list and wins
// the backward hit test in handleInput. An invisible node drops its whole subtree. The entries are
// raw pointers into the screen's tree.
void UiSystem::collectWidgets(UiNode& node, Screen& screen, std::vector<WidgetEntry>& list) {
    if (!node.visible) return;
    if (isWidget(node.type)) list.push_back({&node, &screen});
    for (UiNode& child : node.children) collectWidgets(child, screen, list);
}

double UiSystem::currentValue(const UiNode& node) const {
    return node.bind.empty() ? static_cast<double>(node.value) : number(node.bind, static_cast<double>(node.value));
}

void UiSystem::setSliderValue(Screen& screen, UiNode& node, float x) {
    // A reversed slider has min above max, and std::clamp needs its bounds in order.
    const float lo = std::min(node.min, node.max), hi = std::max(node.min, node.max);
    // std::clamp lets a NaN through, so it is stopped here before it can reach the variable.
    if (!std::isfinite(x)) return;
    x = std::clamp(x, lo, hi);
    if (node.step > 0) {
        // Steps count from min, not from zero: with min 1 and step 2, x = 3.8 gives 1 + 2 *
        // round(1.4) = 3.
        x = node.min + node.step * std::round((x - node.min) / node.step);
        // Snapping may step past the end (0.6 steps on 0..1 give 1.2): the value stays within the range.
        x = std::clamp(x, lo, hi);
    }
    // handleInput calls this every frame while a slider is held; without this test each of those
    // frames would send a "change".
    if (std::fabs(static_cast<double>(x) - currentValue(node)) < 1e-6) return;
    node.value = x;
    if (!node.bind.empty()) setVar(node.bind, static_cast<double>(x));
    notify(screen.path, node, "change", x);
}

void UiSystem::activate(Screen& screen, UiNode& node) {
    const std::string sound = !node.sound.empty() ? node.sound : (m_services.clickSound ? m_services.clickSound() : "");
    if (!sound.empty() && m_services.playSound) m_services.playSound(sound);
    if (node.type == UiNodeType::Checkbox) {
        // Above 0.5 counts as checked, so a bound number of 0.7 turns to 0. The variable then
        // holds a boolean, which number() reads back as 1 or 0.
        const float next = currentValue(node) > 0.5 ? 0.0f : 1.0f;
        node.value = next;
        if (!node.bind.empty()) setVar(node.bind, next > 0.5f);
        notify(screen.path, node, "change", next);
    } else if (node.type == UiNodeType::Button) {
        // The action may close this screen: keep what it needs.
        const std::string action = node.action;
        notify(screen.path, node, "click", 0);
        runAction(screen, action);
    }
}

// Needs rects laid out for this frame, which update() sees to. Focus and confirm run before the
// mouse press, so a confirmed action that destroys screens ends the frame's input.
void UiSystem::handleInput(float dt, const UiRect& target) {
    if (!m_services.input) return;
    const UiInput in = m_services.input();
    // Widgets are held by raw pointer from here on. closeAll() and reload() raise this counter, so
    // each call that can reach them is followed by a comparison and a return. close() merely
    // queues, and open() leaves the existing Screen objects in place.
    const uint64_t epoch = m_screensEpoch;

    // The topmost modal screen; screens below its layer take no input.
    Screen* modal = nullptr;
    // Of two modal screens on one layer the later in the list wins. With a modal on layer 5, a
    // screen on layer 3 gets no input, while one on 5 or 7 still does.
    for (auto& s : screens)
        if (s->doc.root.visible && s->doc.modal && (!modal || s->doc.layer >= modal->doc.layer)) modal = s.get();
    const int32_t minLayer = modal ? modal->doc.layer : INT32_MIN;
    std::vector<WidgetEntry>& widgets = m_widgets;
    widgets.clear();
    for (auto& s : screens)
        if (s->doc.layer >= minLayer && s->doc.root.visible) collectWidgets(s->doc.root, *s, widgets);

    const WidgetEntry* hovered = nullptr;
    if (contains(target, in.mouse) && !in.cursorLocked && !in.pointerBlocked) {
        // Backward, since screens are sorted by rising layer: the first hit is the topmost, and no
        // other widget is hovered.
        for (auto it = widgets.rbegin(); it != widgets.rend(); ++it) {
            if (contains(it->node->rect, in.mouse)) {
                hovered = &*it;
                break;
            }
        }
    }
    pointerOverWidget = hovered != nullptr;
    m_pointer = in.mouse;
    if (!hovered || hovered->node->tooltip.empty()) {
        // Forgetting the node makes the next tooltip start its delay from zero, even on return to
        // the same widget.
        m_tooltipNode = nullptr;
        m_tooltip.clear();
    } else {
        if (hovered->node != m_tooltipNode) m_tooltipTime = 0;
        m_tooltipNode = hovered->node;
        m_tooltipTime += dt;
        m_tooltip = hovered->node->tooltip;
    }

    UiNode* focused = nullptr;
    if (modal) {
        std::vector<UiNode*> focusList;
        for (const WidgetEntry& w : widgets)
            if (w.screen == modal) focusList.push_back(w.node);
        if (!focusList.empty()) {
            const int32_t count = static_cast<int32_t>(focusList.size());
            int32_t& focus = modal->focus;
            // Only a moving mouse takes the focus, else a resting pointer would undo each step
            // made with keys or pad.
            const bool mouseMoved = in.mouseDelta.x != 0 || in.mouseDelta.y != 0;
            if (hovered && hovered->screen == modal && mouseMoved)
                focus = static_cast<int32_t>(std::find(focusList.begin(), focusList.end(), hovered->node) -
                                             focusList.begin());
            int v = 0, h = 0;
            if (in.up || (in.padPressed & kPadUp)) v = -1;
            if (in.down || (in.padPressed & kPadDown) || in.tab) v = 1;
            if (in.left || (in.padPressed & kPadLeft)) h = -1;
            if (in.right || (in.padPressed & kPadRight)) h = 1;
            const bool stickOut = std::fabs(in.stickX) > 0.6f || std::fabs(in.stickY) > 0.6f;
            // The latch makes one push one step: a stick held at 0.9 moves once, and again only
            // after both axes fall to 0.6 or less.
            if (stickOut && !stickLatch) {
                if (std::fabs(in.stickY) > std::fabs(in.stickX)) v = in.stickY > 0 ? -1 : 1;
                else h = in.stickX > 0 ? 1 : -1;
            }
            stickLatch = stickOut;
            if (focus >= count) focus = -1;
            UiNode* current = focus >= 0 ? focusList[static_cast<size_t>(focus)] : nullptr;
            // Left and right belong to a focused slider and change its value instead of moving the
            // focus.
            if (current && current->type == UiNodeType::Slider && h != 0) {
                const float step = current->step > 0 ? current->step : (current->max - current->min) * 0.05f;
                setSliderValue(*modal, *current, static_cast<float>(currentValue(*current)) + static_cast<float>(h) * step);
                if (epoch != m_screensEpoch) return;
            } else if (v != 0 || h != 0) {
                if (!current) {
                    focus = 0;
                } else {
                    const float cx = 0.5f * (current->rect.left + current->rect.right);
                    const float cy = 0.5f * (current->rect.top + current->rect.bottom);
                    int32_t best = -1;
                    float bestScore = 0;
                    for (int32_t i = 0; i < count; ++i) {
                        const UiRect& r = focusList[static_cast<size_t>(i)]->rect;
                        const float dx = 0.5f * (r.left + r.right) - cx, dy = 0.5f * (r.top + r.bottom) - cy;
                        // p is the distance along the wanted direction; sideways offset costs 2.5
                        // times as much. Moving down, a widget 40 straight below scores 40 and
                        // beats one 20 below but 30 aside, at 75 + 20 = 95.
                        const float p = static_cast<float>(v) * dy + static_cast<float>(h) * dx;
                        // Drops the current widget itself, at p = 0, and those behind or level
                        // with it.
                        if (p <= 1) continue;
                        const float score = (h != 0 ? 2.5f * std::fabs(dy) : 2.5f * std::fabs(dx)) + p;
                        if (best < 0 || score < bestScore) {
                            best = i;
                            bestScore = score;
                        }
                    }
                    // With nothing further that way, up and down wrap in list order: of 4 widgets,
                    // down from 3 gives (4 + 3 + 1) % 4 = 0. Left and right stay put.
                    if (best >= 0) focus = best;
                    else if (v != 0) focus = (count + focus + v) % count;
                }
            }
            if (focus >= 0) {
                focused = focusList[static_cast<size_t>(focus)];
                const bool confirm = in.enter || (in.padPressed & kPadA) ||
                                     (in.space && focused->type != UiNodeType::Slider);
                if (confirm) {
                    activate(*modal, *focused);
                    // The action closed or replaced screens: their widgets are gone.
                    if (epoch != m_screensEpoch) return;
                }
            }
        }
    }

    // Animation and mouse press, each widget once.
    const UiNode* hoveredNode = hovered ? hovered->node : nullptr;
    for (size_t i = 0; i < widgets.size(); ++i) {
        UiNode& node = *widgets[i].node;
        Screen& screen = *widgets[i].screen;
        const bool lit = &node == hoveredNode || &node == focused;
        node.hover = std::clamp(node.hover + (lit ? 8.0f : -8.0f) * dt, 0.0f, 1.0f);
        if (&node == hoveredNode && in.clicked) node.pressed = true;
        // pressed outlives the hover, so a slider keeps following the mouse after it slides off
        // the widget.
        if (node.pressed) {
            node.press = 1;
            if (node.type == UiNodeType::Slider) {
                const float height = node.rect.height();
                // The track is inset by half the height at both ends: a slider at left 0, 200 wide
                // and 20 high, has start 10 and travel 180, so the mouse at 100 gives t = 0.5. The
                // floor of 1 below avoids dividing by zero.
                const float start = node.rect.left + 0.5f * height, travel = node.rect.width() - height;
                const float t = std::clamp((in.mouse.x - start) / std::max(travel, 1.0f), 0.0f, 1.0f);
                setSliderValue(screen, node, node.min + (node.max - node.min) * t);
                if (epoch != m_screensEpoch) return;
            }
            if (!in.mouseDown) {
                // Cleared before activate(), after which the node may no longer exist. A press and
                // release within one frame still gets here.
                node.pressed = false;
                // A click counts when the button is released over the widget it went down on.
                if (&node == hoveredNode && node.type != UiNodeType::Slider) {
                    activate(screen, node);
                    if (epoch != m_screensEpoch) return;
                }
            }
        } else {
            node.press = std::max(0.0f, node.press - 10.0f * dt);
        }
    }
}

void UiSystem::drawTooltip(ImDrawList* dl, const UiRect& target) {
    // Half a second under the pointer, and only while it still is.
    if (m_tooltip.empty() || m_tooltipTime < 0.5f || !pointerOverWidget) return;
    const TextResolver resolver = m_services.translate ? TextResolver(m_services.translate) : TextResolver();
    const std::string text = substituteText(m_tooltip, vars, nullptr, resolver);
    ImFont* font = ImGui::GetFont();
    if (m_services.fonts && m_services.fonts().menu) font = m_services.fonts().menu;
    const float scale = m_services.uiScale ? m_services.uiScale() : 1.0f;
    // 20 at a target height of 1000, held between 12 and 40 before the player's scale: height 1500
    // gives 30.
    const float size = 20 * std::clamp(target.height() / 1000.0f, 0.6f, 2.0f) * scale, pad = 0.4f * size;
    // Measured with the same wrap width that AddText gets below; a different one would let the
    // text outgrow its box.
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 24 * size, text.c_str());
    // Below right of the pointer, kept inside the target.
    const float x = std::clamp(m_pointer.x + 16, target.left, std::max(target.left, target.right - extent.x - 2 * pad));
    // As for x, the inner max keeps the bounds in order when the tooltip is larger than the
    // target; it then sits at the top edge.
    const float y = std::clamp(m_pointer.y + 20, target.top, std::max(target.top, target.bottom - extent.y - 2 * pad));
    dl->AddRectFilled({x, y}, {x + extent.x + 2 * pad, y + extent.y + 2 * pad}, guiColorU32(0.05f, 0.06f, 0.08f, 0.92f),
                      0.3f * size);
    dl->AddText(font, size, {x + pad, y + pad}, guiColorU32(1, 1, 1, 1), text.c_str(), nullptr, 24 * size);
}

}  // namespace zv
