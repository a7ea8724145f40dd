#include "gameplay/BehaviourTree.h"

#include "core/JsonRead.h"
#include "core/Log.h"

namespace zv {

using nlohmann::json;

const char* const kGuardTreeText = R"({"type":"selector","children":[
        {"type":"sequence","children":[{"type":"sees_target"},{"type":"chase"},{"type":"face_target"},{"type":"call","params":{"fn":"on_ai_attack"}}]},
        {"type":"sequence","children":[{"type":"knows_target"},{"type":"investigate"},{"type":"wait","params":{"seconds":1.5}}]},
        {"type":"patrol","params":{"wait":2}}
    ]})";

namespace {

// refusal names the limit a tree passed; a tree of the wrong kind leaves it empty.
bool parseNode(const json& value, BtNode& node, size_t depth, size_t& count, std::string& refusal) {
    node = BtNode{};
    if (depth > kMaxBtDepth) refusal = fmt::format("plus de {} niveaux de nœuds", kMaxBtDepth);
    else if (++count > kMaxBtNodes) refusal = fmt::format("plus de {} nœuds", kMaxBtNodes);
    if (!value.is_object() || !refusal.empty()) return false;
    node.type = "sequence";
    if (const auto type = value.find("type"); type != value.end()) {
        if (!type->is_string()) return false;
        node.type = type->get<std::string>();
    }
    if (const auto params = value.find("params"); params != value.end() && !params->is_null()) {
        if (!params->is_object() || !withinDepth(*params, kMaxBtParamDepth)) return false;
        node.params = *params;
    }
    const auto children = value.find("children");
    if (children == value.end() || children->is_null()) return true;
    // An object of nodes gives its values in key order.
    if (!children->is_array() && !children->is_object()) return false;
    node.children.resize(children->size());
    size_t i = 0;
    for (const json& child : *children)
        if (!parseNode(child, node.children[i++], depth + 1, count, refusal)) return false;
    return true;
}

bool parseTree(const json& value, BtNode& node, std::string& refusal) {
    size_t count = 0;
    if (parseNode(value, node, 1, count, refusal)) return true;
    node = BtNode{};
    return false;
}

}  // namespace

bool parseBtNode(const json& value, BtNode& node) {
    std::string refusal;
    return parseTree(value, node, refusal);
}

std::optional<BtNode> readBtText(std::string_view text, std::string_view document) {
    const json parsed = parseJsonDocument(text, document, kBtDocumentLimits);
    if (!parsed.is_object()) return std::nullopt;
    const auto root = parsed.find("root");
    BtNode tree;
    std::string refusal;
    if (parseTree(root != parsed.end() ? *root : parsed, tree, refusal)) return tree;
    if (!refusal.empty()) log(LogLevel::Warn, "{} illisible : {}", document, refusal);
    return std::nullopt;
}

json writeBtNode(const BtNode& node) {
    json out = json::object();
    out["type"] = node.type;
    if (!(node.params.is_object() && node.params.empty())) out["params"] = node.params;
    if (!node.children.empty()) {
        json& children = out["children"] = json::array();
        for (const BtNode& child : node.children) children.push_back(writeBtNode(child));
    }
    return out;
}

std::string writeBtText(const BtNode& root) {
    return writeBtNode(root).dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

BtNode makeGuardTree() {
    static const BtNode guard = [] {
        std::optional<BtNode> tree = readBtText(kGuardTreeText);
        ENGINE_CHECK(tree.has_value());
        return *tree;
    }();
    return guard;
}

}  // namespace zv
