// Import of outside files: a model brings the side files it names and no
// others, names that leave its folder stay behind, a stem that is no plain
// name gets one, a refused file says why, and a discarded import takes back
// exactly what it made.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "ModelTestSupport.h"
#include "assets/AssetManager.h"
#include "assets/ModelReferences.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using test::RecordingResources;

// Each test gets a fresh tree with two sides: `outside` holds the files a user would import, and
// `rootDir` is the project folder handed to the `AssetManager`. Tests write sources into the
// first, call `importFile` or `readModelReferences`, then compare the listing of the second with
// an exact list, so a file too many fails as surely as one missing.
class Import : public ::testing::Test {
protected:
    // The process id and the test name keep tests that run at the same time in separate processes
    // out of each other's folders.
    fs::path base = fs::temp_directory_path() / ("zv_import_" + std::to_string(::getpid()) + "_" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path rootDir = base / "assets";
    // The accented name puts a non-ASCII character in the path of every source file, so path
    // handling that only works for ASCII shows up in all the tests.
    fs::path outside = base / "Téléchargements";
    std::unique_ptr<AssetManager> assets;

    void SetUp() override {
        // Process ids get reused, so a run that died before `TearDown` could have left files here
        // that would spoil the exact listings.
        fs::remove_all(base);
        fs::create_directories(outside);
        assets = std::make_unique<AssetManager>(std::make_unique<RecordingResources>(), rootDir);
    }
    void TearDown() override {
        // The manager is destroyed before the tree it works on is deleted.
        assets.reset();
        fs::remove_all(base);
    }
    void write(const fs::path& p, const std::string& text) { ASSERT_TRUE(writeTextFile(p, text)); }
    // A large image that takes no room: the import must not copy it.
    void sparse(const fs::path& p) {
        fs::create_directories(p.parent_path());
        { std::ofstream(p, std::ios::binary).put('\0'); }
        // The stream above is a temporary, closed at the end of its statement, so the byte is
        // written before the file is stretched to 50 MiB (50 × 2^20 bytes). The added part is a
        // hole on file systems that support them.
        fs::resize_file(p, 50u << 20);
    }
    // Every file below a folder, relative to it, sorted.
    static std::vector<std::string> filesBelow(const fs::path& folder) {
        std::vector<std::string> out;
        std::error_code ec;
        // With the error code, a missing folder gives an empty list instead of an exception.
        // `RefusedFilesSayWhyAndCopyNothing` relies on this, since the project folder need not
        // exist there.
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file()) out.push_back(it->path().lexically_relative(folder).generic_string());
        // Directory order is unspecified. The sort goes by bytes, so in expected lists capitals
        // come before small letters and "BoxTextured.gltf" before "BoxTextured0.bin".
        std::sort(out.begin(), out.end());
        return out;
    }
    // The order of `files` is kept, so comparing with a list also checks the order in which
    // references are found.
    static std::vector<std::string> names(const ModelReferences& r) {
        std::vector<std::string> out;
        for (const fs::path& f : r.files) out.push_back(f.generic_string());
        return out;
    }
};

using Names = std::vector<std::string>;

