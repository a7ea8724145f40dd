// The editor's windows on the display in the real executable: the first-use
// layout, the tool windows opened from the menus, and the places of a layout
// file, all read back from the layout file the run writes at its end.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/Files.h"
#include "program/EditorMenuRun.h"
#include "program/RunSupport.h"

namespace {

using namespace zv::testing;

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
};

std::string describe(const Rect& r) { return fmt::format("({}, {}) {} x {}", r.x, r.y, r.w, r.h); }

bool inside(const Rect& r, int width, int height) {
    return r.x >= 0 && r.y >= 0 && r.w > 0 && r.h > 0 && r.x + r.w <= width && r.y + r.h <= height;
}
bool overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Every window's rectangle in a layout file.
std::map<std::string, Rect> windowRects(const std::string& layout) {
    std::map<std::string, Rect> out;
    std::string window;
    for (const std::string& line : lines(layout)) {
        if (line.starts_with("[Window][")) {
            window = line.substr(9, line.size() - 10);
            out[window];
        } else if (!window.empty()) {
            std::sscanf(line.c_str(), "Pos=%d,%d", &out[window].x, &out[window].y);
            std::sscanf(line.c_str(), "Size=%d,%d", &out[window].w, &out[window].h);
        }
    }
    return out;
}

struct Display {
    int width, height;
    std::string size() const { return fmt::format("{}x{}", width, height); }
};
const Display kDisplays[] = {{1280, 720}, {1600, 900}};

const char* const kDefaultWindows[] = {"Hiérarchie", "Inspecteur", "Ressources", "Rendu", "Statistiques"};

// Runs over a copy of the sample project, from no layout or from the windows
// the case places.
class WindowLayoutRun : public EditorMenuRun {
protected:
    void SetUp() override {
        EditorMenuRun::SetUp();
        m_layout.clear();
    }
    RunResult runEditor(const Display& display, const std::string& keys, int frames) {
        writeLayout();
        return run({"--project", m_project.string(), "--headless", "--editor", "--mute", "--frames",
                    std::to_string(frames), "--size", display.size()},
                   "ZV_TEST_TEXTS=1 ZV_TEST_KEYS=" + quote(keys));
    }
    std::map<std::string, Rect> writtenRects() const {
        return windowRects(zv::readFileToString(m_dir / "zorvan_editor.ini"));
    }
};

TEST_F(WindowLayoutRun, DefaultWindowsShareTheDisplayAtFirstUse) {
    for (const Display& display : kDisplays) {
        SCOPED_TRACE(display.size());
        const RunResult r = runEditor(display, "", 4);
        ASSERT_EQ(r.exitCode, 0) << r.log;
        const std::map<std::string, Rect> rects = writtenRects();
        std::string all;
        for (const char* window : kDefaultWindows)
            if (rects.contains(window)) all += fmt::format("{} {}\n", window, describe(rects.at(window)));
        for (const char* window : kDefaultWindows) {
            ASSERT_TRUE(rects.contains(window)) << window << "\n" << all;
            EXPECT_TRUE(inside(rects.at(window), display.width, display.height)) << window << "\n" << all;
        }
        for (size_t a = 0; a < std::size(kDefaultWindows); ++a)
            for (size_t b = a + 1; b < std::size(kDefaultWindows); ++b)
                EXPECT_FALSE(overlap(rects.at(kDefaultWindows[a]), rects.at(kDefaultWindows[b])))
                    << kDefaultWindows[a] << " and " << kDefaultWindows[b] << "\n" << all;
        // The spec's places stay where they fit: the left column and the right edge.
        EXPECT_EQ(rects.at("Hiérarchie").x, 10);
        EXPECT_EQ(rects.at("Hiérarchie").y, 40);
        EXPECT_EQ(rects.at("Rendu").x, display.width - 330);
    }
}

