// Ready-made objects of "Créer", the tool window rows of "Fichier" and the
// feature rows of the inspector's add popup.
#include "editor/panels/MenuItems.h"

#include <cmath>
#include <string>

#include <imgui.h>

#include "assets/AssetManager.h"
#include "ecs/AudioComponents.h"
#include "ecs/GameplayComponents.h"
#include "ecs/NetworkComponent.h"
#include "ecs/PhysicsComponents.h"
#include "ecs/RenderComponents.h"
#include "ecs/TerrainComponent.h"
#include "ecs/UiComponents.h"
#include "editor/Editor.h"
#include "render/Material.h"
#include "render/Renderer.h"
#include "runtime/Engine.h"

namespace zv {
namespace {

// Positions in Engine::primitiveMeshes; they must agree with the Shape values of MainMenuBar.cpp,
// which index the same array.
enum Shape : size_t { Cube = 0, Cylinder = 3 };

// Every create item makes its materials anew, even over same-named ones.
MaterialHandle newMaterial(Engine& engine, const Material& material) {
    // Without a renderer no material can be made, and the object gets the default one instead; its
    // colour and roughness are then lost but the item still works.
    return engine.renderer ? engine.renderer->createMaterial(material) : engine.defaultMaterial;
}
Material namedMaterial(const char* name, Vec4 baseColor, float roughness) {
    Material m;
    m.name = name;
    m.baseColor = baseColor;
    m.roughness = roughness;
    return m;
}

// The flags are written out and do not depend on the component's defaults. Water is the one caller
// here that passes false for castShadows.
void addMesh(World& world, Entity e, MeshHandle mesh, MaterialHandle material, bool castShadows = true) {
    MeshRendererComponent renderer;
    renderer.mesh = mesh;
    renderer.material = material;
    renderer.castShadows = castShadows;
    renderer.visible = true;
    world.add<MeshRendererComponent, const MeshRendererComponent&>(e, renderer);
}

// Position, rotation and scale are meant relative to the parent, as the car's shell at (0, 0.1, 0)
// shows.
Entity childOf(World& world, Entity parent, const char* name, Vec3 position, Quat rotation, Vec3 scale) {
    const Entity e = world.create(name, position, rotation, scale);
    world.setParent(e, parent);
    return e;
}

// One undo step, then the entity at the spawn point (plus lift), selected.
Entity beginCreate(MenuContext& c, const char* name, Vec3 position, Vec3 scale = {1, 1, 1}) {
    // The step is taken before the entity exists. Whatever the caller adds afterwards belongs to
    // the same step, so callers must not push another one.
    c.editor.pushUndo();
    const Entity e = c.engine.world.create(name, position, Quat{}, scale);
    c.editor.selected = e;
    return e;
}
template <typename T>
void createWith(MenuContext& c, const char* name) {
    // beginCreate runs first, as the argument, so the undo step also covers the component.
    c.engine.world.add<T>(beginCreate(c, name, c.spawnPoint));
}

// Ignores the spawn point: the terrain is placed around the world's origin at height 0, wherever
// the camera is.
void createTerrain(MenuContext& c, const MenuItem&) {
    TerrainComponent terrain;
    const Entity e = beginCreate(c, "Terrain", {-terrain.size * 0.5f, 0, -terrain.size * 0.5f});
    terrain.size = 128;
    terrain.resolution = 256;
    terrain.roughness = 0.9f;
    terrain.layers = makeDefaultTerrainLayers();
    terrain.loaded = false;  // the terrain system flattens it on its first update
    terrain.rebuildAll = terrain.splatDirty = terrain.materialDirty = true;
    World& world = c.engine.world;
    // The terrain is moved into the world here, so the local variable must not be read after this
    // line.
    world.add<TerrainComponent>(e, std::move(terrain));
    RigidBodyComponent body;
    body.type = 0;
    world.add<RigidBodyComponent, const RigidBodyComponent&>(e, body);
    c.editor.terrainTool = 1;
}

// The water and transparent flags are both set here; an alpha of 0.85 alone does not set either of
// them.
void createWater(MenuContext& c, const MenuItem&) {
    Material water = namedMaterial("Eau", {0.6f, 0.8f, 0.85f, 0.85f}, 0.04f);
    water.water = true;
    water.transparent = true;
    const MaterialHandle material = newMaterial(c.engine, water);
    // At the water level whatever the camera height.
    const Entity e = beginCreate(c, "Eau", {c.spawnPoint.x, 0, c.spawnPoint.z});
    // Without an asset manager the plane among the primitive meshes stands in for the larger named
    // one.
    const MeshHandle mesh = c.engine.assets ? c.engine.assets->resolveMesh("Plan d'eau", "plane:120:30:160")
                                            : c.engine.primitiveMeshes[2];
    addMesh(c.engine.world, e, mesh, material, false);
}

// The lifetime of 0 makes the decal permanent, as in addDecal below.
void createDecal(MenuContext& c, const MenuItem&) {
    const MaterialHandle material =
        newMaterial(c.engine, namedMaterial("Décalcomanie", {0.25f, 0.2f, 0.15f, 0.9f}, 0.9f));
    const Entity e = beginCreate(c, "Décalcomanie", c.spawnPoint, {2, 1, 2});
    DecalComponent decal;
    decal.material = material;
    decal.opacity = 1;
    decal.angleFade = 0.2f;
    decal.lifetime = 0;
    c.engine.world.add<DecalComponent, const DecalComponent&>(e, decal);
}

// The root carries the body, collider and vehicle and has no mesh; what is seen are its children.
// The root keeps a scale of 1 so that the children's offsets and sizes are not stretched.
void createCar(MenuContext& c, const MenuItem&) {
    Material bodyPaint = namedMaterial("Carrosserie", {0.7f, 0.08f, 0.06f, 1}, 0.3f);
    bodyPaint.metallic = 0.6f;
    const MaterialHandle paint = newMaterial(c.engine, bodyPaint);
    const MaterialHandle rubber = newMaterial(c.engine, namedMaterial("Pneu", {0.04f, 0.04f, 0.04f, 1}, 0.9f));
    World& world = c.engine.world;
    const Entity root = beginCreate(c, "Voiture", c.spawnPoint + Vec3{0, 1, 0});
    const Entity shell = childOf(world, root, "Carrosserie", {0, 0.1f, 0}, Quat{}, {1.8f, 0.6f, 4});
    addMesh(world, shell, c.engine.primitiveMeshes[Cube], paint);
    RigidBodyComponent body;
    body.mass = 1300;
    body.layer = 6;  // "Véhicules"
    world.add<RigidBodyComponent, const RigidBodyComponent&>(root, body);
    ColliderComponent collider;
    // Half of the shell's scale: 1.8, 0.6 and 4 give 0.9, 0.3 and 2. The offset repeats the
    // shell's position too, so resizing or moving the shell means changing both here.
    collider.halfExtents = {0.9f, 0.3f, 2};
    collider.offset = {0, 0.1f, 0};
    world.add<ColliderComponent, const ColliderComponent&>(root, collider);
    VehicleComponent vehicle;
    static const char* const kWheels[4] = {"Roue AvG", "Roue AvD", "Roue ArG", "Roue ArD"};
    // A quarter turn about Z lays the cylinder's axis, its local Y, along X like an axle. That is
    // why the tyre's width goes into the Y scale and its diameter into X and Z.
    const Quat tyreTurn = quatFromAxisAngle({0, 0, 1}, kPi * 0.5f);
    // The wheel entities take the new vehicle's dimensions once; later edits leave them.
    for (size_t i = 0; i < 4; ++i) {
        // Even indices are on the -X side and the first two at the front: wheel 0 gets
        // (-halfTrack, frontZ) and wheel 3 gets (halfTrack, rearZ). This must match the order of
        // the names in kWheels.
        const Vec3 at{i % 2 == 0 ? -vehicle.halfTrack : vehicle.halfTrack, vehicle.wheelY - 0.2f,
                      i < 2 ? vehicle.frontZ : vehicle.rearZ};
        // The wheel entity stays unturned and unscaled, and its tyre child carries both, so
        // turning the wheel does not have to account for the cylinder's own rotation.
        const Entity wheel = childOf(world, root, kWheels[i], at, Quat{}, {1, 1, 1});
        const Entity tyre = childOf(world, wheel, "Pneu", {0, 0, 0}, tyreTurn,
                                    {2 * vehicle.wheelRadius, vehicle.wheelWidth, 2 * vehicle.wheelRadius});
        addMesh(world, tyre, c.engine.primitiveMeshes[Cylinder], rubber);
        vehicle.wheels[i] = wheel;
    }
    // Added after the loop because the component takes the four wheel entities with it.
    world.add<VehicleComponent, const VehicleComponent&>(root, vehicle);
}

// The door is 2.2 high and its centre is raised by half of that, 1.1, so its lower edge is at the
// spawn height.
void createDoor(MenuContext& c, const MenuItem&) {
    World& world = c.engine.world;
    const Entity e = beginCreate(c, "Porte", c.spawnPoint + Vec3{0, 1.1f, 0}, {1, 2.2f, 0.08f});
    addMesh(world, e, c.engine.primitiveMeshes[Cube], c.engine.defaultMaterial);
    RigidBodyComponent body;
    body.mass = 30;
    world.add<RigidBodyComponent, const RigidBodyComponent&>(e, body);
    world.add<ColliderComponent>(e);
    JointComponent hinge;
    hinge.type = 1;
    // The door is 1 wide, so -0.5 on X is its side edge; with the vertical axis it swings there
    // and not about its middle.
    hinge.anchor = {-0.5f, 0, 0};
    hinge.axis = {0, 1, 0};
    hinge.limits = true;
    hinge.min = -1.7453293f;  // ±100°
    hinge.max = 1.7453293f;
    world.add<JointComponent, const JointComponent&>(e, hinge);
}

// Pushes the undo step itself and does not call beginCreate, which would push one per link: a
// single undo removes the whole chain.
void createChain(MenuContext& c, const MenuItem&) {
    c.editor.pushUndo();
    World& world = c.engine.world;
    Entity previous = Entity::kNone;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "Maillon " + std::to_string(i + 1);
        // Links are 0.5 apart going down: the first is 4 above the spawn point, the sixth 1.5
        // above it.
        const Entity link = world.create(name, c.spawnPoint + Vec3{0, 4 - 0.5f * float(i), 0}, Quat{}, {0.2f, 0.45f, 0.2f});
        addMesh(world, link, c.engine.primitiveMeshes[Cylinder], c.engine.defaultMaterial);
        RigidBodyComponent body;
        body.mass = 2;
        world.add<RigidBodyComponent, const RigidBodyComponent&>(link, body);
        ColliderComponent capsule;
        capsule.shape = 2;
        // Half of the link's width of 0.2; the capsule has to be adjusted by hand when the link's
        // scale changes.
        capsule.radius = 0.1f;
        capsule.halfHeight = 0.12f;
        world.add<ColliderComponent, const ColliderComponent&>(link, capsule);
        JointComponent ball;
        ball.type = 4;
        ball.anchor = {0, 0.5f, 0};
        ball.target = previous;  // none: the first link hangs from the world
        world.add<JointComponent, const JointComponent&>(link, ball);
        // Only the top link is selected, the one joined to the world.
        if (i == 0) c.editor.selected = link;
        // Makes the next link's joint target this one; the links are held together by joints, not
        // by parenting.
        previous = link;
    }
}

// The guard entity has the agent and the brain at the spawn point, while the mesh sits on a child.
// The child is 1.8 high and raised by 0.9, so its foot is level with the guard's position.
void createGuard(MenuContext& c, const MenuItem&) {
    const MaterialHandle material = newMaterial(c.engine, namedMaterial("Garde", {0.75f, 0.2f, 0.2f, 1}, 0.5f));
    World& world = c.engine.world;
    const Entity guard = beginCreate(c, "Garde", c.spawnPoint);
    world.add<NavAgentComponent>(guard);
    AiBrainComponent brain;
    const Entity bodyPart = childOf(world, guard, "Corps", {0, 0.9f, 0}, Quat{}, {0.7f, 1.8f, 0.7f});
    const MeshHandle mesh = c.engine.assets ? c.engine.assets->resolveMesh("Cylindre", "cylinder")
                                            : c.engine.primitiveMeshes[Cylinder];
    addMesh(world, bodyPart, mesh, material);
    for (int i = 0; i < 3; ++i) {
        const std::string name = "Passage " + std::to_string(i + 1);
        // 2.094 radians is about 120 degrees, so the points form a triangle 6 from the guard:
        // offsets of about (6, 0), (-3, 5.2) and (-3, -5.2) in X and Z.
        const float angle = 2.094f * float(i);
        // The points are entities of their own and not children of the guard, so they stay in
        // place while it walks. The brain holds their names, not the entities, so renaming one
        // means changing the patrol list as well.
        world.create(name, c.spawnPoint + Vec3{6 * std::cos(angle), 0, 6 * std::sin(angle)});
        brain.patrol.push_back(name);
    }
    world.add<AiBrainComponent>(guard, std::move(brain));
}

void createSpot(MenuContext& c, const MenuItem&) {
    const Entity e = beginCreate(c, "Projecteur", c.spawnPoint + Vec3{0, 2, 0});
    World& world = c.engine.world;
    // Minus 60 degrees about X, which tips the local -Z direction down: it ends up with a Y part
    // of about -0.87.
    world.get<TransformComponent>(e).rotation = quatFromAxisAngle({1, 0, 0}, -1.0471976f);
    PointLightComponent light;
    light.shadows = true;
    light.spot = true;
    light.intensity = 120;
    light.radius = 25;
    world.add<PointLightComponent, const PointLightComponent&>(e, light);
}

using K = MenuItem::Kind;

// The lambdas in these tables capture nothing, which is what lets them convert to the plain
// function pointer in MenuItem.
const MenuItem kInterfaceMenu[] = {
    {.label = "HUD de la scène", .action = [](MenuContext& c, const MenuItem&) { createWith<UiScreenComponent>(c, "HUD"); }},
};
const MenuItem kPhysicsMenu[] = {
    {.label = "Voiture (4 roues)", .action = createCar},
    {.label = "Porte (charnière)", .action = createDoor},
    {.label = "Chaîne de 6 maillons", .action = createChain},
};
const MenuItem kAiMenu[] = {
    {.label = "Garde (patrouille, poursuite)", .action = createGuard},
    {.label = "Cible (équipe des joueurs)",
     .action = [](MenuContext& c, const MenuItem&) { createWith<AiTargetComponent>(c, "Cible"); }},
};

// Unlike its neighbours, the "Point d'apparition" row adds no component: it makes a bare entity
// with a name.
const MenuItem kCreateWorld[] = {
    {.label = "Terrain", .action = createTerrain},
    {.label = "Sonde de reflets",
     .action = [](MenuContext& c, const MenuItem&) { createWith<ReflectionProbeComponent>(c, "Sonde de reflets"); }},
    {.label = "Point d'apparition (multijoueur)",
     .action = [](MenuContext& c, const MenuItem&) { beginCreate(c, "Apparition", c.spawnPoint); }},
    {.kind = K::Submenu, .label = "Interface", .children = kInterfaceMenu},
    {.label = "Eau (lac, mer)", .action = createWater},
    {.label = "Décalcomanie", .action = createDecal},
};
const MenuItem kCreateFeature[] = {
    {.kind = K::Submenu, .label = "Physique", .children = kPhysicsMenu},
    {.kind = K::Submenu, .label = "IA", .children = kAiMenu},
    {.label = "Zone de streaming (niveau)",
     .action = [](MenuContext& c, const MenuItem&) { createWith<StreamingVolumeComponent>(c, "Streaming"); }},
    {.label = "Zone de réverbération",
     .action = [](MenuContext& c, const MenuItem&) { createWith<ReverbZoneComponent>(c, "Réverbération"); }},
    {.label = "Projecteur (spot)", .action = createSpot},
};

// Open flags of the windows: the editor's own, and those of the tool windows' state.
template <bool Editor::*Flag>
bool editorFlag(const MenuContext& c) { return c.editor.*Flag; }
template <bool Editor::*Flag>
void toggleEditorFlag(MenuContext& c, const MenuItem&) { c.editor.*Flag = !(c.editor.*Flag); }
// The tool windows' state may not exist yet; all of them then count as closed, and reading the
// flag does not create it.
template <bool UiEditorState::*Flag>
bool toolFlag(const MenuContext& c) { return c.editor.uiEditor && (*c.editor.uiEditor).*Flag; }
template <bool UiEditorState::*Flag>
void toggleToolFlag(MenuContext& c, const MenuItem&) {
    // Created on the first toggle of any of these rows. The flag is flipped from its default right
    // after, in the same click.
    if (!c.editor.uiEditor) c.editor.uiEditor = std::make_unique<UiEditorState>();
    (*c.editor.uiEditor).*Flag = !((*c.editor.uiEditor).*Flag);
}
// Takes the member once and uses it for both the check mark and the toggle, so the two cannot name
// different windows.
template <bool Editor::*Flag>
constexpr MenuItem editorWindow(const char* text) {
    return {.label = text, .checked = editorFlag<Flag>, .action = toggleEditorFlag<Flag>};
}
template <bool UiEditorState::*Flag>
constexpr MenuItem toolWindow(const char* text) {
    return {.label = text, .checked = toolFlag<Flag>, .action = toggleToolFlag<Flag>};
}

const MenuItem kToolsMenu[] = {
    editorWindow<&Editor::showTranslations>("Langues et traductions…"),
    editorWindow<&Editor::showNavigation>("Navigation des personnages…"),
    editorWindow<&Editor::showMultiplayer>("Multijoueur…"),
    editorWindow<&Editor::showScriptDebugger>("Débogueur de scripts…"),
    editorWindow<&Editor::showLuaConsole>("Console Lua…"),
};
// Starts with a separator because "Fichier" draws these rows directly after those of kToolsMenu.
const MenuItem kFeatureMenu[] = {
    {.kind = K::Separator},
    toolWindow<&UiEditorState::open>("Interface du jeu (HUD, menus)…"),
    toolWindow<&UiEditorState::showCollisionLayers>("Couches de collision…"),
    toolWindow<&UiEditorState::showPhysicsBodies>("Afficher les corps physiques"),
    toolWindow<&UiEditorState::showDialogues>("Dialogues…"),
    toolWindow<&UiEditorState::showAchievements>("Succès du jeu…"),
};

// Add-popup rows.
template <typename T>
bool has(const World& world, Entity e) { return world.has<T>(e); }
template <typename T>
void addDefault(MenuContext& c, Entity e) { c.engine.world.add<T>(e); }
// Ties the presence test and the add to the same T. A component that needs more than its defaults
// gets a row written out, like the decal.
template <typename T>
constexpr AddComponentItem offer(const char* label) { return {label, has<T>, addDefault<T>}; }

// The plain default would leave the decal without a material of its own, so one is made for it
// first.
void addDecal(MenuContext& c, Entity e) {
    Material material;
    material.name = "Décalcomanie";
    DecalComponent decal;
    decal.material = newMaterial(c.engine, material);
    decal.opacity = 1;
    decal.angleFade = 0.2f;
    decal.lifetime = 0;  // permanent
    c.engine.world.add<DecalComponent, const DecalComponent&>(e, decal);
}

const AddComponentItem kAddItems[] = {
    offer<NavAgentComponent>("Agent de navigation"),
    offer<NetworkComponent>("Réseau (multijoueur)"),
    offer<ReflectionProbeComponent>("Sonde de reflets"),
    offer<UiWorldComponent>("Interface au-dessus de l'objet"),
    offer<UiScreenComponent>("Écran d'interface (HUD)"),
    offer<ReverbZoneComponent>("Zone de réverbération"),
    offer<AiBrainComponent>("IA (cerveau)"),
};
const AddComponentItem kAddFeatureItems[] = {
    offer<AiTargetComponent>("Cible pour l'IA"),
    offer<StreamingVolumeComponent>("Zone de streaming"),
    offer<JointComponent>("Articulation"),
    offer<VehicleComponent>("Véhicule (4 roues)"),
    offer<RagdollComponent>("Poupée de chiffon"),
    {"Décalcomanie", has<DecalComponent>, addDecal},
};

// The rows on the GUI, inside the menu or popup the caller opened.
class GuiRows final : public MenuDrawer {
public:
    bool item(const MenuItem& item, bool enabled, bool checked) override {
        return ImGui::MenuItem(item.label, item.shortcut, checked, enabled);
    }
    // Ignores the label, so a Heading row added to one of these tables would show as a bare line.
    void separator(const MenuItem&) override { ImGui::Separator(); }
    bool beginSubmenu(const MenuItem& item) override { return ImGui::BeginMenu(item.label); }
    void endSubmenu() override { ImGui::EndMenu(); }
};

}  // namespace

