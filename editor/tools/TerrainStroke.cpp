// The terrain brush under the cursor: its circle, the strokes it applies to
// the selected terrain and the decor objects it scatters or erases.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include <imgui.h>

#include "assets/AssetManager.h"
#include "core/Log.h"
#include "ecs/CoreComponents.h"
#include "ecs/TerrainComponent.h"
#include "editor/Editor.h"
#include "editor/tools/FeatureOverlays.h"
#include "platform/Window.h"
#include "render/terrain/TerrainData.h"
#include "runtime/Engine.h"
#include "runtime/EngineContexts.h"
#include "ui/GuiColor.h"

namespace zv {
namespace {

constexpr float kTwoPi = 6.2831853f;

// [0, 1) from one draw of the decor generator. The generator is the
// function's own, seeded once, so that a fresh run scatters the same decor.
float decorRandom() {
    // Dropping 8 of the 32 bits leaves 24, which a float holds exactly, so the largest result is
    // 16777215/16777216. Converting all 32 bits could round up to 1.
    static std::mt19937 generator(1234);
    return float(generator() >> 8) * (1.0f / 16777216.0f);
}

// The circle of the brush on the ground, 48 segments, each drawn when both
// ends are in front of the camera.
void drawBrushCircle(const TerrainComponent& terrain, Vec3 translation, Vec3 local, float radius,
                     const OverlayProjector& view, ImDrawList& list) {
    const uint32_t colour = guiColorU32(1.0f, 210.0f / 255.0f, 80.0f / 255.0f, 220.0f / 255.0f);
    ImVec2 previous;
    bool previousShown = false;
    // Runs to 48 inclusive: the last point repeats the first and closes the circle.
    for (int i = 0; i <= 48; ++i) {
        const float angle = float(i) / 48.0f * kTwoPi;
        const float x = local.x + radius * std::cos(angle), z = local.z + radius * std::sin(angle);
        // Heights are sampled in the terrain's own coordinates and the translation is added
        // afterwards. The 0.05 lifts the circle just off the ground.
        const Vec3 point = Vec3{x, terrain.heightAt(x, z) + 0.05f, z} + translation;
        ImVec2 screen;
        const bool shown = view.project(point, screen);
        if (shown && previousShown) list.AddLine(previous, screen, colour, 2.0f);
        previous = screen;
        previousShown = shown;
    }
}

// The decor object at a world point; none when the file gives nothing.
Entity spawnDecor(Engine& engine, Editor& editor, Vec3 position) {
    // The editor's own hook, when set, takes precedence over both file kinds; anything not ending
    // in .zvprefab is then loaded as a model.
    if (editor.decorSpawn) return editor.decorSpawn(editor.decorObject, position);
    if (editor.decorObject.ends_with(".zvprefab"))
        return serial::instantiatePrefab(engine, editor.decorObject, position, Entity::kNone);
    if (!engine.assets) return Entity::kNone;
    return engine.assets->spawnModel(engine.world, editor.decorObject, position, Quat{}, {1, 1, 1});
}

void placeDecor(Engine& engine, Editor& editor, const TerrainComponent& terrain, Vec3 translation, Vec3 local) {
    World& world = engine.world;
    // The accumulator carries fractions of an object between frames, so slow rates still place
    // some. Density 1, radius 5 and 1/60 s owe about 0.196 a frame: the sixth frame places one and
    // keeps about 0.18.
    editor.decorAccumulator += decorOwed(editor.decorDensity, editor.brushRadius, engine.frameDt);
    while (editor.decorAccumulator >= 1.0f) {
        editor.decorAccumulator -= 1.0f;
        const float angle = decorRandom() * kTwoPi;
        // The square root spreads objects evenly over the area. A draw of 0.25 gives half the
        // radius, the circle that holds a quarter of the area; without the root they would crowd
        // the centre.
        const float distance = std::sqrt(decorRandom()) * editor.brushRadius;
        const float x = local.x + std::cos(angle) * distance, z = local.z + std::sin(angle) * distance;
        // Outside the square the sample is spent, not retried: edges get fewer objects.
        if (x < 0.0f || z < 0.0f || x > terrain.size || z > terrain.size) continue;
        const Vec3 position = Vec3{x, terrain.heightAt(x, z), z} + translation;
        const Entity root = spawnDecor(engine, editor, position);
        // Leaving here keeps whatever is still owed for the next frame.
        if (root == Entity::kNone) return;  // the loader said why
        // The entity returned may already be dead, so it is checked before its components are
        // looked up.
        auto* transform = world.alive(root) ? world.tryGet<TransformComponent>(root) : nullptr;
        auto* name = world.alive(root) ? world.tryGet<NameComponent>(root) : nullptr;
        if (!transform || !name) {
            // A file made it: the object goes again, and the stroke says so once.
            if (world.alive(root)) world.destroy(root);
            if (!editor.decorWarned)
                log(LogLevel::Warn, "Décor : objet sans transformation ni nom, retiré : {}", editor.decorObject);
            editor.decorWarned = true;
            return;
        }
        // A random turn about the vertical and a factor from 0.8 to just under 1.2 on the spawned
        // scale keep copies of one object from looking alike.
        transform->rotation = quatFromAxisAngle({0, 1, 0}, decorRandom() * kTwoPi);
        transform->scale = transform->scale * (decorRandom() * 0.4f + 0.8f);
        // The eraser finds decor by this name's prefix; an object named otherwise would be out of
        // its reach.
        name->name = decorName(editor.decorObject);
    }
}

}  // namespace

// Keeps the heights and splat weights as they were before the stroke, so it must run before the
// brush first changes the terrain. Every four splat values become one element of strokeSplat.
void takeStrokeCopies(Editor& editor, Entity terrainEntity, const TerrainComponent& terrain) {
    editor.strokeEntity = terrainEntity;
    editor.strokeHeights = terrain.heights;
    editor.strokeSplat.assign(terrain.splat.size() / 4, {});
    if (!editor.strokeSplat.empty())
        std::memcpy(editor.strokeSplat.data(), terrain.splat.data(), editor.strokeSplat.size() * 4);
}

// Appends to out without clearing it, and destroys nothing itself, so the caller can do that once
// the iteration is over. The distance is horizontal only: decor at any height counts.
void collectDecorInCircle(World& world, Vec3 centre, float radius, std::vector<Entity>& out) {
    const float limit = radius * radius;
    world.view<NameComponent, TransformComponent>().each([&](Entity e, NameComponent& n, TransformComponent& t) {
        // Only entities without a parent qualify, so position can be compared directly with a
        // world-space centre.
        if (t.parent != Entity::kNone || !n.name.starts_with(kDecorPrefix)) return;
        const float dx = t.position.x - centre.x, dz = t.position.z - centre.z;
        if (dx * dx + dz * dz < limit) out.push_back(e);
    });
}

// Brush area times density times time, scaled by 0.15; doubling the radius owes four times as many
// objects.
float decorOwed(float density, float radius, float dt) { return density * 3.14159f * radius * radius * dt * 0.15f; }

// Keeps the file name without folders or its last extension, behind the decor prefix:
// "trees/oak.old.glb" gives "oak.old". Both slash styles are cut.
std::string decorName(const std::string& assetPath) {
    const size_t slash = assetPath.find_last_of("/\\");
    std::string stem = slash == std::string::npos ? assetPath : assetPath.substr(slash + 1);
    const size_t dot = stem.find_last_of('.');
    // A dot in first place is part of the name, not an extension; cutting there would leave
    // nothing.
    if (dot != std::string::npos && dot > 0) stem.resize(dot);
    return std::string(kDecorPrefix) + stem;
}

// Runs one frame of the brush. strokeActive carries the stroke from frame to frame: while it stays
// set the copies from its start are kept, and once it is cleared the next stroke takes new ones.
void applyTerrainBrush(Engine& engine, Editor& editor, const OverlayProjector& view, ImDrawList& list) {
    World& world = engine.world;
    const bool brushOn = editor.terrainTool != 0 && world.alive(editor.selected);
    TerrainComponent* terrain = brushOn ? world.tryGet<TerrainComponent>(editor.selected) : nullptr;
    if (!terrain || !terrain->hasHeights() || engine.playing || engine.cursorLocked || !engine.window) {
        editor.strokeActive = false;
        return;
    }
    const InputState& in = engine.window->input;
    const bool left = in.mouseButtons[0] != 0, leftPressed = left && !in.prevMouseButtons[0];

    const Mat4 toWorld = inverse(view.toClip);
    const float mx = in.mousePosition.x, my = in.mousePosition.y;
    // Takes the mouse pixel back to world space at clip depth 1; the ray then runs from the eye
    // through that point.
    const Vec4 far = toWorld * Vec4{mx / view.width * 2.0f - 1.0f, 1.0f - my / view.height * 2.0f, 1.0f, 1.0f};
    const Vec3 eye = view.eye;
    const Vec3 direction = normalize(far.xyz() / far.w - eye);
    Vec3 hit;
    Entity hitEntity = Entity::kNone;
    // The GUI is asked first, which spares the raycast while it owns the mouse. Another terrain in
    // front of the selected one counts as a miss.
    if (editor.wantsMouse() || !raycastTerrains(world, eye, direction, 5000.0f, hit, hitEntity) ||
        hitEntity != editor.selected) {
        // Sliding off the terrain or over a window keeps the stroke open.
        editor.strokeActive = editor.strokeActive && left;
        return;
    }
    // Only the translation separates world from terrain coordinates here; rotation and scale do
    // not enter.
    const Vec3 translation = world.worldMatrix(editor.selected).translation();
    const Vec3 local = hit - translation;
    // Drawn before the buttons are looked at, so the circle also shows while hovering.
    drawBrushCircle(*terrain, translation, local, editor.brushRadius, view, list);

    // Left-hand keys only: the right ones stay free for other bindings.
    const bool ctrl = in.keys[Key::LeftCtrl] != 0, shift = in.keys[Key::LeftShift] != 0;
    if (ctrl && !left) {
        editor.strokeActive = false;
        return;
    }
    // This press only samples the ground height for the brush. If the button stays down, the next
    // frame is no longer a press and goes on to the stroke below.
    if (ctrl && leftPressed) {
        editor.brushHeight = local.y;
        return;
    }
    if (!left) {
        editor.strokeActive = false;
        return;
    }
    // First frame of a stroke: the copies are taken before any change, and the decor count and its
    // warning start afresh.
    if (!editor.strokeActive) {
        editor.strokeActive = true;
        takeStrokeCopies(editor, editor.selected, *terrain);
        editor.decorAccumulator = 0.0f;
        editor.decorWarned = false;
    }

    // Tools 1 to 5 map onto the enum from 0. Tool 6, the decor, is handled further down.
    if (editor.terrainTool >= 1 && editor.terrainTool <= 5) {
        TerrainBrush brush;
        brush.tool = static_cast<TerrainTool>(editor.terrainTool - 1);
        brush.radius = editor.brushRadius;
        brush.strength = editor.brushStrength;
        brush.height = editor.brushHeight;
        // A negative layer is raised to 0 first; cast directly, -1 would become 4294967295.
        brush.layer = static_cast<uint32_t>(std::max(editor.brushLayer, 0));
        // Shift reverses the tool for this frame only, since brush is a local copy. The else chain
        // matters: with separate tests Raise would become Lower and then Raise again.
        if (shift) {
            if (brush.tool == TerrainTool::Raise) brush.tool = TerrainTool::Lower;
            else if (brush.tool == TerrainTool::Lower) brush.tool = TerrainTool::Raise;
            else if (brush.tool == TerrainTool::Paint) brush.layer = 0;
        }
        terrain->applyBrush(local, brush, engine.frameDt);
        return;
    }
    if (editor.terrainTool != 6 || editor.decorObject.empty()) return;
    if (shift) {
        // The circle is centred on the world-space hit, because entity positions are compared with
        // it, whereas placeDecor samples heights and so takes the local point.
        std::vector<Entity> erased;
        collectDecorInCircle(world, hit, editor.brushRadius, erased);
        for (const Entity e : erased) world.destroy(e);
        return;
    }
    placeDecor(engine, editor, *terrain, translation, local);
}

}  // namespace zv
