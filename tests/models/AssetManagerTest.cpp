// The asset manager: paths kept inside the root, caches by path, meshes by
// name or built-in source, the file list, and import of outside files.

#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "assets/AssetManager.h"
#include "assets/Model.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using test::RecordingResources;

// Runs an AssetManager on a throwaway folder tree, with recorded resources behind it, and checks
// what it resolves, caches, lists and imports. Each test gets its own `base` folder; the asset
// root is `assets` inside it, so whatever a test puts beside that root counts as outside. SetUp
// hands the RecordingResources to the manager and keeps the raw pointer `res`, through which tests
// count meshes and read vertices. That pointer is good only while the manager lives. TearDown
// drops the manager first and deletes the folder after it.
class Assets : public ::testing::Test {
protected:
    // Process id and test name together keep test processes running side by side apart. Members
    // initialise in declaration order, so `base` must stand above `rootDir`.
    fs::path base = fs::temp_directory_path() / ("zv_assets_" + std::to_string(::getpid()) + "_" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path rootDir = base / "assets";
    RecordingResources* res = nullptr;
    std::unique_ptr<AssetManager> assets;

    void SetUp() override {
        // Clears what a run with the same process id may have left by dying before TearDown.
        fs::remove_all(base);
        auto owned = std::make_unique<RecordingResources>();
        // Must be read before the move below, which leaves `owned` null.
        res = owned.get();
        assets = std::make_unique<AssetManager>(std::move(owned), rootDir);
    }
    void TearDown() override {
        assets.reset();
        fs::remove_all(base);
    }
    // A failed ASSERT returns from this helper only: the calling test runs on, already marked as
    // failed.
    void write(const fs::path& p, const std::string& text) { ASSERT_TRUE(writeTextFile(p, text)); }
};

TEST_F(Assets, PathsThatLeaveTheRootAreRefused) {
    EXPECT_EQ(assets->resolvePath("sons/a.wav"), rootDir / "sons/a.wav");
    EXPECT_EQ(assets->resolvePath("a/../b.png"), rootDir / "b.png");
    fs::create_directories(base / "dehors");
    // "lien/x.png" reads as an inner path; only following the link shows that it leaves the root.
    // The call throws if `rootDir` does not exist, and SetUp does not create it directly.
    fs::create_directory_symlink(base / "dehors", rootDir / "lien");
    // Each entry leaves in its own way: one step up, one step in and two up, an absolute path, a
    // drive letter (an ordinary folder name on Linux), and a symbolic link.
    for (const char* bad : {"../secret.txt", "a/../../secret.txt", "/etc/passwd", "C:/jeux/a.png", "lien/x.png"}) {
        SCOPED_TRACE(bad);
        test::LogCapture log;
        EXPECT_TRUE(assets->resolvePath(bad).empty());
        EXPECT_TRUE(log.contains("Ressource refusée")) << log.text();
    }
    // A refused model path is a failed load, remembered like any other.
    EXPECT_FALSE(assets->getModel("../modele.glb"));

    write(rootDir / "dossier/fichier.png", "x");
    // The inverse of resolvePath: forward slashes, "." for the root itself, and a path outside
    // given back whole instead of being written with "..".
    EXPECT_EQ(assets->relativePath(rootDir / "dossier/fichier.png"), "dossier/fichier.png");
    EXPECT_EQ(assets->relativePath(rootDir), ".");
    EXPECT_EQ(assets->relativePath(base / "dehors/x.png"), (base / "dehors/x.png").generic_string());
}

// An inner ".." that stays inside the root was refused; an empty path loaded
// the root folder itself as a model ("glTF illisible : <root>/").
TEST_F(Assets, ModelPathsStepBackInsideTheRootAndEmptyOnesSaySo) {
    ZV_NEED_TESTDATA();
    fs::create_directories(rootDir / "decor");
    fs::copy_file(test::testdata() / "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", rootDir / "boite.glb");
    fs::create_directories(base / "dehors");
    fs::copy_file(rootDir / "boite.glb", base / "dehors" / "boite.glb");
    // The target `x` is never created. Following the link before applying ".." would lead to
    // base/dehors, where another boite.glb lies; dropping "lien/.." as text leaves
    // rootDir/boite.glb.
    fs::create_directory_symlink(base / "dehors" / "x", rootDir / "lien");
    EXPECT_TRUE(assets->getModel("decor/../boite.glb"));
    // Read as text: the link does not lead the ".." outside.
    EXPECT_TRUE(assets->getModel("lien/../boite.glb"));
    test::LogCapture log;
    EXPECT_FALSE(assets->getModel(""));
    EXPECT_TRUE(log.contains("warn  Modèle refusé : le chemin est vide")) << log.text();
    EXPECT_FALSE(log.contains("illisible")) << log.text();
}

TEST_F(Assets, ModelsAreCachedByPathFailuresIncluded) {
    ZV_NEED_TESTDATA();
    fs::create_directories(rootDir / "decor");
    fs::copy_file(test::testdata() / "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", rootDir / "decor/boite.glb");
    const auto first = assets->getModel("decor/boite.glb");
    ASSERT_TRUE(first);
    const size_t meshes = res->meshes.size();
    EXPECT_EQ(assets->getModel("decor/boite.glb"), first);
    EXPECT_EQ(res->meshes.size(), meshes) << "a cached model is not imported again";

    EXPECT_FALSE(assets->getModel("decor/absent.glb"));
    // A valid model now lies at the path that failed, so a null result below can only come from
    // the remembered failure.
    fs::copy_file(rootDir / "decor/boite.glb", rootDir / "decor/absent.glb");
    EXPECT_FALSE(assets->getModel("decor/absent.glb")) << "a failed path is never retried";
}

TEST_F(Assets, MeshesByNameOrSource) {
    ZV_NEED_TESTDATA();
    // The rows share one manager, so their order counts: the second "sol" asks for a cube and
    // still gets the 81 vertices of the first, because a known name wins over the source. A plane
    // of n subdivisions has (n + 1)² vertices: 8 gives 81, 2.9 is cut to 2 and gives 9, while 0.5,
    // "abc" and a missing count fall back to 1 and give 4. Names and sources are case-sensitive:
    // "Cube" is no source, and "C" does not find "c".
    struct Case {
        const char* name;
        const char* source;
        size_t vertices;  // 0: null handle
    } cases[] = {
        {"sol", "plane:10:4:8", 81},
        {"sol", "cube", 81},
        {"p1", "plane:10", 4},
        {"p2", "plane:10:4:0.5", 4},
        {"p3", "plane:10:4:abc", 4},
        {"p4", "plane:10:4:2.9", 9},
        {"c", "cube:3", 24},
        {"C", "Cube", 0},
        {"vide", "", 0},
        {"t", "torus", 3201},
        {"s", "sphere", 2145},
        {"y", "cylinder", 198},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.source);
        const MeshHandle h = assets->resolveMesh(c.name, c.source);
        if (c.vertices == 0) {
            EXPECT_FALSE(h);
            continue;
        }
        ASSERT_TRUE(h);
        EXPECT_EQ(res->mesh(h).data.vertices.size(), c.vertices);
        EXPECT_EQ(res->mesh(h).name, c.name);
    }
    // An empty source is enough for a name already known. The plane of size 10 is centred, so it
    // ends at x = 5.
    EXPECT_NEAR(res->mesh(assets->resolveMesh("sol", "")).data.bounds.max.x, 5.0f, 1e-5f);
    // A blank size field reads as 0 and gives a flat point, not a failure.
    EXPECT_EQ(res->mesh(assets->resolveMesh("p5", "plane::2")).data.bounds.max.x, 0.0f);

