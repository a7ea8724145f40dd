/*
 * Turns a tree of nodes into rectangles, from the root down: a node's rect must be final before
 * its children are placed in its padded content area. UiNode::layout places a node by its anchors
 * and offsets, while layoutChildren gives the visible children of a row, column or grid a slot
 * instead. The scale multiplies offsets, padding, spacing and cell sizes, but not the anchors,
 * which are fractions of the parent.
 */
#include "ui/UiDocument.h"

namespace zv {
namespace {

UiRect content(const UiRect& r, const Vec4& padding, float s) {
    return {r.left + s * padding.x, r.top + s * padding.y, r.right - s * padding.z, r.bottom - s * padding.w};
}

void layoutChildren(UiNode& node, const UiRect& c, float s) {
    if (node.layoutMode == UiLayout::Free) {
        for (UiNode& child : node.children) child.layout(c, s);
        return;
    }
    const int columns = node.columns < 1 ? 1 : node.columns;
    float cursor = node.layoutMode == UiLayout::Row ? c.left : c.top;
    int k = 0;
    for (UiNode& child : node.children) {
        if (!child.visible) {
            child.layout(c, s);  // takes no place
            continue;
        }
        // In a row or column the offsets count only as a size; their position is ignored.
        const float w = s * (child.offsetMax.x - child.offsetMin.x);
        const float h = s * (child.offsetMax.y - child.offsetMin.y);
        UiRect slot;
        switch (node.layoutMode) {
        case UiLayout::Column:
            slot.top = cursor;
            slot.bottom = cursor + h;
            // Equal anchors align the child: 100 wide in a content 300 wide, anchor 0.5 puts it
            // 100 from the left. Different anchors stretch it over the full width.
            if (child.anchorMin.x == child.anchorMax.x) {
                slot.left = c.left + (c.right - c.left - w) * child.anchorMin.x;
                slot.right = slot.left + w;
            } else {
                slot.left = c.left;
                slot.right = c.right;
            }
            cursor = slot.bottom + s * node.spacing;
            break;
        case UiLayout::Row:
            slot.left = cursor;
            slot.right = cursor + w;
            if (child.anchorMin.y == child.anchorMax.y) {
                slot.top = c.top + (c.bottom - c.top - h) * child.anchorMin.y;
                slot.bottom = slot.top + h;
            } else {
                slot.top = c.top;
                slot.bottom = c.bottom;
            }
            cursor = slot.right + s * node.spacing;
            break;
        default: {  // grid: the child's own size is ignored
            const float g = node.spacing;
            // With 3 columns, k = 4 lands in column 1 of row 1; k skips hidden children, so they
            // leave no hole.
            slot.left = c.left + (node.cell.x + g) * static_cast<float>(k % columns) * s;
            slot.top = c.top + (node.cell.y + g) * static_cast<float>(k / columns) * s;
            slot.right = slot.left + node.cell.x * s;
            slot.bottom = slot.top + node.cell.y * s;
            break;
        }
        }
        child.rect = slot;
        ++k;
        // Not child.layout(), which would overwrite the slot with a rect made from the anchors.
        layoutChildren(child, content(slot, child.padding, s), s);
    }
}

}  // namespace

void UiNode::layout(const UiRect& p, float s) {
    const float pw = p.right - p.left, ph = p.bottom - p.top;
    rect.left = p.left + pw * anchorMin.x + s * offsetMin.x;
    rect.top = p.top + ph * anchorMin.y + s * offsetMin.y;
    rect.right = p.left + pw * anchorMax.x + s * offsetMax.x;
    rect.bottom = p.top + ph * anchorMax.y + s * offsetMax.y;
    // Offsets that cross collapse the node to zero width at its left edge, where no pointer can
    // hit it.
    if (rect.left > rect.right) rect.right = rect.left;
    if (rect.top > rect.bottom) rect.bottom = rect.top;
    layoutChildren(*this, content(rect, padding, s), s);
}

}  // namespace zv
