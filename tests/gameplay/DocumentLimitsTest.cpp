// Every reader of a game's own documents refuses one past its limits, naming
// the file and the limit, and still reads one that stays within them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/Files.h"
#include "core/JsonRead.h"
#include "core/ProjectSettings.h"
#include "ecs/World.h"
#include "gameplay/BehaviourTree.h"
#include "gameplay/DialogueDocument.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "ui/UiSystem.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Checks the size limits of four document readers (dialogue, behaviour tree, interface, project)
// with one shared loop. Each reader is described as data: how to build a document around a value
// or with many entries, how to read it, and how its refusal line begins. For each kind of cap, the
// test writes a document that stays within the limit and expects a silent read, then overwrites it
// with one past the limit and expects a single log line naming the file and the limit. The
// documents are generated from the limits themselves, so changed limits need no new test data.
enum class Cap { Bytes, Values, Text, Count };

// The lambdas may capture the fixture, so a Reader must not outlive the test that made it.
struct Reader {
    const char* name;
    const char* file;
    JsonLimits limits;
    // A document holding `value` (JSON text) in a member its reader takes or ignores.
    std::function<std::string(const std::string& value)> holding;
    // A document of n lines or nodes.
    std::function<std::string(size_t n)> many;
    // Used together with many: a reader without a cap on entries has a null many and 0 here, and
    // the count case is skipped for it.
    size_t maxCount;
    const char* counted;  // what the count refusal calls them
    // Reads the file as the engine does; true when it was read.
    std::function<bool(const fs::path& dir)> read;
    // What the refusal line starts with.
    std::function<std::string(const fs::path& dir)> line;
};

// Gives first followed by n - 1 times next: "{}", ",{}" and 3 give "{},{},{}". With n at 0 the
// result is still first, so it cannot make an empty list.
std::string repeated(const std::string& first, const std::string& next, size_t n) {
    std::string s = first;
    s.reserve(first.size() + n * next.size());
    for (size_t i = 1; i < n; ++i) s += next;
    return s;
}

class DocumentLimits : public testing::Test {
protected:
    void SetUp() override {
        test::logPath();
        // Used by the interface reader, which is given an asset path; the others open the file
        // from the folder they receive or are handed its text.
        services.resolvePath = [this](const std::string& path) { return dir.path() / path; };
    }

    std::vector<Reader> readers() {
        return {
            {"dialogue", "long.zvdialog", kGameDocumentLimits,
             [](const std::string& v) { return R"({"lines": [{"id": "a", "text": "Bonjour"}], "notes": )" + v + "}"; },
             [](size_t n) { return R"({"lines": [)" + repeated("{}", ",{}", n) + "]}"; }, kMaxDialogueLines, "répliques",
             [](const fs::path& d) {
                 // A fresh document for each read, so nothing from the accepted file can remain
                 // when the oversized one is refused.
                 DialogueDoc doc;
                 return loadDialogue(d / "long.zvdialog", doc);
             },
             [](const fs::path& d) { return "warn  Dialogue " + pathToUtf8(d / "long.zvdialog") + " illisible : "; }},
            {"arbre", "garde.zvbt", kBtDocumentLimits,
             [](const std::string& v) { return R"({"type": "wait", "params": {"seconds": 1, "note": )" + v + "}}"; },
             [](size_t n) {
                 // The root is a node as well, so n - 1 children make n nodes in all. The
                 // interface document is built in the same way.
                 return R"({"type": "sequence", "children": [)" + repeated("{}", ",{}", n - 1) + "]}";
             },
             kMaxBtNodes, "nœuds",
             [](const fs::path& d) {
                 // This reader takes the text, not a path. The second argument is the label its
                 // refusal line starts with, and it need not match where the file really lies.
                 return readBtText(readFileToString(d / "garde.zvbt"), "IA : arbre ia/garde.zvbt").has_value();
             },
             [](const fs::path&) { return std::string("warn  IA : arbre ia/garde.zvbt illisible : "); }},
            {"interface", "menu.zvui", kGameDocumentLimits,
             [](const std::string& v) { return R"({"root": {"id": "titre"}, "note": )" + v + "}"; },
             [](size_t n) { return R"({"root": {"children": [)" + repeated("{}", ",{}", n - 1) + "]}}"; },
             kUiMaxNodes, "nœuds",
             [this](const fs::path&) {
                 // A new system for each read, so a document it might keep from the first file
                 // cannot answer for the second.
                 UiSystem ui(world, services);
                 return ui.loadDocument("menu.zvui") != nullptr;
             },
             [](const fs::path&) { return std::string("ERREUR Interface menu.zvui illisible : "); }},
            {"projet", "project.zvproject", kGameDocumentLimits,
             [](const std::string& v) { return R"({"name": "Jeu", "company": "Studio", "notes": )" + v + "}"; },
             nullptr, 0, "",
             [](const fs::path& d) {
                 ProjectSettings p;
                 // The name is compared too, so a load that returned true without taking the
                 // members would not count as read.
                 return p.load(d / "project.zvproject") && p.name == "Jeu";
             },
             [](const fs::path& d) {
                 return "warn  Projet " + pathToUtf8(d / "project.zvproject") + " illisible : ";
             }},
        };
    }

