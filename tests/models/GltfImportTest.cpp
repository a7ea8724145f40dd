// glTF reading rules on small files made here, each showing one rule or one
// kind of damage the importer must survive.

#include <gtest/gtest.h>

#include <cstring>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "ModelTestSupport.h"
#include "assets/FbxImport.h"
#include "assets/GltfImport.h"
#include "render/MeshData.h"

namespace zv {
namespace {

using nlohmann::json;
using test::RecordingResources;

// Builds small glTF documents in memory, loads them and checks what reaches the model, the
// resources and the log. Buffer packs typed values into bytes and returns their offsets, base64
// turns the bytes into a data URI, and skinnedFixture joins them with views, accessors, nodes and
// clips in one JSON document. Most GltfFixture tests alter a fresh copy of that document; load
// writes it to disk and runs loadGltfModel on it. Everything in such a document refers to other
// parts by position, so inserting an entry in the middle of a list shifts every index behind it.
// The tests at the end use files in separate folders or shared test models.
std::string base64(const std::vector<uint8_t>& bytes) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Packs three bytes into 24 bits, reading absent ones as 0. The lone byte 77 gives
        // 0x4D0000, whose first two groups of six bits are 19 and 16: "TQ==".
        const uint32_t n = (uint32_t(bytes[i]) << 16) | (i + 1 < bytes.size() ? uint32_t(bytes[i + 1]) << 8 : 0) |
                           (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += table[(n >> 18) & 63];
        out += table[(n >> 12) & 63];
        // A character made only of absent bytes becomes '=', so the length stays a multiple of
        // four.
        out += i + 1 < bytes.size() ? table[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? table[n & 63] : '=';
    }
    return out;
}

// Collects the binary part of a glTF file. Values of different types share one byte array, and
// callers keep the offsets put returns to describe their views.
struct Buffer {
    std::vector<uint8_t> bytes;
    // Pads with zeros to a multiple of 4, then appends the values. The padding comes first because
    // glTF wants accessor data aligned to its component size.
    template <typename T>
    size_t put(std::initializer_list<T> values) {
        while (bytes.size() % 4) bytes.push_back(0);
        // Read after the padding, so it is where the values really start: with 42 bytes stored,
        // the next block begins at 44.
        const size_t at = bytes.size();
        for (T v : values) {
            uint8_t raw[sizeof(T)];
            // Copies the bytes in the machine's own order; glTF data is little-endian, so this
            // fits a little-endian host.
            std::memcpy(raw, &v, sizeof(T));
            bytes.insert(bytes.end(), raw, raw + sizeof(T));
        }
        return at;
    }
};

// The folder is named by process id alone, so the tests of one process share the name one after
// another, each creating and deleting it.
class GltfFixture : public ::testing::Test {
protected:
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("zv_gltf_" + std::to_string(::getpid()));
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::shared_ptr<Model> load(const json& doc, RecordingResources& res) {
        // The same file is overwritten by each load, so a test may load several documents in turn,
        // as long as nothing reads the old file later.
        const auto file = dir / "essai.gltf";
        writeTextFile(file, doc.dump());
        // The last argument is the name the model goes by in mesh names and messages. It need not
        // match the temporary path here.
        return loadGltfModel(file, res, "modeles/essai.gltf");
    }
};

// A skinned, animated triangle with the damage a hostile file can carry.
json skinnedFixture() {
    Buffer b;
    const size_t pos = b.put<float>({0, 0, 0, 1, 0, 0, 0, 1, 0});
    const size_t idx = b.put<uint16_t>({0, 1, 2});
    // Four joint numbers for each vertex. The second vertex names joint 5, while the skin below
    // has only joints 0 and 1.
    const size_t joints = b.put<uint8_t>({0, 1, 0, 0, 0, 5, 0, 0, 1, 0, 0, 0});
    // Four weights for each vertex, all needing care: the first vertex sums to 4 instead of 1, the
    // second gives half to the missing joint 5, the third has none at all.
    const size_t weights = b.put<float>({2, 2, 0, 0, 0.5f, 0.5f, 0, 0, 0, 0, 0, 0});
    const size_t times = b.put<float>({0, 0.5f, 1});
    std::vector<float> cubic;
    // A cubic spline stores three entries per key: incoming tangent, value, outgoing tangent.
    // Three keys make nine entries, numbered by k in x, so the values proper are those with k = 1,
    // 4 and 7.
    for (int k = 0; k < 9; ++k) cubic.insert(cubic.end(), {float(k), 0, 0, 1});
    size_t rot = 0;
    for (size_t i = 0; i < cubic.size(); ++i) {
        // put takes a list fixed in the source, so a vector goes in one float at a time. Floats
        // are 4 bytes long, so no padding falls between them and the block stays contiguous from
        // the first offset, `rot`.
        const size_t at = b.put<float>({cubic[i]});
        if (i == 0) rot = at;
    }
    const size_t step = b.put<float>({1, 0, 0, 2, 0, 0, 3, 0, 0});
    // Two 4x4 matrices with only the diagonal set: entries 0, 5, 10 and 15 hold 2 in the first and
    // 3 in the second, so a mix-up of the two shows.
    std::vector<float> ibm(32, 0.0f);
    for (int m = 0; m < 2; ++m)
        for (int d = 0; d < 4; ++d) ibm[size_t(m * 16 + d * 5)] = float(m + 2);
    size_t ibmAt = 0;
    for (size_t i = 0; i < ibm.size(); ++i) {
        const size_t at = b.put<float>({ibm[i]});
        if (i == 0) ibmAt = at;
    }
    // 424 bytes here; the broken view below is placed relative to this end.
    const size_t size = b.bytes.size();
    const auto view = [](size_t offset, size_t length) {
        return json{{"buffer", 0}, {"byteOffset", offset}, {"byteLength", length}};
    };
    const auto acc = [](int v, int type, int count, const char* kind) {
        return json{{"bufferView", v}, {"componentType", type}, {"count", count}, {"type", kind}};
    };
    json doc;
    doc["asset"] = {{"version", "2.0"}};
    doc["buffers"] =
        json::array({{{"byteLength", size}, {"uri", "data:application/octet-stream;base64," + base64(b.bytes)}}});
    // Views 0 to 7 match the blocks above in order. View 8 starts 4 bytes before the end and
    // claims 100, so it runs 96 bytes past the buffer.
    doc["bufferViews"] = json::array({view(pos, 36), view(idx, 6), view(joints, 12), view(weights, 48), view(times, 12),
                                      view(rot, 144), view(step, 36), view(ibmAt, 128), view(size - 4, 100)});
    // Component types are glTF's codes: 5126 float, 5123 unsigned 16-bit, 5121 unsigned 8-bit.
    // Accessor 8 claims 1000 positions, 12000 bytes, in a view of 36; accessor 9 has none at all.
    doc["accessors"] = json::array({acc(0, 5126, 3, "VEC3"), acc(1, 5123, 3, "SCALAR"), acc(2, 5121, 3, "VEC4"),
                                    acc(3, 5126, 3, "VEC4"), acc(4, 5126, 3, "SCALAR"), acc(5, 5126, 9, "VEC4"),
                                    acc(6, 5126, 3, "VEC3"), acc(7, 5126, 2, "MAT4"), acc(0, 5126, 1000, "VEC3"),
                                    acc(0, 5126, 0, "VEC3")});
    const json tri = {
        {"attributes", {{"POSITION", 0}, {"JOINTS_0", 2}, {"WEIGHTS_0", 3}}}, {"indices", 1}, {"material", 0}};
    json line = tri;
    // Mode 1 is a line list, which the importer skips. It stands between the two usable primitives
    // so that a gap in the numbering shows.
    line["mode"] = 1;
    json noMaterial = tri;
    noMaterial.erase("material");
    // The second mesh has no name and only unusable primitives, one for each of accessors 8 and 9.
    // In nlohmann/json a brace list made only of [string, value] pairs becomes an object;
    // json::array keeps these lists arrays whatever they hold.
    doc["meshes"] = json::array(
        {{{"name", "Corps"}, {"primitives", json::array({tri, line, noMaterial})}},
         {{"primitives", json::array({{{"attributes", {{"POSITION", 8}}}}, {{"attributes", {{"POSITION", 9}}}}})}}});
    // The image lies in the view that overruns the buffer, so its bytes can't be read.
    doc["images"] = json::array({{{"bufferView", 8}, {"mimeType", "image/png"}}});
    doc["textures"] = json::array({{{"source", 0}}});
    doc["materials"] =
        json::array({{{"name", "Peau"}, {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}});
    // Joints are node numbers: joint 0 is node 0 and joint 1 is node 2. Vertices refer to the
    // position in this list, not to the node.
    doc["skins"] = json::array({{{"joints", {0, 2}}, {"inverseBindMatrices", 7}}});
    // Child 9 does not exist. The rotation of node 0 has length zero and can't be normalised; that
    // of node 1 has length 2 and becomes the identity once it is. Node 3 belongs to no parent.
    doc["nodes"] = json::array({{{"name", "racine"}, {"children", {1, 2, 9}}, {"rotation", {0, 0, 0, 0}}},
                                {{"mesh", 0}, {"skin", 0}, {"rotation", {0, 0, 0, 2}}},
                                {{"name", "os"}},
                                {{"name", "autre"}, {"mesh", 1}}});
    // Two scenes and no "scene" member, so the importer has to choose which nodes are the roots.
    doc["scenes"] = json::array({{{"nodes", {0}}}, {{"nodes", {3}}}});
    // The third channel drives morph weights, which the importer drops: three channels, two
    // tracks.
    doc["animations"] =
        json::array({{{"channels", json::array({{{"sampler", 0}, {"target", {{"node", 2}, {"path", "rotation"}}}},
                                                {{"sampler", 1}, {"target", {{"node", 1}, {"path", "translation"}}}},
                                                {{"sampler", 1}, {"target", {{"node", 1}, {"path", "weights"}}}}})},
                      {"samplers", json::array({{{"input", 4}, {"output", 5}, {"interpolation", "CUBICSPLINE"}},
                                                {{"input", 4}, {"output", 6}, {"interpolation", "STEP"}}})}}});
    return doc;
}

TEST_F(GltfFixture, ReadsNodesSkinsAndClipsAndKeepsDamageAwayFromTheRenderer) {
    RecordingResources res;
    test::LogCapture log;
    const auto model = load(skinnedFixture(), res);
    ASSERT_TRUE(model) << log.text();

    // Line primitives are skipped but still counted in the names.
    ASSERT_EQ(model->meshes.size(), 2u);
    ASSERT_EQ(model->meshes[0].size(), 2u);
    EXPECT_EQ(res.mesh(model->meshes[0][0].mesh).name, "modeles/essai.gltf#Corps.0");
    // The suffix is the primitive's position in the file, 2, not its position among those kept, 1.
    // Names therefore stay the same whether or not a neighbour is skipped.
    EXPECT_EQ(res.mesh(model->meshes[0][1].mesh).name, "modeles/essai.gltf#Corps.2");
    EXPECT_EQ(res.mesh(model->meshes[0][0].mesh).source, "modeles/essai.gltf#Corps.0");
    // An accessor running past its view never reaches a read: the primitive goes.
    EXPECT_TRUE(model->meshes[1].empty());
    EXPECT_TRUE(log.contains("accesseur 8 hors de sa vue")) << log.text();
    EXPECT_TRUE(log.contains("essai.gltf#mesh1.1 sans positions lisibles")) << log.text();

    // A named material once, the default for the primitive without one.
    EXPECT_EQ(res.materials.size(), 2u);
    EXPECT_EQ(res.materials[0].name, "Peau");
    EXPECT_EQ(res.materials[1].name, "glTF (défaut)");
    // The image's view runs past the buffer: no texture, the material stays.
    EXPECT_FALSE(res.materials[0].baseColorTexture);
    EXPECT_TRUE(log.contains("vue de tampon 8 hors de son tampon")) << log.text();

    // Skin weights normalised; the influence on joint 5 of a 2-joint skin is dropped.
    const MeshData& data = res.mesh(model->meshes[0][0].mesh).data;
    ASSERT_EQ(data.skin.size(), 3u);
    // 2 / (2 + 2) = 0.5, and 0.5 * 65535 = 32767.5 rounds to 32768.
    EXPECT_EQ(data.skin[0].weights[0], 32768);
    EXPECT_EQ(data.skin[0].weights[1], 32768);
    EXPECT_EQ(data.skin[0].joints[1], 1);
    // The dropped influence is reset to joint 0, so no index beyond the skin is left even under a
    // zero weight. The remaining 0.5 is then scaled up to the full 65535.
    EXPECT_EQ(data.skin[1].joints[1], 0);
    EXPECT_EQ(data.skin[1].weights[0], 65535);
    // A vertex without any weight keeps zeros: there is no sum to divide by.
    EXPECT_EQ(data.skin[2].weights[0], 0);
    EXPECT_TRUE(log.contains("articulations absentes")) << log.text();
    // No normals in the file: (0, 1, 0); no UVs: 0.
    EXPECT_EQ(data.vertices[1].normal, (Vec3{0, 1, 0}));
    EXPECT_EQ(data.vertices[1].u, 0.0f);

    // Nodes: generated names, degenerate rotations made identity, children to parents.
    ASSERT_EQ(model->nodes.size(), 4u);
    EXPECT_EQ(model->nodes[1].name, "nœud 1");
    EXPECT_EQ(model->nodes[0].rotation, (Quat{0, 0, 0, 1}));
    EXPECT_EQ(model->nodes[1].rotation, (Quat{0, 0, 0, 1}));
    EXPECT_EQ(model->nodes[1].parent, 0);
    EXPECT_EQ(model->nodes[2].parent, 0);
    EXPECT_EQ(model->nodes[3].parent, -1);
    EXPECT_TRUE(log.contains("enfant 9 inexistant")) << log.text();
    // Two scenes and no default: the first one's nodes.
    EXPECT_EQ(model->roots, (std::vector<int32_t>{0}));

    ASSERT_EQ(model->skins.size(), 1u);
    EXPECT_EQ(model->skins[0].joints, (std::vector<int32_t>{0, 2}));
    // Taken from the second matrix, so the two were read in order and at the right stride.
    EXPECT_EQ(model->skins[0].inverseBindMatrices[1].m[0], 3.0f);

    // Cubic keys read the value between the tangents; weights channels are dropped.
    ASSERT_EQ(model->animations.size(), 1u);
    const AnimationClip& clip = model->animations[0];
    EXPECT_EQ(clip.name, "Animation 0");
    EXPECT_EQ(clip.duration, 1.0f);
    ASSERT_EQ(clip.tracks.size(), 2u);
    EXPECT_EQ(clip.tracks[0].path, TrackPath::Rotation);
    EXPECT_EQ(clip.tracks[0].interpolate, 1);
    EXPECT_EQ(clip.tracks[0].values[0].x, 1.0f);
    // Third key, entry 7 of the nine; reading the entries without skipping tangents would give 2
    // here.
    EXPECT_EQ(clip.tracks[0].values[2].x, 7.0f);
    EXPECT_EQ(clip.tracks[1].interpolate, 0);
    EXPECT_EQ(clip.tracks[1].values[2].x, 3.0f);
    // The summary counts the file's own material only: one, although the default brings the
    // recorded ones to two.
    EXPECT_TRUE(log.contains(
        "glTF chargé : modeles/essai.gltf (4 nœuds, 2 maillages, 1 matériaux, 1 squelettes, 1 animations)"))
        << log.text();
}

TEST_F(GltfFixture, RefusesFilesRequiringExtensionsItCannotHonour) {
    json doc = skinnedFixture();
    // A single string in braces makes an array with one element, the shape glTF asks for.
    doc["extensionsUsed"] = {"KHR_draco_mesh_compression"};
    doc["extensionsRequired"] = {"KHR_draco_mesh_compression"};
    RecordingResources res;
    test::LogCapture log;
    EXPECT_FALSE(load(doc, res));
    // Refusal comes before anything is created, so no mesh is left behind. This has to be checked
    // before the second load, which fills the same `res`.
    EXPECT_TRUE(res.meshes.empty());
    EXPECT_TRUE(log.contains("ERREUR glTF : extension requise non prise en charge « KHR_draco_mesh_compression »"))
        << log.text();

    // An extension the importer reads may be required.
    doc["extensionsUsed"] = {"KHR_materials_emissive_strength"};
    doc["extensionsRequired"] = {"KHR_materials_emissive_strength"};
    EXPECT_TRUE(load(doc, res));
}

TEST_F(GltfFixture, ZeroShortAndBrokenNormalsArriveUnitLengthWithOneWarning) {
    // Each file: two triangles facing +z whose normals are zero, short or
    // not numbers; every one must reach the renderer as (0, 0, 1).
    Buffer b;
    const size_t pos = b.put<float>({0, 0, 0, 1, 0, 0, 0, 1, 0});
    // One normal for each vertex: zero length, a thousandth of unit length, and one with a
    // component that is not a number.
    const size_t nor = b.put<float>({0, 0, 0, 0, 0, 1e-3f, std::nanf(""), 0, 0});
    json gltf;
    gltf["asset"] = {{"version", "2.0"}};
    gltf["buffers"] = json::array(
        {{{"byteLength", b.bytes.size()}, {"uri", "data:application/octet-stream;base64," + base64(b.bytes)}}});
    gltf["bufferViews"] = json::array({{{"buffer", 0}, {"byteOffset", pos}, {"byteLength", 36}},
                                       {{"buffer", 0}, {"byteOffset", nor}, {"byteLength", 36}}});
    gltf["accessors"] = json::array({{{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}},
                                     {{"bufferView", 1}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}}});
    // No indices, so vertices are taken three by three in order. The mesh uses this primitive
    // twice, which puts the same damage in one file twice and must still give one warning.
    const json prim = {{"attributes", {{"POSITION", 0}, {"NORMAL", 1}}}};
    gltf["meshes"] = json::array({{{"primitives", json::array({prim, prim})}}});
    gltf["nodes"] = json::array({{{"mesh", 0}}});
    // The OBJ counterpart. The 1e-30 normal points the right way, but its square underflows to 0
    // in single precision, so its plain length would come out as zero. Both faces run
    // counter-clockwise seen from +z.
    const std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvn 0 0 0\nvn 0 0 0.001\nvn 0 0 1e-30\n"
                            "f 1//1 2//2 3//3\nf 2//1 4//2 3//1\n";
    struct Case {
        const char* file;
        std::string text;
    } cases[] = {{"normales.gltf", gltf.dump()}, {"normales.obj", obj}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RecordingResources res;
        test::LogCapture log;
        const auto model = test::loadWritten(dir, c.file, c.text, res);
        ASSERT_TRUE(model) << log.text();
        size_t vertices = 0;
        for (const auto& mesh : res.meshes)
            for (const Vertex& v : mesh.data.vertices) {
                ++vertices;
                EXPECT_NEAR(v.normal.x, 0.0f, 1e-5f);
                EXPECT_NEAR(v.normal.y, 0.0f, 1e-5f);
                EXPECT_NEAR(v.normal.z, 1.0f, 1e-5f);
            }
        // Two triangles of three corners each; this also fails if no mesh arrived and the loops
        // above checked nothing.
        EXPECT_GE(vertices, 6u);
        EXPECT_EQ(log.count("normales nulles ou de longueur fausse corrigées"), 1u) << log.text();
    }
}

TEST_F(GltfFixture, MissingImagesAreNamedOncePerImage) {
    // Five slots over four absent images, one of them used twice.
    json doc = skinnedFixture();
    doc["images"] = json::array({{{"uri", "couleur.png"}}, {{"uri", "relief.png"}}, {{"uri", "occlusion.png"}},
                                 {{"uri", "metal.png"}}});
    // Texture i uses image i, so the indices in the material below can be read as image numbers.
    // Index 0 serves both base colour and emission and must still be reported once.
    doc["textures"] = json::array({{{"source", 0}}, {{"source", 1}}, {{"source", 2}}, {{"source", 3}}});
    doc["materials"] = json::array({{{"name", "Peau"},
                                     {"pbrMetallicRoughness",
                                      {{"baseColorTexture", {{"index", 0}}}, {"metallicRoughnessTexture", {{"index", 3}}}}},
                                     {"normalTexture", {{"index", 1}}},
                                     {"occlusionTexture", {{"index", 2}}},
                                     {"emissiveTexture", {{"index", 0}}}}});
    RecordingResources res;
    test::LogCapture log;
    ASSERT_TRUE(load(doc, res)) << log.text();
    for (const char* uri : {"couleur.png", "relief.png", "occlusion.png", "metal.png"}) {
        EXPECT_EQ(log.count(std::string("Texture introuvable : ") + uri), 1u) << uri << log.text();
    }
    EXPECT_TRUE(res.textures.empty()) << "nothing is asked of the texture pipeline for absent files";
}

TEST_F(GltfFixture, MembersOfTheWrongTypeRefuseTheFileOrAreDroppedWithAWarning) {
    // Each row spoils one member of a fresh document. `loads` tells whether the model can do
    // without that member, and `logged` is the start of the message, which must give the full path
    // to the member so that an author can find it.
    struct Case {
        const char* name;
        void (*damage)(json&);
        bool loads;
        const char* logged;
    } cases[] = {
        // What the model cannot be read without refuses it.
        {"object for an array", [](json& d) { d["meshes"] = json::object(); }, false, "« meshes » n'est pas"},
        {"index of -1", [](json& d) { d["accessors"][0]["bufferView"] = -1; }, false,
         "« accessors[0].bufferView » n'est pas"},
        {"string for a number", [](json& d) { d["accessors"][1]["count"] = "3"; }, false,
         "« accessors[1].count » n'est pas"},
        {"array for an object", [](json& d) { d["meshes"][0]["primitives"][0]["attributes"] = json::array(); },
         false, "« meshes[0].primitives[0].attributes » n'est pas"},
        {"default scene of the wrong type", [](json& d) { d["scene"] = "salut"; }, false, "« scene » n'est pas"},
        {"default scene naming no scene", [](json& d) { d["scene"] = 2; }, false,
         "scène par défaut 2 inexistante, modèle refusé"},
        {"default scene without scenes", [](json& d) { d["scene"] = 0, d.erase("scenes"); }, false,
         "scène par défaut 0 inexistante, modèle refusé"},
        // What it can do without is dropped, and said.
        {"node mesh of -1", [](json& d) { d["nodes"][3]["mesh"] = -1; }, true, "« nodes[3].mesh » n'est pas"},
        {"factor as a string", [](json& d) { d["materials"][0]["pbrMetallicRoughness"]["metallicFactor"] = "1"; },
         true, "« materials[0].pbrMetallicRoughness.metallicFactor » n'est pas"},
        {"short translation", [](json& d) { d["nodes"][0]["translation"] = {1, 2}; }, true,
         "« nodes[0].translation » n'est pas"},
        {"animations as an object", [](json& d) { d["animations"] = json::object(); }, true,
         "« animations » n'est pas"},
        {"texture transform as a string",
         [](json& d) {
             // operator[] creates the missing "extensions" level on the way, so only the last
             // member has the wrong type.
             d["materials"][0]["pbrMetallicRoughness"]["baseColorTexture"]["extensions"]["KHR_texture_transform"] =
                 "Not an object";
         },
         true, "« materials[0].pbrMetallicRoughness.baseColorTexture.extensions.KHR_texture_transform » n'est pas"},
        {"texture transform offset of one number",
         [](json& d) {
             // An offset needs two numbers, and this array holds one. The message must therefore
             // name the offset and not the whole transform.
             d["materials"][0]["pbrMetallicRoughness"]["baseColorTexture"]["extensions"]["KHR_texture_transform"] =
                 {{"offset", {0.5}}};
         },
         true,
         "« materials[0].pbrMetallicRoughness.baseColorTexture.extensions.KHR_texture_transform.offset » n'est pas"},
        {"texture extensions as an array",
         [](json& d) { d["materials"][0]["pbrMetallicRoughness"]["baseColorTexture"]["extensions"] = {1}; }, true,
         "« materials[0].pbrMetallicRoughness.baseColorTexture.extensions » n'est pas"},
        {"emissive strength as a string",
         [](json& d) { d["materials"][0]["extensions"]["KHR_materials_emissive_strength"] = {{"emissiveStrength", "fort"}}; },
         true, "« materials[0].extensions.KHR_materials_emissive_strength.emissiveStrength » n'est pas"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so damage never adds up from one case to the next.
        json doc = skinnedFixture();
        c.damage(doc);
        RecordingResources res;
        test::LogCapture log;
        const auto model = load(doc, res);
        EXPECT_EQ(model != nullptr, c.loads) << log.text();
        EXPECT_TRUE(log.contains(c.logged)) << log.text();
        // The severity goes with the outcome: a warning when the member is dropped, an error when
        // the file is refused.
        EXPECT_TRUE(log.contains(c.loads ? "warn " : "ERREUR")) << log.text();
        if (!c.loads) {
            // Refused files must not leave meshes from a half-finished import.
            EXPECT_TRUE(res.meshes.empty());
        }
    }
}

TEST_F(GltfFixture, ARequiredExtensionIsNamedEvenWhenTheParserWouldFailOnIt) {
    // Compressed buffers leave their fallback buffer without a file.
    json doc = skinnedFixture();
    // This buffer has neither a URI nor data. The required extensions must be looked at before the
    // buffers, or the load would end on this one with a message that hides the real cause.
    doc["buffers"].push_back({{"byteLength", 64}});
    doc["extensionsUsed"] = {"EXT_meshopt_compression"};
    doc["extensionsRequired"] = {"EXT_meshopt_compression"};
    RecordingResources res;
    test::LogCapture log;
    EXPECT_FALSE(load(doc, res));
    EXPECT_TRUE(log.contains("ERREUR glTF : extension requise non prise en charge « EXT_meshopt_compression »"))
        << log.text();
}

TEST_F(GltfFixture, DeepAndLoopingHierarchiesEnd) {
    // A chain far deeper than any stack and a loop among its last nodes.
    Buffer b;
    b.put<float>({0, 0, 0, 1, 0, 0, 0, 1, 0});
    json doc;
    doc["asset"] = {{"version", "2.0"}};
    doc["buffers"] =
        json::array({{{"byteLength", 36}, {"uri", "data:application/octet-stream;base64," + base64(b.bytes)}}});
    doc["bufferViews"] = json::array({{{"buffer", 0}, {"byteLength", 36}}});
    doc["accessors"] = json::array({{{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}}});
    doc["meshes"] = json::array({{{"primitives", json::array({{{"attributes", {{"POSITION", 0}}}}})}}});
    // Deep enough that a walk calling itself once for each level would risk running out of stack.
    const int n = 100000;
    json nodes = json::array();
    for (int i = 0; i < n; ++i) {
        // Each node stands one unit above its parent, so node i is at y = i + 1 and the last at
        // 100000. Its triangle reaches 100001, just inside the tolerance of the bounds check at
        // the end.
        json node = {{"translation", {0, 1, 0}}, {"mesh", 0}};
        // The last node gets no child, which ends the chain.
        if (i + 1 < n) node["children"] = {i + 1};
        nodes.push_back(node);
    }
    // Three more nodes, each the child of the next: a loop with no way in.
    for (int i = 0; i < 3; ++i) nodes.push_back({{"children", {n + (i + 1) % 3}}, {"mesh", 0}});
    doc["nodes"] = nodes;
    RecordingResources res;
    test::LogCapture log;
    const auto model = load(doc, res);
    ASSERT_TRUE(model);
    // Only the start of the log is printed on failure, since a file with this many nodes may fill
    // it with messages.
    EXPECT_TRUE(log.contains("boucle de parenté")) << log.text().substr(0, 2000);
    int roots = 0;
    // A loop has no node without a parent. One link has to be cut to give it a root, and the other
    // two nodes then hang below that one.
    for (const ModelNode& node : model->nodes) roots += node.parent < 0;
    EXPECT_EQ(roots, 2) << "the chain's top and one node of the loop";
    // The bounds walked every node: the top of the chain is n units up.
    EXPECT_NEAR(model->bounds.max.y, float(n), 1.0f);
}

TEST(GltfSideFiles, StayInsideTheAssetRoot) {
    // root/modeles/essai.gltf names its buffer through "..": inside the root
    // it loads, outside it is refused without reading the file.
    namespace fs = std::filesystem;
    const fs::path top = fs::temp_directory_path() / ("zv_gltf_side_" + std::to_string(::getpid()));
    // The root is one level below `top`, so a file directly in `top` is outside it and yet within
    // reach of "../..".
    const fs::path root = top / "assets";
    fs::create_directories(root / "modeles");
    fs::create_directories(root / "commun");
    Buffer b;
    b.put<float>({0, 0, 0, 1, 0, 0, 0, 1, 0});
    // Both files hold the same valid triangle: if secret.bin gives no model, the data can't be the
    // reason.
    for (const fs::path& at : {root / "commun" / "tri.bin", top / "secret.bin"})
        ASSERT_TRUE(writeFileBytes(at, b.bytes.data(), b.bytes.size()));
    // A pipe nobody writes to blocks whoever opens it for reading, so an importer that simply
    // opened it would hang the test here.
    ASSERT_EQ(::mkfifo((root / "commun" / "tube.bin").c_str(), 0600), 0);
    // Two separate outcomes: only a path that leaves the root is `refused` with that message. The
    // pipe and the absolute path fail for other reasons and must not be reported as leaving.
    struct Case {
        const char* uri;
        bool loads, refused;  // refused: read attempt stopped at the root
    } cases[] = {{"../commun/tri.bin", true, false},
                 {"../../secret.bin", false, true},
                 {"../commun/tube.bin", false, false},  // a named pipe: neither waited on nor read
                 // Absolute URIs are looked up below the model's folder only, where nothing is found.
                 {"/etc/hostname", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        json doc;
        doc["asset"] = {{"version", "2.0"}};
        doc["buffers"] = json::array({{{"byteLength", 36}, {"uri", c.uri}}});
        doc["bufferViews"] = json::array({{{"buffer", 0}, {"byteLength", 36}}});
        doc["accessors"] =
            json::array({{{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}}});
        doc["meshes"] = json::array({{{"primitives", json::array({{{"attributes", {{"POSITION", 0}}}}})}}});
        doc["nodes"] = json::array({{{"mesh", 0}}});
        const fs::path file = root / "modeles" / "essai.gltf";
        ASSERT_TRUE(writeTextFile(file, doc.dump()));
        RecordingResources res;
        test::LogCapture log;
        // The name "modeles/essai.gltf" matches the end of the file's path, which places the root
        // one folder above the model's own.
        const auto model = loadGltfModel(file, res, "modeles/essai.gltf");
        EXPECT_EQ(model != nullptr, c.loads) << log.text();
        EXPECT_EQ(log.contains("il sort du dossier des ressources"), c.refused) << log.text();
    }
    fs::remove_all(top);
}

TEST(GltfTextures, ImagesFromFilesBufferViewsAndDataUris) {
    ZV_NEED_TESTDATA();
    // One textured box in three packagings: image beside the file, inside the binary container,
    // and as a data URI. Only the first has a path to load from, so `memory` is false there alone.
    struct Case {
        const char* file;
        bool memory;
    } cases[] = {{"glTF2/BoxTextured-glTF/BoxTextured.gltf", false},
                 {"glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", true},
                 {"glTF2/BoxTextured-glTF-Embedded/BoxTextured.gltf", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RecordingResources res;
        const auto model = loadGltfModel(test::testdata() / c.file, res, "boite.gltf");
        ASSERT_TRUE(model);
        ASSERT_EQ(res.textures.size(), 1u);
        EXPECT_EQ(res.textureFromMemory[0], c.memory);
        // Base colour is stored as sRGB, wherever its bytes come from.
        EXPECT_TRUE(res.textures[0].srgb);
        ASSERT_EQ(res.materials.size(), 1u);
        EXPECT_TRUE(res.materials[0].baseColorTexture);
        ASSERT_EQ(model->textures.size(), 1u);
        EXPECT_EQ(model->textures[0].slot, ModelTextureRef::Slot::BaseColor);
        if (!c.memory) {
            // Only the name is compared, since the folder depends on where the test data lies.
            EXPECT_EQ(std::filesystem::path(model->textures[0].file).filename(), "CesiumLogoFlat.png");
        }
    }
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST(GltfSkins, JointsAndInverseBindMatricesMeetTheMesh) {
    ZV_NEED_TESTDATA();
    test::RecordingResources res;
    const auto model = loadGltfModel(test::testdata() / "glTF2/simple_skin/simple_skin.gltf", res, "peau.gltf");
    ASSERT_TRUE(model);
    ASSERT_EQ(model->skins.size(), 1u);
    EXPECT_EQ(model->skins[0].joints.size(), 2u);
    EXPECT_EQ(model->nodes[0].skin, 0) << "the skinned node keeps its skin";
    // The file's inverse bind matrices move x by -0.5 where the mesh's node does
    // not: bound, the strip lies half a metre left of its unskinned placement.
    EXPECT_NEAR(test::bindPoseError(*model, res), 0.5f, 1e-4f);
    ASSERT_EQ(model->animations.size(), 1u);
    ASSERT_EQ(model->animations[0].tracks.size(), 1u);
    // The clip moves node 2, one of the nodes after the skinned one, and not the mesh's node 0.
    EXPECT_EQ(model->animations[0].tracks[0].node, 2);
    EXPECT_EQ(model->animations[0].tracks[0].path, TrackPath::Rotation);
}

}  // namespace
}  // namespace zv
