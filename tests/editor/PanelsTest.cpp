// The hierarchy and the inspector of a headless editor over a small world,
// driven through the window's input state and read back from the texts the
// frame drew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include "ecs/Components.h"
#include "editor/Editor.h"
#include "editor/inspector/InspectorSections.h"
#include "game/DrawnTexts.h"
#include "platform/Window.h"
#include "runtime/Engine.h"
#include "scene/Registry.h"

namespace zv {
namespace {

// A component a later module would register, and one whose entry writes nothing.
struct ModuleComponent {
    int value = 7;
    std::string note = "été";
};
struct SilentComponent {};

// One editor for the process, over a display large enough for both windows
// at their first-use places; no layout file, so those places hold.
class Panels : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (s_engine) return;
        const std::string dir = ::testing::TempDir() + "zv_panels_" + std::to_string(::getpid());
        EngineConfig config;
        config.headless = true;
        config.audio = false;
        config.editor = true;
        config.width = 1000;
        config.height = 960;
        config.assetRoot = dir;
        config.logFile = dir + "/panels.log";
        std::filesystem::create_directories(dir);
        s_engine = new Engine(config);
        ImGui::GetIO().IniFilename = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(editor().hasGui());
        world().clear();
        editor().selected = Entity::kNone;
        input() = InputState{};
        editor().showHierarchy = editor().showInspector = true;
        frame();
        search("");  // the search text lasts for the run
        // Entity values repeat from test to test: every node starts closed.
        if (ImGuiWindow* w = ImGui::FindWindowByName("Hiérarchie")) w->StateStorage.Clear();
        if (!s_firstUse) {
            s_firstUse = true;
            s_hierarchyRect = windowRect("Hiérarchie");
            s_inspectorRect = windowRect("Inspecteur");
            // Generic sections are long: the inspector gets the height of the display beside the tree.
            ImGui::SetWindowPos("Inspecteur", {340, 10});
            ImGui::SetWindowSize("Inspecteur", {420, 940});
        }
    }

    static Engine& engine() { return *s_engine; }
    static Editor& editor() { return *s_engine->editor; }
    static World& world() { return s_engine->world; }
    static InputState& input() { return s_engine->window->input; }