    // An absurd subdivision count is brought back instead of allocating without bound.
    test::LogCapture log;
    const MeshHandle huge = assets->resolveMesh("immense", "plane:1:1:1e9");
    ASSERT_TRUE(huge);
    // 1024 subdivisions have 1025 vertices along each side.
    EXPECT_EQ(res->mesh(huge).data.vertices.size(), 1025u * 1025u);
    EXPECT_TRUE(log.contains("Maillage plan : nombre de subdivisions limité à 1024")) << log.text();

    // "path#mesh.primitive" loads the model once and finds its mesh.
    fs::create_directories(rootDir / "decor");
    fs::copy_file(test::testdata() / "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", rootDir / "decor/arbre.glb");
    const MeshHandle tronc = assets->resolveMesh("decor/arbre.glb#Mesh.0", "decor/arbre.glb#Mesh.0");
    ASSERT_TRUE(tronc);
    // Taken after the first lookup: asking the same file for a mesh it lacks must not import it
    // again.
    const size_t count = res->meshes.size();
    EXPECT_FALSE(assets->resolveMesh("decor/arbre.glb#Branche.3", "decor/arbre.glb#Branche.3"));
    EXPECT_EQ(res->meshes.size(), count);

    test::LogCapture cube;
    const MeshHandle fallback = assets->resolveMeshOrCube("perdu", "inconnu");
    ASSERT_TRUE(fallback);
    // Four vertices for each of the six faces: the cube.
    EXPECT_EQ(res->mesh(fallback).data.vertices.size(), 24u);
    EXPECT_TRUE(cube.contains("Scène : maillage « perdu » introuvable, remplacé par un cube")) << cube.text();
}