// Each tool window of the "Fichier" menu and the profiler (Ctrl+Maj+P), all
// opened in one run, within the display.
TEST_F(WindowLayoutRun, ToolWindowsOpenWithinTheDisplay) {
    struct Tool {
        const char* item;
        const char* window;
    };
    const Tool tools[] = {
        {"Paramètres du projet…", "Projet"},
        {"Démarrage et menus du jeu…", "Démarrage et menus du jeu"},
        {"Langues et traductions…", "Langues et traductions"},
        {"Navigation des personnages…", "Navigation des personnages"},
        {"Multijoueur…", "Multijoueur"},
        {"Débogueur de scripts…", "Débogueur de scripts"},
        {"Console Lua…", "Console Lua"},
        {"Interface du jeu (HUD, menus)…", "Interface du jeu"},
        {"Couches de collision…", "Couches de collision"},
        {"Dialogues…", "Dialogues"},
        {"Succès du jeu…", "Succès du jeu"},
    };
    for (const Display& display : kDisplays) {
        SCOPED_TRACE(display.size());
        const auto file = textAt(runEditor(display, "", 3).log, "Fichier");
        ASSERT_GE(file.first, 0);
        const RunResult menu = runEditor(display, eventAt(2, "click", file), 5);
        std::string keys = "2:ctrl+shift+p";
        int frame = 4;
        for (const Tool& tool : tools) {
            const auto item = textAt(menu.log, tool.item, TextMatch::Label);
            ASSERT_GE(item.first, 0) << tool.item << "\n" << menu.log;
            keys += "," + eventAt(frame, "click", file) + "," + eventAt(frame + 2, "click", item);
            frame += 5;
        }
        const RunResult r = runEditor(display, keys, frame + 3);
        ASSERT_EQ(r.exitCode, 0) << r.log;
        const std::map<std::string, Rect> rects = writtenRects();
        std::vector<const char*> windows{"Profileur"};
        for (const Tool& tool : tools) windows.push_back(tool.window);
        for (const char* window : windows) {
            ASSERT_TRUE(rects.contains(window)) << window << " not opened\n" << zv::readFileToString(m_dir / "zorvan_editor.ini");
            EXPECT_TRUE(inside(rects.at(window), display.width, display.height))
                << window << " " << describe(rects.at(window));
        }
    }
}

// A layout file made on a larger display, on 1280 x 720: a window past the
// display comes back the least that puts it inside, one larger than the
// display is cut to it; windows the user placed inside keep their places.
TEST_F(WindowLayoutRun, LayoutFilePlacesComeBackOnTheDisplayOrStay) {
    struct Case {
        const char* window;
        Rect saved, expected;
    };
    const Case cases[] = {
        {"Hiérarchie", {1500, 40, 300, 420}, {980, 40, 300, 420}},
        {"Statistiques", {900, 600, 320, 320}, {900, 400, 320, 320}},
        {"Rendu", {200, 100, 1400, 900}, {0, 0, 1280, 720}},
        {"Inspecteur", {600, 100, 330, 300}, {600, 100, 330, 300}},
        {"Ressources", {300, 500, 500, 220}, {300, 500, 500, 220}},
    };
    for (const Case& c : cases) placeWindow(c.window, c.saved.x, c.saved.y, c.saved.w, c.saved.h);
    const RunResult r = runEditor(kDisplays[0], "", 4);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    const std::map<std::string, Rect> rects = writtenRects();
    for (const Case& c : cases) {
        ASSERT_TRUE(rects.contains(c.window)) << c.window;
        EXPECT_EQ(rects.at(c.window), c.expected) << c.window << " " << describe(rects.at(c.window));
    }
}

// A window dragged by its title past the display's right edge stops at it,
// and one dragged within the display stays where it was let go.
TEST_F(WindowLayoutRun, DraggedWindowStaysWithinTheDisplay) {
    struct Case {
        int toX;
        Rect expected;
    };
    for (const Case& c : {Case{1250, {980, 100, 300, 300}}, Case{500, {450, 100, 300, 300}}}) {
        SCOPED_TRACE(c.toX);
        std::string keys = "2:move:150:110,3:down:mouse0";
        for (int step = 1; step <= 4; ++step) keys += fmt::format(",{}:move:{}:110", 3 + step, 150 + (c.toX - 150) * step / 4);
        keys += ",9:up:mouse0";
        placeWindow("Hiérarchie", 100, 100, 300, 300);
        const RunResult r = runEditor(kDisplays[0], keys, 12);
        ASSERT_EQ(r.exitCode, 0) << r.log;
        const std::map<std::string, Rect> rects = writtenRects();
        ASSERT_TRUE(rects.contains("Hiérarchie"));
        EXPECT_EQ(rects.at("Hiérarchie"), c.expected) << describe(rects.at("Hiérarchie"));
    }
}

}  // namespace
