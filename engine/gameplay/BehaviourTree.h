#pragma once
// Behaviour trees: the nodes AI brains run, their ".zvbt" JSON form, and the
// built-in guard tree. What each node kind does is AiSystem::tick's.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/JsonRead.h"

namespace zv {

enum class BtStatus : uint8_t { Success = 0, Failure = 1, Running = 2 };

struct BtNode {
    std::string type;                                  // node kind, "sequence" by default
    nlohmann::json params = nlohmann::json::object();  // parameters by name
    std::vector<BtNode> children;                      // in file order
    uint64_t index = 0;   // run time: the child a "random" node picked
    float timer = 0.0f;   // run time: countdown of "wait", "cooldown", "patrol", "wander"
    int32_t counter = 0;  // run time: "repeat" count; started flag of "wait" and "random"; "wander" has a point
};

// Trees nested deeper, or with more nodes, are unreadable: reading, copying
// and running a tree recurse once per level.
inline constexpr size_t kMaxBtDepth = 128;
inline constexpr size_t kMaxBtNodes = 4096;
// Parameter values are copied into each brain's tree and compared: kept shallow.
inline constexpr size_t kMaxBtParamDepth = 32;
// A ".zvbt" file is refused past 4 Mio of text, 65 536 values (sixteen for
// each of the most nodes a tree may have) or 65 536 bytes in one text: every
// brain copies its tree, parameters included.
inline constexpr JsonLimits kBtDocumentLimits{size_t{4} << 20, size_t{64} << 10, size_t{64} << 10};

// Empties node, then reads "type", "params" and "children". False when the
// value is not a readable tree: not an object, a "type" that is not a string,
// "params" that is not an object, "children" that is neither an array nor an
// object of nodes, or past the limits above.
bool parseBtNode(const nlohmann::json& value, BtNode& node);
// The tree of a ".zvbt" document: its "root" member when it has one, else the
// document itself; nothing when the text is not a readable tree. A tree
// refused by the limits is warned about as "<document> illisible : <limit>".
std::optional<BtNode> readBtText(std::string_view text, std::string_view document = "IA : arbre");
// The node as JSON: "type", then "params" and "children" when not empty.
nlohmann::json writeBtNode(const BtNode& node);
// A ".zvbt" document holding the tree (two-space indentation, final newline).
std::string writeBtText(const BtNode& root);

// The tree of brains that name no file, or whose file cannot be read.
extern const char* const kGuardTreeText;
BtNode makeGuardTree();

}  // namespace zv
