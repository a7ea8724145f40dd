/*
 * Follows screens through their life: opening, layer order, actions, closing, scene changes and
 * reloading from disk. Small documents are written to a temporary directory and opened by path.
 * Broadcasts and script calls go into one events list, so their relative order can be compared as
 * well. A requested close only takes effect, and raises its event, in the next update, which is
 * why many checks call update(0) first.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "core/Files.h"
#include "ecs/UiComponents.h"
#include "ecs/World.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "ui/UiSystem.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

class UiScreens : public testing::Test {
protected:
    void SetUp() override {
        zv::test::logPath();
        services.resolvePath = [this](const std::string& path) { return dir / path; };
        services.broadcast = [this](const std::string& event, const std::vector<json>& args) {
            // Keeps only the first argument, the screen's path for open and close events. An event
            // without arguments is recorded as "name()".
            events.push_back(event + "(" + (args.empty() ? "" : args[0].get<std::string>()) + ")");
        };
        services.callFunction = [this](const std::string& fn, const std::string& screen) {
            events.push_back("lua " + fn + "(" + screen + ")");
            return true;
        };
        services.playing = [] { return true; };
        // Four bare documents on the default layer, with no modal, pause or escape flag, so that
        // each test changes only what it is about.
        for (const char* name : {"a", "b", "c", "d"}) write(std::string(name) + ".zvui", R"({"root": {}})");
        write("haut.zvui", R"({"layer": 2, "root": {}})");
        write("echap.zvui", R"({"closeOnEscape": true, "modal": true, "pause": true, "root": {}})");
    }
    void write(const std::string& name, const std::string& text) { ASSERT_TRUE(writeTextFile(dir / name, text)); }
    // Lists the open screens from bottom to top, the order in which UiSystem holds them.
    std::vector<std::string> order(const UiSystem& ui) {
        std::vector<std::string> paths;
        for (const auto& s : ui.openScreens()) paths.push_back(s->path);
        return paths;
    }
    zv::test::TempDir tmp{"zv_screens"};
    // Initialised from tmp, so it has to stay declared after it: members are built in declaration
    // order.
    const fs::path dir = tmp.path();
    World world;
    UiServices services;
    std::vector<std::string> events;
};

TEST_F(UiScreens, OpenAndCloseRaiseTheirEvents) {
    UiSystem ui(world, services);
    EXPECT_TRUE(ui.open("a.zvui"));
    // Hidden by hand to show that opening a screen that is already open makes its root visible
    // again.
    ui.document("a.zvui")->root.visible = false;
    EXPECT_TRUE(ui.open("a.zvui"));
    EXPECT_TRUE(ui.document("a.zvui")->root.visible);
    EXPECT_EQ(events, std::vector<std::string>{"on_ui_open(a.zvui)"}) << "a second open raises nothing";
    EXPECT_FALSE(ui.open("absent.zvui"));

    ui.close("a.zvui");
    EXPECT_TRUE(ui.isOpen("a.zvui")) << "a close waits for the next update";
    // Opening again while a close is pending does not cancel it: the update still closes the
    // screen.
    ui.open("a.zvui");
    ui.update(0.016f);
    EXPECT_FALSE(ui.isOpen("a.zvui"));
    EXPECT_EQ(events.back(), "on_ui_close(a.zvui)");

    events.clear();
    ui.open("b.zvui");
    ui.close("b.zvui");
    // Also drops the close already waiting for b, so the update has no close event left to raise.
    ui.closeAll();
    ui.update(0.016f);
    EXPECT_EQ(events, std::vector<std::string>{"on_ui_open(b.zvui)"}) << "closeAll raises no close event";
}

TEST_F(UiScreens, LayersOrderScreensStably) {
    UiSystem ui(world, services);
    ui.open("haut.zvui");
    ui.open("a.zvui");
    ui.open("b.zvui");
    // "haut" was opened first but its layer of 2 puts it on top; a and b share a layer and keep
    // their opening order.
    EXPECT_EQ(order(ui), (std::vector<std::string>{"a.zvui", "b.zvui", "haut.zvui"}));
}

TEST_F(UiScreens, EscapeModalAndPause) {
    UiSystem ui(world, services);
    ui.open("a.zvui");
    EXPECT_FALSE(ui.closeTopOnEscape());
    ui.open("echap.zvui");
    EXPECT_TRUE(ui.anyCursorScreen());
    EXPECT_TRUE(ui.anyPausingScreen());
    EXPECT_TRUE(ui.closeTopOnEscape());
    // Zero elapsed time is enough, since pending closes are carried out whatever the step.
    ui.update(0);
    EXPECT_FALSE(ui.isOpen("echap.zvui"));
    EXPECT_FALSE(ui.anyPausingScreen());
}

TEST_F(UiScreens, Actions) {
    int quits = 0;
    std::vector<std::string> scenes;
    // Set before the UiSystem is built from services. The locals captured here are declared before
    // ui and so outlive it.
    services.quit = [&] { ++quits; };
    services.loadScene = [&](const std::string& path) { scenes.push_back(path); };
    UiSystem ui(world, services);
    ui.open("a.zvui");
    // Screens are held through pointers, so this reference is still good after b.zvui joins the
    // list further down.
    UiSystem::Screen& screen = *ui.openScreens()[0];
    ui.runAction(screen, "lua:clic");
    EXPECT_EQ(events.back(), "lua clic(a.zvui)");
    // The part after the equals sign is read as JSON when it parses, giving the number 10 or the
    // array [1,2]. "Marie" does not parse and is kept as text. Without an equals sign nothing is
    // set.
    ui.runAction(screen, "var:score=10");
    ui.runAction(screen, "var:nom=Marie");
    ui.runAction(screen, "var:liste=[1,2]");
    ui.runAction(screen, "var:x");
    EXPECT_EQ(*ui.var("score"), json(10));
    EXPECT_EQ(*ui.var("nom"), json("Marie"));
    EXPECT_EQ(*ui.var("liste"), json::array({1, 2}));
    EXPECT_EQ(ui.var("x"), nullptr);
    ui.setVar("vrai", true);
    ui.setVar("cinq", "5");
    // A boolean counts as 1 or 0, but text is not converted: "5" gives the fallback, 7.
    EXPECT_EQ(ui.number("vrai", 0), 1);
    EXPECT_EQ(ui.number("cinq", 7), 7);
    ui.runAction(screen, "scene:niveaux/deux.zvscene");
    EXPECT_EQ(scenes, std::vector<std::string>{"niveaux/deux.zvscene"});
    ui.runAction(screen, "quit");
    EXPECT_EQ(quits, 1);
    ui.runAction(screen, "open:b.zvui");
    EXPECT_TRUE(ui.isOpen("b.zvui"));
    {
        zv::test::LogCapture log;
        // Prefixes are case-sensitive, so "Lua:" is not "lua:" and only a warning is logged.
        ui.runAction(screen, "Lua:clic");
        EXPECT_TRUE(log.contains("warn  Action d'interface inconnue : Lua:clic")) << log.text();
    }
    events.clear();
    // The close waits for the update, so a is still at index 0 for the second call. Both requests
    // are kept, and each raises its own event.
    ui.runAction(*ui.openScreens()[0], "close");
    ui.runAction(*ui.openScreens()[0], "close");
    ui.update(0);
    EXPECT_FALSE(ui.isOpen("a.zvui"));
    EXPECT_EQ(events, (std::vector<std::string>{"on_ui_close(a.zvui)", "on_ui_close(a.zvui)"}));
}

TEST_F(UiScreens, SceneScreensFollowTheScene) {
    const Entity e = world.create();
    world.add<UiScreenComponent>(e).path = "a.zvui";
    const Entity f = world.create();
    world.add<UiScreenComponent>(f).path = "b.zvui";
    UiSystem ui(world, services);
    ui.setVar("ancien", 1);
    // Clears the variables and opens the screens named by the scene's components.
    ui.reset();
    EXPECT_EQ(ui.var("ancien"), nullptr);
    EXPECT_EQ(order(ui), (std::vector<std::string>{"a.zvui", "b.zvui"}));

    // The next scene names b again and c: a goes, b stays, c comes.
    world.destroy(e);
    // Completes the removal of e, so a.zvui is no longer named when the screens are compared with
    // the scene.
    world.flushDestroyed();
    world.add<UiScreenComponent>(world.create()).path = "c.zvui";
    events.clear();
    ui.openSceneScreens();
    ui.update(0);
    EXPECT_EQ(order(ui), (std::vector<std::string>{"b.zvui", "c.zvui"}));
    // c opens at once while the close of a waits for the update, hence this order; b stays open
    // and raises nothing.
    EXPECT_EQ(events, (std::vector<std::string>{"on_ui_open(c.zvui)", "on_ui_close(a.zvui)"}));

    // A scene loaded only behind the menu: the last scene's screens go, its own stay shut.
    ui.open("d.zvui");
    events.clear();
    // Closes only what the scene opened. d came through open, so it is not touched.
    ui.closeSceneScreens();
    ui.update(0);
    EXPECT_EQ(order(ui), std::vector<std::string>{"d.zvui"}) << "a screen opened by other means stays";
    EXPECT_EQ(events, (std::vector<std::string>{"on_ui_close(b.zvui)", "on_ui_close(c.zvui)"}));
    ui.openSceneScreens();
    ui.update(0);
    // d was already open, so the scene's screens come after it on the same layer.
    EXPECT_EQ(order(ui), (std::vector<std::string>{"d.zvui", "b.zvui", "c.zvui"})) << "the game's load opens them";

    ui.clear();
    EXPECT_TRUE(ui.openScreens().empty());
}

TEST_F(UiScreens, ReloadKeepsTimeAndTakesTheNewTree) {
    UiSystem ui(world, services);
    ui.open("a.zvui");
    ui.update(0.5f);
    write("a.zvui", R"({"layer": 4, "root": {"id": "neuf"}})");
    EXPECT_TRUE(ui.reload("a.zvui"));
    EXPECT_EQ(ui.openScreens()[0]->doc.root.id, "neuf");
    EXPECT_FLOAT_EQ(ui.openScreens()[0]->time, 0.5f);
    write("a.zvui", R"({"root": {"id": "coup)");  // caught half-written
    EXPECT_FALSE(ui.reload("a.zvui"));
    EXPECT_EQ(ui.openScreens()[0]->doc.root.id, "neuf") << "an unreadable file keeps the old document";
    ui.closeAll();
    // The file on disk is still the broken one, so this open can only succeed from the document
    // kept in memory.
    ASSERT_TRUE(ui.open("a.zvui"));
    EXPECT_EQ(ui.openScreens()[0]->doc.root.id, "neuf") << "and so does the cache";
}

}  // namespace
}  // namespace zv
