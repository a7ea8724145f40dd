// A scene save writes its terrain files with it, whole or not at all.
#include <cstring>
#include <fstream>

#include "ecs/Components.h"
#include "scene/SceneFile.h"
#include "scene/StagedFiles.h"
#include "SceneTestSupport.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using test::SceneEngine;

class TerrainSave : public SceneEngine {
protected:
    // The resolution is set before the reset and the first height after it, so the reset cannot
    // overwrite the value the test looks for. An empty `file` leaves the save to choose a name.
    Entity addTerrain(const std::string& file, float firstHeight) {
        const Entity e = engine().world.create("Sol");
        TerrainComponent& t = engine().world.add<TerrainComponent>(e);
        t.resolution = 64;
        t.resetFlat();
        t.file = file;
        t.heights[0] = firstHeight;
        return e;
    }
    TerrainComponent& terrain(Entity e) { return engine().world.get<TerrainComponent>(e); }
    // The first height stored in a terrain file.
    static float firstHeightIn(const fs::path& file) {
        // Reads the four bytes at offset 16, after which a file must be at least 20 bytes long; a
        // shorter one gives -1, a height no test here stores. The copy avoids reading a float at
        // an unaligned address.
        const std::string bytes = readFileToString(file);
        float h = -1;
        if (bytes.size() >= 20) std::memcpy(&h, bytes.data() + 16, 4);
        return h;
    }
    static std::vector<std::string> filesIn(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted to be compared with a
        // literal list. Subfolders are listed as well as files.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(TerrainSave, TerrainsTakeTheirPlaceOnlyWithTheSceneFile) {
    const fs::path terrains = root() / "terrains";
    const fs::path scene = root() / "scenes" / "terrain.zvscene";
    // One terrain brings its own path and two bring none. The unnamed ones are called after the
    // scene's stem: "terrain", then "terrain-2" because the first name is already taken within the
    // same save.
    const Entity sol = addTerrain("terrains/sol.zvterrain", 2.0f);
    const Entity fresh = addTerrain("", 4.0f);
    const Entity other = addTerrain("", 5.0f);
    ASSERT_TRUE(serial::saveSceneFile(engine(), scene));
    EXPECT_EQ(filesIn(terrains), (std::vector<std::string>{"sol.zvterrain", "terrain-2.zvterrain", "terrain.zvterrain"}))
        << "two new terrains of one save get two names, and no temporary stays";
    // The path is read back from the component, which shows that the save stored the chosen name
    // there and that each terrain's heights went to its own file.
    EXPECT_EQ(firstHeightIn(root() / terrain(fresh).file), 4.0f);
    EXPECT_EQ(firstHeightIn(root() / terrain(other).file), 5.0f);
    EXPECT_FALSE(terrain(sol).modified);
    const std::string savedScene = readFileToString(scene);

    // The scene cannot be written: the terrain file on disk stays the one
    // the saved scene goes with.
    terrain(sol).heights[0] = 9.0f;
    terrain(sol).modified = true;
    // A folder already stands at the scene's path, so no file can be put there, even by root.
    fs::create_directories(root() / "dossier.zvscene");
    EXPECT_FALSE(serial::saveSceneFile(engine(), root() / "dossier.zvscene"));
    EXPECT_EQ(firstHeightIn(terrains / "sol.zvterrain"), 2.0f);
    EXPECT_TRUE(terrain(sol).modified) << "still to be saved";
    EXPECT_EQ(filesIn(terrains).size(), 3u);

    // A terrain that cannot be written fails the save, and the scene file stays.
    std::ofstream(root() / "bloc") << "x";
    // "bloc" is a regular file, so nothing can be created beneath it. The terrain `sol` still has
    // its unsaved 9.0 and could be written, yet its file must keep 2.0 because the save fails as a
    // whole.
    addTerrain("bloc/t.zvterrain", 1.0f);
    EXPECT_FALSE(serial::saveSceneFile(engine(), scene));
    EXPECT_EQ(readFileToString(scene), savedScene);
    EXPECT_EQ(firstHeightIn(terrains / "sol.zvterrain"), 2.0f);
    const std::string log = logged();
    EXPECT_EQ(count(log, "ERREUR Terrain : impossible d'écrire " + (root() / "bloc" / "t.zvterrain").string()), 1u);
    EXPECT_EQ(count(log, "Scène enregistrée"), 1u);
    // One line for each of the two failed saves. The terrain's own error does not count here: it
    // has "Terrain : " before a lower-case "impossible".
    EXPECT_EQ(count(log, "ERREUR Impossible d'écrire "), 2u);
}

// A terrain staged for a save sat under a name of its own (".enregistrement"
// and a pid) that a killed save left for ever; the rename replaced read-only
// files and links, and gave the file the temporary's mode.
TEST_F(TerrainSave, TerrainFilesAreStagedAndReplacedLikeEveryOtherSave) {
    const fs::path terrains = root() / "gardes";
    fs::create_directories(terrains / "vrai");
    {
        // The inner scope ends without a commit, so the destructor of the staging object has to
        // remove the temporary.
        serial::StagedFiles staging(root());
        ASSERT_TRUE(staging.stageTerrain(terrain(addTerrain("gardes/attente.zvterrain", 1.0f)), "terrain"));
        const std::vector<std::string> staged = filesIn(terrains);
        // The two names are the temporary and the folder "vrai"; the temporary sorts first, hence
        // index 0 below.
        ASSERT_EQ(staged.size(), 2u);
        EXPECT_TRUE(isSaveTemporary(terrains / staged[0])) << staged[0] << " while the scene is written";
    }
    EXPECT_EQ(filesIn(terrains), std::vector<std::string>{"vrai"}) << "an uncommitted stage leaves nothing";
    // Drops the terrain that was staged, so the saves below do not write it.
    engine().world.clear();

    const Entity kept = addTerrain("gardes/prive.zvterrain", 2.0f);
    const Entity locked = addTerrain("gardes/verrou.zvterrain", 3.0f);
    const Entity linked = addTerrain("gardes/lien.zvterrain", 4.0f);
    const fs::path scene = root() / "scenes" / "terrains.zvscene";
    ASSERT_TRUE(serial::saveSceneFile(engine(), scene));
    // The real file moves into "vrai" and a link takes its old place. The link's target is
    // relative, so it resolves from the folder that holds the link.
    fs::rename(terrains / "lien.zvterrain", terrains / "vrai" / "sol.zvterrain");
    fs::create_symlink(fs::path("vrai") / "sol.zvterrain", terrains / "lien.zvterrain");
    fs::permissions(terrains / "prive.zvterrain", fs::perms::owner_read | fs::perms::owner_write);
    // No write bit for anybody. The save has to refuse on the mode itself, since root could write
    // the file regardless.
    fs::permissions(terrains / "verrou.zvterrain", fs::perms::owner_read | fs::perms::group_read);
    for (const Entity e : {kept, locked, linked}) {
        // The heights in memory become 12, 13 and 14, while the files still hold 2, 3 and 4.
        terrain(e).heights[0] += 10.0f;
        terrain(e).modified = true;
    }
    const std::string savedScene = readFileToString(scene);
    const std::string lockedBytes = readFileToString(terrains / "verrou.zvterrain");
    EXPECT_FALSE(serial::saveSceneFile(engine(), scene)) << "a read-only terrain fails the save, root or not";
    EXPECT_EQ(readFileToString(scene), savedScene);
    EXPECT_TRUE(readFileToString(terrains / "verrou.zvterrain") == lockedBytes) << "the read-only terrain kept";
    // This terrain is writable and was modified, but it keeps 2.0 because another one of the same
    // save was refused.
    EXPECT_EQ(firstHeightIn(terrains / "prive.zvterrain"), 2.0f);

    // With the locked terrain out of the world its file is no longer a target, and the same save
    // goes through.
    engine().world.destroy(locked);
    ASSERT_TRUE(serial::saveSceneFile(engine(), scene));
    EXPECT_EQ(firstHeightIn(terrains / "prive.zvterrain"), 12.0f);
    EXPECT_EQ(fs::status(terrains / "prive.zvterrain").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // The link is still a link and the new height is in the file it points to: the save followed
    // it instead of replacing it.
    EXPECT_TRUE(fs::is_symlink(terrains / "lien.zvterrain"));
    EXPECT_EQ(firstHeightIn(terrains / "vrai" / "sol.zvterrain"), 14.0f);
    // The locked file stays although its entity is gone: saving does not delete terrain files that
    // the scene has stopped using. No temporary is left either.
    EXPECT_EQ(filesIn(terrains), (std::vector<std::string>{"lien.zvterrain", "prive.zvterrain", "verrou.zvterrain", "vrai"}));
    fs::permissions(terrains / "verrou.zvterrain", fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
}  // namespace zv
