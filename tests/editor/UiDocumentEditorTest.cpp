// The UI document editor: its tree edits, history, names for "Créer", the
// anchors that keep an element in place and its saves, over the editor's
// model and over a headless editor's window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include "core/Files.h"
#include "ecs/UiComponents.h"
#include "editor/Editor.h"
#include "editor/panels/UiDocumentEditor.h"
#include "game/DrawnTexts.h"
#include "platform/Key.h"
#include "platform/Window.h"
#include "RowsGui.h"
#include "runtime/Engine.h"
#include "ui/UiSystem.h"
#include "ui/UiTemplates.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

using test::validUtf8;

// A root with three panels "a", "b", "c".
UiEditorState threePanels() {
    // The panels are pushed straight into the tree, not through applyUiEdit, so the state starts
    // with no selection and no undo step. The ids replace the ones newUiElement gives, so that an
    // order reads as "a", "b", "c".
    UiEditorState s;
    openUiDocument(s, "ui/essai.zvui", makeUiTemplate("vide"));
    for (const char* id : {"a", "b", "c"}) {
        UiNode n = newUiElement(UiNodeType::Panel);
        n.id = id;
        s.document.root.children.push_back(n);
    }
    return s;
}

std::vector<std::string> childIds(const UiNode& n) {
    std::vector<std::string> out;
    for (const UiNode& c : n.children) out.push_back(c.id);
    return out;
}

TEST(UiTreeEdits, EachEditMovesTheSelectionWithItsElementAndEdgesChangeNothing) {
    struct Case {
        const char* name;
        UiEditKind kind;
        UiPath target;
        std::vector<std::string> ids;
        bool selected;
        UiPath selection;
    };
    // selection is compared only where selected is true. Moving "b" up from {1} leaves it selected
    // at {0}, and the copy of {0} is selected at {1}. Adding inside {2} keeps the root's three ids
    // and selects the new child {2, 0}. Edits that find no target, and moves past an end, leave
    // both the tree and the selection as they were.
    const Case cases[] = {
        {"up on a first child", UiEditKind::Up, {0}, {"a", "b", "c"}, false, {}},
        {"down on a last child", UiEditKind::Down, {2}, {"a", "b", "c"}, false, {}},
        {"up", UiEditKind::Up, {1}, {"b", "a", "c"}, true, {0}},
        {"down", UiEditKind::Down, {1}, {"a", "c", "b"}, true, {2}},
        {"duplicate", UiEditKind::Duplicate, {0}, {"a", "a_copie", "b", "c"}, true, {1}},
        {"delete", UiEditKind::Delete, {1}, {"a", "c"}, false, {}},
        {"delete of the root", UiEditKind::Delete, {}, {"a", "b", "c"}, false, {}},
        {"add inside a panel", UiEditKind::Add, {2}, {"a", "b", "c"}, true, {2, 0}},
        {"add nowhere", UiEditKind::Add, {7}, {"a", "b", "c"}, false, {}},
        {"a target out of range", UiEditKind::Duplicate, {5}, {"a", "b", "c"}, false, {}},
    };
    for (const Case& c : cases) {
        UiEditorState s = threePanels();
        // The type is there for the Add rows; the other kinds are given it too, and their expected
        // ids show no effect of it.
        applyUiEdit(s, {c.kind, c.target, UiNodeType::Text});
        EXPECT_EQ(childIds(s.document.root), c.ids) << c.name;
        EXPECT_EQ(s.hasSelection, c.selected) << c.name;
        if (c.selected) EXPECT_EQ(s.selection, c.selection) << c.name;
    }
}

TEST(UiTreeEdits, DuplicateCopiesTheSubtreeShiftedByTwentyRightAfterIt) {
    UiEditorState s;
    openUiDocument(s, "ui/essai.zvui", makeUiTemplate("vide"));
    UiNode panel = newUiElement(UiNodeType::Panel);
    panel.children.push_back(newUiElement(UiNodeType::Text));
    s.document.root.children.push_back(panel);
    s.document.root.children.push_back(newUiElement(UiNodeType::Image));
    // A new panel spans (-250, -150) to (250, 150), so a shift of 20 on both corners gives (-230,
    // -130) to (270, 170). The child's offsets are relative to the panel, so shifting them as well
    // would move it twice.
    applyUiEdit(s, {UiEditKind::Duplicate, {0}});
    ASSERT_EQ(s.document.root.children.size(), 3u);
    const UiNode& copy = s.document.root.children[1];
    EXPECT_EQ(copy.id, "panneau_copie");
    EXPECT_EQ(copy.offsetMin, (UiVec2{-230, -130}));
    EXPECT_EQ(copy.offsetMax, (UiVec2{270, 170}));
    ASSERT_EQ(copy.children.size(), 1u);
    EXPECT_EQ(copy.children[0].offsetMin, (UiVec2{-150, -30})) << "the children keep their place in the copy";
    // The copy goes in at index 1 and pushes the image from 1 to 2.
    EXPECT_EQ(s.document.root.children[2].id, "image");
    EXPECT_EQ(s.selection, (UiPath{1}));
}

TEST(UiTreePaths, PathsFindNodesAndOutOfRangeIndicesGiveNone) {
    UiEditorState s = threePanels();
    s.document.root.children[1].children.push_back(newUiElement(UiNodeType::Button));
    UiNode& root = s.document.root;
    UiPath path;
    // The search goes by address, not by content, so the node has to belong to this very tree.
    ASSERT_TRUE(findUiNodePath(root, &root.children[1].children[0], path));
    EXPECT_EQ(path, (UiPath{1, 0}));
    path.clear();
    // The root's path is empty, so the return value is what tells the root from a node that was
    // not found, such as the stranger below.
    EXPECT_TRUE(findUiNodePath(root, &root, path));
    EXPECT_TRUE(path.empty());
    UiNode stranger;
    EXPECT_FALSE(findUiNodePath(root, &stranger, path));
    EXPECT_EQ(uiNodeAtPath(root, {1, 0}), &root.children[1].children[0]);
    // {1, 1} is one past the only button of "b", and {3} one past the three panels.
    EXPECT_EQ(uiNodeAtPath(root, {1, 1}), nullptr);
    EXPECT_EQ(uiNodeAtPath(root, {3}), nullptr);
    // The root has no parent, so callers that edit a list of siblings get null for it.
    EXPECT_EQ(uiParentAtPath(root, {}), nullptr);
    EXPECT_EQ(uiParentAtPath(root, {1, 0}), &root.children[1]);
    // The selection of a replaced document.
    s.selection = {2, 4};
    s.hasSelection = true;
    EXPECT_EQ(selectedUiNode(s), nullptr);
    EXPECT_FALSE(s.hasSelection);
}

// --- history ---