TEST_F(Import, RealModelsNameTheirSideFiles) {
    ZV_NEED_TESTDATA();
    const fs::path models = test::testdata();
    fs::copy(models / "OBJ", outside / "OBJ", fs::copy_options::recursive);
    fs::copy(models / "glTF2" / "BoxTextured-glTF", outside / "gltf", fs::copy_options::recursive);
    // The FBX goes in the OBJ folder because that is where images with the names it refers to lie.
    fs::copy_file(models / "FBX" / "spider.fbx", outside / "OBJ" / "spider.fbx");
    fs::create_directories(outside / "pbr" / "Textures");
    fs::copy_file(models / "FBX" / "maxPbrMaterial_metalRough.fbx", outside / "pbr" / "pbr.fbx");
    write(outside / "pbr" / "Textures" / "albedo.png", "png");
    fs::create_directories(outside / "embarque");
    fs::copy_file(models / "FBX" / "embedded_ascii" / "box.FBX", outside / "embarque" / "box.FBX");
    // A decoy in every model folder: no model names "photo.png", so it would appear in a result
    // only if whole folders were swept up.
    for (const char* folder : {"OBJ", "gltf", "pbr", "embarque"}) sparse(outside / folder / "photo.png");

    const std::set<std::string> spiderImages{"SpiderTex.jpg", "drkwood2.jpg", "engineflare1.jpg",
                                             "wal67ar_small.jpg", "wal69ar_small.jpg"};
    struct Case {
        const char* model;
        Names expected;
    };
    const Case cases[] = {
        // The ".mtl" writes ".\name.jpg".
        {"OBJ/spider.obj",
         {"spider.mtl", "wal67ar_small.jpg", "wal69ar_small.jpg", "SpiderTex.jpg", "drkwood2.jpg", "engineflare1.jpg"}},
        {"gltf/BoxTextured.gltf", {"BoxTextured0.bin", "CesiumLogoFlat.png"}},
        // Six of its seven textures are absent: nothing stands in for them.
        {"pbr/pbr.fbx", {"Textures/albedo.png"}},
        // Its texture is embedded; its file name leads out of the folder but needs no file.
        {"embarque/box.FBX", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        test::LogCapture log;
        const ModelReferences r = readModelReferences(outside / c.model);
        EXPECT_TRUE(r.read);
        // For the OBJ this order is the material file first, then the images in the order found.
        EXPECT_EQ(names(r), c.expected);
        EXPECT_FALSE(log.contains("sort du dossier")) << log.text();
    }
    // Absolute Windows paths: the images of the same names beside it stand in, as the loader takes them.
    const ModelReferences spider = readModelReferences(outside / "OBJ" / "spider.fbx");
    EXPECT_TRUE(spider.read);
    // Only the count and membership in the set of five are checked here, not the order.
    EXPECT_EQ(spider.files.size(), 4u);
    for (const std::string& name : names(spider)) EXPECT_TRUE(spiderImages.count(name)) << name;

    // The import copies exactly those.
    ASSERT_EQ(assets->importFile(outside / "gltf" / "BoxTextured.gltf"), "import/BoxTextured/BoxTextured.gltf");
    EXPECT_EQ(filesBelow(rootDir), (Names{"import/BoxTextured/BoxTextured.gltf", "import/BoxTextured/BoxTextured0.bin",
                                          "import/BoxTextured/CesiumLogoFlat.png"}));
}

TEST_F(Import, NamesThatLeaveTheFolderAreNotCopied) {
    // This sits one level above `outside`, so both "../secret.png" from a model there and a deeper
    // climb from "modele" test leaving the folder.
    write(base / "secret.png", "dehors");
    write(outside / "modele" / "sous dossier" / "té.png", "png");
    write(outside / "modele" / "tampon.bin", "bin");
    write(outside / "modele" / "haut.png", "beside");
    // The link's own name is harmless but its target lies outside the folder. Both the glTF and
    // the material file name it, and neither result includes it.
    fs::create_symlink(base / "secret.png", outside / "modele" / "lien.png");
    sparse(outside / "modele" / "photo.png");
    // Beside the names that lead out, this covers percent escapes ("sous%20dossier/t%C3%A9.png"
    // becomes "sous dossier/té.png"), embedded data that needs no file, "tampon.bin" named twice
    // but listed once, and a `uri` that is a number and is passed over.
    write(outside / "modele" / "m.gltf", R"({"asset": {"version": "2.0"},
 "buffers": [{"uri": "tampon.bin", "byteLength": 3}, {"uri": "data:application/octet-stream;base64,AAAA"}],
 "images": [{"uri": "../secret.png"}, {"uri": "/etc/hostname"}, {"uri": "http://exemple.fr/a.png"},
            {"uri": "sous%20dossier/t%C3%A9.png"}, {"uri": "lien.png"}, {"uri": "C:/jeux/a.png"},
            {"uri": "tampon.bin"}, {"uri": 3}]})");
    write(outside / "modele" / "m.obj", "# rien\nmtllib m.mtl\nv 0 0 0\n");
    // Options come before the file name and take differing numbers of values: three for `-o`, one
    // each for `-bm` and `-clamp`. What remains is the name, spaces included, with the backslash
    // read as a folder separator.
    write(outside / "modele" / "m.mtl",
          "newmtl a\nmap_Kd -o 0 0 0 -bm 0.5 -clamp on sous dossier\\té.png\nmap_Bump ../haut.png\n"
          "bump ..\\..\\secret.png\nnorm /etc/passwd\nmap_Ks lien.png\n");

    {
        test::LogCapture log;
        const ModelReferences r = readModelReferences(outside / "modele" / "m.gltf");
        EXPECT_TRUE(r.read);
        EXPECT_EQ(names(r), (Names{"tampon.bin", "sous dossier/té.png"}));
        // Each name left behind must be reported as the model wrote it, between guillemets.
        for (const char* name : {"../secret.png", "/etc/hostname", "http://exemple.fr/a.png", "C:/jeux/a.png"})
            EXPECT_TRUE(log.contains(std::string("« ") + name + " »")) << name << "\n" << log.text();
    }
    {
        test::LogCapture log;
        const ModelReferences r = readModelReferences(outside / "modele" / "m.obj");
        EXPECT_TRUE(r.read);
        // "../haut.png" is not copied from above; the loader takes the "haut.png" beside the model instead.
        EXPECT_EQ(names(r), (Names{"m.mtl", "sous dossier/té.png", "haut.png"}));
        // No "secret.png" lies beside the model to stand in, unlike "haut.png", so this name is
        // dropped and logged with its backslashes intact.
        EXPECT_TRUE(log.contains("« ..\\..\\secret.png »")) << log.text();
        EXPECT_TRUE(log.contains("« /etc/passwd »")) << log.text();
    }
    ASSERT_EQ(assets->importFile(outside / "modele" / "m.obj"), "import/m/m.obj");
    // Neither "tampon.bin" nor "m.gltf" comes along: they share the folder, but the OBJ does not
    // name them.
    EXPECT_EQ(filesBelow(rootDir), (Names{"import/m/haut.png", "import/m/m.mtl", "import/m/m.obj",
                                          "import/m/sous dossier/té.png"}));

    // Names that cannot be read: the model keeps the old rule, the images beside it.
    write(outside / "modele" / "casse.gltf", "{pas du json");
    EXPECT_FALSE(readModelReferences(outside / "modele" / "casse.gltf").read);
}