TEST_F(Assets, TexturesByKey) {
    test::LogCapture missing;
    EXPECT_FALSE(assets->getTexture("t.png", true));
    EXPECT_FALSE(assets->getTexture("t.png", true));
    // First and last occurrence differ only if the message was logged at least twice. Unlike a
    // failed model, a missing texture is looked for again, which lets the file written next be
    // found.
    EXPECT_NE(missing.text().find("Texture introuvable : t.png"), missing.text().rfind("Texture introuvable : t.png"))
        << "warned on every attempt";
    write(rootDir / "t.png", "image");
    // findTexture only looks among loaded textures; the file on disk does not count.
    EXPECT_FALSE(assets->findTexture("t.png|lin"));
    const rhi::TextureHandle srgb = assets->getTexture("t.png", true);
    // Colour space is part of the key: the sRGB texture is kept under the bare path, the linear
    // one under the path plus "|lin".
    const rhi::TextureHandle lin = assets->getTexture("t.png", false);
    ASSERT_TRUE(srgb);
    ASSERT_TRUE(lin);
    EXPECT_NE(srgb, lin);
    EXPECT_EQ(assets->getTexture("t.png", true), srgb);
    EXPECT_EQ(assets->findTexture("t.png|lin"), lin);
    ASSERT_TRUE(assets->texturePath(lin));
    EXPECT_EQ(*assets->texturePath(lin), "t.png|lin");
    EXPECT_EQ(*assets->texturePath(srgb), "t.png");
    EXPECT_EQ(assets->texturePath({}), nullptr);
    // Same slot, other generation: a stale handle must not be given the path of the slot's present
    // texture.
    EXPECT_EQ(assets->texturePath({srgb.index, srgb.generation + 1}), nullptr);
}

TEST_F(Assets, ListsVisibleFilesInPathOrder) {
    write(rootDir / "a/b.png", "x");
    write(rootDir / "a-b.png", "x");
    write(rootDir / ".cache/textures/x.zvtex", "x");
    write(rootDir / ".gitkeep", "");
    write(rootDir / "textures/sous/c.png", "x");
    // Paths compare folder by folder, so "a" comes before "a-b.png". Sorted as plain text the two
    // would swap, since '-' comes before '/'. Names starting with a dot are left out, and so is
    // all that lies below such a folder.
    const std::vector<fs::path> files = assets->listFiles();
    std::vector<std::string> names;
    for (const fs::path& f : files) names.push_back(assets->relativePath(f));
    EXPECT_EQ(names, (std::vector<std::string>{"a/b.png", "a-b.png", "textures/sous/c.png"}));
}