// One frame of the window's history with the document as edit leaves it.
void historyFrame(UiEditorState& s, bool active, float x = 0) {
    if (x != 0) s.document.root.children[0].offsetMin.x = x;
    recordUiHistory(s, active);
}

TEST(UiHistory, StepsFollowContinuousEditsAndTheStacksKeepTheirBounds) {
    UiEditorState s = threePanels();
    // The first frame after opening only takes the snapshot that later frames are compared with.
    historyFrame(s, false);
    EXPECT_TRUE(s.undoStack.empty()) << "opening records nothing";
    const std::string opened = uiDocumentText(s.document);

    historyFrame(s, false, 5);
    ASSERT_EQ(s.undoStack.size(), 1u) << "the first edit after opening is one step";
    EXPECT_EQ(s.undoStack[0], opened);
    EXPECT_TRUE(s.modified);

    // A drag held for 30 frames: pressed, moving every frame, then released.
    historyFrame(s, true);
    for (int f = 1; f <= 30; ++f) historyFrame(s, true, 5.0f + f);
    historyFrame(s, false);
    EXPECT_EQ(s.undoStack.size(), 2u) << "one step for the whole drag";
    const std::string dragged = uiDocumentText(s.document);
    ASSERT_TRUE(undoUiEdit(s));
    EXPECT_EQ(s.document.root.children[0].offsetMin.x, 5.0f);
    // A frame follows each undo and redo, as in the window. It must take the restored document as
    // the new reference, not as an edit.
    historyFrame(s, false);
    ASSERT_TRUE(redoUiEdit(s));
    EXPECT_EQ(uiDocumentText(s.document), dragged) << "redo gives the dragged state back";
    historyFrame(s, false);
    EXPECT_EQ(s.undoStack.size(), 2u) << "undo and redo are no edits";

    // This undo goes back to 5 and leaves one step to redo; the edit to 99 then starts another
    // branch, in which the redone state has no place.
    ASSERT_TRUE(undoUiEdit(s));
    historyFrame(s, false);
    ASSERT_EQ(s.redoStack.size(), 1u);
    historyFrame(s, false, 99);
    EXPECT_TRUE(s.redoStack.empty()) << "a new step empties redo";

    // Two steps are on the stack, and these 81 edits push 99 and then 200 to 279, which makes 83.
    // The front holds 200 because the opened document, 5 and 99 fell off, which leaves 80. The
    // current value, 280, is not on the stack.
    for (int i = 0; i < 81; ++i) historyFrame(s, false, 200.0f + i);
    EXPECT_EQ(s.undoStack.size(), kUiHistoryDepth);
    EXPECT_EQ(parseUiDocumentText(s.undoStack.front()).root.children[0].offsetMin.x, 200.0f) << "the oldest steps went";
    EXPECT_EQ(parseUiDocumentText(s.undoStack.back()).root.children[0].offsetMin.x, 279.0f);
}

TEST(UiHistory, ASettledDocumentStillRecordsAnyStoredChange) {
    struct Case {
        const char* name;
        void (*edit)(UiDocument&);
    };
    // These changes are made with no widget held and reach into nested elements, plain numbers,
    // strings and the document's own fields. A field left out of the comparison would be changed
    // without an undo step.
    const Case cases[] = {
        {"a nested text", [](UiDocument& d) { d.root.children[1].children[0].text = "Vie"; }},
        {"a colour's alpha", [](UiDocument& d) { d.root.children[0].color.w = 0.25f; }},
        {"a tooltip", [](UiDocument& d) { d.root.children[2].tooltip = "Aide"; }},
        {"the columns", [](UiDocument& d) { d.root.children[0].columns = 5; }},
        {"the reference", [](UiDocument& d) { d.reference.y = 1200; }},
        {"the layer", [](UiDocument& d) { d.layer = 3; }},
        {"a zero's sign", [](UiDocument& d) { d.root.children[0].anchorMin.x = -0.0f; }},
        {"an element removed", [](UiDocument& d) { d.root.children.pop_back(); }},
    };
    for (const Case& c : cases) {
        UiEditorState s = threePanels();
        // Added before the document settles, so that the nested text exists and adding it does not
        // count as the edit.
        s.document.root.children[1].children.push_back(newUiElement(UiNodeType::Text));
        for (int f = 0; f < 3; ++f) historyFrame(s, false);  // settled: later frames compare
        c.edit(s.document);
        historyFrame(s, false);
        EXPECT_EQ(s.undoStack.size(), 1u) << c.name;
        // Idle frames after the edit must not store the step again: one undo has to empty the
        // stack.
        for (int f = 0; f < 3; ++f) historyFrame(s, false);
        ASSERT_TRUE(undoUiEdit(s)) << c.name;
        historyFrame(s, false);
        EXPECT_EQ(s.undoStack.size(), 0u) << c.name;
        // The snapshot follows the undone document; if it kept the edited text, the next
        // comparison would record the undo as a new edit.
        EXPECT_EQ(s.snapshot, uiDocumentText(s.document)) << c.name;
    }
}

TEST(UiHistory, OpeningAnotherDocumentLeavesNothingToUndo) {
    UiEditorState s = threePanels();
    historyFrame(s, false);
    historyFrame(s, false, 5);
    historyFrame(s, false, 6);
    // Two edits and one undo leave one step on each stack, so the checks below would notice either
    // of them being kept.
    ASSERT_TRUE(undoUiEdit(s));
    s.selection = {2};
    s.hasSelection = true;
    openUiDocument(s, "ui/autre.zvui", makeUiTemplate("menu"));
    EXPECT_TRUE(s.undoStack.empty());
    EXPECT_TRUE(s.redoStack.empty());
    EXPECT_FALSE(s.hasSelection);
    EXPECT_FALSE(s.modified);
    EXPECT_EQ(s.animationTime, 0.0f);
    // The first frame of the new document has to take a new snapshot. Compared with the old one,
    // the whole document would look edited, and undo would put the previous screen under this
    // path.
    historyFrame(s, false);
    EXPECT_TRUE(s.undoStack.empty()) << "the old snapshot is not taken for an edit of the new document";
    EXPECT_FALSE(undoUiEdit(s));
}

// --- names for "Créer" ---