// Cut and odd files: read without harm, nothing named that is not there.
TEST_F(Import, DamagedModelsAreReadWithoutHarm) {
    write(outside / "a.png", "png");
    // A binary glTF whose JSON chunk claims `length` bytes.
    const auto glb = [](uint32_t length) {
        const std::string json = R"({"images":[{"uri":"a.png"}]})";
        std::string out = "glTF";
        for (uint32_t v : {2u, uint32_t(20 + json.size()), length, 0x4E4F534Au})
            for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
        return out + json;
    };
    struct Case {
        const char* file;
        std::string bytes;
        bool read;
        Names expected;
    };
    // The JSON text is 28 bytes long, so `glb(28)` is exact while 0x7FFFFFFF runs far past the end
    // and must be refused. "court.glb" needs an explicit size to keep its final zero byte. An
    // empty OBJ or a bare `mtllib` still counts as read, with nothing named. The escape "%00" ends
    // the name at "a.png", and the broken escapes name nothing.
    const Case cases[] = {
        {"court.glb", std::string("glTF\x02\0", 6), false, {}},
        {"long.glb", glb(0x7FFFFFFFu), false, {}},
        {"juste.glb", glb(28), true, {"a.png"}},
        {"nul.gltf", std::string("{\"images\":[{\"uri\":\"a.png%00.exe\"}, {\"uri\":\"%\"}, {\"uri\":\"%zz\"}]}"), true, {"a.png"}},
        {"vide.obj", "", true, {}},
        {"nus.obj", "mtllib\nmtllib   \r\nmtllib a.mtl\n", true, {}},
        {"options.obj", "mtllib o.mtl\n", true, {"o.mtl", "a.png"}},
    };
    // It must exist before "options.obj" is read. Only the `map_d` line has a name left after its
    // options, and its trailing carriage return must not become part of "a.png".
    write(outside / "o.mtl", "map_Kd\nmap_Kd -o\nmap_Ks -o 1 2\nbump -bm\nmap_d -s 1 1 1 -clamp on a.png\r\nnewmtl\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        write(outside / c.file, c.bytes);
        const ModelReferences r = readModelReferences(outside / c.file);
        EXPECT_EQ(r.read, c.read);
        EXPECT_EQ(names(r), c.expected);
    }
}

// "bois.jpg" is named without a folder but found under "textures", and the copy keeps that
// subfolder. "autre.mtl" and "RENARD.bin" stay behind: sharing a folder or a stem with the model
// is not enough.
TEST_F(Import, AModelBringsOnlyWhatItNames) {
    sparse(outside / "photo de vacances.png");
    sparse(outside / "textures" / "fond.png");
    write(outside / "maison.obj", "mtllib maison.mtl\nv 0 0 0\n");
    write(outside / "maison.mtl", "newmtl a\nmap_Kd brique.png\nmap_Ks bois.jpg\n");
    write(outside / "brique.png", "png");
    write(outside / "textures" / "bois.jpg", "jpg");
    write(outside / "autre.mtl", "newmtl b\n");
    write(outside / "RENARD.GLB", "glb");
    write(outside / "RENARD.bin", "bin");
    EXPECT_EQ(assets->importFile(outside / "maison.obj"), "import/maison/maison.obj");
    EXPECT_EQ(assets->importFile(outside / "RENARD.GLB"), "import/RENARD/RENARD.GLB");
    EXPECT_EQ(filesBelow(rootDir), (Names{"import/RENARD/RENARD.GLB", "import/maison/brique.png",
                                          "import/maison/maison.mtl", "import/maison/maison.obj",
                                          "import/maison/textures/bois.jpg"}));
}