TEST_F(Assets, ImportCopiesAModelWithItsSideFiles) {
    const fs::path outside = base / "Téléchargements";
    write(outside / "maison.obj", "mtllib maison.mtl\nv 0 0 0\n");
    // The library names bois.jpg without a folder although it lies in textures/: the import finds
    // it there and keeps the subfolder in the copy. Nothing names ciel.hdr, so it stays behind.
    write(outside / "maison.mtl", "newmtl a\nmap_Kd brique.png\nmap_Ks bois.jpg\n");
    write(outside / "brique.png", "png");
    write(outside / "ciel.hdr", "hdr");
    write(outside / "textures/bois.jpg", "jpg");
    test::LogCapture log;
    EXPECT_EQ(assets->importFile(outside / "maison.obj"), "import/maison/maison.obj");
    for (const char* f : {"maison.obj", "maison.mtl", "brique.png", "textures/bois.jpg"})
        EXPECT_TRUE(fs::exists(rootDir / "import/maison" / f)) << f;
    EXPECT_FALSE(fs::exists(rootDir / "import/maison/ciel.hdr"));
    EXPECT_TRUE(log.contains("Importé : ")) << log.text();

    // The same files again: nothing to copy, same place.
    EXPECT_EQ(assets->importFile(outside / "maison.obj"), "import/maison/maison.obj");
    // A different library beside a model of the same name: the set goes elsewhere, nothing is replaced.
    write(outside / "maison.mtl", "newmtl b\nmap_Kd brique.png\n");
    EXPECT_EQ(assets->importFile(outside / "maison.obj"), "import/maison-2/maison.obj");
    EXPECT_EQ(readFileToString(rootDir / "import/maison/maison.mtl"), "newmtl a\nmap_Kd brique.png\nmap_Ks bois.jpg\n");
    EXPECT_EQ(readFileToString(rootDir / "import/maison-2/maison.mtl"), "newmtl b\nmap_Kd brique.png\n");

    write(outside / "RENARD.GLB", "glb");
    write(outside / "RENARD.bin", "bin");
    // The extension is recognised in capitals, and file and folder keep the case of the original
    // name.
    EXPECT_EQ(assets->importFile(outside / "RENARD.GLB"), "import/RENARD/RENARD.GLB");
    EXPECT_FALSE(fs::exists(rootDir / "import/RENARD/RENARD.bin")) << "a .glb is self-contained";
}

TEST_F(Assets, ImportOfSingleFiles) {
    const fs::path a = base / "un", b = base / "deux";
    write(a / "arbre.png", "premier");
    // Same name, other content: the second import below must take a new name instead of
    // overwriting the first.
    write(b / "arbre.png", "second");
    write(a / "musique.flac", "f");
    write(a / "notes.txt", "n");
    // A copy that cannot be made is a failure, not an import.
    write(rootDir / "sons", "un fichier à la place du dossier");
    {
        test::LogCapture log;
        EXPECT_EQ(assets->importFile(a / "musique.flac"), "");
        EXPECT_TRUE(log.contains("Copie impossible")) << log.text();
        EXPECT_FALSE(log.contains("Importé")) << log.text();
    }
    // With the blocking file gone the same call succeeds, so a failed import is not remembered.
    fs::remove(rootDir / "sons");
    EXPECT_EQ(assets->importFile(a / "musique.flac"), "sons/musique.flac");
    EXPECT_EQ(assets->importFile(a / "notes.txt"), "import/notes.txt");
    EXPECT_EQ(assets->importFile(a / "arbre.png"), "textures/arbre.png");
    EXPECT_EQ(assets->importFile(b / "arbre.png"), "textures/arbre-2.png");
    EXPECT_EQ(readFileToString(rootDir / "textures/arbre.png"), "premier");
    // The existing copy has the same content, so it is named again and no arbre-3.png appears.
    EXPECT_EQ(assets->importFile(a / "arbre.png"), "textures/arbre.png");
    // Already under the root: named, not copied.
    EXPECT_EQ(assets->importFile(rootDir / "textures/arbre-2.png"), "textures/arbre-2.png");
    EXPECT_EQ(assets->importFile(a), "");
    EXPECT_EQ(assets->importFile(a / "absent.png"), "");
}

}  // namespace
}  // namespace zv