TEST(UiScreenNames, TypedNamesStayInsideTheUiFolderAsVisibleFiles) {
    // Slashes become underscores and leading dots go: "../../x" turns into ".._.._x" and then
    // "_.._x". "..." has nothing left after that and falls back to "Jeu", while an empty name
    // gives an empty path. Spaces and accented letters stay.
    const std::map<std::string, std::string> cases = {
        {"hud", "ui/hud.zvui"},       {"Mon écran", "ui/Mon écran.zvui"}, {"../../x", "ui/_.._x.zvui"},
        {".cache", "ui/cache.zvui"},  {"a/b", "ui/a_b.zvui"},             {"", ""},
        {"...", "ui/Jeu.zvui"},
    };
    for (const auto& [name, path] : cases) EXPECT_EQ(uiScreenPathForName(name), path) << name;
    // The extension is matched without regard to case, and folders other than ui/ are accepted. An
    // absolute path, another file type and an empty path are refused.
    for (const auto& [path, ok] : std::map<std::string, bool>{{"ui/hud.zvui", true},
                                                              {"niveaux/a.ZVUI", true},
                                                              {"/tmp/x.zvui", false},
                                                              {"scenes/a.zvscene", false},
                                                              {"", false}})
        EXPECT_EQ(isWritableUiPath(path), ok) << path;
}

// --- anchors ---

TEST(UiAnchors, EveryAnchorChoiceKeepsTheLaidOutRectangle) {
    struct Parent {
        const char* name;
        Vec4 padding;
        bool nested;
        float canvas;  // width of a 16:9 canvas
    };
    const Parent parents[] = {
        {"plain", {0, 0, 0, 0}, false, 1920}, {"padded", {12, 30, 4, 50}, false, 960},
        {"nested", {10, 10, 10, 10}, true, 2560}, {"nested and padded", {0, 40, 25, 0}, true, 1280},
    };
    std::vector<std::pair<UiVec2, UiVec2>> anchors;
    // Nine points, three by three in steps of 0.5, where both anchors are equal; the full stretch
    // follows as the tenth choice.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) anchors.push_back({{c * 0.5f, r * 0.5f}, {c * 0.5f, r * 0.5f}});
    anchors.push_back({{0, 0}, {1, 1}});
    for (const Parent& p : parents)
        for (const auto& [amin, amax] : anchors) {
            UiEditorState s;
            openUiDocument(s, "ui/essai.zvui", makeUiTemplate("vide"));
            UiNode parent = newUiElement(UiNodeType::Panel);
            parent.padding = p.padding;
            UiNode element = newUiElement(UiNodeType::Button);
            // The element starts stretched over part of its parent, from 0.2 to 0.7 across and
            // from 0.1 to 0.9 down. None of the ten choices equals this, so the offsets have to be
            // worked out anew each time.
            element.anchorMin = {0.2f, 0.1f};
            element.anchorMax = {0.7f, 0.9f};
            parent.children.push_back(element);
            if (p.nested) {
                UiNode outer = newUiElement(UiNodeType::Panel);
                outer.padding = {7, 3, 9, 1};
                outer.children.push_back(parent);
                s.document.root.children.push_back(outer);
                // With the outer panel in between, the element lies one level deeper and its
                // parent's rectangle depends on two paddings.
                s.selection = {0, 0, 0};
            } else {
                s.document.root.children.push_back(parent);
                s.selection = {0, 0};
            }
            s.hasSelection = true;
            // The canvas starts at (100, 50), so arithmetic that forgets the origin shows up as a
            // shift. A width of 960 gives a height of 540.
            const UiRect canvas{100, 50, 100 + p.canvas, 50 + p.canvas * 9 / 16};
            s.canvasScale = s.document.scale(canvas.width(), canvas.height());
            // setAnchorsKeepingRect receives nothing but the state and the anchors, so the
            // rectangles and canvasScale have to be up to date before it is called.
            s.document.root.layout(canvas, s.canvasScale);
            // Copied by value, because the second layout writes the rectangles again.
            const UiRect before = uiNodeAtPath(s.document.root, s.selection)->rect;
            setAnchorsKeepingRect(s, amin, amax);
            // Without this layout the old rectangle would be compared with itself; now it comes
            // from the new anchors and offsets.
            s.document.root.layout(canvas, s.canvasScale);
            const UiNode& after = *uiNodeAtPath(s.document.root, s.selection);
            EXPECT_EQ(after.anchorMin, amin);
            EXPECT_EQ(after.anchorMax, amax);
            const std::string where = std::string(p.name) + " " + std::to_string(amin.x) + "," + std::to_string(amin.y);
            EXPECT_NEAR(after.rect.left, before.left, 0.5f) << where;
            EXPECT_NEAR(after.rect.top, before.top, 0.5f) << where;
            EXPECT_NEAR(after.rect.right, before.right, 0.5f) << where;
            EXPECT_NEAR(after.rect.bottom, before.bottom, 0.5f) << where;
        }
}

// --- the window over a headless editor ---

