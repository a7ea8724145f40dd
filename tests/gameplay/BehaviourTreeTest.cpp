// ".zvbt" documents: every node kind read as written, unreadable documents
// refused whole, and the writer's text read back to the same bytes.
#include <gtest/gtest.h>

#include <string>

#include "gameplay/BehaviourTree.h"

namespace zv {
namespace {

using nlohmann::json;

// Wraps a "stop" leaf in that many "succeed" nodes, so the tree has depth + 1 levels: nested(2)
// gives succeed, succeed, stop. The text is built in loops rather than by recursion, so even a
// depth of 100000 costs no stack here.
std::string nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += R"({"type":"succeed","children":[)";
    text += R"({"type":"stop"})";
    for (int i = 0; i < depth; ++i) text += "]}";
    return text;
}

TEST(BehaviourTree, EveryNodeKindReadsWithItsParameters) {
    const char* kinds[] = {"selector",    "sequence",    "parallel",    "random",     "invert",      "succeed",
                           "repeat",      "cooldown",    "sees_target", "knows_target", "hears",     "near_target",
                           "chance",      "var",         "lua",         "call",       "chase",       "investigate",
                           "patrol",      "wander",      "flee",        "wait",       "face_target", "stop",
                           "anim",        "set"};
    json root = {{"type", "parallel"}, {"children", json::array()}};
    // Every kind gets the same two parameters, whether or not it has a use for them, so the reader
    // must carry parameters over without judging them by kind.
    for (const char* kind : kinds) root["children"].push_back({{"type", kind}, {"params", {{"p", 0.25}, {"fn", "f"}}}});
    const std::optional<BtNode> tree = readBtText(root.dump());
    // ASSERT rather than EXPECT here and for the child count: the loop below dereferences the
    // optional and indexes up to the number of kinds, which is undefined if either check failed.
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->children.size(), std::size(kinds));
    for (size_t i = 0; i < std::size(kinds); ++i) {
        EXPECT_EQ(tree->children[i].type, kinds[i]);
        EXPECT_EQ(tree->children[i].params["p"], 0.25);
        EXPECT_EQ(tree->children[i].params["fn"], "f");
        // The text gives neither a counter nor a timer, so a node fresh from the reader must hold
        // zero in both.
        EXPECT_EQ(tree->children[i].counter, 0);
        EXPECT_EQ(tree->children[i].timer, 0.0f);
    }
}

// Each row pairs a text with the expected verdict, root type and number of direct children; the
// last two are only compared for readable rows. Wrong kinds refuse the whole document even when
// the fault sits in one child, as with the 7 that follows a valid "stop". A null "params" or
// "children" counts as absent, and an unknown type is kept rather than refused. The depth limit is
// pinned from both sides: nested(127) makes 128 levels and reads, nested(128) makes 129 and does
// not.
TEST(BehaviourTree, DocumentsGiveTheirTreeOrNothing) {
    struct Case {
        const char* name;
        // A std::string, not a pointer, because some rows build their text at run time with
        // nested() or by concatenation.
        std::string text;
        bool readable;
        std::string rootType;
        size_t children;
    } cases[] = {
        {"root member", R"({"root": {"type": "wait"}})", true, "wait", 0},
        {"node itself", R"({"type": "wait"})", true, "wait", 0},
        {"root wins over type", R"({"root": {"type": "wait"}, "type": "parallel"})", true, "wait", 0},
        {"no type is a sequence", R"({"children": [{}]})", true, "sequence", 1},
        {"unknown kind is kept", R"({"type": "danse"})", true, "danse", 0},
        {"children as an object", R"({"type": "selector", "children": {"b": {"type": "stop"}, "a": {"type": "wait"}}})",
         true, "selector", 2},
        {"null params and children", R"({"type": "stop", "params": null, "children": null})", true, "stop", 0},
        {"128 levels", nested(127), true, "succeed", 1},
        {"broken JSON", R"({"type": "wait")", false, "", 0},
        {"empty file", "", false, "", 0},
        {"array at the top", R"([{"type": "wait"}])", false, "", 0},
        {"root not an object", R"({"root": 3})", false, "", 0},
        {"type a number", R"({"type": 3})", false, "", 0},
        {"params an array", R"({"type": "wait", "params": [1]})", false, "", 0},
        {"children a string", R"({"type": "sequence", "children": "stop"})", false, "", 0},
        {"number among children", R"({"type": "sequence", "children": [{"type": "stop"}, 7]})", false, "", 0},
        {"129 levels", nested(128), false, "", 0},
        {"very deep", nested(100000), false, "", 0},
        {"deep parameter", R"({"type": "set", "params": {"value": )" + std::string(40, '[') + std::string(40, ']') + "}}",
         false, "", 0},
    };
    for (const Case& c : cases) {
        // The 100000-level row also needs the refusal to come before any recursion that deep,
        // which could exhaust the stack. The "deep parameter" row is a single node holding 40
        // nested arrays, so limiting the depth of nodes alone would not refuse it.
        const std::optional<BtNode> tree = readBtText(c.text);
        ASSERT_EQ(tree.has_value(), c.readable) << c.name;
        if (!tree) continue;
        EXPECT_EQ(tree->type, c.rootType) << c.name;
        EXPECT_EQ(tree->children.size(), c.children) << c.name;
    }
    // Object children come in key order.
    const std::optional<BtNode> keyed = readBtText(cases[5].text);
    // Index 5 is the "children as an object" row, so a row inserted above it must move the index
    // too. Its text writes "b" (stop) before "a" (wait); sorted by key, wait comes first.
    EXPECT_EQ(keyed->children[0].type, "wait");
    EXPECT_EQ(keyed->children[1].type, "stop");
}

