// The UI document editor: its tree edits, history, names for "Créer", the
// anchors that keep an element in place and its saves, over the editor's
// model and over a headless editor's window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include "core/Files.h"
#include "editor/Editor.h"
#include "editor/panels/UiDocumentEditor.h"
#include "game/DrawnTexts.h"
#include "platform/Key.h"
#include "platform/Window.h"
#include "runtime/Engine.h"
#include "ui/UiTemplates.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// A root with three panels "a", "b", "c".
UiEditorState threePanels() {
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
    applyUiEdit(s, {UiEditKind::Duplicate, {0}});
    ASSERT_EQ(s.document.root.children.size(), 3u);
    const UiNode& copy = s.document.root.children[1];
    EXPECT_EQ(copy.id, "panneau_copie");
    EXPECT_EQ(copy.offsetMin, (UiVec2{-230, -130}));
    EXPECT_EQ(copy.offsetMax, (UiVec2{270, 170}));
    ASSERT_EQ(copy.children.size(), 1u);
    EXPECT_EQ(copy.children[0].offsetMin, (UiVec2{-150, -30})) << "the children keep their place in the copy";
    EXPECT_EQ(s.document.root.children[2].id, "image");
    EXPECT_EQ(s.selection, (UiPath{1}));
}

TEST(UiTreePaths, PathsFindNodesAndOutOfRangeIndicesGiveNone) {
    UiEditorState s = threePanels();
    s.document.root.children[1].children.push_back(newUiElement(UiNodeType::Button));
    UiNode& root = s.document.root;
    UiPath path;
    ASSERT_TRUE(findUiNodePath(root, &root.children[1].children[0], path));
    EXPECT_EQ(path, (UiPath{1, 0}));
    path.clear();
    EXPECT_TRUE(findUiNodePath(root, &root, path));
    EXPECT_TRUE(path.empty());
    UiNode stranger;
    EXPECT_FALSE(findUiNodePath(root, &stranger, path));
    EXPECT_EQ(uiNodeAtPath(root, {1, 0}), &root.children[1].children[0]);
    EXPECT_EQ(uiNodeAtPath(root, {1, 1}), nullptr);
    EXPECT_EQ(uiNodeAtPath(root, {3}), nullptr);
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
    historyFrame(s, false);
    ASSERT_TRUE(redoUiEdit(s));
    EXPECT_EQ(uiDocumentText(s.document), dragged) << "redo gives the dragged state back";
    historyFrame(s, false);
    EXPECT_EQ(s.undoStack.size(), 2u) << "undo and redo are no edits";

    ASSERT_TRUE(undoUiEdit(s));
    historyFrame(s, false);
    ASSERT_EQ(s.redoStack.size(), 1u);
    historyFrame(s, false, 99);
    EXPECT_TRUE(s.redoStack.empty()) << "a new step empties redo";

    for (int i = 0; i < 81; ++i) historyFrame(s, false, 200.0f + i);
    EXPECT_EQ(s.undoStack.size(), kUiHistoryDepth);
    EXPECT_EQ(parseUiDocumentText(s.undoStack.front()).root.children[0].offsetMin.x, 200.0f) << "the oldest steps went";
    EXPECT_EQ(parseUiDocumentText(s.undoStack.back()).root.children[0].offsetMin.x, 279.0f);
}

TEST(UiHistory, OpeningAnotherDocumentLeavesNothingToUndo) {
    UiEditorState s = threePanels();
    historyFrame(s, false);
    historyFrame(s, false, 5);
    historyFrame(s, false, 6);
    ASSERT_TRUE(undoUiEdit(s));
    s.selection = {2};
    s.hasSelection = true;
    openUiDocument(s, "ui/autre.zvui", makeUiTemplate("menu"));
    EXPECT_TRUE(s.undoStack.empty());
    EXPECT_TRUE(s.redoStack.empty());
    EXPECT_FALSE(s.hasSelection);
    EXPECT_FALSE(s.modified);
    EXPECT_EQ(s.animationTime, 0.0f);
    historyFrame(s, false);
    EXPECT_TRUE(s.undoStack.empty()) << "the old snapshot is not taken for an edit of the new document";
    EXPECT_FALSE(undoUiEdit(s));
}

// --- names for "Créer" ---

