// The first-use layout of the default windows and the fitting of a window
// into the display, as plain rectangles.
#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "editor/panels/WindowLayout.h"

namespace zv {
namespace {

std::string describe(const WindowRect& r) { return fmt::format("({}, {}) {} x {}", r.x, r.y, r.width, r.height); }

bool overlap(const WindowRect& a, const WindowRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// On every common display from 1280 x 720 up, and on a small one, under the
// menu bar: whole pixels, inside the display, none over another.
TEST(DefaultWindowRects, FitTheDisplayWithoutOverlapping) {
    struct Display {
        float width, height;
    };
    for (const Display d : {Display{1280, 720}, Display{1366, 768}, Display{1600, 900}, Display{1920, 1080},
                            Display{2560, 1440}, Display{1280, 1024}, Display{1024, 768}, Display{800, 600}}) {
        SCOPED_TRACE(fmt::format("{} x {}", d.width, d.height));
        const auto rects = defaultWindowRects(d.width, d.height, 24);
        for (size_t a = 0; a < rects.size(); ++a) {
            const WindowRect& r = rects[a];
            SCOPED_TRACE(describe(r));
            EXPECT_GE(r.y, 24 + 10) << "below the menu bar";
            EXPECT_GE(r.x, 0);
            EXPECT_GE(r.width, 100);
            EXPECT_GE(r.height, 100);
            EXPECT_LE(r.x + r.width, d.width);
            EXPECT_LE(r.y + r.height, d.height);
            for (const float v : {r.x, r.y, r.width, r.height}) EXPECT_EQ(v, float(int(v))) << "whole pixels";
            for (size_t b = a + 1; b < rects.size(); ++b) EXPECT_FALSE(overlap(r, rects[b])) << describe(rects[b]);
        }
    }
}

// A display that holds the full layout gets it unchanged; a taller menu bar
// moves the top row down.
TEST(DefaultWindowRects, FullSizesWhereTheyFit) {
    const auto full = defaultWindowRects(1920, 1080, 24);
    EXPECT_EQ(full[size_t(DefaultWindow::Hierarchy)], (WindowRect{10, 40, 300, 420}));
    EXPECT_EQ(full[size_t(DefaultWindow::Inspector)], (WindowRect{10, 470, 330, 460}));
    EXPECT_EQ(full[size_t(DefaultWindow::Assets)], (WindowRect{350, 850, 1220, 220}));
    EXPECT_EQ(full[size_t(DefaultWindow::RenderSettings)], (WindowRect{1590, 40, 320, 560}));
    EXPECT_EQ(full[size_t(DefaultWindow::Statistics)], (WindowRect{1590, 750, 320, 320}));

    const auto tall = defaultWindowRects(1920, 1080, 48);
    EXPECT_EQ(tall[size_t(DefaultWindow::Hierarchy)].y, 58);
    EXPECT_EQ(tall[size_t(DefaultWindow::RenderSettings)].y, 58);
}

TEST(FitInside, MovesTheLeastAndShrinksOnlyWhatIsTooLarge) {
    const WindowRect display{0, 0, 1280, 720};
    struct Case {
        WindowRect in, out;
    };
    for (const Case& c : {
             Case{{600, 100, 330, 300}, {600, 100, 330, 300}},   // inside: kept
             Case{{1500, 40, 300, 420}, {980, 40, 300, 420}},    // past the right edge
             Case{{-50, -20, 300, 200}, {0, 0, 300, 200}},       // past the top left
             Case{{200, 100, 1400, 900}, {0, 0, 1280, 720}},     // larger than the display
             Case{{100, 600, 1400, 100}, {0, 600, 1280, 100}},   // too wide only
         }) {
        SCOPED_TRACE(describe(c.in));
        EXPECT_EQ(fitInside(c.in, display), c.out) << describe(fitInside(c.in, display));
    }
}

}  // namespace
}  // namespace zv
