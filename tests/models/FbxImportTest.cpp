// FBX and OBJ through the shared test models: axes and units, materials,
// skins and clips, names.

#include <gtest/gtest.h>

#include <algorithm>

#include "ModelTestSupport.h"
#include "support/TestData.h"
#include "assets/FbxImport.h"
#include "assets/Model.h"
#include "support/TestData.h"

namespace zv {
namespace {

using test::RecordingResources;

// Reads FBX and OBJ files through loadModel or loadFbxModel into a RecordingResources, then checks
// the returned model against the recorded meshes, materials and textures. Nodes, skins and clips
// come from the Model; vertex data is reached by following a primitive's mesh handle into the
// resources, so both must be kept for the length of a test. Some tests read the shared test models
// and stop early without them, others write small files into a temporary folder and remove it at
// the end. A LogCapture made before the load holds the warnings that tell a dropped part from one
// that was never there.
std::shared_ptr<Model> load(const char* file, RecordingResources& res) {
    return loadModel(test::testdata() / file, res, std::string("import/") + file);
}

TEST(FbxImport, ClassicMaterialsBecomePbr) {
    ZV_NEED_TESTDATA();
    RecordingResources res;
    ASSERT_TRUE(load("FBX/phong_cube.fbx", res));
    ASSERT_EQ(res.materials.size(), 1u);
    const Material& m = res.materials[0];
    EXPECT_NEAR(m.baseColor.x, 0.5f, 1e-4f);
    EXPECT_NEAR(m.baseColor.y, 0.25f, 1e-4f);
    EXPECT_NEAR(m.baseColor.w, 0.5f, 1e-4f);
    // Follows from the opacity of 0.5 that arrived in baseColor.w.
    EXPECT_TRUE(m.transparent);
    EXPECT_EQ(m.metallic, 0.0f);
    // Roughness has no direct counterpart in a classic material and is derived, so the test holds
    // it to a range instead of one number.
    EXPECT_GE(m.roughness, 0.35f);
    EXPECT_LE(m.roughness, 0.9f);
    EXPECT_NEAR(m.emissive.x, 0.25f, 1e-4f);
    EXPECT_NEAR(m.emissive.y, 0.125f, 1e-4f);

    // No material at all: the importer's default, counted once.
    RecordingResources bare;
    ASSERT_TRUE(load("FBX/boxWithCompressedCTypeArray.FBX", bare));
    ASSERT_EQ(bare.materials.size(), 1u);
    EXPECT_EQ(bare.materials[0].name, "FBX (défaut)");
    EXPECT_EQ(bare.materials[0].roughness, 0.6f);
}

TEST(FbxImport, ZUpFileArrivesYUpWithItsEmbeddedTexture) {
    ZV_NEED_TESTDATA();
    RecordingResources res;
    const auto model = load("FBX/embedded_ascii/box.FBX", res);
    ASSERT_TRUE(model);
    // The box stands on z = 0 in the file: on y = 0 here, above it.
    EXPECT_NEAR(model->bounds.min.y, 0.0f, 1e-3f);
    // Height must show on y: a box still lying Z-up could pass the check on the minimum alone.
    EXPECT_GT(model->bounds.max.y, 0.1f);
    ASSERT_EQ(res.textures.size(), 1u);
    // The image sits inside the FBX, so it must arrive as bytes and not as a file path.
    EXPECT_TRUE(res.textureFromMemory[0]);
    EXPECT_TRUE(res.materials.at(0).baseColorTexture);
    EXPECT_EQ(model->nodes[0].name, "box");
}

TEST(FbxImport, SkinAndClipOfAnAnimatedFile) {
    ZV_NEED_TESTDATA();
    RecordingResources res;
    const auto model = load("FBX/huesitos.fbx", res);
    ASSERT_TRUE(model);
    ASSERT_EQ(model->skins.size(), 1u);
    EXPECT_EQ(model->skins[0].joints.size(), 9u);
    ASSERT_EQ(model->animations.size(), 1u);
    EXPECT_EQ(model->animations[0].name, "Action");
    EXPECT_GT(model->animations[0].duration, 0.0f);
    int skinned = 0;
    for (const ModelNode& n : model->nodes) {
        // A negative index marks a node without a mesh, such as a bone.
        if (n.mesh < 0) continue;
        EXPECT_EQ(n.skin, 0);
        for (const ModelPrimitive& p : model->meshes[size_t(n.mesh)])
            for (const VertexSkin& s : res.mesh(p.mesh).data.skin) {
                const int sum = s.weights[0] + s.weights[1] + s.weights[2] + s.weights[3];
                // Weights are 16-bit fractions of 65535. Rounding each of the four can move the
                // sum by up to 2, hence the tolerance.
                EXPECT_NEAR(sum, 65535, 3);
                ++skinned;
            }
    }
    // Without this the loops above would also pass on a model whose meshes carry no skin data.
    EXPECT_GT(skinned, 0);
    const Vec3 size = model->bounds.max - model->bounds.min;
    // The limit is a thousandth of the model's diagonal, so it holds whatever unit the file uses.
    EXPECT_LT(test::bindPoseError(*model, res), 1e-3f * length(size)) << "bones and mesh meet in the same space";
}

TEST(FbxImport, EveryMissingTextureOfAMaterialIsNamedOnce) {
    ZV_NEED_TESTDATA();
    // Seven maps, none shipped: the drawn slots and the others (metalness,
    // roughness, occlusion, opacity) are each said missing once.
    RecordingResources res;
    test::LogCapture log;
    ASSERT_TRUE(loadModel(test::testDataDir() / "models/FBX/maxPbrMaterial_metalRough.fbx", res, "boite.fbx"));
    for (const char* name : {"albedo", "metalness", "roughness", "occlusion", "normal", "emission", "opacity"}) {
        // The message quotes the path as the file wrote it, backslash included.
        EXPECT_EQ(log.count(std::string("Texture introuvable : Textures\\") + name + ".png"), 1u) << name << log.text();
    }
}

TEST(FbxImport, NamesStayUtf8AndDuplicatesStayApart) {
    ZV_NEED_TESTDATA();
    RecordingResources res;
    const auto model = load("FBX/cubes_with_names.fbx", res);
    ASSERT_TRUE(model);
    int cyrillic = 0;
    // Adds 1 for each match. Two nodes share this name, and both must survive without being merged
    // or renamed.
    for (const ModelNode& n : model->nodes) cyrillic += n.name == "Куб1";
    EXPECT_EQ(cyrillic, 2);
}

TEST(ObjImport, MaterialLibrariesPartsAndTextures) {
    ZV_NEED_TESTDATA();
    RecordingResources res;
    const auto cube = load("OBJ/cube_usemtl.obj", res);
    ASSERT_TRUE(cube);
    size_t parts = 0;
    // Each entry of `meshes` is a list of primitives, one for each material used.
    for (const auto& mesh : cube->meshes) parts += mesh.size();
    EXPECT_EQ(parts, 3u) << "one part per material, however often the file switches";

    RecordingResources spider;
    ASSERT_TRUE(load("OBJ/spider.obj", spider));
    EXPECT_EQ(spider.materials.size(), 4u);
    // ".\\name.jpg" in the library names the image beside it.
    size_t found = 0;
    for (const Material& m : spider.materials) found += bool(m.baseColorTexture);
    EXPECT_EQ(found, 4u);

    // A concave polygon is cut into ears: every triangle faces the way the polygon does.
    RecordingResources concave;
    ASSERT_TRUE(load("OBJ/concave_polygon.obj", concave));
    ASSERT_EQ(concave.meshes.size(), 1u);
    const MeshData& poly = concave.meshes[0].data;
    Vec3 total{0, 0, 0};
    std::vector<Vec3> normals;
    // Written as t + 2 < size so that an empty index list ends at once; size - 2 would wrap
    // around, the type being unsigned.
    for (size_t t = 0; t + 2 < poly.indices.size(); t += 3) {
        const Vec3 a = poly.vertices[poly.indices[t]].position, b = poly.vertices[poly.indices[t + 1]].position,
                   c = poly.vertices[poly.indices[t + 2]].position;
        // The cross product points along the triangle's normal with twice its area as length.
        // Summed over all triangles it gives the polygon's own direction, since a triangle turned
        // the wrong way subtracts what it covers.
        normals.push_back(cross(b - a, c - a));
        total += normals.back();
    }
    int backwards = 0;
    // A negative dot product means the triangle faces against the whole.
    for (const Vec3& n : normals) backwards += dot(n, total) < 0;
    EXPECT_EQ(normals.size(), 64u);
    EXPECT_EQ(backwards, 0);

    // No UVs: u = 0, v = 1 everywhere.
    RecordingResources box;
    const auto model = load("OBJ/box.obj", box);
    ASSERT_TRUE(model);
    for (const auto& mesh : box.meshes)
        for (const Vertex& v : mesh.data.vertices) {
            EXPECT_EQ(v.u, 0.0f);
            EXPECT_EQ(v.v, 1.0f);
        }
}

// A minimal ASCII FBX: one model whose mesh holds the given polygons (a
// polygon's last index is stored as -(index + 1)).
std::string asciiFbx(const std::string& polygonIndices) {
    return "; FBX 7.4.0 project file\n"
           "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
           "Objects:  {\n"
           "\tGeometry: 100, \"Geometry::traits\", \"Mesh\" {\n"
           "\t\tVertices: *9 {\n\t\t\ta: 0,0,0,1,0,0,0,1,0\n\t\t}\n"
           "\t\tPolygonVertexIndex: *" + std::to_string(std::count(polygonIndices.begin(), polygonIndices.end(), ',') + 1) +
           " {\n\t\t\ta: " + polygonIndices + "\n\t\t}\n"
           "\t\tGeometryVersion: 124\n\t}\n"
           "\tModel: 200, \"Model::traits\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n"
           "}\n"
           "Connections:  {\n\tC: \"OO\",200,0\n\tC: \"OO\",100,200\n}\n";
}

TEST(ObjImport, PointsAndLinesWithoutFacesLoadAsAModelWithoutTriangles) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("zv_obj_lines_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string corners = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    // All rows share the same three corners and differ in what joins them. "mixte.obj" shows that
    // a line does not take the face beside it away.
    struct Case {
        const char* file;
        std::string text;
        size_t triangles;
    } cases[] = {{"points.obj", corners + "p 1 2 3\n", 0},
                 {"lignes.obj", corners + "l 1 2 3\n", 0},
                 {"mixte.obj", corners + "l 1 2\nf 1 2 3\n", 1},
                 {"lignes.fbx", asciiFbx("0,-2,1,-3"), 0},
                 {"points.fbx", asciiFbx("0,-2,-3"), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RecordingResources res;
        test::LogCapture log;
        const auto model = test::loadWritten(dir, c.file, c.text, res);
        ASSERT_TRUE(model) << log.text();
        size_t triangles = 0;
        for (const auto& mesh : res.meshes) triangles += mesh.data.indices.size() / 3;
        EXPECT_EQ(triangles, c.triangles);
        // With no triangles, the nodes are what shows that a model came back and not an empty
        // shell.
        EXPECT_FALSE(model->nodes.empty());
        EXPECT_EQ(log.count("points et lignes ignorés"), 1u) << log.text();
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// root/modeles/a.obj reaches for a material library and an image through
// "..": inside the asset root they are read, outside they are refused.
TEST(ObjImport, SideFilesStayInsideTheAssetRoot) {
    ZV_NEED_TESTDATA();
    namespace fs = std::filesystem;
    const fs::path top = fs::temp_directory_path() / ("zv_obj_side_" + std::to_string(::getpid()));
    const fs::path root = top / "assets";
    fs::create_directories(root / "modeles");
    fs::create_directories(root / "communs");
    const fs::path image = zv::test::testDataDir() / "models" / "glTF2" / "BoxTextured-glTF" / "CesiumLogoFlat.png";
    fs::copy_file(image, root / "communs" / "logo.png");
    fs::copy_file(image, top / "dehors.png");
    // Ends in an open "map_Kd ": each library below finishes the line with its own image path.
    const std::string mtl = "newmtl m\nKd 1 0 0\nmap_Kd ";
    // Image names in a library are relative to the model's folder.
    ASSERT_TRUE(writeTextFile(root / "communs" / "ok.mtl", mtl + "../communs/logo.png\n"));
    // Seen from root/modeles, "../../dehors.png" is top/dehors.png, one level above the root. The
    // library itself lies inside, so its red colour is kept while the image is refused.
    ASSERT_TRUE(writeTextFile(root / "communs" / "image-dehors.mtl", mtl + "../../dehors.png\n"));
    ASSERT_TRUE(writeTextFile(top / "dehors.mtl", mtl + "logo.png\n"));
    // `material` tells whether the library may be read, `texture` whether its image may be. A
    // refused library brings neither.
    struct Case {
        const char* library;
        bool material, texture;
    } cases[] = {
        {"../communs/ok.mtl", true, true},
        {"../communs/image-dehors.mtl", true, false},
        {"../../dehors.mtl", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        const fs::path file = root / "modeles" / "a.obj";
        ASSERT_TRUE(writeTextFile(file, std::string("mtllib ") + c.library +
                                            "\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl m\n"
                                            "f 1/1 2/2 3/3\n"));
        RecordingResources res;
        test::LogCapture log;
        // No root is passed: the name "modeles/a.obj" matches the end of the file's path, and what
        // stands before it is the root. The load succeeds in every row, since a refused side file
        // costs only what it would have added.
        ASSERT_TRUE(loadFbxModel(file, res, "modeles/a.obj")) << log.text();
        bool red = false, textured = false;
        for (const Material& m : res.materials) {
            // Red is the library's Kd 1 0 0, so seeing it proves that the library was read.
            red = red || (m.baseColor.x > 0.9f && m.baseColor.y < 0.1f);
            textured = textured || bool(m.baseColorTexture);
        }
        bool outside = false;
        for (const TextureSource& t : res.textures) outside = outside || t.file.filename() == "dehors.png";
        EXPECT_EQ(red, c.material) << log.text();
        EXPECT_EQ(textured, c.texture) << log.text();
        EXPECT_FALSE(outside) << "no file outside the asset root is ever handed to the texture pipeline";
        // The warning is expected exactly when something was refused: not in the first row, but in
        // the other two.
        EXPECT_EQ(log.contains("sort du dossier des ressources"), !(c.material && c.texture)) << log.text();
    }
    fs::remove_all(top);
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// One control byte in place of the blank line before the first "newmtl"
// crashed the process inside the import library: the line was skipped, and
// the texture statement after it then belonged to no material.
TEST(ObjImport, DamagedMaterialLibrariesLoadWithTheirMaterials) {
    ZV_NEED_TESTDATA();
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("zv_obj_ctl_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path source = test::testdata() / "OBJ";
    fs::copy_file(source / "spider.obj", dir / "spider.obj");
    const std::string mtl = readFileToString(source / "spider.mtl");
    // `blank` is the newline ending the line before; blank + 1 is the empty line's own newline.
    // Overwriting that one glues the control byte to "newmtl", so the statement no longer starts
    // its line.
    const size_t blank = mtl.find("\n\nnewmtl");
    // Stops here if the pattern is absent: npos + 1 wraps to 0, and the damage would land on the
    // first byte instead.
    ASSERT_NE(blank, std::string::npos);
    std::vector<std::string> damaged;
    for (const char control : {'\x01', '\x0b', '\x1f', '\x7f'}) {
        damaged.push_back(mtl);
        damaged.back()[blank + 1] = control;
    }
    // The second kind of damage: a texture statement ahead of the first "newmtl", in several
    // spellings, with no material to belong to.
    for (const char* before : {"map_Kd x.jpg\n", "  bump -bm 1 n.png\n", "norm n.png\n", "MAP_KS s.png\n"})
        damaged.push_back(before + mtl);
    for (const std::string& text : damaged) {
        SCOPED_TRACE(text.substr(0, 40));
        ASSERT_TRUE(writeTextFile(dir / "spider.mtl", text));
        RecordingResources res;
        const auto model = loadFbxModel(dir / "spider.obj", res, "spider.obj");
        ASSERT_TRUE(model);
        // All four materials must survive, including the one whose "newmtl" line was damaged.
        EXPECT_EQ(res.materials.size(), 4u);
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// The import library cut a face of many corners into ears in quadratic time:
// 100 000 corners took about a minute. Such faces arrive as a fan.
TEST(ObjImport, AFaceOfManyCornersIsCutIntoAFan) {
    namespace fs = std::filesystem;
    const fs::path file = fs::temp_directory_path() / ("zv_obj_long_" + std::to_string(::getpid()) + ".obj");
    struct Case {
        // 1024 is the last size still cut into ears, 5000 lies clearly above the limit.
        int corners;
        bool fanned;
    } cases[] = {{1024, false}, {5000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.corners);
        std::string text, face = "f";
        for (int i = 0; i < c.corners; ++i) {
            // Spreads the corners over a full circle in the plane y = 0. The polygon is convex, so
            // a fan from one corner covers it without overlap.
            const float a = 6.2831853f * float(i) / float(c.corners);
            text += fmt::format("v {} 0 {}\nvt 0 0\n", std::cos(a), std::sin(a));
            // OBJ indices start at 1.
            face += fmt::format(" {}/{}", i + 1, i + 1);
        }
        ASSERT_TRUE(writeTextFile(file, text + "# fin\n" + face + "\n"));
        RecordingResources res;
        test::LogCapture log;
        ASSERT_TRUE(loadFbxModel(file, res, "long.obj"));
        size_t triangles = 0;
        for (const auto& mesh : res.meshes) triangles += mesh.data.indices.size() / 3;
        // Either way of cutting gives two triangles fewer than corners: 1022 and 4998. Only the
        // log tells the two apart.
        EXPECT_EQ(triangles, size_t(c.corners - 2));
        EXPECT_EQ(log.contains("Import : 1 face(s) de plus de 1024 coins découpée(s) en éventail"), c.fanned)
            << log.text();
    }
    fs::remove(file);
}

}  // namespace
}  // namespace zv