TEST(UiScreenNames, TypedNamesStayInsideTheUiFolderAsVisibleFiles) {
    const std::map<std::string, std::string> cases = {
        {"hud", "ui/hud.zvui"},       {"Mon écran", "ui/Mon écran.zvui"}, {"../../x", "ui/_.._x.zvui"},
        {".cache", "ui/cache.zvui"},  {"a/b", "ui/a_b.zvui"},             {"", ""},
        {"...", "ui/Jeu.zvui"},
    };
    for (const auto& [name, path] : cases) EXPECT_EQ(uiScreenPathForName(name), path) << name;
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
            element.anchorMin = {0.2f, 0.1f};
            element.anchorMax = {0.7f, 0.9f};
            parent.children.push_back(element);
            if (p.nested) {
                UiNode outer = newUiElement(UiNodeType::Panel);
                outer.padding = {7, 3, 9, 1};
                outer.children.push_back(parent);
                s.document.root.children.push_back(outer);
                s.selection = {0, 0, 0};
            } else {
                s.document.root.children.push_back(parent);
                s.selection = {0, 0};
            }
            s.hasSelection = true;
            const UiRect canvas{100, 50, 100 + p.canvas, 50 + p.canvas * 9 / 16};
            s.canvasScale = s.document.scale(canvas.width(), canvas.height());
            s.document.root.layout(canvas, s.canvasScale);
            const UiRect before = uiNodeAtPath(s.document.root, s.selection)->rect;
            setAnchorsKeepingRect(s, amin, amax);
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
        if (s_engine) return;
        s_dir = ::testing::TempDir() + "zv_ui_editor_" + std::to_string(::getpid());
        fs::create_directories(s_dir);
        EngineConfig config;
        config.headless = true;
        config.audio = false;
        config.editor = true;
        config.width = 1600;
        config.height = 900;
        config.assetRoot = s_dir.string();
        config.logFile = (s_dir / "ui.log").string();
        s_engine = new Engine(config);
        ImGui::GetIO().IniFilename = nullptr;
        std::atexit([] { std::filesystem::remove_all(s_dir); });
    }
    void SetUp() override {
        ASSERT_TRUE(editor().hasGui());
        fs::remove_all(s_dir / "ui");
        editor().uiEditor = std::make_unique<UiEditorState>();
        state().open = true;
        editor().statusText.clear();
        editor().statusTime = 0;
        editor().showHierarchy = editor().showAssets = editor().showInspector = false;
        input() = InputState{};
        frame();
        key(Key::Escape);  // a menu the last case left open
        ImGui::SetWindowPos("Interface du jeu", {0, 20});
        ImGui::SetWindowSize("Interface du jeu", {1280, 760});
        frame();
    }
    static Engine& engine() { return *s_engine; }
    static Editor& editor() { return *s_engine->editor; }
    static UiEditorState& state() { return *editor().uiEditor; }
    static InputState& input() { return s_engine->window->input; }
    void frame() {
        editor().beginFrame();
        editor().drawUiEditor();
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
    void click(ImVec2 p, int b = 0) {
        moveTo(p);
        button(b, true);
        button(b, false);
    }
    void key(uint16_t code) {
        input().keys[code] = 1;
        frame();
        input().keys[code] = 0;
        frame();
    }
    ImVec2 on(const std::string& text) {
        const auto it = texts.find(text);
        EXPECT_NE(it, texts.end()) << "not drawn: " << text;
        if (it == texts.end()) return {-100, -100};
        return {it->second.first + 4, it->second.second + ImGui::GetFontSize() / 2};
    }
    bool drew(const std::string& text) const { return texts.contains(text); }
    static std::string fileText(const std::string& path) { return readFileToString(s_dir / path); }
    // An open document of the HUD template, as "Créer" makes it.
    void createHud() {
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
};

TEST_F(UiEditorGui, CreateWritesTheTemplateOnceAndRefusesAnExistingScreen) {
    EXPECT_TRUE(drew("Nouvel écran") == false);
    createHud();
    const std::string first = fileText("ui/hud.zvui");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, writeUiDocument(makeUiTemplate("hud")).dump(2));
    EXPECT_EQ(editor().statusText, "Interface enregistrée : ui/hud.zvui");
    EXPECT_TRUE(state().documentOpen);
    EXPECT_FALSE(state().modified);

    // Edited, then "Créer" again over the same name.
    state().document.root.children.clear();
    frames(2);
    createHud();
    EXPECT_EQ(fileText("ui/hud.zvui"), first) << "a finished screen is not overwritten";
    EXPECT_EQ(editor().statusText, "Écran déjà existant : ui/hud.zvui");
    EXPECT_TRUE(state().document.root.children.empty()) << "nothing changes";

    // A name that climbs out of the folder stays inside it.
    state().newScreenName = "../../x";
    click(on("Écran"));
    click(on("Créer"));
    EXPECT_TRUE(fs::is_regular_file(s_dir / "ui/_.._x.zvui"));
    EXPECT_FALSE(fs::exists(s_dir.parent_path() / "x.zvui"));
    EXPECT_TRUE(state().undoStack.empty()) << "the edits of the other screen are not undone into this one";
}

TEST_F(UiEditorGui, AFailedSaveKeepsTheEditAndTheOldFile) {
    createHud();
    const std::string first = fileText("ui/hud.zvui");
    // Running as root, permissions do not bite: a folder where the temporary file would go stands in.
    state().document.root.children.clear();
    frames(2);
    ASSERT_TRUE(state().modified);
    fs::create_directories(s_dir / "ui/bloque.zvui");
    state().path = "ui/bloque.zvui";
    EXPECT_FALSE(editor().saveUiDocument());
    EXPECT_EQ(editor().statusText, "Impossible d'enregistrer ui/bloque.zvui");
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
    for (const auto& entry : fs::directory_iterator(s_dir / "ui"))
        EXPECT_TRUE(entry.path().extension() == ".zvui") << "left behind: " << entry.path();
}

TEST_F(UiEditorGui, WithoutADocumentTheWindowShowsItsHelp) {
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](const auto& t) { return t.first.starts_with("Écrans d'interface du joueur"); }));
}

}  // namespace
}  // namespace zv
