// Dialogue files: what the reader accepts and refuses, the exact shape the
// writer produces, and the sample that ships with the demo project.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/Files.h"
#include "gameplay/DialogueDocument.h"
#include "support/TempDir.h"

namespace zv {
namespace {

using nlohmann::json;

TEST(DialogueDocument, SampleWritesTheShippedFileAndReadsBackEqual) {
    test::TempDir dir("zv_dialogue_doc");
    const DialogueDoc sample = makeSampleDialogue();
    ASSERT_TRUE(saveDialogue(dir / "garde.zvdialog", sample));
    const std::string written = readFileToString(dir / "garde.zvdialog");
    // Compared byte for byte with the file in the source tree, so a change to the sample or to the
    // writer's layout needs the shipped file written again.
    EXPECT_EQ(written, readFileToString(std::filesystem::path(ZV_SOURCE_DIR) / "samples/demo/assets/dialogues/garde.zvdialog"))
        << "the demo ships the sample as the writer makes it";
    // An editor that adds a final newline when saving the shipped file would therefore break the
    // comparison above.
    EXPECT_NE(written.back(), '\n');
    EXPECT_EQ(written.find("\\u"), std::string::npos) << "accents stay UTF-8";
    EXPECT_LT(written.find("\"format\""), written.find("\"lines\"")) << "keys in alphabetical order";
    DialogueDoc back;
    ASSERT_TRUE(loadDialogue(dir / "garde.zvdialog", back));
    EXPECT_EQ(back, sample);
    // Stops the test before the indexing below if a line went missing.
    ASSERT_EQ(back.lines.size(), 4u);
    EXPECT_EQ(back.lines[0].choices[1].condition, "laissez_passer");
    EXPECT_EQ(back.lines[2].action, "porte_ouverte = true");
    EXPECT_EQ(std::filesystem::directory_iterator(dir.path())->path().filename(), "garde.zvdialog")
        << "no temporary file is left beside it";
}

// Covers one line without choices and one with them, then reads the JSON back, to show that
// omitted keys return as the same defaults they were left out for.
TEST(DialogueDocument, WriterLeavesOutEmptyKeys) {
    DialogueDoc doc;
    DialogueLine plain;
    plain.id = "a";
    plain.text = "Bonjour";
    plain.voice = "sons/a.wav";
    DialogueLine asking;
    asking.id = "b";
    // 2.5 is exact in both float and double, so the JSON number can be compared with EXPECT_EQ; a
    // value such as 0.1f would differ once widened.
    asking.autoAdvance = 2.5f;
    // The fields are, in order, text, next, condition and action; the condition is stored under
    // the key "if".
    asking.choices = {{"Oui", "", "", ""}, {"Non", "a", "x > 1", "y = 2"}};
    doc.lines = {plain, asking};
    const json j = dialogueToJson(doc);
    EXPECT_EQ(j["format"], "zorvan-dialogue");
    EXPECT_EQ(j["start"], "");
    const json& l0 = j["lines"][0];
    // Comparing the whole object also proves which keys are absent: no "next", "auto", "action" or
    // "choices". "speaker" is written even when empty, like "start" above.
    EXPECT_EQ(l0, json({{"id", "a"}, {"speaker", ""}, {"text", "Bonjour"}, {"voice", "sons/a.wav"}}));
    const json& l1 = j["lines"][1];
    EXPECT_EQ(l1["auto"], 2.5);
    // Unlike on a line, an empty "next" is still written on a choice.
    EXPECT_EQ(l1["choices"][0], json({{"text", "Oui"}, {"next", ""}})) << "an empty if is not written";
    EXPECT_EQ(l1["choices"][1], json({{"text", "Non"}, {"next", "a"}, {"if", "x > 1"}, {"action", "y = 2"}}));
    DialogueDoc back;
    ASSERT_TRUE(parseDialogue(j, back));
    EXPECT_EQ(back, doc);
    EXPECT_TRUE(back.lines[1].choices[0].condition.empty()) << "read back as always offered";
}

TEST(DialogueDocument, ReaderTakesDefaultsAndRefusesWrongKinds) {
    test::TempDir dir("zv_dialogue_read");
    struct Case {
        const char* text;
        bool loads;
        size_t lines;
    };
    // Missing keys, an unknown key and a foreign "format" are accepted; a known key holding the
    // wrong kind of value refuses the file. "lines" may be an object as well as an array, but
    // "choices" as an object is refused. "auto" must be a number, so "3" in quotes fails while -3
    // loads.
    const Case cases[] = {
        {R"({"lines": [{"id": "a", "text": "Salut"}]})", true, 1},
        {R"({"format": "autre", "start": "b", "lines": [{"id": "a"}, {"id": "b"}]})", true, 2},
        {R"({})", true, 0},
        {R"({"lines": {"2": {"id": "deux"}, "1": {"id": "un"}}})", true, 2},
        {R"({"lines": [{"id": "a", "auto": -3, "extra": [1]}]})", true, 1},
        {R"([{"id": "a"}])", false, 0},
        {R"({"lines": [{"id": "a")", false, 0},
        {R"({"lines": "a"})", false, 0},
        {R"({"lines": [5]})", false, 0},
        {R"({"start": 3})", false, 0},
        {R"({"lines": [{"id": 7}]})", false, 0},
        {R"({"lines": [{"id": "a", "auto": "3"}]})", false, 0},
        {R"({"lines": [{"id": "a", "choices": {"text": "x"}}]})", false, 0},
        {R"({"lines": [{"id": "a", "choices": [{"text": "x", "if": true}]}]})", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(writeTextFile(dir / "d.zvdialog", c.text));
        DialogueDoc doc;
        // A marker that no case contains, so a reader that cleared or half-filled the document
        // before failing would be caught.
        doc.start = "gardé";
        EXPECT_EQ(loadDialogue(dir / "d.zvdialog", doc), c.loads);
        if (!c.loads) {
            EXPECT_EQ(doc.start, "gardé") << "a refused file leaves the document untouched";
            continue;
        }
        EXPECT_EQ(doc.lines.size(), c.lines);
    }
    // This document is reused by the loads that follow, and each must replace the earlier lines:
    // after the second load the first line is "un", not the "a" loaded before it.
    DialogueDoc doc;
    ASSERT_TRUE(writeTextFile(dir / "d.zvdialog", R"({"lines": [{"id": "a", "text": "Salut"}]})"));
    ASSERT_TRUE(loadDialogue(dir / "d.zvdialog", doc));
    EXPECT_TRUE(doc.start.empty());
    EXPECT_TRUE(doc.lines[0].choices.empty());
    EXPECT_TRUE(doc.lines[0].next.empty());
    ASSERT_TRUE(writeTextFile(dir / "d.zvdialog", R"({"lines": {"2": {"id": "deux"}, "1": {"id": "un"}}})"));
    ASSERT_TRUE(loadDialogue(dir / "d.zvdialog", doc));
    // The text lists key "2" first, so "un" under key "1" can only lead if the keys are sorted.
    EXPECT_EQ(doc.lines[0].id, "un") << "an object's lines come in key order";
    ASSERT_TRUE(writeTextFile(dir / "d.zvdialog", R"({"lines": [{"id": "a", "auto": -3}]})"));
    ASSERT_TRUE(loadDialogue(dir / "d.zvdialog", doc));
    EXPECT_EQ(doc.lines[0].autoAdvance, 0) << "a negative delay means none";
    // A file that does not exist is reported through the same false result as a refused one.
    EXPECT_FALSE(loadDialogue(dir / "absent.zvdialog", doc));
}

}  // namespace
}  // namespace zv