class UiEditorGui : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        // The suite's set-up can run more than once in a process, for example with repeated runs;
        // the engine is then kept.
        if (s_engine) return;
        // The process id keeps test runs that go on side by side out of one another's folder.
        s_dir = ::testing::TempDir() + "zv_ui_editor_" + std::to_string(::getpid());
        fs::create_directories(s_dir);
        EngineConfig config;
        config.headless = true;
        config.audio = false;
        config.editor = true;
        config.width = 1600;
        config.height = 2000;  // the properties pane shows whole
        config.assetRoot = s_dir.string();
        config.logFile = (s_dir / "ui.log").string();
        s_engine = new Engine(config);
        // Without a file name ImGui neither loads nor writes window settings, so no layout carries
        // over from an earlier run.
        ImGui::GetIO().IniFilename = nullptr;
        // atexit takes a plain function, so the lambda captures nothing and reaches the folder
        // through the static member. s_dir was constructed before this registration, so it is
        // destroyed after the handler has used it.
        std::atexit([] { std::filesystem::remove_all(s_dir); });
    }
    void SetUp() override {
        ASSERT_TRUE(editor().hasGui());
        fs::remove_all(s_dir / "ui");
        // A new state drops the document, history and selection of the test before. It has to be
        // opened again, or the window would not be drawn.
        editor().uiEditor = std::make_unique<UiEditorState>();
        state().open = true;
        editor().statusText.clear();
        editor().statusTime = 0;
        editor().showHierarchy = editor().showAssets = editor().showInspector = false;
        input() = InputState{};
        // The window must have been drawn once before ImGui can place it by name, and the last
        // frame lays it out at that size.
        frame();
        key(Key::Escape);  // a menu the last case left open
        ImGui::SetWindowPos("Interface du jeu", {0, 20});
        ImGui::SetWindowSize("Interface du jeu", {1280, 1960});
        frame();
    }
    static Engine& engine() { return *s_engine; }
    static Editor& editor() { return *s_engine->editor; }
    static UiEditorState& state() { return *editor().uiEditor; }
    static InputState& input() { return s_engine->window->input; }
    // The texts are gathered between drawing and endFrame, while the frame's draw data is being
    // built. The input rolls over last, so whatever a test sets before the call is what this
    // frame's widgets see.
    void frame() {
        editor().beginFrame();
        editor().drawUiEditor();
        // The scene sections get a window of their own from x = 1290, to the right of the document
        // window, which ends at 1280. The two do not cover each other and both can be clicked.
        if (sectionsOf != Entity::kNone) {
            ImGui::SetNextWindowPos({1290, 20});
            ImGui::SetNextWindowSize({300, 700});
            ImGui::Begin("Sections", nullptr, ImGuiWindowFlags_NoSavedSettings);
            editor().drawUiComponentInspector(sectionsOf);
            ImGui::End();
        }
        texts = drawnTexts();
        editor().endFrame();
        input().roll();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    void moveTo(ImVec2 p) {
        input().mousePosition = {p.x, p.y};
        frame();
    }
    void button(int b, bool down) {
        input().mouseButtons[b] = down;
        frame();
    }
    // Takes three frames. The pointer arrives first, so that the item under it is hovered when the
    // press comes, and press and release need separate frames to be seen as two events.
    void click(ImVec2 p, int b = 0) {
        moveTo(p);
        button(b, true);
        button(b, false);
    }
    // The second frame sees the key released, so the same key can be pressed again straight
    // afterwards.
    void key(uint16_t code) {
        input().keys[code] = 1;
        frame();
        input().keys[code] = 0;
        frame();
    }
    // The stored position is the text's top left corner; 4 pixels to the right and half a line
    // down lies on the text itself. A missing text is reported, and the point returned lies
    // outside the screen, so the test goes on without pressing something by accident.
    ImVec2 on(const std::string& text) {
        const auto it = texts.find(text);
        EXPECT_NE(it, texts.end()) << "not drawn: " << text;
        if (it == texts.end()) return {-100, -100};
        return {it->second.first + 4, it->second.second + ImGui::GetFontSize() / 2};
    }
    // Matches a whole text of the last frame; part of a longer label does not count.
    bool drew(const std::string& text) const { return texts.contains(text); }
    static std::string fileText(const std::string& path) { return readFileToString(s_dir / path); }
    // An open document of the HUD template, as "Créer" makes it.
    void createHud() {
        // The name and template are set in the state instead of through the menu's fields. Moving
        // out of the window and pressing Escape closes the menu if it is still open, so its texts
        // do not cover what the test looks for next.
        state().newScreenName = "hud";
        state().templateIndex = 1;
        click(on("Écran"));
        click(on("Créer"));
        moveTo({1500, 880});
        key(Key::Escape);
    }

    static inline Engine* s_engine = nullptr;
    static inline fs::path s_dir;
    std::map<std::string, std::pair<float, float>> texts;
    Entity sectionsOf = Entity::kNone;  // drawn with the scene's UI sections
};

TEST_F(UiEditorGui, CreateWritesTheTemplateOnceAndRefusesAnExistingScreen) {
    EXPECT_TRUE(drew("Nouvel écran") == false);
    createHud();
    const std::string first = fileText("ui/hud.zvui");
    ASSERT_FALSE(first.empty());
    // The file has to match the template's own output byte for byte, with an indent of 2.
    EXPECT_EQ(first, writeUiDocument(makeUiTemplate("hud")).dump(2));
    EXPECT_EQ(editor().statusText, "Interface enregistrée : ui/hud.zvui");
    EXPECT_FALSE(editor().statusFailed);
    EXPECT_TRUE(state().documentOpen);
    EXPECT_FALSE(state().modified);

    // A finished HUD on disk, then "Créer" again over the same name.
    state().document.root.children.clear();
    ASSERT_TRUE(editor().saveUiDocument());
    const std::string finished = fileText("ui/hud.zvui");
    ASSERT_NE(finished, first);
    frames(2);
    // The same name is asked for again. The refusal must leave both the file and the open document
    // as they are, which is why the root is checked for being still empty.
    createHud();
    EXPECT_EQ(fileText("ui/hud.zvui"), finished) << "a finished screen is not overwritten";
    EXPECT_EQ(editor().statusText, "Écran déjà existant : ui/hud.zvui");
    EXPECT_TRUE(editor().statusFailed) << "drawn as a failure, and logged";
    EXPECT_TRUE(state().document.root.children.empty()) << "nothing changes";

    // A name that climbs out of the folder stays inside it.
    state().newScreenName = "../../x";
    click(on("Écran"));
    click(on("Créer"));
    EXPECT_TRUE(fs::is_regular_file(s_dir / "ui/_.._x.zvui"));
    // Taken literally, the name would lead from ui two folders up, to a file beside the test
    // folder.
    EXPECT_FALSE(fs::exists(s_dir.parent_path() / "x.zvui"));
    // The emptied HUD had been edited in this window, so the check shows that creating a screen
    // starts a new history.
    EXPECT_TRUE(state().undoStack.empty()) << "the edits of the other screen are not undone into this one";
}

TEST_F(UiEditorGui, AFailedSaveKeepsTheEditAndTheOldFile) {
    createHud();
    const std::string first = fileText("ui/hud.zvui");
    // Running as root, permissions do not bite: a folder where the temporary file would go stands in.
    state().document.root.children.clear();
    // The history has to see the change first, since it is what sets modified.
    frames(2);
    ASSERT_TRUE(state().modified);
    // A folder already has the target's name, so no file can take that path.
    fs::create_directories(s_dir / "ui/bloque.zvui");
    state().path = "ui/bloque.zvui";
    EXPECT_FALSE(editor().saveUiDocument());
    EXPECT_EQ(editor().statusText, "Impossible d'enregistrer ui/bloque.zvui");
    // The flag has to survive the failure, as it is what says that the document still differs from
    // its file.
    EXPECT_TRUE(state().modified);
    // A path from a scene's component that is not a UI document is not written.
    for (const char* path : {"scenes/a.zvscene", "../dehors.zvui"}) {
        state().path = path;
        EXPECT_FALSE(editor().saveUiDocument()) << path;
        EXPECT_EQ(editor().statusText, std::string("Impossible d'enregistrer ") + path);
    }
    EXPECT_FALSE(fs::exists(s_dir / "scenes/a.zvscene"));
    EXPECT_FALSE(fs::exists(s_dir.parent_path() / "dehors.zvui"));
    EXPECT_EQ(fileText("ui/hud.zvui"), first);
    // Writing may go through a temporary file. The folder should hold nothing but hud.zvui and the
    // blocking folder, and an entry with another extension is reported.
    for (const auto& entry : fs::directory_iterator(s_dir / "ui"))
        EXPECT_TRUE(entry.path().extension() == ".zvui") << "left behind: " << entry.path();
}