TEST_F(Import, StemsThatAreNoPlainNameGetOne) {
    struct Case {
        const char* file;
        const char* asset;
    };
    // Dots at the ends of the stem go: ".cache" gives "cache" and "maison." gives "maison". When
    // nothing is left, as with the stem ".." of "...obj", the name depends on the kind of file:
    // "modele", "image", "son" or "fichier".
    const Case cases[] = {
        {"...obj", "import/modele/modele.obj"}, {"..obj", "import/modele/modele.obj"},
        {".cache.png", "textures/cache.png"},   {"....png", "textures/image.png"},
        {"..wav", "sons/son.wav"},              {"...txt", "import/fichier.txt"},
        {".gltf", "import/gltf"},  // no extension: only a leading dot
        {"maison..obj", "import/maison/maison.obj"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Two cases end at the same asset path, and the listing must hold one file, so every case
        // starts from an empty project.
        fs::remove_all(rootDir);
        write(outside / c.file, c.file);
        EXPECT_EQ(assets->importFile(outside / c.file), c.asset);
        EXPECT_EQ(filesBelow(rootDir), Names{c.asset});
    }
}

TEST_F(Import, RefusedFilesSayWhyAndCopyNothing) {
    fs::create_directories(outside / "dossier.obj");
    fs::create_directory_symlink(outside / "dossier.obj", outside / "lien.obj");
    // A link whose target is missing must be reported like a file that is missing.
    fs::create_symlink(outside / "absent.png", outside / "casse.png");
    write(outside / "image.png", "pas une image");
    struct Case {
        fs::path file;
        const char* problem;
    };
    const Case cases[] = {
        {outside / "dossier.obj", "dossier"},   {outside / "lien.obj", "dossier"},
        {outside / "absent.png", "introuvable"}, {outside / "casse.png", "introuvable"},
        {outside / "image.png", "refusée"},
    };
    // This check refuses everything, yet the folder and missing-file cases keep their own reasons,
    // so those are found first and only "image.png" ends with the check's message.
    const ImportCheck check = [](const fs::path&) { return std::optional<std::string>("refusée"); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        ImportRecord record;
        EXPECT_EQ(assets->importFile(c.file, &record, check), "");
        EXPECT_EQ(record.problem, c.problem);
        EXPECT_TRUE(record.made.empty());
        EXPECT_TRUE(filesBelow(rootDir).empty());
    }
}

TEST_F(Import, DiscardTakesBackWhatTheImportMadeAndNothingElse) {
    // The face uses indices 4 and 5 with only three vertices. No check is passed to `importFile`,
    // so the copy succeeds and the fault appears only when the model is loaded.
    write(outside / "cube.obj", "mtllib cube.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3 4 5\n");
    write(outside / "cube.mtl", "newmtl a\nmap_Kd textures/bois.png\n");
    write(outside / "textures" / "bois.png", "png");
    // Already in the project before: kept whatever happens to the import.
    write(rootDir / "textures" / "mien.png", "à moi");

    ImportRecord record;
    const std::string asset = assets->importFile(outside / "cube.obj", &record);
    ASSERT_EQ(asset, "import/cube/cube.obj");
    EXPECT_FALSE(record.made.empty());
    // Something the user put there meanwhile stays, and so does its folder.
    write(rootDir / "import" / "cube" / "textures" / "note.txt", "à garder");
    test::LogCapture log;
    // Loading has to fail before the discard, otherwise the later successful load would not show
    // that the failure was cleared.
    EXPECT_FALSE(assets->getModel(asset)) << "a face with an index past the vertices";
    assets->discardImport(record, asset);
    EXPECT_EQ(filesBelow(rootDir), (Names{"import/cube/textures/note.txt", "textures/mien.png"}));
    fs::remove(rootDir / "import" / "cube" / "textures" / "note.txt");

    // Once mended, the same file imports to the same place and loads: the failure was forgotten.
    write(outside / "cube.obj", "mtllib cube.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    // The record is reused without being reset. The empty `made` after the next import shows that
    // `importFile` replaces its contents rather than adding to them.
    EXPECT_EQ(assets->importFile(outside / "cube.obj", &record), asset);
    EXPECT_TRUE(assets->getModel(asset));
    // Nothing of a first import is taken back by a second one that found it in place.
    EXPECT_EQ(assets->importFile(outside / "cube.obj", &record), asset);
    EXPECT_TRUE(record.made.empty());
    assets->discardImport(record, asset);
    // Discarding an empty record deletes nothing, even though the asset passed with it exists.
    EXPECT_TRUE(fs::exists(rootDir / "import" / "cube" / "textures" / "bois.png"));
}

}  // namespace
}  // namespace zv
