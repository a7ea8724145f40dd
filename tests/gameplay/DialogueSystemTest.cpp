// The dialogue system driven through its hooks: callbacks in order, typing,
// keys and pad, automatic advance, errors, the cache, callbacks that stop or
// replace the dialogue, and the box drawn on the GUI's foreground list.
#include <gtest/gtest.h>

#include <cfloat>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "gameplay/Dialogue.h"
#include "platform/InputState.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace zv {
namespace {

using nlohmann::json;

// Drives a DialogueSystem without the game around it: its hooks are lambdas on the fixture that
// serve files from a temporary folder, judge conditions against a map of booleans, and record what
// is broadcast or run. A test saves documents, opens one with start, moves time with update and
// input with press or pressPad, then compares the current line and the recorded strings.
// Broadcasts and voices share one vector, so their relative order can be checked. The derived
// drawing fixture adds an ImGui context and measures the box by its vertices.
class DialogueTest : public ::testing::Test {
protected:
    DialogueTest() : dir("zv_dialogue_sys") {
        sys.hooks.resolvePath = [this](const std::string& p) {
            // Counts path look-ups. The cache test takes this as the number of reads, which works
            // because write builds its path from dir directly and never goes through the hook.
            ++resolved;
            return dir / p;
        };
        sys.hooks.broadcast = [this](const std::string& event, const std::vector<json>& args) {
            // Name and arguments become one string, the arguments as a JSON array. It is stored
            // before onEvent runs, so events raised from inside a callback stand after the one
            // that caused them.
            events.push_back(event + json(args).dump());
            if (onEvent) onEvent(event);
        };
        // Stands in for Lua: a global's truth, and an unbalanced parenthesis fails to compile.
        sys.hooks.evaluate = [this](const std::string& expression, bool& truth) -> std::string {
            // Returning a text means the expression failed, and truth is then left untouched.
            // "(laissez_passer" takes this path; the plain name does not.
            if (expression.find('(') != std::string::npos && expression.find(')') == std::string::npos)
                return "')' attendu";
            // operator[] adds a missing name as false, so a global that no test has set makes its
            // condition fail.
            truth = globals[expression];
            return {};
        };
        sys.hooks.runCode = [this](const std::string& code) -> std::string {
            // Recorded before the result is chosen, so code that fails is listed in ran too. An
            // empty result means success.
            ran.push_back(code);
            return code == "boom" ? "échec" : "";
        };
        sys.hooks.playVoice = [this](const std::string& path) { events.push_back("voix " + path); };
        // Input and variables are handed out by address, so whatever a test changes in them is
        // seen at the system's next look.
        sys.hooks.input = [this] { return &input; };
        sys.hooks.variables = [this] { return &vars; };
        // A fatal ASSERT contains a return that a constructor cannot hold, hence EXPECT here.
        EXPECT_TRUE(saveDialogue(dir / "garde.zvdialog", makeSampleDialogue()));
    }

    // A failed save ends this helper alone; the calling test carries on with its next statement.
    void write(const std::string& name, const DialogueDoc& doc) { ASSERT_TRUE(saveDialogue(dir / name, doc)); }
    static DialogueLine line(const std::string& id, const std::string& text, const std::string& next = {}) {
        DialogueLine l;
        l.id = id;
        l.text = text;
        l.next = next;
        return l;
    }
    // One frame with the key down after a frame with it up.
    void press(uint16_t key) {
        input.keys[key] = 1;
        // Zero seconds pass, so the key is handled without typing any text or bringing an
        // automatic advance closer.
        sys.update(0);
        input.keys[key] = 0;
    }
    void pressPad(uint16_t bit) {
        input.gamepad.buttons = bit;
        sys.update(0);
        input.gamepad.buttons = 0;
    }
    // The placeholder lets a comparison fail with a readable text when no line is current, instead
    // of following a null pointer.
    std::string lineId() const { return sys.currentLine() ? sys.currentLine()->id : "(aucune)"; }

