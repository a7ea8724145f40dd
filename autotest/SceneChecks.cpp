// Scene, editor, model and prefab checks.
#include "autotest/AutotestChecks.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "animation/Animator.h"
#include "assets/AssetManager.h"
#include "assets/Model.h"
#include "autotest/Autotest.h"
#include "core/Files.h"
#include "ecs/AnimationComponents.h"
#include "ecs/CoreComponents.h"
#include "ecs/RenderComponents.h"
#include "editor/Editor.h"
#include "platform/Window.h"
#include "render/CameraView.h"
#include "render/Material.h"
#include "render/Renderer.h"
#include "rhi/vulkan/Device.h"
#include "runtime/Engine.h"
#include "runtime/EngineContexts.h"
#include "scene/Prefab.h"
#include "scene/SceneFile.h"

namespace zv::autotest {

namespace {

namespace fs = std::filesystem;

// Relative to the assets: prefabs() resolves it to a real path for saving and cleanup, but hands
// this short form to the calls that instantiate and refresh.
constexpr const char* kPrefabAsset = "prefabs/_autotest.zvprefab";

// An editor can exist without being in editor mode; the checks that need it require both.
bool editorMode(const Engine& engine) { return engine.editor && engine.editor->editorMode; }

uint32_t liveCount(const Engine& engine) { return engine.world.entityCount(); }

// The animator of the spawned fox, or null when there is none.
AnimatorComponent* foxAnimator(Autotest& t, Engine& engine) {
    // The handle is kept from frame to frame and the fox may have gone or never spawned, so alive
    // is tested before the component lookup.
    return engine.world.alive(t.fox) ? engine.world.tryGet<AnimatorComponent>(t.fox) : nullptr;
}

// The fox bone: the ninth of the animator's list, or its last when it is
// shorter; none for an empty list.
Entity foxBone(const AnimatorComponent& a) {
    // Has to come first: on an empty list size() - 1 wraps to a huge number, and the minimum would
    // then pick index 8 of nothing. With 5 nodes the index is 4, with 24 it is 8.
    if (a.nodes.empty()) return Entity::kNone;
    return a.nodes[std::min<size_t>(a.nodes.size() - 1, 8)];
}

// Reads the rotation stored in the bone's transform, not its world rotation. A dead bone or one
// without a transform gives the identity, so callers need no null test.
Quat boneRotation(const Engine& engine, Entity bone) {
    const TransformComponent* tr = engine.world.alive(bone) ? engine.world.tryGet<TransformComponent>(bone) : nullptr;
    return tr ? tr->rotation : Quat{0, 0, 0, 1};
}

std::string existing(const fs::path& path) { return fmt::format("fichier existant : {}", pathToUtf8(path)); }

}  // namespace

// Saves the world to a JSON document in memory and loads it back over the same world, without
// touching the disk. Only entity counts are compared, so a component lost on the way would not
// show here.
void sceneRoundTrip(Autotest& t, Engine& engine) {
    t.savedEntityCount = liveCount(engine);
    serial::SceneContext scene = sceneContext(engine);
    const nlohmann::json document = serial::saveScene(scene);
    const auto entities = document.find("entities");
    // A missing or non-array "entities" counts as 0 instead of throwing. The number only goes into
    // the message.
    const size_t saved = entities != document.end() && entities->is_array() ? entities->size() : 0;
    serial::loadScene(scene, document);
    std::error_code ec;
    // The project check is reported only when a project file exists. The error code version of
    // exists does not throw on a path it cannot read.
    if (fs::exists(engine.assets->resolvePath("project.zvproject"), ec))
        t.check("projet chargé", engine.project.present,
                fmt::format("{} {}", engine.project.name, engine.project.version));
    const uint32_t after = liveCount(engine);
    t.check("scène JSON (aller-retour)", after == t.savedEntityCount,
            fmt::format("{} entités, {} enregistrées", after, saved));
}

// Walks one creation through the undo history and compares five counts. Starting from 40 entities
// they must read 40, 41, 40, 41, 40.
void undoRedo(Autotest& t, Engine& engine) {
    if (!editorMode(engine)) {
        t.skip("annuler/refaire", "sans éditeur");
        return;
    }
    Editor& editor = *engine.editor;
    const uint32_t e0 = liveCount(engine);
    // Must come before the creation: it records the state that undo goes back to.
    editor.pushUndo();
    engine.world.create("Essai annuler");
    const uint32_t e1 = liveCount(engine);
    editor.undo();
    const uint32_t e2 = liveCount(engine);
    editor.redo();
    const uint32_t e3 = liveCount(engine);
    // Shows that undo still works after a redo, and leaves the world without the test entity.
    editor.undo();
    const uint32_t e4 = liveCount(engine);
    t.check("annuler / refaire", e1 == e0 + 1 && e2 == e0 && e3 == e0 + 1 && e4 == e0);
}

void spawnSamples(Autotest& t, Engine& engine) {
    AssetManager& assets = *engine.assets;
    const Quat identity{0, 0, 0, 1};
    t.fox = assets.spawnModel(engine.world, "Fox.glb", {-3.5f, 0, 2.5f}, quatFromAxisAngle({0, 1, 0}, 0.6981317f),
                              {0.025f, 0.025f, 0.025f});
    t.cesiumMan = assets.spawnModel(engine.world, "CesiumMan.glb", {3.5f, 0, 2.5f}, identity, {1, 1, 1});
    const Vec3 forward = rotate(engine.camera.orientation(), {0, 0, -1});
    // Placed 3.5 units straight ahead of the camera, so that bonesAndPicking can find it on
    // screen.
    t.helmet = assets.spawnModel(engine.world, "DamagedHelmet.glb", engine.camera.position + forward * 3.5f, identity,
                                 {1, 1, 1});

    AnimatorComponent* fox = foxAnimator(t, engine);
    std::string foxDetail;
    // The message is filled only when a model is there. A model without skins shows 0 bones rather
    // than reading skins[0].
    if (fox && fox->model)
        foxDetail = fmt::format("{} animations, {} os", fox->model->animations.size(),
                                fox->model->skins.empty() ? size_t(0) : fox->model->skins[0].joints.size());
    t.check("glTF : renard animé", fox && fox->model && fox->model->animations.size() >= 3, foxDetail);
    // A living entity is not enough: the helmet must carry a ModelComponent and CesiumMan an
    // AnimatorComponent.
    t.check("glTF : casque (textures PBR)", engine.world.alive(t.helmet) && engine.world.has<ModelComponent>(t.helmet));
    t.check("glTF : CesiumMan", engine.world.alive(t.cesiumMan) && engine.world.has<AnimatorComponent>(t.cesiumMan));

    if (fox) {
        // Starts the clip and then records the bone's rotation as the starting point for
        // bonesAndPicking. At least one frame has to pass between the two steps.
        play(*fox, "Run", 0);
        // The pose moves only in the next frames' animation phase.
        t.foxBoneRotation = boneRotation(engine, foxBone(*fox));
    }
}

void bonesAndPicking(Autotest& t, Engine& engine) {
    // Nothing is reported without a fox, since spawnSamples has already failed its check.
    if (AnimatorComponent* fox = foxAnimator(t, engine)) {
        // Without a bone there is nothing to compare: a fault, not a pass.
        if (const Entity bone = foxBone(*fox); bone == Entity::kNone) {
            t.check("animation : les os bougent", false, "aucun os");
        } else {
            const Quat q = boneRotation(engine, bone);
            const Quat& s = t.foxBoneRotation;
            // Sums the absolute differences of the four components. A bone turned by 0.1 radian
            // about x from the identity gives about 0.050 + 0.001 = 0.051, far above the 0.001
            // limit.
            const float difference =
                std::fabs(q.x - s.x) + std::fabs(q.y - s.y) + std::fabs(q.z - s.z) + std::fabs(q.w - s.w);
            t.check("animation : les os bougent", difference > 0.001f, fmt::format("écart {:.4f}", difference));
        }
        // spawnSamples put two animated models in the scene, the fox and CesiumMan, hence the
        // minimum of two.
        const uint32_t skinned = engine.renderer->stats.skinnedInstances;
        t.check("rendu : maillages animés", skinned >= 2, fmt::format("{} animés", skinned));
    }

    if (!editorMode(engine) || t.helmet == Entity::kNone) return;
    const float width = float(engine.device->width()), height = float(engine.device->height());
    // Uses the backbuffer's own aspect ratio, so the projected point matches the pixels that the
    // pick works with.
    const CameraView view = engine.cameraView(width / height);
    const Vec3 p = engine.world.worldMatrix(t.helmet).translation();
    const Vec4 clip = view.projection * view.view * Vec4{p.x, p.y, p.z, 1};
    // Divides by w, then maps -1..1 to pixels. On a 1280×720 backbuffer, 0.5 in x gives 1280 ×
    // 0.75 = 960.
    const float x = width * (clip.x / clip.w * 0.5f + 0.5f);
    // Clip y points up here while pixel y points down, hence the subtraction: 0.5 gives 720 × 0.25
    // = 180.
    const float y = height * (0.5f - clip.y / clip.w * 0.5f);
    // The click aims at the helmet's origin, so something else picked at that pixel makes the
    // check fail.
    const Entity picked = engine.editor->pickEntity(x, y, false);
    t.check("sélection à la souris", picked == t.helmet,
            fmt::format("clic ({:.0f}, {:.0f}) → {}", x, y, picked == Entity::kNone ? "rien" : engine.world.name(picked)));
}

void sceneFile(Autotest& t, Engine& engine) {
    const fs::path path = executableDirectory() / "autotest.zvscene";
    const uint32_t e0 = liveCount(engine);
    // A file already at this path is neither overwritten nor deleted: the check fails with its
    // path and returns before the removal below.
    if (!t.scratchFree(path)) {
        t.check("scène : enregistrer puis ouvrir un fichier", false, existing(path));
        return;
    }
    // The file is opened only if saving succeeded, so a failed save cannot pass by way of an open.
    const bool ok = engine.saveSceneAs(path) && engine.openScene(path);
    const uint32_t e1 = liveCount(engine);
    t.check("scène : enregistrer puis ouvrir un fichier", ok && e1 == e0, fmt::format("{} → {} entités", e0, e1));
    std::error_code ec;
    // Runs after success and failure alike. The error code version keeps a missing file from
    // throwing.
    fs::remove(path, ec);
    // Clears the scene path so that the engine is not left pointing at the file just removed.
    engine.setScenePath({});
}

namespace {

// The import folders the drop makes: the project's own when they were there first.
std::optional<fs::path> ownImportFolder(Autotest& t, Engine& engine) {
    // Returns the first folder that was already taken, "boule" before "caisse". importResult asks
    // again once the import has made these folders, so it relies on scratchFree still counting
    // them as free then.
    for (const char* name : {"boule", "caisse"})
        if (fs::path folder = engine.assets->root() / "import" / name; !t.scratchFree(folder)) return folder;
    return std::nullopt;
}

}  // namespace

void dropImport(Autotest& t, Engine& engine) {
    const fs::path folder = executableDirectory() / "import_test";
    std::error_code ec;
    // A missing folder, no editor mode and no window all end in the same skip.
    if (!fs::is_directory(folder, ec) || !editorMode(engine) || !engine.window) {
        t.skip("import FBX / OBJ", "pas de dossier import_test");
        // Only this skip moves the run's frame counter. When the project has import folders of its
        // own the counter is left alone, so that importResult still reports why.
        t.frame = 430;
        return;
    }
    // A project that has these folders of its own keeps them: nothing is dropped
    // and the result checks say why.
    if (ownImportFolder(t, engine)) return;
    // Only queues the two paths in the window's list of dropped files; the import itself happens
    // later, outside this function.
    engine.window->droppedFiles.push_back(folder / "boule.fbx");
    engine.window->droppedFiles.push_back(folder / "caisse.obj");
}

void importResult(Autotest& t, Engine& engine) {
    // Both checks fail with the folder's path, and the return comes before the remove_all calls
    // below, which would otherwise delete the project's own files.
    if (const std::optional<fs::path> own = ownImportFolder(t, engine)) {
        t.check("import FBX / OBJ (glisser-déposer)", false, existing(*own));
        t.check("import : fichiers copiés dans assets/import", false, existing(*own));
        return;
    }
    World& world = engine.world;
    uint32_t models = 0, textured = 0;
    world.each<ModelComponent>([&](Entity, ModelComponent& m) {
        // Counts only models stored under the import folder, so the samples spawned earlier do not
        // add to the total.
        if (m.path.size() > 6 && m.path.starts_with("import/")) ++models;
    });
    world.each<MeshRendererComponent, NameComponent>([&](Entity, MeshRendererComponent& r, NameComponent&) {
        const Material* material = engine.renderer->getMaterial(r.material);
        // The material's name alone is not enough: it must also hold a base colour texture, which
        // shows that the image was found and not only the material's entry.
        if (material && material->name == "Damier" && material->baseColorTexture) ++textured;
    });
    // Exactly two models, one for each dropped file; a file imported twice would fail as well.
    t.check("import FBX / OBJ (glisser-déposer)", models == 2 && textured >= 1,
            fmt::format("{} modèles importés, {} pièce(s) texturée(s)", models, textured));
    const fs::path imports = engine.assets->root() / "import";
    std::error_code ec;
    // Checks one file from each import: the texture copied along with "caisse" and the "boule"
    // model itself.
    t.check("import : fichiers copiés dans assets/import",
            fs::exists(imports / "caisse" / "textures" / "damier.png", ec) && fs::exists(imports / "boule" / "boule.fbx", ec));
    // Cleans up whether or not the checks passed. Errors land in ec and are ignored.
    fs::remove_all(imports / "boule", ec);
    fs::remove_all(imports / "caisse", ec);
    fs::remove(imports, ec);  // only when empty
}

void prefabs(Autotest& t, Engine& engine) {
    const fs::path path = engine.assets->resolvePath(kPrefabAsset);
    // An existing prefab file stays untouched: both checks fail and nothing is created or removed.
    if (!t.scratchFree(path)) {
        t.check("préfabriqué : enregistrer et instancier", false, existing(path));
        t.check("préfabriqué : mise à jour des instances", false, existing(path));
        return;
    }
    World& world = engine.world;
    const Quat identity{0, 0, 0, 1};
    const Entity root = world.create("Préfab essai", {0, 5, -30}, identity, {1, 1, 1});
    const Entity child = world.create("Enfant", {1, 0, 0}, identity, {1, 1, 1});
    // The prefab therefore holds two entities, which sets the count expected below.
    world.setParent(child, root);
    world.add<MeshRendererComponent>(child, MeshRendererComponent{engine.primitiveMeshes[0], engine.defaultMaterial, true, true});

    serial::SceneContext scene = sceneContext(engine);
    const bool saved = serial::savePrefab(scene, root, path);
    // Counted after the root and its child exist, so only the instances show in the difference.
    const uint32_t e0 = liveCount(engine);
    const Vec3 at{5, 1, -30};
    const Entity a = serial::instantiatePrefab(scene, kPrefabAsset, at, Entity::kNone);
    const Entity b = serial::instantiatePrefab(scene, kPrefabAsset, {-5, 1, -30}, Entity::kNone);
    // Only the first instance's position is compared, by its world matrix and with a small
    // tolerance for rounding.
    const bool placed = a != Entity::kNone && b != Entity::kNone && length(world.worldMatrix(a).translation() - at) < 0.001f;
    const uint32_t added = liveCount(engine) - e0;
    // Two instances of two entities each make 4. Fewer means that one failed or lost its child.
    t.check("préfabriqué : enregistrer et instancier", saved && placed && added == 4,
            fmt::format("{} entités ajoutées", added));

    // Changes the source hierarchy, not an instance, and saves it again so that the refresh has
    // something new to carry over.
    if (NameComponent* name = world.tryGet<NameComponent>(child)) name->name = "Enfant modifié";
    serial::savePrefab(scene, root, path);
    // The root is passed along with the asset, and the expected result of 2 stands for a and b
    // without it.
    const int refreshed = serial::refreshPrefabInstances(scene, kPrefabAsset, root);
    bool nameFound = false;
    world.each<NameComponent>([&](Entity, NameComponent& n) { nameFound = nameFound || n.name == "Enfant modifié"; });
    t.check("préfabriqué : mise à jour des instances", refreshed == 2 && nameFound,
            fmt::format("{} instances", refreshed));

    std::error_code ec;
    // Removes the file only; the source entities and both instances stay in the world.
    fs::remove(path, ec);
    fs::remove(path.parent_path(), ec);  // only when empty
}

}  // namespace zv::autotest
