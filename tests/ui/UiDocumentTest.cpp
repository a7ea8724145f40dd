/*
 * Checks interface documents from their JSON up to the loader. The first tests stay in memory:
 * parsing with defaults and corrections, writing back to the same bytes, and finding a node by id.
 * The UiFiles tests write real files in a temporary folder and ask a UiSystem for them by name,
 * through the resolvePath function the fixture supplies. That UiSystem remembers between calls
 * which files it refused or missed, so how often a line is logged matters as much as the null
 * result.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include <unistd.h>

#include "core/Files.h"
#include "core/JsonRead.h"
#include "ecs/World.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "ui/UiSystem.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

TEST(UiDocuments, ReaderDefaultsAndCorrections) {
    // Only an id is given, so the rest shows the reader's defaults: a 1920 x 1080 reference and a
    // transparent node of 200 x 60.
    const UiDocument d = parseUiDocument(json::parse(R"({"root": {"id": "x"}})"));
    EXPECT_EQ(d.reference, (UiVec2{1920, 1080}));
    EXPECT_EQ(d.match, 1);
    EXPECT_FALSE(d.modal || d.pause || d.closeOnEscape);
    EXPECT_EQ(d.root.id, "x");
    EXPECT_EQ(d.root.offsetMax, (UiVec2{200, 60}));
    EXPECT_EQ(d.root.color.w, 0);

    // An out-of-range enumeration takes its last value, from below as from above: type -1 and type
    // 1e300 both give ProgressBar. alignH is not corrected, so 7 stays 7.
    struct Case {
        const char* node;
        void (*check)(const UiNode&);
    } cases[] = {
        {R"({"type": 9})", [](const UiNode& n) { EXPECT_EQ(n.type, UiNodeType::ProgressBar); }},
        {R"({"type": -1})", [](const UiNode& n) { EXPECT_EQ(n.type, UiNodeType::ProgressBar); }},
        {R"({"type": 1e300})", [](const UiNode& n) { EXPECT_EQ(n.type, UiNodeType::ProgressBar); }},
        {R"({"imageMode": 7, "layout": 9, "anim": 12})",
         [](const UiNode& n) {
             EXPECT_EQ(n.imageMode, UiImageFit::NineSlice);
             EXPECT_EQ(n.layoutMode, UiLayout::Grid);
             EXPECT_EQ(n.anim, UiTransition::Bounce);
         }},
        {R"({"columns": 0})", [](const UiNode& n) { EXPECT_EQ(n.columns, 1); }},
        {R"({"columns": -4})", [](const UiNode& n) { EXPECT_EQ(n.columns, 1); }},
        {R"({"color": [1, 0, 0], "padding": [4, 4, 4, 4, 9]})",
         [](const UiNode& n) {
             // An array shorter than its four components is ignored whole, or x would be 1. A
             // longer one is read up to its fourth entry, so w is 4 and the 9 is unused.
             EXPECT_EQ(n.color.x, 0);
             EXPECT_EQ(n.padding.w, 4);
         }},
        {R"({"children": {}})", [](const UiNode& n) { EXPECT_TRUE(n.children.empty()); }},
        {R"({"alignH": 7})", [](const UiNode& n) { EXPECT_EQ(n.alignH, 7); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        c.check(parseUiNode(json::parse(c.node)));
    }
    // Each component is raised to at least 64 on its own, so only the 10 changes; an array of one
    // number leaves the default.
    EXPECT_EQ(parseUiDocument(json::parse(R"({"reference": [10, 5000]})")).reference, (UiVec2{64, 5000}));
    EXPECT_EQ(parseUiDocument(json::parse(R"({"reference": [100]})")).reference, (UiVec2{1920, 1080}));

    // Reading into a node already filled replaces its children even when the key is absent: the
    // two old ones must not linger.
    UiNode withChildren = parseUiNode(json::parse(R"({"children": [{}, {}]})"));
    readUiNode(json::parse(R"({"id": "y"})"), withChildren);
    EXPECT_TRUE(withChildren.children.empty());
}

// Every node type with fields away from their defaults, written, read and
// written again: the same bytes.
TEST(UiDocuments, WriterRoundTripsEveryTypeByteIdentically) {
    UiDocument doc;
    doc.reference = {1280, 720};
    doc.match = 0.25f;
    doc.modal = doc.pause = doc.closeOnEscape = true;
    doc.layer = -3;
    doc.root.layoutMode = UiLayout::Grid;
    doc.root.columns = 4;
    doc.root.cell = {90, 40};
    // One child for each of the seven types. The values are kept away from the defaults because
    // the writer leaves most members out when they are at their default, and such a member would
    // prove little here.
    for (int t = 0; t <= 6; ++t) {
        UiNode n;
        n.id = "n" + std::to_string(t);
        n.type = static_cast<UiNodeType>(t);
        n.visible = t % 2 == 0;
        n.alpha = 0.5f;
        n.anchorMin = {0.1f, 0.2f};
        n.anchorMax = {0.9f, 0.8f};
        n.offsetMin = {-4, 3};
        n.offsetMax = {7, 9};
        n.color = {0.1f, 0.2f, 0.3f, 0.4f};
        n.color2 = {0.5f, 0.6f, 0.7f, 0.8f};
        n.radius = 3;
        n.border = 1.5f;
        n.borderColor = {1, 0, 0, 1};
        n.shadow = 2;
        n.hoverColor = {0, 1, 0, 1};
        n.pressColor = {0, 0, 1, 1};
        n.hoverScale = 1.1f;
        n.text = "Texte « {x} » ▶";
        // Only the Button has an empty font, which must come back empty and not as a default name.
        n.font = t == 3 ? "" : "titre";
        n.fontSize = 22;
        n.textColor = {0.9f, 0.9f, 0.1f, 1};
        n.alignH = static_cast<uint8_t>(t % 3);
        n.alignV = 2;
        n.wrap = true;
        n.textShadow = false;
        n.outline = 1;
        n.outlineColor = {0.2f, 0.2f, 0.2f, 1};
        n.image = "ui/image.png";
        n.imageMode = UiImageFit::Cover;
        n.slice = 8;
        n.tint = {1, 0.5f, 0.5f, 1};
        n.action = "lua:f";
        n.sound = "son.wav";
        n.tooltip = "aide";
        n.value = 3;
        n.min = 1;
        n.max = 5;
        n.step = 0.5f;
        n.bind = "vie";
        n.fillColor = {0, 0, 0, 1};
        n.vertical = true;
        n.layoutMode = UiLayout::Row;
        n.spacing = 2;
        n.padding = {1, 2, 3, 4};
        n.columns = 2;
        n.cell = {10, 20};
        n.anim = UiTransition::Zoom;
        n.animDuration = 1;
        n.animDelay = 0.2f;
        n.children.push_back(UiNode{});
        doc.root.children.push_back(n);
    }
    // Comparing texts covers each written member without an equality operator on the nodes. A
    // member lost by writer and reader alike would not show, so a few of the values read back are
    // checked directly.
    const std::string first = writeUiDocument(doc).dump(2);
    const UiDocument back = parseUiDocument(json::parse(first));
    EXPECT_EQ(writeUiDocument(back).dump(2), first);
    ASSERT_EQ(back.root.children.size(), 7u);
    EXPECT_EQ(back.root.children[3].font, "");
    EXPECT_EQ(back.root.children[3].type, UiNodeType::Button);
    EXPECT_FALSE(back.root.children[1].visible);

    json minimal;
    // Six members are written even at their defaults; the others are left out and rely on the
    // reader's defaults to come back.
    writeUiNode(minimal, UiNode{});
    EXPECT_EQ(minimal, json::parse(R"({"id": "", "type": 0, "anchorMin": [0.0, 0.0], "anchorMax": [0.0, 0.0],
                                        "offsetMin": [0.0, 0.0], "offsetMax": [200.0, 60.0]})"));
}

TEST(UiDocuments, FindIsPreOrder) {
    const UiNode root = parseUiNode(json::parse(R"({"id": "r", "children": [
        {"id": "a", "children": [{"id": "dup", "text": "deep"}]}, {"id": "dup", "text": "later"}]})"));
    ASSERT_NE(root.find("dup"), nullptr);
    // Depth first: the "dup" inside "a" comes before the "dup" beside "a", which a level-by-level
    // search would find first.
    EXPECT_EQ(root.find("dup")->text, "deep");
    EXPECT_EQ(root.find("r"), &root);
    EXPECT_EQ(root.find("absent"), nullptr);
}

class UiFiles : public testing::Test {
protected:
    void SetUp() override {
        zv::test::logPath();
        // Names that hold ".." or start with "/" get an empty path, the fixture's answer for
        // anything outside its folder.
        services.resolvePath = [this](const std::string& path) -> fs::path {
            if (path.find("..") != std::string::npos || path.starts_with("/")) return {};
            return dir / path;
        };
    }
    void write(const std::string& name, const std::string& text) { ASSERT_TRUE(writeTextFile(dir / name, text)); }
    zv::test::TempDir tmp{"zv_ui"};
    const fs::path dir = tmp.path();
    World world;
    UiServices services;
};

// depth counts the wrappers, not the nodes: nested(1) is a root with one empty child, so two
// levels. Hence nested(kUiMaxDepth - 1) is the deepest document accepted.
std::string nested(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += R"({"children": [)";
    s += "{}";
    for (int i = 0; i < depth; ++i) s += "]}";
    return R"({"root": )" + s + "}";
}

TEST_F(UiFiles, DamagedDocumentsGiveTheirLine) {
    // Flat, so that the limit reached is the node count and not the depth: 100001 children plus
    // the root.
    std::string huge = R"({"root": {"children": [)";
    for (int i = 0; i < 100001; ++i) huge += i ? ",{}" : "{}";
    huge += "]}}";
    // Expected lines that end in a newline fix the message to its end; the last two fix only its
    // start.
    struct Case {
        const char* name;
        std::string text;
        const char* line;
    } cases[] = {
        {"tronque.zvui", R"({"root": {"id": "x", "chil)", "ERREUR Interface tronque.zvui illisible : JSON invalide\n"},
        {"tableau.zvui", "[1, 2]", "ERREUR Interface tableau.zvui illisible : le document n'est pas un objet\n"},
        // A member of the wrong kind refuses the whole document, named in French.
        {"type.zvui", R"({"root": {"visible": "oui"}})",
         "ERREUR Interface type.zvui illisible : « visible » n'est pas un booléen\n"},
        {"texte.zvui", R"({"root": {"text": 5}})", "ERREUR Interface texte.zvui illisible : « text » n'est pas un texte\n"},
        {"nombre.zvui", R"({"root": {"children": [{"alpha": "demi"}]}})",
         "ERREUR Interface nombre.zvui illisible : « alpha » n'est pas un nombre\n"},
        {"entier.zvui", R"({"layer": [2], "root": {}})",
         "ERREUR Interface entier.zvui illisible : « layer » n'est pas un nombre\n"},
        {"couleur.zvui", R"({"root": {"color": [1, 0, null, 1]}})",
         "ERREUR Interface couleur.zvui illisible : « color » n'est pas un nombre\n"},
        {"enfant.zvui", R"({"root": {"children": [3]}})",
         "ERREUR Interface enfant.zvui illisible : nœud qui n'est pas un objet\n"},
        {"profond.zvui", nested(100000), "ERREUR Interface profond.zvui illisible : plus de 256 niveaux d'imbrication\n"},
        {"trop.zvui", huge, "ERREUR Interface trop.zvui illisible : plus de 100000 nœuds"},
        {"commentaire.zvui", "{\"root\": {} // non\n}", "ERREUR Interface commentaire.zvui illisible : "},
    };
    UiSystem ui(world, services);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.name, c.text);
        zv::test::LogCapture log;
        EXPECT_EQ(ui.loadDocument(c.name), nullptr);
        EXPECT_EQ(log.count(c.line), 1u) << log.text();
    }
    write("limite.zvui", nested(kUiMaxDepth - 1));
    EXPECT_NE(ui.loadDocument("limite.zvui"), nullptr) << "the deepest accepted document";
    write("juste.zvui", nested(kUiMaxDepth + 1));
    EXPECT_EQ(ui.loadDocument("juste.zvui"), nullptr);
}

// Callers ask every frame (a script opening its screen, a world panel drawn):
// a refused file is said once and not read again until it changes.
TEST_F(UiFiles, RefusedDocumentIsSaidOnceUntilItsFileChanges) {
    const std::string longText = R"({"root": {"text": ")" + std::string(kGameDocumentLimits.textBytes + 1, 'x') + "\"}}";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* line;
    } cases[] = {
        {"texte.zvui", [&](const fs::path& f) { ASSERT_TRUE(writeTextFile(f, longText)); },
         "ERREUR Interface texte.zvui illisible : texte de plus de 65536 octets"},
        {"enorme.zvui",
         [](const fs::path& f) {
             ASSERT_TRUE(writeTextFile(f, R"({"root": {}})"));
             // Growing the file fills it with zero bytes, which are not valid JSON after the
             // object. As the message must name the size, the size has to be checked before the
             // text is parsed.
             fs::resize_file(f, kGameDocumentLimits.bytes + 1);  // sparse
         },
         "ERREUR Interface enorme.zvui illisible : plus de 16777216 octets"},
        {"casse.zvui", [](const fs::path& f) { ASSERT_TRUE(writeTextFile(f, R"({"root": )")); },
         "ERREUR Interface casse.zvui illisible : JSON invalide"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / c.name;
        c.make(file);
        UiSystem ui(world, services);
        {
            zv::test::LogCapture log;
            for (int frame = 0; frame < 120; ++frame) {
                EXPECT_FALSE(ui.open(c.name));
                EXPECT_EQ(ui.document(c.name), nullptr);
            }
            EXPECT_EQ(log.count(c.line), 1u) << log.text();
            EXPECT_EQ(log.count("Interface"), 1u) << log.text();
        }
        // The same bytes written again: only the write time moves.
        const fs::file_time_type written = fs::last_write_time(file);
        c.make(file);
        // Set by hand, as a rewrite this soon may fall on the same clock tick. The size is
        // unchanged, so the time alone can tell the loader.
        fs::last_write_time(file, written + std::chrono::seconds(3));
        {
            zv::test::LogCapture log;
            for (int frame = 0; frame < 10; ++frame) EXPECT_EQ(ui.loadDocument(c.name), nullptr);
            EXPECT_EQ(log.count(c.line), 1u) << "read again once changed\n" << log.text();
            EXPECT_FALSE(ui.reload(c.name));
            EXPECT_EQ(log.count(c.line), 2u) << "a reload reads whatever the stamp\n" << log.text();
        }
        // Mended (another size): read and shown.
        write(c.name, R"({"root": {"id": "repare"}})");
        // The file's time is now likely earlier than the one pushed three seconds ahead, so the
        // loader cannot wait for a newer one: a stamp that differs has to be enough.
        ASSERT_TRUE(ui.open(c.name));
        EXPECT_EQ(ui.document(c.name)->root.id, "repare");
    }
}

TEST_F(UiFiles, MissingDocumentWarnsOnceUntilItAppears) {
    UiSystem ui(world, services);
    {
        zv::test::LogCapture log;
        for (int i = 0; i < 60; ++i) EXPECT_EQ(ui.loadDocument("hud.zvui"), nullptr);
        EXPECT_EQ(log.count("warn  Interface introuvable : hud.zvui"), 1u) << log.text();
    }
    write("hud.zvui", R"({"root": {"id": "ok"}})");
    // The earlier misses must not be held against the name: the document loads at the next call,
    // without a reload.
    ASSERT_NE(ui.loadDocument("hud.zvui"), nullptr);
    // Clearing drops the loaded document, so that the next call has to go to the disk and find the
    // file gone.
    ui.clear();
    fs::remove(dir / "hud.zvui");
    zv::test::LogCapture log;
    EXPECT_EQ(ui.loadDocument("hud.zvui"), nullptr);
    EXPECT_EQ(log.count("warn  Interface introuvable : hud.zvui"), 1u) << "warned again once it went away";
    EXPECT_EQ(ui.loadDocument("../dehors.zvui"), nullptr) << "outside the asset root";
}

}  // namespace
}  // namespace zv
