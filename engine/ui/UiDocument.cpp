/*
 * Converts UI documents between JSON and a tree of nodes, finds nodes by id and computes the
 * canvas scale. Text is parsed under size limits, then the document's members are read, then the
 * root and its children recursively under one shared node count. Reading overlays what a node
 * already holds, and writing skips most members equal to those of a default-built node, so both
 * directions rely on the same defaults. A number, boolean or text member of the wrong kind throws
 * UiDocumentError and abandons the read.
 */
#include "ui/UiDocument.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include <fmt/format.h>

#include "core/JsonRead.h"

namespace zv {

using json = nlohmann::json;

namespace {

[[noreturn]] void wrongKind(const char* key, const char* expected) {
    throw UiDocumentError(fmt::format("« {} » n'est pas {}", key, expected));
}

// Numbers are taken as the JSON library converts them, booleans included.
bool isNumeric(const json& v) { return v.is_number() || v.is_boolean(); }

// An integer member, saturated to 64 bits: a float such as 1e300 must never
// reach an integer conversion unchecked.
int64_t integerOf(const json& v, const char* key) {
    if (!isNumeric(v)) wrongKind(key, "un nombre");
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // NaN would fail both comparisons below and reach the cast.
        if (std::isnan(d)) return 0;
        // The bounds sit just inside the 64-bit range of about 9.22e18, so what reaches the cast
        // fits. The fraction is dropped: -2.7 gives -2.
        return d <= -9.2e18 ? INT64_MIN : d >= 9.2e18 ? INT64_MAX : static_cast<int64_t>(d);
    }
    // An unsigned value may exceed the signed range; it is capped there instead of turning
    // negative.
    if (v.is_number_unsigned()) return static_cast<int64_t>(std::min<uint64_t>(v.get<uint64_t>(), INT64_MAX));
    // Signed integers and booleans end here, true giving 1.
    return v.get<int64_t>();
}

float floatOf(const json& v, const char* key) {
    if (!isNumeric(v)) wrongKind(key, "un nombre");
    return v.get<float>();
}

// The type of the field decides which JSON kinds are accepted. An absent member leaves the field
// untouched, while a present one of the wrong kind, null included, throws. A type without a branch
// of its own falls into the text case, so a new numeric type needs its own branch.
template <typename T>
void readValue(const json& j, const char* key, T& out) {
    auto it = j.find(key);
    if (it == j.end()) return;
    if constexpr (std::is_same_v<T, int32_t>)
        out = static_cast<int32_t>(std::clamp<int64_t>(integerOf(*it, key), INT32_MIN, INT32_MAX));
    else if constexpr (std::is_same_v<T, uint8_t>)
        out = static_cast<uint8_t>(static_cast<uint64_t>(integerOf(*it, key)));  // kept as stored, not clamped
    else if constexpr (std::is_same_v<T, float>)
        out = floatOf(*it, key);
    else if constexpr (std::is_same_v<T, bool>) {
        // Stricter than the numbers: 1 is refused here, although true is accepted where a number
        // is expected.
        if (!it->is_boolean()) wrongKind(key, "un booléen");
        out = it->get<bool>();
    } else {
        if (!it->is_string()) wrongKind(key, "un texte");
        out = it->get_ref<const std::string&>();
    }
}

// Enumerations: an integer, clamped to the top value on either side.
template <typename E>
void readEnum(const json& j, const char* key, E& out, int64_t top) {
    auto it = j.find(key);
    if (it == j.end()) return;
    const int64_t v = integerOf(*it, key);
    // The test is made on 64 bits, before narrowing, so 257 cannot pass for 1. With a top of 6,
    // both -1 and 9 give 6.
    out = static_cast<E>(v < 0 || v > top ? top : v);
}

// Compared exactly, so a colour that differs from the default by the least amount is still
// written.
bool differs(const Vec4& a, const Vec4& b) { return a.x != b.x || a.y != b.y || a.z != b.z || a.w != b.w; }

// Counts nodes as they are read so the limits hold before anything is built.
struct ReadBudget {
    // Counts the whole tree, not one level, since the same object is passed down by reference.
    size_t nodes = 0;
};

void readNode(const json& j, UiNode& n, int depth, ReadBudget& budget);

void readChildren(const json& j, UiNode& n, int depth, ReadBudget& budget) {
    // Cleared before the member is looked for: unlike the other fields, old children do not
    // survive a JSON that names none.
    n.children.clear();
    auto it = j.find("children");
    if (it == j.end() || !it->is_array()) return;
    // The root is at depth 0, so a node at depth 128 is accepted but a children array on it, even
    // an empty one, is refused. Testing before the loop stops the recursion before it goes deeper.
    if (depth + 1 > kUiMaxDepth)
        throw UiDocumentError("plus de " + std::to_string(kUiMaxDepth) + " niveaux de nœuds");
    n.children.reserve(it->size());
    for (const json& c : *it) {
        UiNode child;
        readNode(c, child, depth + 1, budget);
        n.children.push_back(std::move(child));
    }
}

void readNode(const json& j, UiNode& n, int depth, ReadBudget& budget) {
    // Counted before anything else is looked at, so node 100001 is refused without its members
    // being read.
    if (++budget.nodes > kUiMaxNodes) throw UiDocumentError("plus de " + std::to_string(kUiMaxNodes) + " nœuds");
    if (!j.is_object()) throw UiDocumentError("nœud qui n'est pas un objet");
    readValue(j, "id", n.id);
    // The last argument is the highest enumerator, here ProgressBar. A type added to the
    // enumeration is read as 6 until this number is raised too, and the same holds for the other
    // readEnum calls.
    readEnum(j, "type", n.type, 6);
    readValue(j, "visible", n.visible);
    readValue(j, "alpha", n.alpha);
    n.anchorMin = jsonVec2(j, "anchorMin", n.anchorMin);
    n.anchorMax = jsonVec2(j, "anchorMax", n.anchorMax);
    n.offsetMin = jsonVec2(j, "offsetMin", n.offsetMin);
    n.offsetMax = jsonVec2(j, "offsetMax", n.offsetMax);
    n.color = jsonVec4(j, "color", n.color);
    n.color2 = jsonVec4(j, "color2", n.color2);
    readValue(j, "radius", n.radius);
    readValue(j, "border", n.border);
    n.borderColor = jsonVec4(j, "borderColor", n.borderColor);
    readValue(j, "shadow", n.shadow);
    n.hoverColor = jsonVec4(j, "hoverColor", n.hoverColor);
    n.pressColor = jsonVec4(j, "pressColor", n.pressColor);
    readValue(j, "hoverScale", n.hoverScale);
    readValue(j, "text", n.text);
    readValue(j, "font", n.font);
    readValue(j, "fontSize", n.fontSize);
    n.textColor = jsonVec4(j, "textColor", n.textColor);
    // Wraps modulo 256: -1 is stored as 255, which the drawing code treats as centred, while 258
    // becomes 2 and aligns right.
    readValue(j, "alignH", n.alignH);
    readValue(j, "alignV", n.alignV);
    readValue(j, "wrap", n.wrap);
    readValue(j, "textShadow", n.textShadow);
    readValue(j, "outline", n.outline);
    n.outlineColor = jsonVec4(j, "outlineColor", n.outlineColor);
    readValue(j, "image", n.image);
    readEnum(j, "imageMode", n.imageMode, 3);
    readValue(j, "slice", n.slice);
    n.tint = jsonVec4(j, "tint", n.tint);
    readValue(j, "action", n.action);
    readValue(j, "sound", n.sound);
    readValue(j, "tooltip", n.tooltip);
    readValue(j, "value", n.value);
    readValue(j, "min", n.min);
    readValue(j, "max", n.max);
    readValue(j, "step", n.step);
    readValue(j, "bind", n.bind);
    n.fillColor = jsonVec4(j, "fillColor", n.fillColor);
    readValue(j, "vertical", n.vertical);
    readEnum(j, "layout", n.layoutMode, 3);
    readValue(j, "spacing", n.spacing);
    n.padding = jsonVec4(j, "padding", n.padding);
    readValue(j, "columns", n.columns);
    // Files giving 0 or a negative number get one column, so a grid read from JSON has at least
    // one.
    n.columns = std::max(n.columns, 1);
    n.cell = jsonVec2(j, "cell", n.cell);
    readEnum(j, "anim", n.anim, 7);
    readValue(j, "animDuration", n.animDuration);
    readValue(j, "animDelay", n.animDelay);
    readChildren(j, n, depth, budget);
}

template <typename T>
void writeIfChanged(json& j, const char* key, T value, T fallback) {
    if (value != fallback) j[key] = value;
}

void writeColor(json& j, const char* key, const Vec4& v, const Vec4& fallback) {
    if (differs(v, fallback)) j[key] = vec4ToJson(v);
}

void writeText(json& j, const char* key, const std::string& s) {
    if (!s.empty()) j[key] = s;
}

void writeNode(json& j, const UiNode& n, int depth) {
    // The reader's own depth limit, so a deeper tree built in memory is refused instead of being
    // saved as a document that could not be read back.
    if (depth > kUiMaxDepth) throw UiDocumentError("plus de " + std::to_string(kUiMaxDepth) + " niveaux de nœuds");
    // The reference for what may be left out. A skipped member comes back as the default of the
    // day, so changing a default in UiNode changes what saved files mean.
    static const UiNode d;
    j = json::object();
    // This member and the next five are written even at their defaults, so a changed default does
    // not reach them in saved files.
    j["id"] = n.id;
    j["type"] = static_cast<unsigned>(n.type);
    j["anchorMin"] = vec2ToJson(n.anchorMin);
    j["anchorMax"] = vec2ToJson(n.anchorMax);
    j["offsetMin"] = vec2ToJson(n.offsetMin);
    j["offsetMax"] = vec2ToJson(n.offsetMax);
    if (!n.visible) j["visible"] = false;
    writeIfChanged(j, "alpha", n.alpha, d.alpha);
    writeColor(j, "color", n.color, d.color);
    writeColor(j, "color2", n.color2, d.color2);
    writeIfChanged(j, "radius", n.radius, d.radius);
    writeIfChanged(j, "border", n.border, d.border);
    writeColor(j, "borderColor", n.borderColor, d.borderColor);
    writeIfChanged(j, "shadow", n.shadow, d.shadow);
    writeColor(j, "hoverColor", n.hoverColor, d.hoverColor);
    writeColor(j, "pressColor", n.pressColor, d.pressColor);
    writeIfChanged(j, "hoverScale", n.hoverScale, d.hoverScale);
    writeText(j, "text", n.text);
    // Tested against the default and not for emptiness: the default is "jeu", so an empty name has
    // to be written to survive a reload.
    if (n.font != d.font) j["font"] = n.font;
    writeIfChanged(j, "fontSize", n.fontSize, d.fontSize);
    writeColor(j, "textColor", n.textColor, d.textColor);
    // The default is spelled out here, as it is for alignV, visible, wrap, textShadow and
    // vertical. A new default in UiNode must be repeated in these tests, or a value would be
    // dropped and read back as another.
    if (n.alignH != 1) j["alignH"] = static_cast<unsigned>(n.alignH);
    if (n.alignV != 1) j["alignV"] = static_cast<unsigned>(n.alignV);
    if (n.wrap) j["wrap"] = true;
    if (!n.textShadow) j["textShadow"] = false;
    writeIfChanged(j, "outline", n.outline, d.outline);
    writeColor(j, "outlineColor", n.outlineColor, d.outlineColor);
    writeText(j, "image", n.image);
    if (n.imageMode != d.imageMode) j["imageMode"] = static_cast<int>(n.imageMode);
    writeIfChanged(j, "slice", n.slice, d.slice);
    writeColor(j, "tint", n.tint, d.tint);
    writeText(j, "action", n.action);
    writeText(j, "sound", n.sound);
    writeText(j, "tooltip", n.tooltip);
    writeIfChanged(j, "value", n.value, d.value);
    writeIfChanged(j, "min", n.min, d.min);
    writeIfChanged(j, "max", n.max, d.max);
    writeIfChanged(j, "step", n.step, d.step);
    writeText(j, "bind", n.bind);
    writeColor(j, "fillColor", n.fillColor, d.fillColor);
    if (n.vertical) j["vertical"] = true;
    if (n.layoutMode != d.layoutMode) j["layout"] = static_cast<int>(n.layoutMode);
    writeIfChanged(j, "spacing", n.spacing, d.spacing);
    // Not a colour, but four floats in a Vec4 are all the helper needs.
    writeColor(j, "padding", n.padding, d.padding);
    if (n.columns != d.columns) j["columns"] = n.columns;
    if (!(n.cell == d.cell)) j["cell"] = vec2ToJson(n.cell);
    if (n.anim != d.anim) j["anim"] = static_cast<int>(n.anim);
    writeIfChanged(j, "animDuration", n.animDuration, d.animDuration);
    writeIfChanged(j, "animDelay", n.animDelay, d.animDelay);
    if (!n.children.empty()) {
        json& children = j["children"] = json::array();
        for (const UiNode& c : n.children) {
            json cj;
            writeNode(cj, c, depth + 1);
            children.push_back(std::move(cj));
        }
    }
}

// One body serves both forms of find: N is UiNode or const UiNode, and the result keeps that
// constness.
template <typename N>
N* findIn(N& root, const std::string& id) {
    // Explicit stack: pre-order without recursion, children pushed in reverse.
    std::vector<N*> stack{&root};
    while (!stack.empty()) {
        N* n = stack.back();
        stack.pop_back();
        // Reading does not refuse duplicate ids, so the first in document order hides the others.
        // An empty id matches the first node that has none.
        if (n->id == id) return n;
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(&*it);
    }
    return nullptr;
}

}  // namespace