    test::TempDir dir;
    DialogueSystem sys;
    InputState input;
    UiVars vars;
    std::map<std::string, bool> globals;
    std::vector<std::string> events, ran;
    std::function<void(const std::string&)> onEvent;
    int resolved = 0;
};

TEST_F(DialogueTest, SampleRunsThroughItsCallbacksInOrder) {
    vars["pseudo"] = "Alex";
    ASSERT_TRUE(sys.start("garde.zvdialog"));
    EXPECT_EQ(events, (std::vector<std::string>{R"(on_dialogue_start["garde.zvdialog"])",
                                                R"(on_dialogue_line["garde.zvdialog","bonjour"])"}));
    EXPECT_EQ(sys.resolveText(sys.currentLine()->text), "Halte ! Qui va là, Alex ?");
    // visibleChoices holds indices into the line's own list of choices: the second one, index 1,
    // is left out while its condition is false.
    EXPECT_EQ(sys.visibleChoices, (std::vector<int32_t>{0, 2})) << "laissez_passer is unset";
    press('2');
    EXPECT_EQ(lineId(), "bonjour") << "no choice while the text is still appearing";
    sys.update(10);
    // Keys count the rows on screen: 2 takes the second visible choice, which is index 2 in the
    // document, so the event reports it as number 3, counted from one.
    press('2');
    EXPECT_EQ(events[2], R"(on_dialogue_choice["bonjour",3,"Ça ne vous regarde pas."])");
    EXPECT_EQ(lineId(), "menace");
    press(Key::Space);
    EXPECT_EQ(lineId(), "menace") << "the first press shows the whole line";
    press(Key::Space);
    EXPECT_FALSE(sys.active());
    EXPECT_EQ(events.back(), R"(on_dialogue_end["garde.zvdialog"])");
    // Start, line, choice, line, end: five events, so the two presses on the last line announced
    // nothing besides the end.
    EXPECT_EQ(events.size(), 5u);

    globals["laissez_passer"] = true;
    events.clear();
    ASSERT_TRUE(sys.start("garde.zvdialog"));
    ASSERT_EQ(sys.visibleChoices.size(), 3u);
    // choose takes effect although no time has passed since start, whereas the key 2 was ignored
    // above until the text was complete.
    EXPECT_TRUE(sys.choose(1));
    EXPECT_EQ(lineId(), "passe");
    EXPECT_EQ(ran, std::vector<std::string>{"porte_ouverte = true"});
    EXPECT_EQ(events[2], R"(on_dialogue_choice["bonjour",2,"Laissez-moi passer, j'ai le laissez-passer."])");
    EXPECT_EQ(events[3], R"(on_dialogue_line["garde.zvdialog","passe"])") << "the line event comes after its action";
    EXPECT_FALSE(sys.choose(0)) << "a line without choices";
}

TEST_F(DialogueTest, TypewriterAndAutomaticAdvance) {
    DialogueDoc doc;
    std::string ninety;
    for (int i = 0; i < 45; ++i) ninety += "éa";  // 90 characters in 135 bytes
    // Typing runs at 45 characters a second by default, so the first line needs 2 s for its 90
    // characters, whatever their size in bytes.
    doc.lines = {line("long", ninety, "auto"), line("auto", "Bref", "fin"), line("fin", "Fin")};
    doc.lines[1].autoAdvance = 3;
    doc.lines[1].voice = "sons/bref.wav";
    DialogueLine asking = line("choix", "?");
    asking.autoAdvance = 1;
    asking.choices = {{"Oui", "fin", "", ""}};
    doc.lines.push_back(asking);
    write("d.zvdialog", doc);

    ASSERT_TRUE(sys.start("d.zvdialog"));
    sys.update(1);
    // The 45 characters shown are 23 times "é" at two bytes and 22 times "a" at one: 46 + 22 = 68
    // bytes. Counting bytes instead would stop too early or cut a letter in half.
    EXPECT_EQ(utf8Prefix(ninety, static_cast<size_t>(sys.revealed)).size(), 45u + 23u) << "45 characters shown";
    sys.update(0.5f);
    sys.update(0.5f);
    press(Key::Space);
    EXPECT_EQ(lineId(), "auto") << "fully shown after 2 s, so the press goes on";
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], "voix sons/bref.wav") << "the voice plays before the line is announced";
    // The delay runs from the entry into the line, not from the end of its typing: 2.9 s is short
    // of the 3 s, and 2.9 + 0.2 = 3.1 s is past it.
    sys.update(2.9f);
    EXPECT_EQ(lineId(), "auto");
    sys.update(0.2f);
    EXPECT_EQ(lineId(), "fin") << "3 s after it was entered";
    sys.stop();