// 4 m ahead, where makeMenuContext uses 5: with an unrotated camera at the origin these items
// appear at (0, 0, -4) and the built-in ones of "Créer" at (0, 0, -5).
Vec3 createItemsSpawnPoint(const FlyCamera& camera) {
    return camera.position + rotate(camera.orientation(), Vec3{0, 0, -4});
}

std::span<const MenuItem> createWorldItems() { return kCreateWorld; }
std::span<const MenuItem> createFeatureItems() { return kCreateFeature; }
std::span<const MenuItem> toolsMenuItems() { return kToolsMenu; }
std::span<const MenuItem> featureMenuItems() { return kFeatureMenu; }
std::span<const AddComponentItem> addComponentItems() { return kAddItems; }
std::span<const AddComponentItem> addFeatureComponentItems() { return kAddFeatureItems; }

// Returns true when a component was added. It stops at that row, so one call adds at most one
// component and pushes at most one undo step; a dead entity gets no rows.
bool runAddComponentItems(std::span<const AddComponentItem> items, MenuContext& context, Entity e, MenuDrawer& drawer) {
    World& world = context.engine.world;
    if (!world.alive(e)) return false;
    for (const AddComponentItem& row : items) {
        // A component the entity has already is left out, not greyed, so add runs only where the
        // component is missing.
        if (row.present(world, e)) continue;
        const MenuItem item{.label = row.label};
        if (!drawer.item(item, true, false)) continue;
        // Before the add, so that undoing takes the component away again.
        context.editor.pushUndo();
        row.add(context, e);
        return true;
    }
    return false;
}