    // The document of that reader passing, or (past false) just meeting, the cap.
    static std::string document(const Reader& r, Cap cap, bool past) {
        const size_t over = past ? 1 : 0;
        switch (cap) {
            case Cap::Bytes: {
                // The smallest document is padded to the exact byte count, so its values and texts
                // stay far from their own caps and the byte cap alone is tested.
                std::string text = r.holding("0");
                text.resize(r.limits.bytes + over, ' ');  // trailing blanks stay valid JSON
                return text;
            }
            // Room is left for the document's own values below the limit.
            case Cap::Values: return r.holding(repeated("[0", ",0", r.limits.values - (past ? 0 : 1000)) + "]");
            case Cap::Text: {
                // Two bytes more than the text, as the first and last become the quotes: the
                // string between them is exactly textBytes long, or one longer when past is true.
                std::string quoted(r.limits.textBytes + over + 2, 'x');
                quoted.front() = quoted.back() = '"';
                return r.holding(quoted);
            }
            // Exactly maxCount entries are still accepted; one more is refused.
            case Cap::Count: return r.many(r.maxCount + over);
        }
        return {};
    }

    test::TempDir dir{"zv_document_limits"};
    World world;
    UiServices services;
};

TEST_F(DocumentLimits, EachReaderRefusesPastEachCapAndReadsWithinIt) {
    struct Case {
        Cap cap;
        // The unit that the refusal names after the number. It is null for the count, where each
        // reader has its own word in counted.
        const char* what;
    } caps[] = {{Cap::Bytes, "octets"}, {Cap::Values, "valeurs"}, {Cap::Text, "octets"}, {Cap::Count, nullptr}};
    for (const Reader& r : readers()) {
        for (const Case& c : caps) {
            if (c.cap == Cap::Count && !r.many) continue;
            // Failures in the loop name the reader and the cap by its number in the enum, 0 for
            // Bytes up to 3 for Count.
            SCOPED_TRACE(std::string(r.name) + " " + std::to_string(static_cast<int>(c.cap)));
            const size_t limit = c.cap == Cap::Bytes   ? r.limits.bytes
                                 : c.cap == Cap::Values ? r.limits.values
                                 : c.cap == Cap::Text   ? r.limits.textBytes
                                                        : r.maxCount;
            ASSERT_TRUE(writeTextFile(dir / r.file, document(r, c.cap, false)));
            {
                // Lives in its own block so that it ends before the second document is read; the
                // capture below then sees that read and can demand exactly one refusal.
                const test::LogCapture log;
                EXPECT_TRUE(r.read(dir.path())) << "at the limit";
                EXPECT_EQ(log.count(" illisible"), 0u) << log.text();
            }
            ASSERT_TRUE(writeTextFile(dir / r.file, document(r, c.cap, true)));
            const test::LogCapture log;
            EXPECT_FALSE(r.read(dir.path())) << "past the limit";
            const std::string refusal = log.text();
            const std::string expected = r.line(dir.path());
            EXPECT_EQ(log.count(expected), 1u) << refusal;
            // Bytes and Text share the unit "octets", so the words "texte de plus de" tell the two
            // refusals apart. Were the wrong cap to refuse the document, the text or the number
            // would differ.
            EXPECT_NE(refusal.find(expected + (c.cap == Cap::Text ? "texte de plus de " : "plus de ") +
                                   std::to_string(limit) + " " + (c.what ? c.what : r.counted)),
                      std::string::npos)
                << refusal;
        }
    }
}

}  // namespace
}  // namespace zv