    // One GUI frame with both windows (and an extra test window drawn after them).
    void frame() {
        editor().beginFrame();
        if (editor().showHierarchy) editor().drawHierarchy();
        if (editor().showInspector) editor().drawInspector();
        if (extra) extra();
        texts = drawnTexts();
        editor().endFrame();
        input().roll();
    }
    // The tree alone, so that names the inspector shows are read from the tree.
    void treeOnly() {
        editor().showInspector = false;
        frames(2);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    bool drew(const std::string& text) const { return texts.contains(text); }
    // A point inside the text's line, a little past its start.
    ImVec2 on(const std::string& text) {
        const auto it = texts.find(text);
        EXPECT_NE(it, texts.end()) << "not drawn: " << text;
        if (it == texts.end()) return {-100, -100};
        return {it->second.first + 4, it->second.second + ImGui::GetFontSize() / 2};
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
        frame();
    }
    // Pressed on from, moved in steps past the drag threshold, let go on to.
    void drag(ImVec2 from, ImVec2 to) {
        moveTo(from);
        button(0, true);
        for (int step = 1; step <= 4; ++step)
            moveTo({from.x + (to.x - from.x) * step / 4, from.y + (to.y - from.y) * step / 4});
        frame();
        button(0, false);
        frame();
    }
    // Replaces the hierarchy's search text.
    void search(const std::string& text) {
        click(firstField("Hiérarchie"));
        input().keys[Key::LeftCtrl] = input().keys['A'] = 1;
        frame();
        input().keys[Key::LeftCtrl] = input().keys['A'] = 0;
        key(Key::Delete);
        type(text);
        frame();
    }
    void type(const std::string& text) {
        input().typedText = text;
        frame();
    }
    void key(uint16_t code) {
        input().keys[code] = 1;
        frame();
        input().keys[code] = 0;
        frame();
    }
    // The middle of a window's first full-width field, under its title bar.
    static ImVec2 firstField(const char* title) {
        const ImGuiWindow* w = ImGui::FindWindowByName(title);
        if (!w) return {-100, -100};
        return {w->Pos.x + w->Size.x / 2,
                w->Pos.y + w->TitleBarHeight() + ImGui::GetStyle().WindowPadding.y + ImGui::GetFrameHeight() / 2};
    }
    // The top of the open popup, or -1.
    static float popupTop() {
        for (const ImGuiWindow* w : GImGui->Windows)
            if ((w->Flags & ImGuiWindowFlags_Popup) && (w->Active || w->WasActive)) return w->Pos.y;
        return -1;
    }
    static ImRect windowRect(const char* title) {
        const ImGuiWindow* w = ImGui::FindWindowByName(title);
        return w ? w->Rect() : ImRect{};
    }
    // A window at (780, 60) whose button offers an entity payload of this uid.
    void offerPayload(uint64_t uid) {
        extra = [uid] {
            ImGui::SetNextWindowPos({780, 60});
            ImGui::SetNextWindowSize({200, 80});
            ImGui::Begin("Source");
            ImGui::Button("glisser", {120, 30});
            if (ImGui::BeginDragDropSource()) {
                ImGui::SetDragDropPayload("ZV_ENTITY", &uid, sizeof uid);
                ImGui::EndDragDropSource();
            }
            ImGui::End();
        };
        frame();
    }
    static constexpr ImVec2 kSource{840, 110};
    // The empty part of the hierarchy under its rows.
    static ImVec2 detachZone() { return {150, windowRect("Hiérarchie").Max.y - 30}; }

    // "Porte" with a child "Poignée", "Mur", and an entity without a name.
    struct Scene {
        Entity porte, poignee, mur, nameless;
    };
    static Scene scene() {
        Scene s;
        s.porte = world().create("Porte");
        s.poignee = world().create("Poignée");
        world().setParent(s.poignee, s.porte);
        s.mur = world().create("Mur");
        s.nameless = world().create();
        world().remove<NameComponent>(s.nameless);
        return s;
    }
    static Entity parentOf(Entity e) { return world().get<TransformComponent>(e).parent; }

    static inline Engine* s_engine = nullptr;  // lives until the process ends
    static inline bool s_firstUse = false;
    static inline ImRect s_hierarchyRect, s_inspectorRect;  // as the first frame placed them
    std::function<void()> extra;
    std::map<std::string, std::pair<float, float>> texts;
};

TEST_F(Panels, WindowsOpenAtTheirFirstUsePlacesAndAnEmptySceneCountsNothing) {
    const ImRect hierarchy = s_hierarchyRect, inspector = s_inspectorRect;
    const auto rect = [](const ImRect& r) { return std::vector<float>{r.Min.x, r.Min.y, r.GetWidth(), r.GetHeight()}; };
    EXPECT_EQ(rect(hierarchy), (std::vector<float>{10, 40, 300, 420}));
    EXPECT_EQ(rect(inspector), (std::vector<float>{10, 470, 330, 460}));
    EXPECT_TRUE(drew("0 entités"));
    EXPECT_TRUE(drew("Rechercher…"));

    offerPayload(12345);  // no entity has it
    drag(kSource, detachZone());
    EXPECT_EQ(world().entityCount(), 0u);
    EXPECT_TRUE(drew("0 entités"));

    // The close boxes clear the flags.
    for (const char* title : {"Hiérarchie", "Inspecteur"}) {
        const ImRect r = windowRect(title);
        click({r.Max.x - 14, r.Min.y + 10});
    }
    EXPECT_FALSE(editor().showHierarchy);
    EXPECT_FALSE(editor().showInspector);
    editor().showHierarchy = editor().showInspector = true;
}

TEST_F(Panels, SearchListsNamesHoldingTheTextByteForByte) {
    const Entity cube = world().create("Cube");
    world().create("Grand mur");
    world().create("Porte d'entrée");
    const Entity twinA = world().create("Caisse"), twinB = world().create("Caisse");
    const Entity loose = world().create("Lampe seule");
    world().pool<TransformComponent>().remove(loose);  // no place in the tree
    const Entity nameless = world().create();
    world().remove<NameComponent>(nameless);
    treeOnly();
    EXPECT_FALSE(drew("Lampe seule")) << "no transform: not in the tree";
    EXPECT_TRUE(drew("(sans nom)"));

    struct Case {
        const char* search;
        std::vector<std::string> listed, hidden;
    };
    const Case cases[] = {
        {" ", {"Grand mur", "Porte d'entrée", "Lampe seule"}, {"Cube", "Caisse", "(sans nom)"}},
        {"cube", {}, {"Cube"}},
        {"Cu", {"Cube"}, {"Caisse", "Grand mur"}},
        {"é", {"Porte d'entrée"}, {"Cube"}},
        {"seule", {"Lampe seule"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        search(c.search);
        for (const std::string& name : c.listed) EXPECT_TRUE(drew(name)) << name;
        for (const std::string& name : c.hidden) EXPECT_FALSE(drew(name)) << name;
    }

    // Equal names are rows of their own: each click selects its entity.
    search("aisse");  // not the rows' text, which the field would show first
    const ImVec2 first = on("Caisse");
    click(first);
    EXPECT_EQ(editor().selected, twinA);
    click({first.x, first.y + ImGui::GetTextLineHeightWithSpacing()});
    EXPECT_EQ(editor().selected, twinB);
    EXPECT_NE(cube, twinB);
}

TEST_F(Panels, TreeShowsChildrenUnderOpenParentsAndStaleParentsAsRoots) {
    const Scene s = scene();
    const Entity gone = world().create("Disparu");
    const Entity orphan = world().create("Orphelin");
    world().setParent(orphan, gone);
    world().queueDestroy(gone);  // its child keeps the dead link
    world().flushDestroyed();
    const Entity recycled = world().create("Recyclé");
    ASSERT_EQ(recycled.index(), gone.index()) << "the slot is taken again";
    treeOnly();
    EXPECT_TRUE(drew("Porte"));
    EXPECT_FALSE(drew("Poignée")) << "nodes start closed";
    EXPECT_TRUE(drew("Orphelin"));
    EXPECT_EQ(texts["Orphelin"].first, texts["Mur"].first) << "at the roots' indent";
    EXPECT_EQ(texts["Recyclé"].first, texts["Mur"].first);
    EXPECT_TRUE(drew("(sans nom)"));

    const ImVec2 porte = on("Porte");
    click(porte);
    EXPECT_EQ(editor().selected, s.porte);
    EXPECT_FALSE(drew("Poignée")) << "a click on the text selects without opening";
    click({porte.x - 19, porte.y});  // the arrow
    frame();
    ASSERT_TRUE(drew("Poignée"));
    EXPECT_GT(texts["Poignée"].first, texts["Porte"].first);
    EXPECT_EQ(editor().selected, s.porte) << "the arrow opens without selecting";
    click(on("Poignée"));
    EXPECT_EQ(editor().selected, s.poignee);

    // A search and back: the tree as it was left, "Porte" still open.
    search("M");
    EXPECT_FALSE(drew("Poignée"));
    search("");
    EXPECT_TRUE(drew("Poignée"));

    // The context menu detaches a child.
    click(on("Poignée"), 1);
    click(on("Détacher du parent"));
    EXPECT_EQ(parentOf(s.poignee), Entity::kNone);
}

// The tree is kept between frames: every change to the world, through the
// World or written straight into a component, shows in the next frame.
TEST_F(Panels, TreeShowsEachChangeInTheNextFrame) {
    const Scene s = scene();
    treeOnly();
    click({on("Porte").x - 19, on("Porte").y});  // open
    frame();
    ASSERT_TRUE(drew("Poignée"));
    const float root = texts["Porte"].first, child = texts["Poignée"].first;
    Entity fenetre = Entity::kNone;

    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> drawn, gone;
        std::vector<std::pair<std::string, float>> at;  // a row and its indent
    };
    const Step steps[] = {
        {"renamed", [&] { world().get<NameComponent>(s.mur).name = "Muraille"; }, {"Muraille"}, {"Mur"}, {}},
        {"added", [&] { fenetre = world().create("Fenêtre"); }, {"Fenêtre"}, {}, {{"Fenêtre", root}}},
        {"reparented", [&] { world().setParent(fenetre, s.porte); }, {"Fenêtre"}, {}, {{"Fenêtre", child}}},
        {"parent written into the component", [&] { world().get<TransformComponent>(fenetre).parent = Entity::kNone; },
         {"Fenêtre"}, {}, {{"Fenêtre", root}}},
        {"written under a closed node", [&] { world().get<TransformComponent>(s.poignee).parent = s.mur; }, {},
         {"Poignée"}, {}},
        {"removed with its subtree",
         [&] {
             world().updateTransforms();  // as each frame of the loop does: the written link counts
             world().destroy(s.mur);
         },
         {"Porte"}, {"Muraille", "Poignée"}, {}},
        {"parent gone, child left, slot taken again",
         [&] {
             world().setParent(fenetre, s.porte);
             world().queueDestroy(s.porte);
             world().flushDestroyed();
             world().create("Recyclée");
         },
         {"Fenêtre", "Recyclée"}, {"Porte"}, {{"Fenêtre", root}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        frame();
        for (const std::string& name : step.drawn) EXPECT_TRUE(drew(name)) << name;
        for (const std::string& name : step.gone) EXPECT_FALSE(drew(name)) << name;
        for (const auto& [name, x] : step.at) EXPECT_EQ(texts[name].first, x) << name;
    }
}

TEST_F(Panels, DropsReparentDetachAndRefuseLoops) {
    const Scene s = scene();
    treeOnly();
    drag(on("Mur"), on("Porte"));
    EXPECT_EQ(parentOf(s.mur), s.porte);

    // Onto one of its own descendants: nothing changes.
    click({on("Porte").x - 19, on("Porte").y});
    frame();
    drag(on("Porte"), on("Poignée"));
    EXPECT_EQ(parentOf(s.porte), Entity::kNone);
    EXPECT_EQ(parentOf(s.poignee), s.porte);

    // Onto the empty area: a root again, with its local pose.
    world().get<TransformComponent>(s.mur).position = {1, 2, 3};
    frame();
    drag(on("Mur"), detachZone());
    EXPECT_EQ(parentOf(s.mur), Entity::kNone);
    EXPECT_EQ(world().get<TransformComponent>(s.mur).position.y, 2.0f);

    // A payload of uid 0 names nobody, even an entity whose uid was zeroed.
    world().get<NameComponent>(s.mur).uid = 0;
    offerPayload(0);
    drag(kSource, on("Porte"));
    EXPECT_EQ(parentOf(s.mur), Entity::kNone);
    offerPayload(world().uid(s.poignee));
    drag(kSource, detachZone());
    EXPECT_EQ(parentOf(s.poignee), Entity::kNone) << "the source works";
}

TEST_F(Panels, ContextMenuDeletesTheSubtreeWhileTheRestStillDraws) {
    const Scene s = scene();
    treeOnly();
    click({on("Porte").x - 19, on("Porte").y});
    frame();
    ASSERT_TRUE(drew("Poignée"));
    const float porteY = texts["Porte"].second;
    click(on("Porte"), 1);
    EXPECT_EQ(editor().selected, s.porte) << "the menu holds its entity selected";
    EXPECT_TRUE(drew("Ctrl+D"));
    moveTo(on("Supprimer"));
    button(0, true);
    input().mouseButtons[0] = 0;
    frame();  // the deleting frame
    EXPECT_FALSE(world().alive(s.porte));
    EXPECT_FALSE(world().alive(s.poignee));
    EXPECT_EQ(editor().selected, Entity::kNone);
    EXPECT_TRUE(drew("Mur")) << "rows after the deleted ones draw in that frame";
    EXPECT_EQ(texts["Mur"].second, porteY + ImGui::GetTextLineHeightWithSpacing()) << "in the place of the child";
    EXPECT_TRUE(drew("(sans nom)"));
    frame();
    EXPECT_FALSE(drew("Porte"));
    EXPECT_TRUE(drew("2 entités"));
    EXPECT_TRUE(world().alive(s.mur));
}

TEST_F(Panels, InspectorShowsOnlyTheHintWithoutASelection) {
    frame();
    EXPECT_TRUE(drew("Aucune sélection — cliquez un objet."));
    EXPECT_FALSE(drew("Ajouter un composant"));
    const Scene s = scene();
    editor().selected = s.nameless;
    world().add<PointLightComponent>(s.nameless);
    frame();
    EXPECT_FALSE(drew("Aucune sélection — cliquez un objet."));
    EXPECT_TRUE(drew("Lumière ponctuelle")) << "its section, without a name row";
    EXPECT_TRUE(drew("Ajouter un composant"));
    for (const auto& [text, at] : texts) EXPECT_EQ(text.find("Entité #"), std::string::npos) << text;
}

TEST_F(Panels, NameFieldHoldsWholeCharactersOfALongName) {
    // "é" takes bytes 126 and 127: a byte cut at 127 would split it.
    const std::string original = std::string(126, 'a') + "é" + std::string(72, 'b');
    ASSERT_EQ(original.size(), 200u);
    const Entity e = world().create(original);
    editor().selected = e;
    frame();
    click(firstField("Inspecteur"));
    key(Key::Home);
    type("x");
    frame();
    EXPECT_EQ(world().get<NameComponent>(e).name, "x" + std::string(126, 'a')) << "127 bytes, whole characters";
    char uid[17];
    std::snprintf(uid, sizeof uid, "%016llx", static_cast<unsigned long long>(world().uid(e)));
    EXPECT_TRUE(drew(std::string("Entité #") + std::to_string(e.index()) + " · " + uid));
}

TEST_F(Panels, AddMenuOffersAbsentComponentsWithTheirDefaults) {
    const Entity e = world().create("Caisse");
    world().add<PointLightComponent>(e);
    editor().selected = e;
    frame();
    const auto openMenu = [&] {
        // Under the sections, however tall they grow as their rows fit the width.
        ImGui::SetScrollY(ImGui::FindWindowByName("Inspecteur"), 1e5f);
        frames(2);
        click(on("Ajouter un composant"));
        frame();
    };
    openMenu();
    for (const char* item : {"Rendu de maillage", "Caméra", "Particules", "Corps rigide", "Collision", "Personnage",
                             "Source sonore", "Script (Lua)", "Cinématique"})
        EXPECT_TRUE(drew(item)) << item;
    // The light's own section shows its name: the list is read by its places.
    const float pitch = texts["Particules"].second - texts["Caméra"].second;
    EXPECT_GT(pitch, 0.0f);
    EXPECT_EQ(texts["Caméra"].second - texts["Rendu de maillage"].second, pitch) << "no light between them";
    EXPECT_LT(texts["Rendu de maillage"].second - popupTop(), pitch) << "the first item";
    EXPECT_LT(texts["Rendu de maillage"].second, texts["Cinématique"].second);

    click(on("Rendu de maillage"));
    const MeshRendererComponent* mesh = world().tryGet<MeshRendererComponent>(e);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->mesh, engine().primitiveMeshes[0]);
    EXPECT_EQ(mesh->material, engine().defaultMaterial);
    EXPECT_TRUE(mesh->castShadows && mesh->visible);

    openMenu();
    EXPECT_LT(texts["Caméra"].second - popupTop(), pitch) << "the mesh renderer is offered no more";
    click(on("Collision"));
    ASSERT_TRUE(world().has<ColliderComponent>(e));
    EXPECT_EQ(world().get<ColliderComponent>(e).radius, ColliderComponent{}.radius);
}

TEST_F(Panels, ComponentsWithoutASectionShowAsRemovableJson) {
    serial::registerComponent<ModuleComponent>(
        "Module d'essai",
        [](const ModuleComponent& c, nlohmann::json& j) {
            j["value"] = c.value;
            j["note"] = c.note;
        },
        [](ModuleComponent&, const nlohmann::json&) {});
    serial::registerComponent<SilentComponent>("Muet", [](const SilentComponent&, nlohmann::json&) {},
                                               [](SilentComponent&, const nlohmann::json&) {});
    const Entity e = world().create("Caisse");
    world().add<ModuleComponent>(e);
    world().add<SilentComponent>(e);
    world().add<CinematicComponent>(e);
    editor().selected = e;
    editor().previewTime = 2.5f;
    frame();
    EXPECT_TRUE(drew("Module d'essai"));
    EXPECT_TRUE(drew("\"note\": \"été\",")) << "one space of indent, UTF-8 kept";
    EXPECT_TRUE(drew("Muet"));
    EXPECT_TRUE(drew("null"));
    EXPECT_TRUE(drew("Transformation")) << "its own section, not a JSON stand-in";
    EXPECT_FALSE(drew("Transform"));

    const ImRect inspector = windowRect("Inspecteur");
    const auto closeBox = [&](const char* header) {
        return ImVec2{inspector.Max.x - 23, on(header).y};
    };
    click(closeBox("Module d'essai"));
    EXPECT_FALSE(world().has<ModuleComponent>(e));
    EXPECT_TRUE(world().has<SilentComponent>(e));
    // The cinematic's own section: its close box ends the preview too.
    click(closeBox("Cinématique"));
    EXPECT_FALSE(world().has<CinematicComponent>(e));
    EXPECT_EQ(editor().previewTime, -1.0f) << "the preview stops with its component";
    click(closeBox("Transformation"));
    EXPECT_TRUE(world().has<TransformComponent>(e)) << "no close box on the transform";
    // Entries registered by this test stay for the process; the entity goes first.
    world().destroy(e);
}

TEST_F(Panels, SectionDrawersRunInOrderAndMayEndTheWindow) {
    std::vector<std::string> order;
    InspectorSection* prefab = nullptr;
    InspectorSection* light = nullptr;
    for (InspectorSection& s : inspectorSections()) {
        if (s.component == "Prefab") prefab = &s;
        if (s.component == "PointLight") light = &s;
    }
    ASSERT_TRUE(prefab && light);
    const auto lightDrawer = light->draw, prefabDrawer = prefab->draw;
    SectionResult lightResult = SectionResult::Keep;
    light->draw = [&](Editor&, Engine&, Entity) {
        order.push_back("light");
        return lightResult;
    };
    prefab->draw = [&](Editor&, Engine&, Entity) {
        order.push_back("prefab");
        return SectionResult::EndWindow;
    };
    const Entity e = world().create("Instance");
    world().add<PrefabComponent>(e);
    world().add<PointLightComponent>(e);
    editor().selected = e;
    frame();
    EXPECT_EQ(order, (std::vector<std::string>{"light", "prefab"}));
    EXPECT_FALSE(drew("Ajouter un composant")) << "nothing after a section that ended the window";
    EXPECT_FALSE(drew("Transform")) << "the generic sections come after it";
    EXPECT_FALSE(drew("PointLight")) << "a section with a drawer has no generic stand-in";

    lightResult = SectionResult::Remove;
    frame();
    EXPECT_FALSE(world().has<PointLightComponent>(e));
    light->draw = lightDrawer;
    prefab->draw = prefabDrawer;
}

}  // namespace
}  // namespace zv