namespace {
void runCreateItems(Editor& editor, Engine& engine, std::span<const MenuItem> items) {
    MenuContext context = makeMenuContext(editor, engine);
    // Replaces the point makeMenuContext has just computed; the items below read it from the
    // context.
    context.spawnPoint = createItemsSpawnPoint(engine.camera);
    GuiRows rows;
    runMenu(items, context, rows);
}
void runAddItems(Editor& editor, Engine& engine, std::span<const AddComponentItem> items) {
    MenuContext context = makeMenuContext(editor, engine);
    GuiRows rows;
    // Works on the selected entity. When that is no longer alive, no row is drawn.
    runAddComponentItems(items, context, editor.selected, rows);
}
}  // namespace

void Editor::drawCreateWorldItems() { runCreateItems(*this, m_engine, kCreateWorld); }
void Editor::drawCreateFeatureItems() { runCreateItems(*this, m_engine, kCreateFeature); }
// The window rows go through the same helper as the create rows; they do not read the spawn point
// it sets.
void Editor::drawToolsMenuItems() { runCreateItems(*this, m_engine, kToolsMenu); }
void Editor::drawFeatureMenuItems() { runCreateItems(*this, m_engine, kFeatureMenu); }
void Editor::drawAddComponentItems() { runAddItems(*this, m_engine, kAddItems); }
void Editor::drawAddFeatureComponentItems() { runAddItems(*this, m_engine, kAddFeatureItems); }

}  // namespace zv