    ASSERT_TRUE(sys.start("d.zvdialog"));
    // After 0.5 s about 22 of the 90 characters are out, so the next press completes the text and
    // a second one is needed to move on.
    sys.update(0.5f);
    press(Key::Space);
    EXPECT_EQ(lineId(), "long") << "the first press before the end shows it all";
    EXPECT_GE(sys.revealed, 90.0f);
    press(Key::Space);
    EXPECT_EQ(lineId(), "auto");

    // The third argument names the line to begin with. Its delay is 1 s, yet 30 s go by without
    // leaving it, as it waits for a choice.
    ASSERT_TRUE(sys.start("d.zvdialog", Entity::kNone, "choix"));
    sys.update(30);
    EXPECT_EQ(lineId(), "choix") << "a line with choices never goes on by itself";
    sys.typewriterSpeed = 0;
    // The new speed applies from this start on: the whole line is revealed before any update.
    ASSERT_TRUE(sys.start("d.zvdialog"));
    EXPECT_GE(sys.revealed, 90.0f) << "speed 0 shows each line at once";
}

TEST_F(DialogueTest, HighlightWrapsAndConfirms) {
    globals["laissez_passer"] = true;
    ASSERT_TRUE(sys.start("garde.zvdialog"));
    sys.update(10);
    // A new line begins with row 0 highlighted. With three visible choices the highlight then goes
    // 0, 2, 0, 1, 2, 1 through the keys and the pad, which all move the same value.
    press(Key::Up);
    EXPECT_EQ(sys.highlight, 2) << "up on the first highlights the last";
    press(Key::Down);
    EXPECT_EQ(sys.highlight, 0) << "down on the last highlights the first";
    pressPad(GamepadButton::DpadDown);
    press('S');
    EXPECT_EQ(sys.highlight, 2);
    press('Z');
    EXPECT_EQ(sys.highlight, 1);
    pressPad(GamepadButton::A);
    EXPECT_EQ(lineId(), "passe");
    sys.stop();
    ASSERT_TRUE(sys.start("garde.zvdialog"));
    sys.update(10);
    // The new start has put the highlight back on row 0, so one step up wraps to row 2, and Enter
    // takes the choice that leads to "menace".
    press('W');
    press(Key::Enter);
    EXPECT_EQ(lineId(), "menace");
}

TEST_F(DialogueTest, FailuresAreReportedAndTheDialogueGoesOnOrEnds) {
    DialogueDoc doc;
    DialogueLine a = line("a", "A");
    a.action = "boom";
    // The fields are text, next line, condition and action. One choice has a condition that fails
    // to compile, one an action that fails, and one a target that does not exist.
    a.choices = {{"cassé", "b", "(laissez_passer", ""}, {"vrai", "b", "", "boom"}, {"perdu", "nulle_part", "", ""}};
    doc.lines = {a, line("b", "B")};
    write("d.zvdialog", doc);
    write("vide.zvdialog", DialogueDoc{});

    // Must exist before start, since conditions and the line's action are evaluated while the line
    // is entered.
    test::LogCapture log;
    ASSERT_TRUE(sys.start("d.zvdialog"));
    EXPECT_TRUE(log.contains("Dialogue : condition « (laissez_passer » : ')' attendu"));
    EXPECT_TRUE(log.contains("Dialogue : action de « a » : échec"));
    EXPECT_EQ(sys.visibleChoices, (std::vector<int32_t>{1, 2})) << "the broken condition hides its choice only";
    EXPECT_EQ(lineId(), "a") << "a failed line action does not stop the line";

    EXPECT_FALSE(sys.start("absent.zvdialog"));
    EXPECT_TRUE(log.contains("ERREUR") && log.contains("Dialogue introuvable ou illisible : absent.zvdialog"));
    EXPECT_FALSE(sys.start("vide.zvdialog"));
    EXPECT_EQ(lineId(), "a") << "a start that fails leaves the running dialogue alone";
    EXPECT_FALSE(sys.cache.count("absent.zvdialog")) << "a failed read is not cached";
    // choose takes a position among the visible choices, here 0 or 1, so 2 is refused although the
    // document has a choice at index 2.
    EXPECT_FALSE(sys.choose(2));
    EXPECT_FALSE(sys.choose(-1));

    sys.update(10);
    // Position 0 is the choice "vrai", index 1 in the document, because the broken condition has
    // hidden the one before it.
    EXPECT_TRUE(sys.choose(0));
    EXPECT_TRUE(log.contains("Dialogue : action du choix : échec"));
    EXPECT_EQ(lineId(), "b") << "the next line is entered after a failed choice action";

    ASSERT_TRUE(sys.start("d.zvdialog"));
    sys.update(10);
    events.clear();
    // Position 1 is "perdu". The choice itself is accepted, hence true; its missing target then
    // ends the dialogue with the usual end event.
    EXPECT_TRUE(sys.choose(1));
    EXPECT_TRUE(log.contains("Dialogue d.zvdialog : réplique « nulle_part » introuvable"));
    EXPECT_FALSE(sys.active());
    EXPECT_EQ(events.back(), R"(on_dialogue_end["d.zvdialog"])");
}