// An array that is missing or too short gives the whole fallback, and elements past the second are
// ignored. An element that is not numeric throws instead.
UiVec2 jsonVec2(const json& j, const char* key, UiVec2 fallback) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_array() || it->size() < 2) return fallback;
    return {floatOf((*it)[0], key), floatOf((*it)[1], key)};
}

// Same rules with four elements: a colour given as three numbers, without alpha, yields the
// fallback and not a partial colour.
Vec4 jsonVec4(const json& j, const char* key, Vec4 fallback) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_array() || it->size() < 4) return fallback;
    return {floatOf((*it)[0], key), floatOf((*it)[1], key), floatOf((*it)[2], key), floatOf((*it)[3], key)};
}

json vec2ToJson(UiVec2 v) { return json::array({v.x, v.y}); }
json vec4ToJson(const Vec4& v) { return json::array({v.x, v.y, v.z, v.w}); }

// The pointer leads into a children vector of the tree, or to this node, so adding or removing
// nodes may invalidate it.
UiNode* UiNode::find(const std::string& wanted) { return findIn(*this, wanted); }
const UiNode* UiNode::find(const std::string& wanted) const { return findIn(*this, wanted); }

// Members missing from the JSON keep what node held. When this throws, node is left partly
// overwritten. Each call starts a new count towards the node limit.
void readUiNode(const json& j, UiNode& node) {
    ReadBudget budget;
    readNode(j, node, 0, budget);
}