TEST_F(UiEditorGui, EditScreenFromTheSceneStartsWithoutTheOtherDocumentsHistory) {
    createHud();
    engine().world.clear();
    const Entity e = engine().world.create("HUD");
    engine().world.add<UiScreenComponent>(e).path = "ui/hud.zvui";
    UiWorldComponent& above = engine().world.add<UiWorldComponent>(e);
    above.path = "ui/hud.zvui";
    // A second document is opened, edited, given a selection and moved along in time, so that each
    // of these has something to lose when the HUD is opened from the scene.
    openUiDocument(state(), "ui/autre.zvui", makeUiTemplate("menu"));
    frames(2);
    state().document.root.children.clear();
    frames(2);
    ASSERT_FALSE(state().undoStack.empty());
    state().selection = {0};
    state().hasSelection = true;
    state().animationTime = 3;
    // From here on frame() also draws the entity's UI sections, where the button is.
    sectionsOf = e;
    frames(2);
    for (const char* label : {"Écran d'interface", "Interface au-dessus de l'objet", "Décalage", "Distance max",
                              "Taille constante"})
        EXPECT_TRUE(drew(label)) << label;
    click(on("Modifier l'écran"));
    EXPECT_EQ(state().path, "ui/hud.zvui");
    // createHud wrote the template to disk, so the document read back through the component's path
    // must equal it, not the emptied menu.
    EXPECT_EQ(uiDocumentText(state().document), uiDocumentText(makeUiTemplate("hud")));
    EXPECT_TRUE(state().undoStack.empty()) << "Annuler would bring the menu back under the HUD's path";
    EXPECT_FALSE(state().hasSelection);
    // Not compared with 0: the click goes on drawing frames after the document is opened, and the
    // preview's time may have moved on by then.
    EXPECT_LT(state().animationTime, 1.0f);
    sectionsOf = Entity::kNone;
    // The world belongs to the shared engine and would keep the entity for later tests.
    engine().world.clear();
}

TEST_F(UiEditorGui, WithoutADocumentTheWindowShowsItsHelp) {
    // SetUp gives a state without a document, which is the condition for this help. Its beginning
    // is enough to recognise it.
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](const auto& t) { return t.first.starts_with("Écrans d'interface du joueur"); }));
}

// Item k of the open popup's list.
ImVec2 popupItem(int k) {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    if (g.OpenPopupStack.empty() || !g.OpenPopupStack.back().Window) return {-100, -100};
    const ImGuiWindow* w = g.OpenPopupStack.back().Window;
    const ImGuiStyle& st = ImGui::GetStyle();
    const float line = ImGui::GetFontSize() + st.ItemSpacing.y;
    return {w->Pos.x + st.WindowPadding.x + 10, w->Pos.y + st.WindowPadding.y + k * line + ImGui::GetFontSize() / 2};
}

TEST_F(UiEditorGui, TreeMenusEditThroughThePendingEditAndCtrlSSavesOverTheWindow) {
    openUiDocument(state(), "ui/essai.zvui", makeUiTemplate("vide"));
    frames(2);
    // Button 1 is the right one, which opens the element's own menu.
    click(on("racine  (Panneau)"), 1);
    frame();  // a popup lays itself out in its first frame
    EXPECT_TRUE(drew("Ajouter dedans"));
    for (const char* item : {"Dupliquer", "Monter", "Descendre", "Supprimer"})
        EXPECT_FALSE(drew(item)) << "the root's menu offers only adding inside: " << item;
    key(Key::Escape);

    click(on("+ Ajouter un élément"));
    frame();
    // The first item of the list adds a panel, which goes into the root and becomes the selection.
    click(popupItem(0));
    ASSERT_EQ(state().document.root.children.size(), 1u);
    EXPECT_EQ(state().document.root.children[0].id, "panneau");
    EXPECT_EQ(state().selection, (UiPath{0}));
    frames(2);
    click(on("panneau  (Panneau)"), 1);
    frame();
    click(on("Dupliquer"));
    frames(2);
    ASSERT_EQ(state().document.root.children.size(), 2u);
    // The reference points into the root's list, so it is read before the list changes again.
    const UiNode& copy = state().document.root.children[1];
    EXPECT_EQ(copy.id, "panneau_copie");
    EXPECT_EQ(copy.offsetMin, (UiVec2{-230, -130}));
    EXPECT_EQ(copy.offsetMax, (UiVec2{270, 170}));
    EXPECT_EQ(state().undoStack.size(), 2u) << "one step per edit";

    // Delete over the tree: nothing with the root selected.
    click(on("racine  (Panneau)"));
    // The root's path is empty, so hasSelection is what tells "the root is selected" from "nothing
    // is selected".
    EXPECT_TRUE(state().hasSelection);
    EXPECT_TRUE(state().selection.empty());
    key(Key::Delete);
    EXPECT_EQ(state().document.root.children.size(), 2u);

    // The pointer leaves the tree, so the save below does not depend on the tree being hovered.
    moveTo({600, 400});
    input().keys[Key::LeftCtrl] = 1;
    // The letter codes follow one another, so 's' - 'a' = 18 places after A is S. Ctrl stays down
    // over both frames of key().
    key(Key::A + ('s' - 'a'));
    input().keys[Key::LeftCtrl] = 0;
    frame();
    // Read back from the disk and parsed, so the check covers the file and not just the state in
    // memory.
    const UiDocument saved = parseUiDocumentText(fileText("ui/essai.zvui"));
    ASSERT_EQ(saved.root.children.size(), 2u);
    EXPECT_EQ(saved.root.children[1].id, "panneau_copie");
    EXPECT_FALSE(state().modified);
    EXPECT_EQ(editor().statusText, "Interface enregistrée : ui/essai.zvui");

    click(on("panneau_copie  (Panneau)"));
    key(Key::Delete);
    EXPECT_EQ(state().document.root.children.size(), 1u) << "Delete over the tree removes any other element";
    // The deleted element was the selected one, so there is nothing left to select.
    EXPECT_FALSE(state().hasSelection);
}