TEST_F(DialogueTest, EmptyIdsFinishAtOnceAndEmptyNextEnds) {
    DialogueDoc doc;
    doc.lines = {line("", "sans nom")};
    write("d.zvdialog", doc);
    // start reports success although the dialogue is already over when it returns: no line event
    // lies between the start and the end. A caller must ask active to know whether something is
    // running.
    EXPECT_TRUE(sys.start("d.zvdialog"));
    EXPECT_EQ(events, (std::vector<std::string>{R"(on_dialogue_start["d.zvdialog"])", R"(on_dialogue_end["d.zvdialog"])"}));
    EXPECT_FALSE(sys.active());

    DialogueDoc ends;
    DialogueLine q = line("q", "?");
    q.choices = {{"Au revoir", "", "", "adieu = true"}};
    ends.lines = {q};
    write("e.zvdialog", ends);
    ASSERT_TRUE(sys.start("e.zvdialog"));
    sys.update(1);
    EXPECT_TRUE(sys.choose(0));
    EXPECT_EQ(ran.back(), "adieu = true");
    EXPECT_FALSE(sys.active()) << "an empty next ends the dialogue after the action";
}

TEST_F(DialogueTest, StartingAgainReadsTheCacheUntilUncached) {
    ASSERT_TRUE(sys.start("garde.zvdialog"));
    DialogueDoc changed;
    changed.lines = {line("neuf", "Nouveau")};
    write("garde.zvdialog", changed);
    // The file on disk now holds "neuf", but the cached document is used, so the old first line
    // appears and the path is not looked up again.
    ASSERT_TRUE(sys.start("garde.zvdialog"));
    EXPECT_EQ(lineId(), "bonjour");
    EXPECT_EQ(resolved, 1) << "the file is read once";
    sys.uncache("garde.zvdialog");
    EXPECT_EQ(lineId(), "bonjour") << "the running dialogue keeps its document";
    ASSERT_TRUE(sys.start("garde.zvdialog"));
    EXPECT_EQ(lineId(), "neuf");
    sys.clearCache();
    EXPECT_TRUE(sys.cache.empty());
}

TEST_F(DialogueTest, CallbacksThatStopOrReplaceTheDialogueWin) {
    DialogueDoc other;
    other.lines = {line("autre", "Autre")};
    write("autre.zvdialog", other);

    // A script that stops the dialogue when a choice is made: one end, no next line.
    onEvent = [this](const std::string& event) {
        // Runs inside choose, before the next line is entered. The two events left are the choice
        // and the end; a third would mean that choose went on after the stop.
        if (event == "on_dialogue_choice") sys.stop();
    };
    ASSERT_TRUE(sys.start("garde.zvdialog"));
    sys.update(10);
    events.clear();
    EXPECT_TRUE(sys.choose(0));
    EXPECT_FALSE(sys.active());
    EXPECT_EQ(events.size(), 2u) << events.back();

    // A script that starts the next dialogue from the end callback: it keeps running.
    onEvent = [this](const std::string& event) {
        // path still names the ended dialogue while its end is being announced. The test on it
        // keeps the end of the second dialogue from starting that one again, and stop must not
        // clear what was started here.
        if (event == "on_dialogue_end" && sys.path() == "garde.zvdialog") sys.start("autre.zvdialog");
    };
    ASSERT_TRUE(sys.start("garde.zvdialog"));
    sys.stop();
    EXPECT_TRUE(sys.active());
    EXPECT_EQ(lineId(), "autre");
}