TEST(BehaviourTree, TooManyNodesIsUnreadable) {
    json wide = {{"type", "parallel"}, {"children", json::array()}};
    // Counting starts at 1 because the root is a node too: kMaxBtNodes - 1 children plus the root
    // land exactly on the limit. The one pushed afterwards goes over it.
    for (size_t i = 1; i < kMaxBtNodes; ++i) wide["children"].push_back({{"type", "stop"}});
    EXPECT_TRUE(readBtText(wide.dump()));
    wide["children"].push_back({{"type", "stop"}});
    EXPECT_FALSE(readBtText(wide.dump()));
}

// The node is filled with stale values first, since parseBtNode writes into a caller's object and
// nothing of the old type, counter or children may survive.
TEST(BehaviourTree, ParseResetsTheNodeAndParametersKeepTheirJsonTypes) {
    BtNode node;
    node.type = "old";
    node.counter = 4;
    node.children.resize(3);
    ASSERT_TRUE(parseBtNode(json::parse(R"({"params": {"seconds": "2", "count": 3}})"), node));
    EXPECT_EQ(node.type, "sequence");
    EXPECT_EQ(node.counter, 0);
    EXPECT_TRUE(node.children.empty());
    EXPECT_TRUE(node.params["seconds"].is_string());  // the runner takes its default for it
    // A failed parse also clears the node: the type goes from "sequence" to empty instead of
    // keeping the last good result.
    EXPECT_FALSE(parseBtNode(json::parse("[]"), node));
    EXPECT_EQ(node.type, "");
}

TEST(BehaviourTree, WrittenTreesReadBackByteForByte) {
    const std::string guard = writeBtText(makeGuardTree());
    const std::optional<BtNode> again = readBtText(guard);
    ASSERT_TRUE(again);
    EXPECT_EQ(writeBtText(*again), guard);

    // The hand-written text is passed through the writer once before comparing, since its spacing
    // and key order need not match the writer's. From then on reading and writing must change
    // nothing, including the accent, the null inside a nested object and the fractions.
    const std::string mixed = writeBtText(*readBtText(
        R"({"type": "selector", "children": [{"type": "set", "params": {"key": "k", "value": [1, 2.5, "é", {"a": null}]}},
            {"type": "repeat", "params": {"count": 2.9}, "children": [{"type": "chance", "params": {"p": 0.1}}]}]})"));
    EXPECT_EQ(writeBtText(*readBtText(mixed)), mixed);
    // The root selector was given no parameters, so a writer that emitted the member regardless
    // would have an empty one to show.
    EXPECT_EQ(mixed.find("\"params\": {}"), std::string::npos) << "empty members are not written";
}

TEST(BehaviourTree, GuardTreeIsTheDocumentedOne) {
    const BtNode guard = makeGuardTree();
    // Branches are checked by position, so reordering them in makeGuardTree fails here even if the
    // same nodes remain.
    ASSERT_EQ(guard.type, "selector");
    ASSERT_EQ(guard.children.size(), 3u);
    const BtNode& attack = guard.children[0];
    ASSERT_EQ(attack.children.size(), 4u);
    EXPECT_EQ(attack.children[0].type, "sees_target");
    EXPECT_EQ(attack.children[3].type, "call");
    EXPECT_EQ(attack.children[3].params["fn"], "on_ai_attack");
    EXPECT_EQ(guard.children[1].children[2].params["seconds"], 1.5);
    EXPECT_EQ(guard.children[2].type, "patrol");
    EXPECT_EQ(guard.children[2].params["wait"], 2);
}

}  // namespace
}  // namespace zv
