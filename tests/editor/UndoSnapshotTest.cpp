// The scene text of undo entries, written and read with the entities split
// over workers: the same bytes and the same verdicts as the JSON library's
// own dump and parse, whatever the names hold.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "core/JobSystem.h"
#include "editor/UndoSnapshot.h"

namespace zv {
namespace {

using nlohmann::json;

// Enough entities for several jobs, their names full of what a splitter could trip on.
json sceneDocument(size_t entities) {
    const char* names[] = {"a\"],[{", "\\", "b\\\"]", "{\"entities\":[]", "é,}", "cut \xC3", "]", ""};
    json document = {{"format", "zorvan-scene"}, {"version", 1}, {"materials", json::array()}};
    json list = json::array();
    for (size_t i = 0; i < entities; ++i)
        list.push_back({{"uid", i + 1},
                        {"name", names[i % std::size(names)]},
                        {"components", {{"transform", {{"position", {1.5, -2, 0}}, {"tags", json::array()}}}}}});
    document["entities"] = std::move(list);
    document["settings"] = {{"fog", {{"color", {0.1, 0.2, 0.3}}}}};
    return document;
}

std::string plainText(const json& document) { return document.dump(-1, ' ', false, json::error_handler_t::replace); }

TEST(SceneText, SplitDumpAndParseMatchTheLibrary) {
    JobSystem jobs(3);
    for (const size_t entities : {size_t(0), size_t(3), size_t(700), size_t(2049)}) {
        const json document = sceneDocument(entities);
        const std::string expected = plainText(document);
        SceneTextSplit split;
        const std::string text = dumpSceneText(document, &jobs, &split);
        EXPECT_EQ(text, expected) << entities << " entities";
        EXPECT_EQ(parseSceneText(text, &jobs), json::parse(text)) << entities << " entities";
        EXPECT_EQ(parseSceneText(text, &jobs, &split), json::parse(text)) << entities << " entities, split kept";
    }
}

TEST(SceneText, DamagedTextsAreRefusedAsTheLibraryRefusesThem) {
    JobSystem jobs(3);
    SceneTextSplit split;  // the good text's, which none of the damaged ones may use
    const std::string good = dumpSceneText(sceneDocument(1200), &jobs, &split);
    ASSERT_FALSE(split.ends.empty());
    const size_t inside = good.find("\"uid\":600");
    ASSERT_NE(inside, std::string::npos);
    // Entities 600 and 601 (names of other lengths) in each other's place.
    const size_t first = good.rfind("{\"components\"", inside), firstEnd = good.find('}', inside) + 1;
    const size_t secondEnd = good.find('}', good.find("\"uid\":601", firstEnd)) + 1;
    const std::string swapped = good.substr(0, first) + good.substr(firstEnd + 1, secondEnd - firstEnd - 1) + "," +
                                good.substr(first, firstEnd - first) + good.substr(secondEnd);
    ASSERT_EQ(swapped.size(), good.size());
    ASSERT_NE(swapped, good);
    const std::string cases[] = {
        good.substr(0, good.size() / 2),                            // cut inside the entities
        good.substr(0, good.size() - 1),                            // the document never closes
        good.substr(0, inside) + "," + good.substr(inside),         // an empty element
        good.substr(0, inside) + "]" + good.substr(inside),         // the array closes early
        good.substr(0, inside) + "\"" + good.substr(inside),        // an open string
        std::string("{\"entities\":[") + std::string(2000, '1') + "]}",  // one element, no split
        "{\"entities\":[1,2,3]} trailing",
        good.substr(0, good.size() - 1) + ",\"entities\":5}",  // a second member wins
        swapped,  // as long as the good text, and JSON, but the elements lie elsewhere
    };
    const SceneTextSplit* const splits[] = {nullptr, &split};
    for (const std::string& text : cases) {
        const bool refused = json::parse(text, nullptr, false).is_discarded();
        for (const SceneTextSplit* kept : splits) {
            const json read = parseSceneText(text, &jobs, kept);
            EXPECT_EQ(read.is_discarded(), refused) << text.substr(0, 80);
            if (!refused) {
                EXPECT_EQ(read, json::parse(text));
            }
        }
    }
}

}  // namespace
}  // namespace zv
