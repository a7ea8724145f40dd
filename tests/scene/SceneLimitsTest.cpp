// Scene and prefab files past their size, value, text or list limits are
// refused whole with one warning naming the file and the limit, before their
// document is built; at the limits they read.
#include <functional>

#include "core/JsonRead.h"
#include "ecs/Components.h"
#include "ecs/GameplayComponents.h"
#include "scene/Prefab.h"
#include "scene/SceneFile.h"
#include "SceneTestSupport.h"

namespace zv {
namespace {

using test::SceneEngine;
namespace fs = std::filesystem;

class SceneLimits : public SceneEngine {};

// n copies of `element`, comma separated.
std::string list(size_t n, const std::string& element) {
    // Joins with commas between elements and none at the end, so the result can go straight inside
    // a JSON array; n = 0 gives an empty string. The reserve counts one comma per element, a byte
    // more than the loop writes, so a million-element list grows without reallocating.
    std::string s;
    s.reserve(n * (element.size() + 1));
    for (size_t i = 0; i < n; ++i) {
        if (i) s += ',';
        s += element;
    }
    return s;
}

// Builds one entity object by plain concatenation, with no escaping. `name` must therefore arrive
// already quoted, as the default does, and `components` is the raw inside of the braces: an empty
// string gives "components":{}.
std::string entity(int uid, const std::string& components, const std::string& name = "\"Piste\"") {
    return R"({"uid":)" + std::to_string(uid) + R"(,"name":)" + name + R"(,"parent":0,"components":{)" + components +
           "}}";
}

std::string cinematicKeys(size_t n) { return R"("Cinematic":{"keys":[)" + list(n, R"({"t":1})") + "]}"; }

// Every case is written twice, once as a scene and once as a prefab, and both are loaded into a
// world holding a single known entity. The world and the log lines added since then show whether
// the files were read or refused.
TEST_F(SceneLimits, APastLimitSceneOrPrefabIsRefusedWithItsWarningAndAtTheLimitReads) {
    const std::string keptName = "Gardée";
    struct Case {
        const char* name;
        std::string entities;  // the text inside "entities": [...]
        // A refused case gets this size on disk after writing, while an accepted one is padded in
        // memory, because its text still has to parse to the end.
        size_t bytes;          // the file's size when the text is padded with blanks; 0: as written
        const char* refusal;   // empty: read
    } cases[] = {
        {"million", entity(1, cinematicKeys(1000000)), 0, "plus de 65536 éléments dans un tableau ou un objet"},
        {"patrouille", entity(1, R"("AiBrain":{"patrol":[)" + list(65537, R"("a")") + "]}"), 0,
         "plus de 65536 éléments dans un tableau ou un objet"},
        {"variables", entity(1, R"("UiWorld":{"vars":{)" + [] {
                                    std::string s;
                                    // The bound is inclusive: v0 to v65536 make 65537 members, one
                                    // past the limit. The number in each key keeps the names
                                    // distinct, so no member is a duplicate of another.
                                    for (int i = 0; i <= 65536; ++i) {
                                        s += i ? ",\"v" : "\"v";
                                        s += std::to_string(i) + "\":0";
                                    }
                                    return s;
                                }() + "}}"),
         0, "plus de 65536 éléments dans un tableau ou un objet"},
        {"valeurs",
         [] {
             std::string s;
             // Each patrol holds exactly 65536 elements, so the limit per array is respected and
             // the total has to trip. 64 entities would give 64 x 65536 = 4194304 zeros; the 65th
             // brings them to 4259840.
             for (int i = 0; i < 65; ++i) {
                 if (i) s += ',';
                 s += entity(i + 1, R"("AiBrain":{"patrol":[)" + list(65536, "0") + "]}");
             }
             return s;
         }(),
         0, "plus de 4194304 valeurs"},
        {"texte", entity(1, "", "\"" + std::string(kSceneDocumentLimits.textBytes + 1, 'n') + "\""), 0,
         "texte de plus de 1048576 octets"},
        {"taille", entity(1, ""), kSceneDocumentLimits.bytes + 1, "plus de 67108864 octets"},
        {"limite", entity(1, cinematicKeys(65536)), kSceneDocumentLimits.bytes, ""},
    };
    World& w = engine().world;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        const fs::path scene = root() / "limites" / (name + ".zvscene");
        const std::string prefab = "limites/" + name + ".zvprefab";
        fs::create_directories(scene.parent_path());
        // An ASSERT inside a lambda returns from the lambda alone, so a failed write is reported
        // but the case goes on.
        const auto lay = [&](const fs::path& file, const std::string& text) {
            ASSERT_TRUE(writeTextFile(file, text));
            if (c.bytes) fs::resize_file(file, c.bytes);  // trailing NULs: the size check comes first
        };
        std::string text = R"({"format":"zorvan-scene","entities":[)" + c.entities + "]}";
        // Blanks after the closing brace are legal JSON, so the file is exactly at the byte limit
        // and still a valid document. The resize in `lay` then changes nothing. A case to be
        // refused skips this and stays a short string in memory.
        if (c.bytes && !*c.refusal) text.resize(c.bytes, ' ');
        lay(scene, text);
        text = R"({"entities":[)" + c.entities + "]}";
        if (c.bytes && !*c.refusal) text.resize(c.bytes, ' ');
        lay(root() / prefab, text);

        w.clear();
        // A refused load has to leave this entity alone; it is the witness for the checks at the
        // end of the loop.
        w.create(keptName);
        // The log keeps growing through the cases, so the offset is taken just before the two
        // loads and `said` holds their lines alone.
        const size_t start = logged().size();
        const bool read = serial::loadSceneFile(engine(), scene);
        const Entity instance = serial::instantiatePrefab(engine(), prefab, {}, Entity::kNone);
        const std::string said = logged().substr(start);
        if (!*c.refusal) {
            EXPECT_TRUE(read) << said;
            EXPECT_NE(instance, Entity::kNone) << said;
            // One track comes from the scene and one from the prefab. Counting them also proves
            // that the loop body ran, since `each` over no component would check nothing.
            size_t tracks = 0;
            w.each<CinematicComponent>([&](Entity, CinematicComponent& k) {
                ++tracks;
                EXPECT_EQ(k.keys.size(), 65536u);
            });
            EXPECT_EQ(tracks, 2u) << "the scene's and the instance's";
            EXPECT_EQ(said.find("illisible"), std::string::npos) << said;
            continue;
        }
        EXPECT_FALSE(read);
        EXPECT_EQ(instance, Entity::kNone);
        // The kept entity is the sole one left: neither refused file added an entity, not even a
        // partly built one.
        EXPECT_EQ(w.entityCount(), 1u);
        EXPECT_NE(w.find(keptName), Entity::kNone) << "the open scene stays";
        // The expected line runs to its newline, so extra words after the limit would fail the
        // match. The printed log is cut at 2000 characters to keep a failure readable.
        EXPECT_EQ(count(said, "warn  Scène " + pathToUtf8(scene) + " illisible : " + c.refusal + "\n"), 1u) << said.substr(0, 2000);
        EXPECT_EQ(count(said, "warn  Préfabriqué " + prefab + " illisible : " + c.refusal + "\n"), 1u) << said.substr(0, 2000);
        EXPECT_EQ(count(said, "illisible"), 2u) << "no other line for the same refusal\n" << said.substr(0, 2000);
        // Frees the disk before the next case, as one of these files is over 64 MiB. The accepted
        // case leaves the loop body earlier, and its files go with the root folder at exit.
        fs::remove(scene);
        fs::remove(root() / prefab);
    }
}

}  // namespace
}  // namespace zv