UiNode parseUiNode(const json& j) {
    UiNode n;
    readUiNode(j, n);
    return n;
}

void readUiDocument(const json& j, UiDocument& doc) {
    if (!j.is_object()) throw UiDocumentError("le document n'est pas un objet");
    doc.reference = jsonVec2(j, "reference", doc.reference);
    // scale() divides by both sides, so a reference of 0 or below is raised to 64 here.
    doc.reference.x = std::max(doc.reference.x, 64.0f);
    doc.reference.y = std::max(doc.reference.y, 64.0f);
    readValue(j, "match", doc.match);
    readValue(j, "modal", doc.modal);
    readValue(j, "pause", doc.pause);
    readValue(j, "layer", doc.layer);
    readValue(j, "closeOnEscape", doc.closeOnEscape);
    // The root is parsed into a fresh node, so nothing of the old root is merged in, and the old
    // one stays in place if parsing throws.
    if (auto it = j.find("root"); it != j.end()) doc.root = parseUiNode(*it);
}

UiDocument parseUiDocument(const json& j) {
    UiDocument doc;
    readUiDocument(j, doc);
    return doc;
}

UiDocument parseUiDocumentText(std::string_view text) {
    std::string refusal;
    const json j = parseJsonDocument(text, kGameDocumentLimits, refusal);
    // The parser's own reason is passed on when it gave one.
    if (j.is_discarded()) throw UiDocumentError(refusal.empty() ? "JSON invalide" : refusal);
    return parseUiDocument(j);
}

void writeUiNode(json& j, const UiNode& node) { writeNode(j, node, 0); }

json writeUiDocument(const UiDocument& doc) {
    json root;
    writeUiNode(root, doc.root);
    return {{"reference", vec2ToJson(doc.reference)}, {"match", doc.match},   {"modal", doc.modal},
            {"pause", doc.pause},                     {"layer", doc.layer},   {"closeOnEscape", doc.closeOnEscape},
            {"root", std::move(root)}};
}

float UiDocument::scale(float width, float height) const {
    const float m = match;
    // Blending logarithms gives a weighted geometric mean of the two ratios. For a reference of
    // 1920x1080 and a target of 3840x1080 the ratios are 1 in height and 2 in width: match 1 gives
    // 1, match 0 gives 2, and 0.5 gives about 1.41. The floor of 0.001 keeps the logarithm defined
    // when the target has no size.
    return std::exp(m * std::log(std::max(height / reference.y, 0.001f)) +
                    (1 - m) * std::log(std::max(width / reference.x, 0.001f)));
}

}  // namespace zv
