// The navigation bake and path queries on real level meshes nobody here made:
// the meshes and path cases that ship with the navigation library's sources,
// imported through the engine's OBJ importer as static mesh colliders.

#include <cstdio>
#include <fstream>
#include <sstream>

#include "assets/FbxImport.h"
#include "models/ModelTestSupport.h"
#include "navigation/Navigation.h"
#include "ecs/Components.h"
#include "ecs/World.h"

namespace zv::test {
namespace {

// Imports demo level meshes into a world as mesh colliders, bakes navigation over them and checks
// path queries against the cases shipped beside them. A Level owns the resources, world and
// navigation of one bake. Loading fills the first two, baking reads mesh geometry back through the
// callback in the context, and only then can paths be queried.
const std::filesystem::path kDemo = std::filesystem::path(ZV_RECAST_DIR) / "RecastDemo" / "Bin";

struct Level {
    RecordingResources resources;
    World world;
    // Built after resources and world, which context() refers to. The positions buffer is declared
    // later and does not exist yet, so the mesh callback must not run while this member is being
    // constructed.
    Navigation navigation;

    Level() : navigation(context()) {}
    NavigationContext context() {
        NavigationContext c;
        c.scene = &world;
        // Positions are gathered out of the full vertices into the member buffer, which outlives
        // the call but is overwritten by the next one. An unknown handle gives no source.
        c.meshes = [this](MeshHandle h) -> std::optional<NavMeshSource> {
            if (!resources.hasMesh(h)) return std::nullopt;
            const MeshData& d = resources.mesh(h).data;
            positions.assign(d.vertices.size(), {});
            for (size_t i = 0; i < d.vertices.size(); ++i) positions[i] = d.vertices[i].position;
            return NavMeshSource{positions, d.indices, d.bounds};
        };
        return c;
    }
    // Every primitive of the model as a static mesh collider; the count of entities.
    size_t load(const std::string& file) {
        const auto model = loadFbxModel(kDemo / "Meshes" / file, resources, "niveaux/" + file);
        // A failed import and a model without primitives both count 0, which the callers'
        // assertions reject.
        if (!model) return 0;
        size_t count = 0;
        for (const auto& mesh : model->meshes)
            for (const ModelPrimitive& p : mesh) {
                const Entity e = world.create(file);
                world.add<RigidBodyComponent>(e).type = 0;
                world.add<ColliderComponent>(e).shape = 3;
                world.add<MeshRendererComponent>(e).mesh = p.mesh;
                ++count;
            }
        return count;
    }
    std::vector<Vec3> positions;
};

TEST(NavigationContent, DemoLevelsBakeAndEveryPathCaseReachesItsGoal) {
    if (!std::filesystem::is_regular_file(kDemo / "TestCases" / "nav_mesh_test.txt"))
        GTEST_SKIP() << "the navigation library's sources are not unpacked (tools/setup.sh)";
    logPath();
    for (const char* file : {"nav_test.obj", "dungeon.obj", "undulating.obj"}) {
        SCOPED_TRACE(file);
        // A new Level per file, so no collider of the previous mesh enters this bake.
        Level level;
        ASSERT_GT(level.load(file), 0u);
        ASSERT_TRUE(level.navigation.bake(level.world));
        EXPECT_GT(level.navigation.polyCount, 0u);
        std::printf("%s : %u tuile(s), %u polygones, %u triangles, %.1f ms\n", file, level.navigation.tileCount,
                    level.navigation.polyCount, level.navigation.inputTriangleCount, double(level.navigation.bakeMs));
    }

    // The path cases of the test file, each with the mesh it names.
    std::ifstream cases(kDemo / "TestCases" / "nav_mesh_test.txt");
    std::unique_ptr<Level> level;
    std::string line;
    int checked = 0;
    // An "f" line loads and bakes a mesh; the "pf" lines after it query that same bake until the
    // next "f". Lines of another kind are skipped.
    while (std::getline(cases, line)) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "f") {
            std::string file;
            in >> file;
            level = std::make_unique<Level>();
            ASSERT_GT(level->load(file), 0u) << file;
            ASSERT_TRUE(level->navigation.bake(level->world)) << file;
        } else if (kind == "pf") {
            ASSERT_TRUE(level) << "a case before its mesh";
            Vec3 a, b;
            in >> a.x >> a.y >> a.z >> b.x >> b.y >> b.z;
            std::vector<Vec3> path;
            const bool reached = level->navigation.findPath(a, b, path);
            EXPECT_TRUE(reached) << line;
            // Fatal, unlike the check above it, because front() and back() on an empty path are
            // undefined.
            ASSERT_FALSE(path.empty()) << line;
            const float tolerance = level->navigation.goalTolerance();
            EXPECT_LT(length(path.front() - a), tolerance) << line;
            EXPECT_LT(length(path.back() - b), tolerance) << line;
            ++checked;
        }
    }
    // Without this, an unreadable file would run no case and still pass.
    EXPECT_GT(checked, 0) << "no path case read";
}

}  // namespace
}  // namespace zv::test
