// Every model of the shared test folder, valid and damaged: what loads, with
// which counts, and what is refused, never passing a fault to the renderer.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/Files.h"

#include "ModelTestSupport.h"
#include "assets/Model.h"

// Assimp 5.2 leaks part of its scene when it gives up on some damaged
// files; that is the library's, not ours, and must not fail the run.
extern "C" const char* __lsan_default_suppressions() { return "leak:libassimp.so\n"; }

namespace zv {
namespace {

using test::RecordingResources;

struct Expected {
    // When false, the counts below are not looked at: the test checks instead that no model comes
    // back, no mesh was created and an error was logged.
    bool loads = true;
    int nodes = -1;  // -1: not checked
    int meshes = -1;
    // Added up over all meshes of the model, as are the vertices and triangles below.
    int primitives = -1;
    int vertices = -1;
    int triangles = -1;
    // Compared for every file that loads, unlike the counts above. A row that leaves out skins and
    // animations therefore states that there are none.
    int skins = 0;
    int animations = 0;
    const char* logged = nullptr;  // a line the load must log
};

// Built on the first call and kept until the program ends, so iterators and references into it
// stay valid between calls.
const std::map<std::string, Expected>& expectations() {
    // Values follow the field order of Expected, and those left out keep their defaults. The
    // simple_skin row reads: loads, 3 nodes, 1 mesh, 1 primitive, 10 vertices, 8 triangles, 1
    // skin, 1 animation. The damaged rows show what is salvaged: IndexOutOfRange keeps 11
    // triangles and its 24 vertices, while BoxWithInfinites keeps its mesh but no primitive.
    static const std::map<std::string, Expected> table = {
        {"glTF2/BoxTextured-glTF/BoxTextured.gltf", {true, 2, 1, 1, 24, 12}},
        {"glTF2/BoxTextured-glTF-Embedded/BoxTextured.gltf", {true, 2, 1, 1, 24, 12}},
        {"glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", {true, 2, 1, 1, 24, 12}},
        {"glTF2/cameras/Cameras.gltf", {true, 3, 1, 1, 4, 2}},
        {"glTF2/MorphPrimitivesTest/glTF/MorphPrimitivesTest.gltf", {true, 2, 1, 2, 30, 32}},
        {"glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_00.gltf", {true, 1, 1, 0, 0, 0}},
        {"glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_01.gltf", {true, 1, 1, 0, 0, 0}},
        {"glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_02.gltf", {true, 1, 1, 0, 0, 0}},
        {"glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_03.gltf", {true, 1, 1, 0, 0, 0}},
        {"glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_04.gltf", {true, 1, 1, 0, 0, 0}},
        {"glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_05.gltf", {true, 1, 1, 0, 0, 0}},
        {"glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_06.gltf", {true, 1, 1, 1, 6, 2}},
        {"glTF2/simple_skin/simple_skin.gltf", {true, 3, 1, 1, 10, 8, 1, 1}},
        {"glTF2/SimpleMorph/glTF/SimpleMorph.gltf", {true, 1, 1, 1, 3, 1, 0, 1}},
        {"glTF2/TestNoRootNode/SceneWithoutNodes.gltf", {true, 0, 0, 0, 0, 0}},
        {"glTF2/IndexOutOfRange/IndexOutOfRange.gltf",
         {true, 2, 1, 1, 24, 11, 0, 0, "triangles aux indices hors des 24 sommets"}},
        {"glTF2/MissingBin/BoxTextured.gltf", {false, -1, -1, -1, -1, -1, 0, 0, "données binaires introuvables"}},
        {"glTF2/BoxWithInfinites-glTF-Binary/BoxWithInfinites.glb",
         {true, 2, 1, 0, 0, 0, 0, 0, "positions non finies"}},
        {"glTF2/SchemaFailures/sceneWrongType.gltf", {false}},
        {"glTF2/RecursiveNodes/RecursiveNodes.gltf", {true, 2, 0, 0, 0, 0, 0, 0, "boucle de parenté"}},
        {"glTF2/IncorrectVertexArrays/Cube.gltf", {true, 8, 8, 4, -1, 46, 0, 0, "pas un multiple de 3"}},
        {"FBX/box.fbx", {true, -1, 1, 1, -1, 12}},
        {"FBX/phong_cube.fbx", {true, -1, 1, 1, -1, 12}},
        {"FBX/boxWithCompressedCTypeArray.FBX", {true, -1, 1, 1, -1, 12}},
        {"FBX/embedded_ascii/box.FBX", {true, -1, 1, 1, -1, 12}},
        {"FBX/cubes_with_names.fbx", {true, -1, 4, -1, -1, 420}},
        {"FBX/huesitos.fbx", {true, -1, 1, 1, -1, 120, 1, 1}},
        {"FBX/maxPbrMaterial_metalRough.fbx", {true, -1, 1, 1, -1, 12, 0, 0, "Texture introuvable"}},
        {"FBX/spider.fbx", {true, -1, 19, -1, -1, 1368, 0, 0, "Texture introuvable"}},
        {"FBX/transparentTest.fbx", {false, -1, -1, -1, -1, -1, 0, 0, "Import impossible"}},
        {"OBJ/spider.obj", {true, -1, -1, -1, -1, 1368}},
        {"OBJ/box.obj", {true, -1, -1, -1, -1, 12}},
        {"OBJ/cube_usemtl.obj", {true, -1, -1, 3, -1, 12}},
        {"OBJ/mtl_different_folder.obj", {true, -1, -1, -1, -1, 12, 0, 0, "Texture introuvable"}},
        {"OBJ/concave_polygon.obj", {true, -1, -1, -1, -1, 64}},
        {"OBJ/testmixed.obj", {true, -1, -1, -1, -1, 12}},
        {"OBJ/box_UTF16BE.obj", {false, -1, -1, -1, -1, -1, 0, 0, "UTF-16"}},
        {"invalid/malformed.obj", {false, -1, -1, -1, -1, -1, 0, 0, "Import impossible"}},
        {"invalid/empty.obj", {false, -1, -1, -1, -1, -1, 0, 0, "Import impossible"}},
    };
    return table;
}

TEST(ModelFolder, EveryTestModelLoadsOrIsRefusedAsItsManifestSays) {
    ZV_NEED_TESTDATA();
    std::set<std::string> seen;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(test::testdata())) {
        // Images, binary buffers and material libraries lie beside the models and are passed over
        // here, so they need no row.
        if (!entry.is_regular_file() || !isModelFile(entry.path())) continue;
        // The generic form uses forward slashes on every platform, as the table's keys do.
        const std::string rel = entry.path().lexically_relative(test::testdata()).generic_string();
        SCOPED_TRACE(rel);
        const auto it = expectations().find(rel);
        // Ends the whole test, since the next line would dereference the end iterator.
        ASSERT_NE(it, expectations().end()) << "no expectation for this test model";
        const Expected& e = it->second;
        seen.insert(rel);

        RecordingResources resources;
        test::LogCapture log;
        const std::shared_ptr<Model> model = loadModel(entry.path(), resources, "essai/" + rel);
        if (e.logged) {
            EXPECT_TRUE(log.contains(e.logged)) << log.text();
        }
        if (!e.loads) {
            EXPECT_FALSE(model);
            EXPECT_TRUE(resources.meshes.empty()) << "a refused file creates nothing";
            EXPECT_TRUE(log.contains("ERREUR")) << log.text();
            // There is no model to inspect, and the checks below would dereference null.
            continue;
        }
        ASSERT_TRUE(model) << log.text();
        int primitives = 0, vertices = 0, triangles = 0;
        for (const auto& mesh : model->meshes)
            for (const ModelPrimitive& p : mesh) {
                ++primitives;
                const MeshData& data = resources.mesh(p.mesh).data;
                test::expectDrawable(data, resources.mesh(p.mesh).name);
                vertices += int(data.vertices.size());
                triangles += int(data.indices.size() / 3);
                // Searching backwards from position 0 can match only at the start, so this tests
                // that the mesh name begins with the model's path and "#".
                EXPECT_EQ(resources.mesh(p.mesh).name.rfind(model->path + "#", 0), 0u);
                EXPECT_LT(p.material.index, resources.materials.size());
            }
        if (e.nodes >= 0) {
            EXPECT_EQ(int(model->nodes.size()), e.nodes);
        }
        if (e.meshes >= 0) {
            EXPECT_EQ(int(model->meshes.size()), e.meshes);
        }
        if (e.primitives >= 0) {
            EXPECT_EQ(primitives, e.primitives);
        }
        if (e.vertices >= 0) {
            EXPECT_EQ(vertices, e.vertices);
        }
        if (e.triangles >= 0) {
            EXPECT_EQ(triangles, e.triangles);
        }
        EXPECT_EQ(int(model->skins.size()), e.skins);
        EXPECT_EQ(int(model->animations.size()), e.animations);

        // The invariants instancing and the renderer rely on without testing.
        for (const ModelNode& n : model->nodes) {
            EXPECT_GE(n.parent, -1);
            // The size is cast to int so that a parent of -1 compares as negative. Against an
            // unsigned size it would become a huge number and fail.
            EXPECT_LT(n.parent, int(model->nodes.size()));
            EXPECT_LT(n.mesh, int(model->meshes.size()));
            EXPECT_LT(n.skin, int(model->skins.size()));
            if (n.skin >= 0 && n.mesh >= 0)
                for (const ModelPrimitive& p : model->meshes[size_t(n.mesh)])
                    for (const VertexSkin& s : resources.mesh(p.mesh).data.skin)
                        for (uint16_t j : s.joints) {
                            // All four joint slots of a vertex are checked, even those with a
                            // weight of zero. The indices refer to the skin's joint list, not to
                            // the model's nodes.
                            ASSERT_LT(j, model->skins[size_t(n.skin)].joints.size());
                        }
        }
        for (const ModelSkin& s : model->skins) {
            // The two lists are read in parallel, one inverse bind matrix for each joint.
            EXPECT_EQ(s.joints.size(), s.inverseBindMatrices.size());
            for (int32_t j : s.joints) {
                EXPECT_LT(j, int(model->nodes.size()));
            }
        }
        for (const AnimationClip& c : model->animations)
            for (const AnimationTrack& t : c.tracks) {
                EXPECT_LT(t.node, int(model->nodes.size()));
                // Each key time has exactly one value at the same index.
                EXPECT_EQ(t.times.size(), t.values.size());
            }
        // A model without primitives, such as SceneWithoutNodes, keeps the empty box whose minimum
        // lies above its maximum, so it is left out of this check.
        if (primitives > 0) {
            EXPECT_LE(model->bounds.min.x, model->bounds.max.x);
            EXPECT_TRUE(std::isfinite(model->bounds.min.x) && std::isfinite(model->bounds.max.y));
        }
    }
    // Each path in seen was found in the table first, so equal sizes mean that the two sets are
    // the same.
    EXPECT_EQ(seen.size(), expectations().size()) << "a listed test model is missing from the folder";
}

// Damaged copies of valid files: cut short, or with bytes changed. Each one
// loads what is sound or is refused; nothing it holds reaches the renderer
// unchecked.
TEST(ModelFolder, DamagedCopiesNeverPassFaultsOn) {
    ZV_NEED_TESTDATA();
    const char* sources[] = {"glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", "glTF2/simple_skin/simple_skin.gltf",
                             "glTF2/IncorrectVertexArrays/Cube.gltf", "FBX/box.fbx", "OBJ/cube_usemtl.obj"};
    const auto dir = std::filesystem::temp_directory_path() / ("zv_damaged_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    uint32_t seed = 12345;
    // The fixed seed makes each run do the same damage, and unsigned overflow simply wraps. The
    // sequence runs on from one source to the next, so adding, removing or reordering sources or
    // rounds changes all the damage that follows.
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (const char* source : sources) {
        const std::filesystem::path from = test::testdata() / source;
        const std::vector<uint8_t> original = *readFileBytes(from);
        // Side files stay reachable under their own names.
        for (const auto& side : std::filesystem::directory_iterator(from.parent_path()))
            if (side.path().extension() == ".bin" || side.path().extension() == ".mtl")
                std::filesystem::copy_file(side.path(), dir / side.path().filename(),
                                           std::filesystem::copy_options::overwrite_existing);
        for (int round = 0; round < 60; ++round) {
            // Each round starts from the intact bytes, so damage does not pile up and a failing
            // round depends only on its own edits.
            std::vector<uint8_t> bytes = original;
            if (round % 3 == 0) {
                // The remainder is below the current size, so the copy always gets shorter and may
                // end up empty.
                bytes.resize(next() % bytes.size());
            } else {
                // Changes 1 to 7 bytes: round 1 changes 2, round 13 changes 7. The value comes
                // from the top bits because the low bits of such a generator repeat after very few
                // steps. It is drawn before the position, as the right side of an assignment is
                // evaluated first.
                for (int k = 0; k < 1 + round % 7; ++k) bytes[next() % bytes.size()] = uint8_t(next() >> 24);
            }
            // The original name keeps the extension, which picks the importer. Each round
            // overwrites the file of the one before.
            const auto file = dir / from.filename();
            ASSERT_TRUE(writeFileBytes(file, bytes.data(), bytes.size()));
            SCOPED_TRACE(std::string(source) + " round " + std::to_string(round));
            RecordingResources resources;
            const std::shared_ptr<Model> model = loadModel(file, resources, "abime");
            // Refusing a damaged file is a valid outcome, so only those that load are examined
            // further.
            if (!model) continue;
            // Goes through everything handed to the resources, including meshes that no node of
            // the model uses.
            for (const RecordingResources::Mesh& m : resources.meshes) test::expectDrawable(m.data, m.name);
            for (const ModelNode& n : model->nodes) {
                // A failed assertion leaves the test before the folder is removed, so the damaged
                // copy that caused it stays on disk for study.
                ASSERT_LT(n.parent, int(model->nodes.size()));
                ASSERT_LT(n.mesh, int(model->meshes.size()));
                ASSERT_LT(n.skin, int(model->skins.size()));
            }
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zv
