#pragma once
// UI documents (".zvui"): a tree of nodes describing one piece of game
// interface, with its reader and writer.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Math.h"

namespace zv {

struct UiVec2 {
    float x = 0, y = 0;
    bool operator==(const UiVec2&) const = default;
};

enum class UiNodeType : uint8_t { Panel = 0, Text, Image, Button, Slider, Checkbox, ProgressBar };
enum class UiLayout : uint8_t { Free = 0, Column, Row, Grid };
enum class UiImageFit : uint8_t { Stretch = 0, Contain, Cover, NineSlice };
enum class UiTransition : uint8_t { None = 0, Fade, SlideUp, SlideDown, SlideLeft, SlideRight, Zoom, Bounce };

struct UiRect {
    float left = 0, top = 0, right = 0, bottom = 0;
    float width() const { return right - left; }
    float height() const { return bottom - top; }
    bool operator==(const UiRect&) const = default;
};

struct UiNode {
    std::string id;
    UiNodeType type = UiNodeType::Panel;
    bool visible = true;
    float alpha = 1;
    UiVec2 anchorMin{0, 0};
    UiVec2 anchorMax{0, 0};
    UiVec2 offsetMin{0, 0};
    UiVec2 offsetMax{200, 60};
    Vec4 color{0, 0, 0, 0};
    Vec4 color2{0, 0, 0, 0};  // alpha above 0: vertical gradient from color
    float radius = 0;
    float border = 0;
    Vec4 borderColor{1, 1, 1, 0.3f};
    float shadow = 0;
    Vec4 hoverColor{0, 0, 0, 0};  // alpha 0: derived from color
    Vec4 pressColor{0, 0, 0, 0};  // alpha 0: derived from the hover colour
    float hoverScale = 1;
    std::string text;
    std::string font = "jeu";  // "texte", "titre" or any other name
    float fontSize = 30;
    Vec4 textColor{1, 1, 1, 1};
    uint8_t alignH = 1;  // 0 left, 2 right, otherwise centred
    uint8_t alignV = 1;  // 0 top, 2 bottom, otherwise centred
    bool wrap = false;
    bool textShadow = true;
    float outline = 0;
    Vec4 outlineColor{0, 0, 0, 1};
    std::string image;
    UiImageFit imageMode = UiImageFit::Stretch;
    float slice = 16;
    Vec4 tint{1, 1, 1, 1};
    std::string action;
    std::string sound;
    std::string tooltip;
    float value = 0.5f;
    float min = 0;
    float max = 1;
    float step = 0;
    std::string bind;
    Vec4 fillColor{0.25f, 0.6f, 1, 1};
    bool vertical = false;
    UiLayout layoutMode = UiLayout::Free;  // JSON "layout"; the name layout() is the method
    float spacing = 8;
    Vec4 padding{0, 0, 0, 0};  // left, top, right, bottom
    int32_t columns = 3;
    UiVec2 cell{120, 120};
    UiTransition anim = UiTransition::None;
    float animDuration = 0.3f;
    float animDelay = 0;
    std::vector<UiNode> children;

    // Run-time state, never stored.
    UiRect rect;
    float hover = 0;
    float press = 0;
    bool pressed = false;

    // The first node in pre-order whose id is exactly id; null when none.
    UiNode* find(const std::string& id);
    const UiNode* find(const std::string& id) const;
    // Sets rect of this node and every descendant (layout rules of each container).
    void layout(const UiRect& parent, float scale);
};

struct UiDocument {
    UiVec2 reference{1920, 1080};  // each at least 64
    float match = 1;             // 1 follows the height, 0 the width
    bool modal = false;
    bool pause = false;
    int32_t layer = 0;
    bool closeOnEscape = false;
    UiNode root;

    // The canvas scale for a target of that size in pixels.
    float scale(float width, float height) const;
};

// Beyond these a document is refused: nothing read, laid out or drawn can
// then recurse deeper than the stack allows or grow without bound.
inline constexpr int kUiMaxDepth = 128;
inline constexpr size_t kUiMaxNodes = 100000;

// Thrown, with a French text naming the member or the limit, for a document
// that cannot be read whole: a member of the wrong kind refuses the whole
// document, as the loader then reports it unreadable.
struct UiDocumentError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A ".zvui" file's text, parsed under kGameDocumentLimits (16 Mio, 262 144
// values, 65 536 bytes in one text) and read; throws UiDocumentError.
UiDocument parseUiDocumentText(std::string_view text);
UiDocument parseUiDocument(const nlohmann::json& j);
void readUiDocument(const nlohmann::json& j, UiDocument& doc);
UiNode parseUiNode(const nlohmann::json& j);
void readUiNode(const nlohmann::json& j, UiNode& node);
nlohmann::json writeUiDocument(const UiDocument& doc);
void writeUiNode(nlohmann::json& j, const UiNode& node);

UiVec2 jsonVec2(const nlohmann::json& j, const char* key, UiVec2 fallback);
Vec4 jsonVec4(const nlohmann::json& j, const char* key, Vec4 fallback);
nlohmann::json vec2ToJson(UiVec2 v);
nlohmann::json vec4ToJson(const Vec4& v);

}  // namespace zv
