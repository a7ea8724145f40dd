// The main menu bar: the mark, the five menus from their tables, then the
// play toolbar.
#include "editor/panels/MainMenu.h"

#include <algorithm>

#include <imgui.h>

#include "assets/AssetManager.h"
#include "assets/Model.h"
#include "core/Files.h"
#include "core/Log.h"
#include "ecs/AudioComponents.h"
#include "ecs/PhysicsComponents.h"
#include "ecs/RenderComponents.h"
#include "editor/Editor.h"
#include "platform/FileDialog.h"
#include "platform/Process.h"
#include "platform/Window.h"
#include "rhi/vulkan/Device.h"
#include "runtime/Engine.h"
#include "ui/GuiColor.h"

namespace zv {
namespace {

// In these filters a label and its patterns alternate, split by a bar; a semicolon joins several
// patterns under one label.
constexpr const char* kSceneFilter = "Scènes Zorvan|*.zvscene";
constexpr const char* kModelFilter = "Modèles 3D|*.glb;*.gltf;*.fbx;*.obj|Tous|*.*";
constexpr const char* kEditorExecutable = "zorvan";
constexpr const char* kPlayerExecutable = "ZorvanPlayer";
// Index of each shape in Engine::primitiveMeshes.
enum Shape : int32_t { Cube = 0, Sphere = 1, Plane = 2, Cylinder = 3, Torus = 4 };

// Rules.
bool hasScenePath(const MenuContext& c) { return !c.engine.scenePath.empty(); }
bool canExport(const MenuContext& c) { return c.editor.canExport(); }
// Undo and redo are both refused while the game plays, even with steps on their stacks.
bool canUndo(const MenuContext& c) { return !c.editor.undoStack.empty() && !c.engine.playing; }
bool canRedo(const MenuContext& c) { return !c.editor.redoStack.empty() && !c.engine.playing; }
// Tests only that something is selected, not that the entity is still alive.
bool hasSelection(const MenuContext& c) { return c.editor.selected != Entity::kNone; }
// MenuItem holds plain function pointers, which cannot capture a value. The mode or flag is
// therefore a template argument, and each one used in a table gives its own function.
template <int32_t Mode>
bool gizmoModeIs(const MenuContext& c) { return c.editor.gizmoMode == Mode; }
template <bool Editor::*Flag>
bool editorFlag(const MenuContext& c) { return c.editor.*Flag; }
template <bool RenderSettings::*Flag>
bool renderFlag(const MenuContext& c) { return c.engine.renderSettings.*Flag; }
// Without a device the row shows no check mark, and toggleVsync does nothing.
bool vsyncOn(const MenuContext& c) { return c.engine.device && c.engine.device->vsync(); }
bool homeShown(const MenuContext&) { return homeItemShown(); }

// Actions.
template <bool Editor::*Flag>
void toggleEditorFlag(MenuContext& c, const MenuItem&) { c.editor.*Flag = !(c.editor.*Flag); }
// Sets where toggleEditorFlag flips: choosing the row of a window that is already open leaves it
// open.
template <bool Editor::*Flag>
void setEditorFlag(MenuContext& c, const MenuItem&) { c.editor.*Flag = true; }
template <bool RenderSettings::*Flag>
void toggleRenderFlag(MenuContext& c, const MenuItem&) { c.engine.renderSettings.*Flag = !(c.engine.renderSettings.*Flag); }
template <int32_t Mode>
void setGizmoMode(MenuContext& c, const MenuItem&) { c.editor.gizmoMode = Mode; }

// Play is stopped first, then the scene systems are reset while the world still holds its
// entities, and only then is the world emptied. Keep that order when adding a step.
void newScene(MenuContext& c, const MenuItem&) {
    Engine& engine = c.engine;
    if (engine.playing) engine.stopPlay();
    engine.resetSceneSystems();
    engine.world.clear();
    // With no path, hasScenePath greys out "Enregistrer" until the scene has been given a file.
    engine.setScenePath({});
    // Render settings, materials and the camera stay with the editor.
    c.editor.clearHistory();
}
// An empty path means that no file was chosen, and the current scene stays as it is.
void openScene(MenuContext& c, const MenuItem&) {
    const std::filesystem::path path = openFileDialog(kSceneFilter, c.initialFolder.c_str());
    if (!path.empty()) c.engine.openScene(path);
}
// Relies on hasScenePath in the table: the row runs only when there is a path to save to.
void saveScene(MenuContext& c, const MenuItem&) { c.editor.saveScene(c.engine.scenePath); }
void saveSceneAs(MenuContext& c, const MenuItem&) {
    const std::filesystem::path path = saveFileDialog(kSceneFilter, "zvscene", c.initialFolder.c_str());
    if (!path.empty()) c.editor.saveScene(path);
}
// Both calls build their own context and draw through ImGui themselves, so the drawer given to
// runMenu does not see these rows.
void toolItems(MenuContext& c, const MenuItem&) {
    c.editor.drawToolsMenuItems();
    c.editor.drawFeatureMenuItems();
}
void exportGame(MenuContext& c, const MenuItem&) { c.editor.startExport(); }
void importModel(MenuContext& c, const MenuItem&) {
    const std::filesystem::path path = openFileDialog(kModelFilter, c.initialFolder.c_str());
    if (!path.empty()) importModelFile(c, path);
}
// Only leaves the path for the engine to act on. The path is the same each time.
void screenshot(MenuContext& c, const MenuItem&) {
    c.engine.pendingCapture = executableDirectory() / "captures" / "capture.png";
}
// Saving is tried only for a scene that has a path and is not playing; otherwise the code goes
// straight on to the launch.
void goHome(MenuContext& c, const MenuItem&) {
    Engine& engine = c.engine;
    // A scene that cannot be saved keeps the editor open rather than lose its changes.
    if (!engine.scenePath.empty() && !engine.playing && !c.editor.saveScene(engine.scenePath)) return;
    const std::filesystem::path editor = homeExecutable();
    // Quitting is asked for only after the other process was launched, so a failed launch leaves
    // this editor open with a message.
    if (launchProcess({editor.string()}, executableDirectory())) {
        engine.quitRequested = true;
    } else {
        c.editor.showFailure("Impossible de lancer l'accueil : " + pathToUtf8(editor), 3.0f, true);
    }
}
void quit(MenuContext& c, const MenuItem&) { c.engine.quitRequested = true; }

void undo(MenuContext& c, const MenuItem&) { c.editor.undo(); }
void redo(MenuContext& c, const MenuItem&) { c.editor.redo(); }
void duplicate(MenuContext& c, const MenuItem&) { c.editor.duplicateSelection(c.editor.selected); }
void remove(MenuContext& c, const MenuItem&) { c.editor.deleteSelection(); }
void frame(MenuContext& c, const MenuItem&) { c.editor.frameSelection(); }

// An entity the menu makes alone (the mesh and particle ones come from the editor's commands).
Entity createPlain(MenuContext& c, const char* name) {
    // The undo step comes before the entity, so that undoing removes it.
    c.editor.pushUndo();
    const Entity e = c.engine.world.create(name, c.spawnPoint);
    c.editor.selected = e;
    return e;
}
// The index must be one of the Shape values; a row that leaves param out gets 0, the cube.
MeshHandle shapeMesh(const MenuContext& c, int32_t shape) {
    return c.engine.primitiveMeshes[static_cast<size_t>(shape)];
}
void createEmpty(MenuContext& c, const MenuItem&) { createPlain(c, "Entité"); }
// The label doubles as the new entity's name: the row "Sphère" makes an entity called "Sphère", so
// rewording a row also renames what it creates.
void createShape(MenuContext& c, const MenuItem& item) {
    c.editor.createMeshEntity(item.label, shapeMesh(c, item.param), c.spawnPoint);
}
// createMeshEntity may return none, so the body is added only to an entity that exists.
void createPhysicsCube(MenuContext& c, const MenuItem& item) {
    const Entity e = c.editor.createMeshEntity(item.label, shapeMesh(c, Cube), c.spawnPoint);
    if (e != Entity::kNone) c.engine.world.add<RigidBodyComponent>(e);
}
void createPhysicsSphere(MenuContext& c, const MenuItem& item) {
    const Entity e = c.editor.createMeshEntity(item.label, shapeMesh(c, Sphere), c.spawnPoint);
    if (e == Entity::kNone) return;
    c.engine.world.add<RigidBodyComponent>(e);
    ColliderComponent collider;
    collider.shape = 1;
    collider.halfExtents = {0, 0, 0};
    collider.radius = 0.5f;
    collider.halfHeight = 0.5f;
    c.engine.world.add<ColliderComponent>(e, collider);
}
// The cube mesh has sides of 1, so this slab is 20 by 0.2 by 20.
void createStaticGround(MenuContext& c, const MenuItem&) {
    const Entity e = c.editor.createMeshEntity("Sol", shapeMesh(c, Cube), c.spawnPoint);
    if (e == Entity::kNone) return;
    TransformComponent& t = c.engine.world.get<TransformComponent>(e);
    t.scale = {20, 0.2f, 20};
    // Replaces the spawn height, so the slab spans y from -0.1 to 0.1 whatever the camera height;
    // x and z stay those of the spawn point.
    t.position.y = 0;
    RigidBodyComponent body;
    body.type = 0;
    body.mass = 0;
    c.engine.world.add<RigidBodyComponent>(e, body);
}
void worldItems(MenuContext& c, const MenuItem&) {
    c.editor.drawCreateWorldItems();
    c.editor.drawCreateFeatureItems();
}
void createLight(MenuContext& c, const MenuItem&) {
    c.engine.world.add<PointLightComponent>(createPlain(c, "Lumière"));
}
// The label is both the entity's name and the key of the preset. One that applyParticlePreset does
// not know leaves the emitter as it was created, since the result is not looked at.
void createParticles(MenuContext& c, const MenuItem& item) {
    applyParticlePreset(item.label, c.editor.createParticleEntity(item.label, c.spawnPoint));
}
void createSound(MenuContext& c, const MenuItem&) { c.engine.world.add<AudioSourceComponent>(createPlain(c, "Son")); }
// Placed at the fly camera itself and not at the spawn point ahead of it, with the same yaw and
// pitch and no roll, so it starts from the view the editor shows.
void createCamera(MenuContext& c, const MenuItem&) {
    c.editor.pushUndo();
    const FlyCamera& camera = c.engine.camera;
    const Entity e = c.engine.world.create("Caméra", camera.position, quatFromEuler(camera.yaw, camera.pitch, 0));
    c.engine.world.add<CameraComponent>(e);
    c.editor.selected = e;
}

// In play too: the windows brought over the game go with the rest.
void hideInterface(MenuContext& c, const MenuItem&) {
    c.editor.uiVisible = false;
    c.editor.windowsInPlay = false;
}
// Does nothing when the engine has no window.
void toggleFullscreen(MenuContext& c, const MenuItem&) {
    if (c.engine.window) c.engine.window->setFullscreen(!c.engine.window->isFullscreen());
}
void reloadShaders(MenuContext& c, const MenuItem&) {
    if (c.engine.device) c.engine.device->reloadShaders();
}
void toggleVsync(MenuContext& c, const MenuItem&) {
    if (c.engine.device) c.engine.device->setVsync(!c.engine.device->vsync());
}

using K = MenuItem::Kind;
// The tables are lists of MenuItem values, so these two helpers save spelling out the kind; fields
// left out keep their defaults, which runMenu reads as always shown.
constexpr MenuItem separator() { return {.kind = K::Separator}; }
constexpr MenuItem heading(const char* text) { return {.kind = K::Heading, .label = text}; }

const MenuItem kFileMenu[] = {
    {.label = "Nouvelle scène", .action = newScene},
    {.label = "Ouvrir…", .shortcut = "Ctrl+O", .action = openScene},
    {.label = "Enregistrer", .shortcut = "Ctrl+S", .enabled = hasScenePath, .action = saveScene},
    {.label = "Enregistrer sous…", .shortcut = "Ctrl+Maj+S", .action = saveSceneAs},
    separator(),
    {.label = "Paramètres du projet…", .action = setEditorFlag<&Editor::showProject>},
    {.label = "Démarrage et menus du jeu…", .action = setEditorFlag<&Editor::showStartup>},
    {.kind = K::Hook, .action = toolItems},
    {.label = "Exporter le jeu…", .shortcut = "Ctrl+Maj+E", .enabled = canExport, .action = exportGame},
    separator(),
    {.label = "Importer un modèle…", .action = importModel},
    separator(),
    {.label = "Capture d'écran", .shortcut = "F12", .action = screenshot},
    separator(),
    {.label = "Retour à l'accueil d'Zorvan", .action = goHome, .shown = homeShown},
    {.label = "Quitter", .shortcut = "Alt+F4", .action = quit},
};

// The three gizmo rows behave as a radio group: they set the same gizmoMode to 0, 1 or 2, and each
// is checked when the mode equals its own number.
const MenuItem kEditMenu[] = {
    {.label = "Annuler", .shortcut = "Ctrl+Z", .enabled = canUndo, .action = undo},
    {.label = "Rétablir", .shortcut = "Ctrl+Y", .enabled = canRedo, .action = redo},
    separator(),
    {.label = "Dupliquer", .shortcut = "Ctrl+D", .enabled = hasSelection, .action = duplicate},
    {.label = "Supprimer", .shortcut = "Suppr", .enabled = hasSelection, .action = remove},
    {.label = "Cadrer la sélection", .shortcut = "F", .enabled = hasSelection, .action = frame},
    separator(),
    {.label = "Déplacer", .shortcut = "W", .checked = gizmoModeIs<0>, .action = setGizmoMode<0>},
    {.label = "Tourner", .shortcut = "E", .checked = gizmoModeIs<1>, .action = setGizmoMode<1>},
    {.label = "Échelle", .shortcut = "R", .checked = gizmoModeIs<2>, .action = setGizmoMode<2>},
    {.label = "Repère local", .checked = editorFlag<&Editor::gizmoLocal>,
     .action = toggleEditorFlag<&Editor::gizmoLocal>},
    {.label = "Magnétisme (0,5 m · 15°)", .checked = editorFlag<&Editor::gizmoSnap>,
     .action = toggleEditorFlag<&Editor::gizmoSnap>},
};

// These labels must stay equal to the names applyParticlePreset compares with. The array stands
// before kCreateMenu because the submenu row there refers to it.
const MenuItem kParticleMenu[] = {
    {.label = "Feu", .action = createParticles},
    {.label = "Fumée", .action = createParticles},
    {.label = "Étincelles", .action = createParticles},
};

// The shapes are listed in menu order, not in mesh order: "Cylindre" comes third but carries param
// 3 and "Plan" comes last with param 2, so rows can be moved without touching the meshes.
const MenuItem kCreateMenu[] = {
    {.label = "Entité vide", .action = createEmpty},
    heading("Formes"),
    {.label = "Cube", .action = createShape, .param = Cube},
    {.label = "Sphère", .action = createShape, .param = Sphere},
    {.label = "Cylindre", .action = createShape, .param = Cylinder},
    {.label = "Tore", .action = createShape, .param = Torus},
    {.label = "Plan", .action = createShape, .param = Plane},
    heading("Physique"),
    {.label = "Cube physique", .action = createPhysicsCube},
    {.label = "Sphère physique", .action = createPhysicsSphere},
    {.label = "Sol statique", .action = createStaticGround},
    {.kind = K::Hook, .action = worldItems},
    heading("Lumière, effets, son"),
    {.label = "Lumière ponctuelle", .action = createLight},
    {.kind = K::Submenu, .label = "Particules", .children = kParticleMenu},
    {.label = "Source sonore", .action = createSound},
    {.label = "Caméra de jeu", .action = createCamera},
};

// Rows that pair editorFlag with toggleEditorFlag must name the same member twice; with two
// different ones the check mark would follow one window while the click opened the other.
const MenuItem kViewMenu[] = {
    {.label = "Hiérarchie", .checked = editorFlag<&Editor::showHierarchy>,
     .action = toggleEditorFlag<&Editor::showHierarchy>},
    {.label = "Inspecteur", .checked = editorFlag<&Editor::showInspector>,
     .action = toggleEditorFlag<&Editor::showInspector>},
    {.label = "Ressources", .checked = editorFlag<&Editor::showAssets>,
     .action = toggleEditorFlag<&Editor::showAssets>},
    {.label = "Rendu", .checked = editorFlag<&Editor::showRenderSettings>,
     .action = toggleEditorFlag<&Editor::showRenderSettings>},
    {.label = "Statistiques", .checked = editorFlag<&Editor::showStatistics>,
     .action = toggleEditorFlag<&Editor::showStatistics>},
    {.label = "Profileur", .shortcut = "Ctrl+Maj+P", .checked = editorFlag<&Editor::showProfiler>,
     .action = toggleEditorFlag<&Editor::showProfiler>},
    separator(),
    {.label = "Démo ImGui", .checked = editorFlag<&Editor::showImGuiDemo>,
     .action = toggleEditorFlag<&Editor::showImGuiDemo>},
    separator(),
    {.label = "Masquer l'interface", .shortcut = "F1", .action = hideInterface},
    {.label = "Plein écran", .shortcut = "F11", .action = toggleFullscreen},
};

const MenuItem kRenderMenu[] = {
    {.label = "Recharger les shaders", .shortcut = "F5", .action = reloadShaders},
    {.label = "Synchro verticale", .checked = vsyncOn, .action = toggleVsync},
    {.label = "Grille", .checked = renderFlag<&RenderSettings::grid>, .action = toggleRenderFlag<&RenderSettings::grid>},
    {.label = "Fil de fer", .checked = renderFlag<&RenderSettings::wireframe>,
     .action = toggleRenderFlag<&RenderSettings::wireframe>},
};

// The order here is the order in the bar. The spans point into the static tables above, so what
// mainMenus and menuItems return stays valid without a copy.
const Menu kMenus[] = {
    {"Fichier", kFileMenu}, {"Édition", kEditMenu}, {"Créer", kCreateMenu},
    {"Affichage", kViewMenu}, {"Rendu", kRenderMenu},
};

// Particle presets over the emitter's defaults ("Feu" is the defaults).
struct ParticlePreset {
    // The rows of kParticlePresets fill these fields by position, so a field inserted or moved
    // here shifts the values after it. applyParticlePreset has to copy a new field as well.
    const char* name;
    float rate, lifetime;
    Vec3 velocity;
    float spread;
    Vec3 gravity;
    float drag, sizeStart, sizeEnd;
    Vec3 colorStart, colorEnd;
    float alphaStart;
    bool additive;
    int32_t shape;
};
// Rate times lifetime is 48 in both rows: 12 times 4 for the smoke and 60 times 0.8 for the
// sparks. The sparks' colours go well above 1 and are blended additively.
const ParticlePreset kParticlePresets[] = {
    {"Fumée", 12, 4, {0, 0.8f, 0}, 0.35f, {0.15f, 0.25f, 0}, 0.8f, 0.4f, 2.2f, {0.35f, 0.34f, 0.33f},
     {0.5f, 0.5f, 0.5f}, 0.55f, false, 0},
    {"Étincelles", 60, 0.8f, {0, 4, 0}, 0.6f, {0, -9.81f, 0}, 0.2f, 0.06f, 0.02f, {12, 6, 2}, {4, 0.6f, 0.1f}, 1,
     true, 1},
};

class GuiMenuDrawer final : public MenuDrawer {
public:
    bool item(const MenuItem& item, bool enabled, bool checked) override {
        // ImGui takes the check mark before the enabled state, the reverse of this method's
        // parameters; both are bool, so the compiler would not notice a swap.
        return ImGui::MenuItem(item.label, item.shortcut, checked, enabled);
    }
    void separator(const MenuItem& item) override {
        if (item.kind == MenuItem::Kind::Heading)
            ImGui::SeparatorText(item.label);
        else
            ImGui::Separator();
    }
    // EndMenu is due only after a BeginMenu that returned true, and runMenu calls endSubmenu on
    // just that path.
    bool beginSubmenu(const MenuItem& item) override { return ImGui::BeginMenu(item.label); }
    void endSubmenu() override { ImGui::EndMenu(); }
};

}  // namespace

MenuContext makeMenuContext(Editor& editor, Engine& engine) {
    // Local -Z is the camera's forward direction: with yaw and pitch at 0 the spawn point is the
    // camera position plus (0, 0, -5).
    const Vec3 ahead = rotate(quatFromEuler(engine.camera.yaw, engine.camera.pitch, 0), Vec3{0, 0, -5});
    return {editor, engine, engine.camera.position + ahead,
            engine.assets ? pathToUtf8(engine.assets->root()) : std::string()};
}

std::span<const Menu> mainMenus() { return kMenus; }

// Titles are compared by their text, accents included. The empty span for an unknown title makes
// runMenu draw nothing.
std::span<const MenuItem> menuItems(std::string_view title) {
    for (const Menu& menu : kMenus)
        if (title == menu.title) return menu.items;
    return {};
}

// Calls itself for submenus with the same context and drawer, so a change made by a nested row is
// seen by the rows after the submenu too.
void runMenu(std::span<const MenuItem> items, MenuContext& context, MenuDrawer& drawer) {
    for (const MenuItem& item : items) {
        // A hidden row is skipped before its kind is looked at, so a hidden submenu takes its
        // children with it and a hidden hook does not run.
        if (item.shown && !item.shown(context)) continue;
        switch (item.kind) {
            case MenuItem::Kind::Command: {
                const bool enabled = !item.enabled || item.enabled(context);
                const bool checked = item.checked && item.checked(context);
                // The enabled state is tested again after drawing, so a drawer that reports a
                // greyed row as chosen still cannot run its action. A command without an action is
                // allowed and does nothing.
                if (drawer.item(item, enabled, checked) && enabled && item.action) item.action(context, item);
                break;
            }
            case MenuItem::Kind::Separator:
            case MenuItem::Kind::Heading: drawer.separator(item); break;
            // The action is called without a null test, so a Hook row must have one.
            case MenuItem::Kind::Hook: item.action(context, item); break;
            case MenuItem::Kind::Submenu:
                if (drawer.beginSubmenu(item)) {
                    runMenu(item.children, context, drawer);
                    drawer.endSubmenu();
                }
                break;
        }
    }
}

// "Feu" returns at once and writes nothing: on an emitter already turned into smoke it would not
// bring the fire back, so it expects a freshly created one.
bool applyParticlePreset(std::string_view name, ParticleEmitterComponent& e) {
    if (name == "Feu") return true;
    // Emitter fields that ParticlePreset does not have keep the value they came with.
    for (const ParticlePreset& p : kParticlePresets) {
        if (name != p.name) continue;
        e.rate = p.rate;
        e.lifetime = p.lifetime;
        e.velocity = p.velocity;
        e.spread = p.spread;
        e.gravity = p.gravity;
        e.drag = p.drag;
        e.sizeStart = p.sizeStart;
        e.sizeEnd = p.sizeEnd;
        e.colorStart = p.colorStart;
        e.colorEnd = p.colorEnd;
        e.alphaStart = p.alphaStart;
        e.additive = p.additive;
        e.shape = p.shape;
        return true;
    }
    return false;
}

// Needs engine.assets to be set. The steps go from the cheapest refusal to the scene change: file
// type, copy into the assets, load, then undo step and spawn. Each failure before the undo step
// leaves the scene and the selection alone.
Entity importModelFile(MenuContext& c, const std::filesystem::path& file) {
    Editor& editor = c.editor;
    const std::string name = pathToUtf8(file.filename());
    if (!isModelFile(file)) {
        editor.showFailure("Pas un modèle 3D : " + name, 4.0f, true);
        return Entity::kNone;
    }
    // Referencing the file where it lies would tie the scene to this machine
    // and leave the model out of an exported game: it joins the assets first.
    AssetManager& assets = *c.engine.assets;
    // Carries the problem text when the import fails, and tells discardImport what to take back
    // when the model does not load.
    ImportRecord record;
    const std::string assetPath = assets.importFile(file, &record);
    if (assetPath.empty()) {
        editor.showFailure("Import impossible : " + name + " (" + record.problem + ")", 4.0f, true);
        return Entity::kNone;
    }
    // Loaded before the scene changes: a model that does not load (the
    // loader said why) takes its copies back and leaves no undo step.
    if (!assets.getModel(assetPath)) {
        assets.discardImport(record, assetPath);
        editor.showFailure("Import impossible : " + name + " (modèle illisible)", 4.0f, true);
        return Entity::kNone;
    }
    editor.pushUndo();
    // Spawned with no rotation and at its own size. The result becomes the selection even when it
    // is none, so a failed spawn leaves nothing selected.
    editor.selected = assets.spawnModel(c.engine.world, assetPath, c.spawnPoint, {0, 0, 0, 1}, {1, 1, 1});
    if (editor.selected == Entity::kNone)
        editor.showFailure("Import impossible : " + assetPath, 4.0f, true);
    else
        editor.showStatus("Modèle importé : " + assetPath);
    return editor.selected;
}

std::filesystem::path homeExecutable() { return executableDirectory() / kEditorExecutable; }

bool homeItemShown() {
    // With an error code, is_regular_file answers false for a path it cannot read where the other
    // overload would throw; this runs for each frame the menu is open.
    std::error_code ec;
    return std::filesystem::is_regular_file(homeExecutable(), ec) && executablePath().filename() != kPlayerExecutable;
}

// When the bar is not drawn, the viewport fields keep the values of the last frame that drew it.
void Editor::drawMainMenu() {
    if (!ImGui::BeginMainMenuBar()) return;
    // Read while the bar is the current window; after EndMainMenuBar the same call would no longer
    // measure it.
    const float barHeight = ImGui::GetWindowSize().y;
    ImGui::TextColored(guiColor({0.45f, 0.75f, 1.0f, 1.0f}), "Z₁");
    ImGui::TextDisabled("Zorvan");
    ImGui::Separator();
    GuiMenuDrawer drawer;
    for (const Menu& menu : kMenus) {
        // A closed menu returns false and must not get an EndMenu, hence the continue.
        if (!ImGui::BeginMenu(menu.title)) continue;
        // Made while the menu is open, so "Créer" places at the camera of this very frame.
        MenuContext context = makeMenuContext(*this, m_engine);
        runMenu(menu.items, context, drawer);
        ImGui::EndMenu();
    }
    drawPlayToolbar();
    ImGui::EndMainMenuBar();
    // Without docking the scene is everything under the menu bar; windows float over it.
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // For a 1920 by 1080 display and a bar 22 high this gives x 0, y 22, width 1920 and height
    // 1058. The max keeps the height from going negative when the display is shorter than the bar.
    viewportRect = {0, barHeight, display.x, std::max(0.0f, display.y - barHeight)};
    // Both sides must exceed 32 pixels, so a minimised or tiny window counts as having no
    // viewport.
    viewportValid = viewportRect.width > 32 && viewportRect.height > 32;
}

}  // namespace zv