TEST_F(UiEditorGui, PreviewPicksTheRootWithoutMovingItAndShiftDragsSnapToTen) {
    openUiDocument(state(), "ui/essai.zvui", makeUiTemplate("vide"));
    state().document.root.children.push_back(newUiElement(UiNodeType::Panel));
    frames(3);
    const UiRect root = state().document.root.rect;
    const UiRect panel = state().document.root.children[0].rect;
    ASSERT_GT(root.width(), 100.0f);
    const std::string before = uiDocumentText(state().document);
    // 10 pixels inside the root's corner, away from the centred panel, so the press meets the root
    // itself. The pointer then moves 36 pixels across and 28 down, which would be enough to drag
    // an ordinary element.
    const ImVec2 corner{root.left + 10, root.top + 10};
    moveTo(corner);
    button(0, true);
    for (int i = 1; i <= 4; ++i) moveTo({corner.x + 9.0f * i, corner.y + 7.0f * i});
    button(0, false);
    EXPECT_TRUE(state().hasSelection);
    EXPECT_TRUE(state().selection.empty()) << "the root is picked";
    EXPECT_EQ(uiDocumentText(state().document), before) << "and never moved";

    const ImVec2 centre{(panel.left + panel.right) / 2, (panel.top + panel.bottom) / 2};
    // Shift goes down before the press, so the whole drag snaps.
    input().keys[Key::LeftShift] = 1;
    moveTo(centre);
    button(0, true);
    // Steps of several canvas pixels: each frame's rounding would undo smaller ones.
    for (int i = 1; i <= 30; ++i) moveTo({centre.x + 5.0f * (i % 8), centre.y + 4.0f * (i % 6)});
    button(0, false);
    input().keys[Key::LeftShift] = 0;
    frames(2);
    const UiNode& moved = state().document.root.children[0];
    EXPECT_EQ(state().selection, (UiPath{0}));
    // fmod keeps the sign, and for -250 it gives -0, which compares equal to 0.
    for (const float v : {moved.offsetMin.x, moved.offsetMin.y, moved.offsetMax.x, moved.offsetMax.y})
        EXPECT_EQ(std::fmod(v, 10.0f), 0.0f) << v;
    EXPECT_NE(moved.offsetMin, (UiVec2{-250, -150})) << "the drag moved it";
    EXPECT_EQ(moved.offsetMax.x - moved.offsetMin.x, 500.0f) << "a move keeps the size";
    // Picking the root stored no step, so the one step here is the panel's drag.
    ASSERT_EQ(state().undoStack.size(), 1u) << "the held drag is one step";
    const std::string dragged = uiDocumentText(state().document);
    // The two buttons are checked against the untouched offsets and the complete text, so redo
    // must bring back the whole document and not just the moved corner.
    click(on("Annuler"));
    EXPECT_EQ(state().document.root.children[0].offsetMin, (UiVec2{-250, -150}));
    click(on("Rétablir"));
    EXPECT_EQ(uiDocumentText(state().document), dragged);
}

TEST_F(UiEditorGui, PropertiesFollowTheKindOfTheSelection) {
    struct Case {
        UiNodeType kind;
        bool root;
        // shown has to be drawn and hidden has to be absent; a row in neither list is not checked.
        std::vector<const char*> shown, hidden;
    };
    const Case cases[] = {
        {UiNodeType::Panel, true, {"Résolution de travail", "Nom"}, {"Attacher à :", "Coin haut-gauche"}},
        {UiNodeType::Image, false, {"Attacher à :", "Fond"}, {"Retour à la ligne", "Police"}},
        {UiNodeType::Button, false, {"Police", "Grossit au survol"}, {"Liée à la variable"}},
        {UiNodeType::Checkbox, false, {"Police", "Liée à la variable", "Remplissage"}, {"Minimum", "Maximum", "Pas"}},
        {UiNodeType::Slider, false, {"Minimum", "Maximum", "Pas"}, {"Verticale", "Grossit au survol"}},
        {UiNodeType::ProgressBar, false, {"Minimum", "Verticale"}, {"Pas"}},
    };
    for (const Case& c : cases) {
        openUiDocument(state(), "ui/essai.zvui", makeUiTemplate("vide"));
        state().document.root.children.push_back(newUiElement(c.kind));
        // The element is added in the root case too, but there the empty path selects the root,
        // whose properties have no anchor rows.
        state().selection = c.root ? UiPath{} : UiPath{0};
        state().hasSelection = true;
        frames(3);
        const std::string kind = uiNodeTypeName(c.kind);
        for (const char* label : c.shown) EXPECT_TRUE(drew(label)) << kind << ": " << label;
        for (const char* label : c.hidden) EXPECT_FALSE(drew(label)) << kind << ": " << label;
    }
    // With nothing selected the pane shows a hint instead of rows.
    state().hasSelection = false;
    frames(2);
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const auto& t) { return t.first.starts_with("Choisissez un"); }));
}

TEST_F(UiEditorGui, OptionalRowsAndAnUnknownFontKeptThroughASave) {
    openUiDocument(state(), "ui/essai.zvui", makeUiTemplate("vide"));
    UiNode text = newUiElement(UiNodeType::Text);
    // The name matches no known font. The list has to show a fallback for it without writing that
    // fallback into the element, which the saved file confirms at the end.
    text.font = "Titre";
    state().document.root.children.push_back(text);
    state().selection = {0};
    state().hasSelection = true;
    frames(3);
    EXPECT_TRUE(drew("jeu")) << "an unknown font shows as the game font";
    // A new text has neither border nor outline, and their colour rows appear once the widths are
    // above 0.
    EXPECT_FALSE(drew("Couleur bordure"));
    EXPECT_FALSE(drew("Couleur contour"));
    EXPECT_TRUE(drew("hauteur")) << "the match slider shows a word";
    state().document.root.children[0].border = 0.1f;
    state().document.root.children[0].outline = 0.1f;
    frames(2);
    EXPECT_TRUE(drew("Couleur bordure"));
    EXPECT_TRUE(drew("Couleur contour"));
    // The word follows the slider's value: at 0.2 it reads "largeur" instead of "hauteur".
    state().document.match = 0.2f;
    frames(2);
    EXPECT_TRUE(drew("largeur"));
    ASSERT_TRUE(editor().saveUiDocument());
    EXPECT_EQ(parseUiDocumentText(fileText("ui/essai.zvui")).root.children[0].font, "Titre");
}

TEST_F(UiEditorGui, TypedValuesAreStoredAsTheirFieldsAllow) {
    openUiDocument(state(), "ui/essai.zvui", makeUiTemplate("vide"));
    UiNode text = newUiElement(UiNodeType::Text);
    text.layoutMode = UiLayout::Grid;
    // The last character straddles the field's 8 191 bytes.
    text.text = std::string(8190, 'a') + "é";
    state().document.root.children.push_back(text);
    state().selection = {0};
    state().hasSelection = true;
    frames(3);
    EXPECT_FALSE(drew("Colonnes")) << "the section starts closed";
    click(on("Enfants"));
    frames(2);
    ASSERT_TRUE(drew("Colonnes"));
    // A value is not found by its text here, so its place is computed: the field starts about 8.5
    // font sizes to the right of its label, and 40 pixels more lies well inside it.
    const float valueX = 8.5f * ImGui::GetFontSize() + 40;
    const ImVec2 columns{on("Colonnes").x + valueX, on("Colonnes").y};
    // Ctrl+click turns the field into a text input. Ctrl is released before the digit is typed, as
    // ImGui ignores characters while it is held.
    input().keys[Key::LeftCtrl] = 1;
    click(columns);
    input().keys[Key::LeftCtrl] = 0;
    frame();
    input().typedText = "0";
    frame();
    key(Key::Enter);
    // The typed 0 is stored as 1, so a grid is never left with zero columns.
    EXPECT_EQ(state().document.root.children[0].columns, 1) << "below 2 is stored as 1";

    const ImVec2 police = on("Police");
    // The text field has no label of its own to aim at, so the click goes 24 pixels above the
    // "Police" row.
    click({police.x + valueX, police.y - 24});  // the multi-line field above it
    input().typedText = "b";
    frame();
    key(Key::Escape);
    const std::string& stored = state().document.root.children[0].text;
    EXPECT_NE(stored, text.text) << "the edit reached the text";
    EXPECT_TRUE(validUtf8(stored)) << "cut on a character boundary";
    EXPECT_LE(stored.size(), 8191u);
}