// The box, measured on the vertices it adds to the foreground list.
class DialogueDrawTest : public DialogueTest {
protected:
    void SetUp() override {
        ImGui::CreateContext();
        // Without a file name ImGui neither reads nor writes its settings file, so no layout
        // carries over between runs.
        ImGui::GetIO().IniFilename = nullptr;
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = {1600, 1000};
        io.Fonts->AddFontDefault();
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        // Asking for the pixels builds the font atlas, which NewFrame needs as no renderer does it
        // here. The atlas keeps ownership of the pixels.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        sys.hooks.hasGui = [] { return true; };
    }
    void TearDown() override { ImGui::DestroyContext(); }
    struct Drawn {
        // Starts inside out so that the first vertex sets both corners. A frame that draws nothing
        // keeps these values, so vertices has to be checked before the corners mean anything.
        ImVec2 min{FLT_MAX, FLT_MAX}, max{-FLT_MAX, -FLT_MAX};
        int vertices = 0;
    };
    Drawn frame() {
        // NewFrame empties the foreground list, so the vertices counted below belong to this frame
        // alone. Render is not needed, as the list is read directly.
        ImGui::NewFrame();
        sys.draw();
        Drawn d;
        const ImDrawList* dl = ImGui::GetForegroundDrawList();
        for (const ImDrawVert& v : dl->VtxBuffer) {
            d.min = {std::min(d.min.x, v.pos.x), std::min(d.min.y, v.pos.y)};
            d.max = {std::max(d.max.x, v.pos.x), std::max(d.max.y, v.pos.y)};
        }
        d.vertices = dl->VtxBuffer.Size;
        ImGui::EndFrame();
        return d;
    }
};

TEST_F(DialogueDrawTest, BoxKeepsItsSizeWhileTheTextAppears) {
    DialogueDoc doc;
    DialogueLine l = line("a", "Une réplique assez longue pour que chaque lettre compte.", "b");
    l.speaker = "Garde";
    doc.lines = {l, line("b", "B")};
    write("d.zvdialog", doc);
    EXPECT_EQ(frame().vertices, 0) << "nothing without a dialogue";
    ASSERT_TRUE(sys.start("d.zvdialog"));
    // At 45 characters a second, 0.1 s shows 4 letters and the 0.6 s reached below about 27, so
    // both frames fall while the line is still being typed.
    sys.update(0.1f);
    const Drawn early = frame();
    sys.update(0.5f);
    const Drawn later = frame();
    // View 1600 x 1000: k = 1, W = min(1300, 1376), centred, 40 below the box.
    EXPECT_NEAR(early.min.x, 150, 1.5f);
    EXPECT_NEAR(early.max.x, 1450, 1.5f);
    EXPECT_NEAR(early.max.y, 960, 1.5f);
    EXPECT_FLOAT_EQ(later.min.y, early.min.y) << "the height is measured on the whole text";
    EXPECT_GT(later.vertices, early.vertices) << "more letters at the later frame";

    sys.hooks.hasGui = [] { return false; };
    EXPECT_EQ(frame().vertices, 0) << "nothing without a GUI host";
    sys.hooks.hasGui = [] { return true; };
    // Half the scale halves the width of 1300 to 650.
    sys.hooks.uiScale = [] { return 0.5f; };
    const Drawn smaller = frame();
    EXPECT_NEAR(smaller.max.x - smaller.min.x, 650 + 0.75f, 1.5f) << "the player's interface scale";
}

TEST_F(DialogueDrawTest, ChoicesGrowTheBoxOnceTheTextIsShown) {
    globals["laissez_passer"] = true;
    ASSERT_TRUE(sys.start("garde.zvdialog"));
    // Drawn before any update, so the text is incomplete and the choices take no room yet.
    const Drawn typing = frame();
    sys.update(10);
    const Drawn shown = frame();
    EXPECT_LT(shown.min.y, typing.min.y - 3 * 14) << "three choice rows above the same bottom";
    EXPECT_FLOAT_EQ(shown.max.y, typing.max.y);

    // The choices end f + 2k = 28 above the box's bottom (960), the last row's
    // own rectangle 9 above that: the mouse over it highlights it, a click takes it.
    ImGui::GetIO().AddMousePosEvent(300, 960 - 28 - 10);
    // The queued mouse position is applied by the NewFrame inside frame. At y = 922 it lies in the
    // third row: the highlight follows, but hovering alone does not choose.
    frame();
    EXPECT_EQ(sys.highlight, 2);
    EXPECT_EQ(lineId(), "bonjour");
    ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, true);
    frame();
    EXPECT_EQ(lineId(), "menace");
}

}  // namespace
}  // namespace zv