TEST_F(UiEditorGui, AnchorButtonsShowTheCurrentPointAndKeepThePlace) {
    openUiDocument(state(), "ui/essai.zvui", makeUiTemplate("vide"));
    state().document.root.children.push_back(newUiElement(UiNodeType::Button));
    state().selection = {0};
    state().hasSelection = true;
    frames(3);
    const UiRect before = state().document.root.children[0].rect;
    const ImVec4 pressed = ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive);
    // Vertices carry packed 32-bit colours, so the style's float colour is converted before it is
    // compared.
    const ImU32 pressedColour = ImGui::ColorConvertFloat4ToU32(pressed);
    // Vertices in the pressed colour on the grid's button at that text.
    const auto pressedAt = [&](const char* arrow) {
        const ImVec2 p = on(arrow);
        int n = 0;
        for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
            if (!w->Active || !std::strstr(w->Name, "props")) continue;
            for (const ImDrawVert& v : w->DrawList->VtxBuffer)
                n += v.col == pressedColour && std::abs(v.pos.x - p.x) < 16 && std::abs(v.pos.y - p.y) < 14;
        }
        return n;
    };
    // A new button is anchored to the centre, where both anchors are (0.5, 0.5).
    EXPECT_GT(pressedAt("•"), 0) << "the centre point is the current one";
    EXPECT_EQ(pressedAt("↖"), 0);
    click(on("Étirer partout"));
    moveTo({1500, 1990});  // off the button, whose hovered colour may be the pressed one
    for (const char* arrow : {"↖", "↑", "↗", "←", "•", "→", "↙", "↓", "↘"})
        EXPECT_EQ(pressedAt(arrow), 0) << "no point is current once stretched: " << arrow;
    const UiNode& n = state().document.root.children[0];
    EXPECT_EQ(n.anchorMin, (UiVec2{0, 0}));
    EXPECT_EQ(n.anchorMax, (UiVec2{1, 1}));
    // The anchors went from one point to the whole parent, so the offsets had to be recomputed for
    // the rectangle to stay where it was.
    EXPECT_NEAR(n.rect.left, before.left, 0.5f);
    EXPECT_NEAR(n.rect.bottom, before.bottom, 0.5f);
}

// The vertices of one colour that the named child window drew, as bounds; none gives an empty box.
struct VertexBox {
    // The limits start reversed, so the first vertex sets both corners. With count 0 min stays
    // above max, which is why callers check the count before they use a width.
    ImVec2 min{FLT_MAX, FLT_MAX}, max{-FLT_MAX, -FLT_MAX};
    int count = 0;
};
// Child windows carry their parent's name and an id around their own, so a part of the name is
// looked for. Windows not drawn in the last frame are passed over, because their old vertices
// would still be there. The result covers the vertices of all the windows that match.
VertexBox verticesOf(const char* windowPart, ImU32 colour, ImRect within = {-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX}) {
    VertexBox b;
    for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        if (!w->Active || !std::strstr(w->Name, windowPart)) continue;
        for (const ImDrawVert& v : w->DrawList->VtxBuffer) {
            if (v.col != colour || !within.Contains(v.pos)) continue;
            b.min = {std::min(b.min.x, v.pos.x), std::min(b.min.y, v.pos.y)};
            b.max = {std::max(b.max.x, v.pos.x), std::max(b.max.y, v.pos.y)};
            ++b.count;
        }
    }
    return b;
}
// Returns the first active window whose name contains the part, or null. The pointer belongs to
// ImGui.
const ImGuiWindow* childWindow(const char* windowPart) {
    for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (w->Active && std::strstr(w->Name, windowPart)) return w;
    return nullptr;
}

TEST_F(UiEditorGui, EveryPreviewResolutionIsFittedAndCentredInThePane) {
    openUiDocument(state(), "ui/essai.zvui", makeUiTemplate("vide"));
    // A wide pane, so that the portrait canvas is bounded by the height.
    ImGui::SetWindowSize("Interface du jeu", {1280, 600});
    // Has to equal the colour that the editor draws the canvas frame with, since the canvas is
    // recognised by it.
    const ImU32 frameColour = IM_COL32(90, 100, 120, 255);
    for (int r = 0; r < int(std::size(kUiResolutions)); ++r) {
        SCOPED_TRACE(kUiResolutions[r].label);
        state().previewResolution = r;
        // The canvas is read from drawn vertices, so the new resolution has to be drawn before
        // anything is measured.
        frames(2);
        const ImGuiWindow* pane = childWindow("apercu");
        ASSERT_NE(pane, nullptr);
        const ImRect region = pane->ContentRegionRect;
        // Inside the padding: the pane's own border may share the colour.
        ImRect near = region;
        // Two pixels outwards let the frame's own stroke in where the canvas touches the region.
        near.Expand(2);
        const VertexBox canvas = verticesOf("apercu", frameColour, near);
        ASSERT_GT(canvas.count, 0);
        const float w = canvas.max.x - canvas.min.x, h = canvas.max.y - canvas.min.y;
        // The largest canvas of that shape in the region; the frame's stroke and its fringe add a pixel or two.
        const float rw = kUiResolutions[r].width, rh = kUiResolutions[r].height;
        // The smaller ratio decides. In a region of 800 x 500, 1920 x 1080 gives min(0.417, 0.463)
        // and a canvas of 800 x 450, while 1080 x 1920 gives min(0.741, 0.260) and 281 x 500.
        const float f = std::min(region.GetWidth() / rw, region.GetHeight() / rh);
        EXPECT_NEAR(w, rw * f, 2.5f);
        EXPECT_NEAR(h, rh * f, 2.5f);
        EXPECT_NEAR((canvas.min.x + canvas.max.x) / 2, (region.Min.x + region.Max.x) / 2, 1.5f);
        EXPECT_NEAR((canvas.min.y + canvas.max.y) / 2, (region.Min.y + region.Max.y) / 2, 1.5f);
        // One side touches the region; the portrait one, in this wide pane, the top and bottom.
        const bool fillsHeight = std::abs(h - region.GetHeight()) < 2.5f;
        EXPECT_TRUE(fillsHeight || std::abs(w - region.GetWidth()) < 2.5f);
        if (rh > rw) {
            EXPECT_TRUE(fillsHeight);
            // In that example the portrait canvas leaves (800 - 281) / 2 = 259 pixels on each
            // side, more than a quarter of the region, 200.
            EXPECT_GT(canvas.min.x - region.Min.x, region.GetWidth() / 4) << "bars at the sides";
        }
    }
    state().previewResolution = 0;
    ImGui::SetWindowSize("Interface du jeu", {1280, 1960});
}

TEST_F(UiEditorGui, WidthAndHeightStretchOneAxisAndKeepThePlaceAtEveryCanvasScale) {
    openUiDocument(state(), "ui/essai.zvui", makeUiTemplate("vide"));
    frames(2);
    // The pane's size stays the same throughout the test, so this one measurement serves to reach
    // the other scales.
    const float fitted = state().canvasScale;  // of the 1920 x 1080 reference in this pane
    ASSERT_GT(fitted, 0.0f);
    struct Case {
        const char* button;
        UiVec2 anchorMin, anchorMax;
    };
    // Each button sets one axis to 0 and 1 and must leave the other alone: "Largeur" keeps 0.1 to
    // 0.9 down, "Hauteur" keeps 0.2 to 0.7 across.
    const Case cases[] = {{"Largeur", {0, 0.1f}, {1, 0.9f}}, {"Hauteur", {0.2f, 0}, {0.7f, 1}}};
    for (const float scale : {0.5f, 1.0f, 1.33f})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.button) + " at " + std::to_string(scale));
            UiDocument& doc = state().document;
            // The canvas keeps its size in pixels, so a smaller reference means a larger scale.
            // With a fitted scale of 0.6, a wanted 1.33 needs a reference of about 866 x 487, and
            // 866 * 1.33 is again the 1152 pixels that 1920 * 0.6 covers.
            doc.reference = {1920 * fitted / scale, 1080 * fitted / scale};
            doc.root.children.clear();
            UiNode outer = newUiElement(UiNodeType::Panel);
            outer.padding = {12, 30, 4, 50};
            UiNode element = newUiElement(UiNodeType::Button);
            element.anchorMin = {0.2f, 0.1f};
            element.anchorMax = {0.7f, 0.9f};
            outer.children.push_back(element);
            doc.root.children.push_back(outer);
            // The path goes through the padded panel, so the offsets have to be worked out from
            // its inner area.
            state().selection = {0, 0};
            state().hasSelection = true;
            frames(2);
            // Shows that the scale really was reached; otherwise the three rounds could all run at
            // the same one.
            ASSERT_NEAR(state().canvasScale, scale, 0.01f);
            const UiRect before = doc.root.children[0].children[0].rect;
            click(on(c.button));
            frames(2);
            const UiNode& after = state().document.root.children[0].children[0];
            EXPECT_EQ(after.anchorMin, c.anchorMin);
            EXPECT_EQ(after.anchorMax, c.anchorMax);
            EXPECT_NEAR(after.rect.left, before.left, 0.5f);
            EXPECT_NEAR(after.rect.top, before.top, 0.5f);
            EXPECT_NEAR(after.rect.right, before.right, 0.5f);
            EXPECT_NEAR(after.rect.bottom, before.bottom, 0.5f);
        }
}

TEST_F(UiEditorGui, TheScreenListMarksOnlyTheOpenFile) {
    createHud();
    // The second screen is written straight to the folder, so it appears in the list without
    // having been opened.
    writeTextFile(s_dir / "ui/autre.zvui", writeUiDocument(makeUiTemplate("menu")).dump(2));
    frames(2);
    click(on("Écran"));
    frame();  // a popup lays itself out in its first frame
    const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
    // The check mark stands right of the label, in the text colour.
    const auto markBeside = [&](const std::string& label) {
        const auto it = texts.find(label);
        if (it == texts.end()) return -1;
        const float right = it->second.first + ImGui::CalcTextSize(label.c_str()).x + 4;
        const float top = it->second.second;
        // ImGui names the windows of open menus with this prefix.
        return verticesOf("##Menu", text, {right, top, FLT_MAX, top + ImGui::GetFontSize()}).count;
    };
    EXPECT_GT(markBeside("ui/hud.zvui"), 0) << "the open document";
    EXPECT_EQ(markBeside("ui/autre.zvui"), 0);
    click(on("ui/autre.zvui"));
    EXPECT_EQ(state().path, "ui/autre.zvui");
}

TEST_F(UiEditorGui, InPlayTheScreenOpensSavedInTheGameAndCloses) {
    createHud();
    frames(2);
    EXPECT_FALSE(drew("Ouvrir en jeu")) << "only while the game plays";
    UiSystem& ui = *engine().ui;
    engine().playing = true;
    // An unsaved change, so that opening the screen in the game has something to save first.
    state().document.root.children.pop_back();
    frames(2);
    ASSERT_TRUE(state().modified);
    click(on("Ouvrir en jeu"));
    frames(2);
    EXPECT_TRUE(ui.isOpen("ui/hud.zvui"));
    EXPECT_FALSE(state().modified);
    // The comparison is with the shortened document, not the template: the game reads the file, so
    // it would show the old screen if the save came later or not at all.
    EXPECT_EQ(fileText("ui/hud.zvui"), writeUiDocument(state().document).dump(2)) << "saved before it opens";
    // The two buttons take turns: while the screen is open the other one, "Fermer en jeu", is
    // drawn in its place.
    EXPECT_FALSE(drew("Ouvrir en jeu"));
    click(on("Fermer en jeu"));
    ui.update(0);  // as the frame loop does: closing is queued until then
    frames(2);
    EXPECT_FALSE(ui.isOpen("ui/hud.zvui"));
    EXPECT_TRUE(drew("Ouvrir en jeu"));

    // A save that fails opens nothing.
    fs::create_directories(s_dir / "ui/bloque.zvui");
    // The path leads to a folder, so the save fails. The button must stop there and not open a
    // screen from a file that was not written.
    state().path = "ui/bloque.zvui";
    frames(2);
    click(on("Ouvrir en jeu"));
    frames(2);
    EXPECT_EQ(editor().statusText, "Impossible d'enregistrer ui/bloque.zvui");
    EXPECT_FALSE(ui.isOpen("ui/bloque.zvui"));
    // SetUp does not touch the engine's play state or its open screens, so both are put back here
    // for the tests that follow.
    engine().playing = false;
    ui.closeAll();
    frames(2);
}

}  // namespace
}  // namespace zv
