// The window's geometry as pure functions: the parts' rectangles at every
// size, fitting a screen, and whether a kept place is restored.

#include "ui/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

// Rectangles told as x,y wxh when a case fails.
void PrintTo(const QRect &rect, std::ostream *out)
{
    *out << rect.x() << ',' << rect.y() << ' ' << rect.width() << 'x' << rect.height();
}

// The parts' rectangles: the design's at the design size; a larger window
// gives its extra height to both grids in the design's proportion and its
// extra width to the channel grid; a smaller one takes height from the
// grids only; the panel and the status bar stay at the bottom, whole.
TEST(WindowGeometry, PartsAtEverySize)
{
    const struct {
        const char *name;
        QSize size;
        geometry::Layout layout;
    } cases[] = {
        {"design", {366, 446}, {{0, 0, 366, 137}, {0, 144, 366, 241}, {0, 384, 366, 62}, {1, 42, 364, 19}}},
        {"taller by 378", {366, 824}, {{0, 0, 366, 274}, {0, 281, 366, 482}, {0, 762, 366, 62}, {1, 42, 364, 19}}},
        {"wider by 300", {666, 446}, {{0, 0, 666, 137}, {0, 144, 666, 241}, {0, 384, 666, 62}, {1, 42, 664, 19}}},
        {"the minimum", {366, 240}, {{0, 0, 366, 63}, {0, 70, 366, 109}, {0, 178, 366, 62}, {1, 42, 364, 19}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const geometry::Layout layout = geometry::layoutFor(c.size);
        EXPECT_EQ(layout.grid1, c.layout.grid1);
        EXPECT_EQ(layout.grid2, c.layout.grid2);
        EXPECT_EQ(layout.panel, c.layout.panel);
        EXPECT_EQ(layout.status, c.layout.status);
        // Nothing overlaps and nothing is cut off at the bottom.
        EXPECT_LT(layout.grid1.bottom(), layout.grid2.top());
        EXPECT_LE(layout.grid2.bottom(), layout.panel.top());
        EXPECT_EQ(layout.panel.bottom(), c.size.height() - 1);
    }
    EXPECT_EQ(geometry::layoutFor(geometry::designSize()).grid2, geometry::kGrid2Rect);
}

// Placed on a 1366x768 screen at scale factors 1, 1.5 and 2 (a screen of
// 1366x768, 911x512 and 683x384 logical pixels), with a window manager's
// frame and without one, the window and its frame lie wholly on the
// screen; where the design fits it is kept.
TEST(WindowPlacement, FitsA1366x768ScreenAtEveryScaleFactor)
{
    const QRect design(QPoint(192, 114), geometry::designSize());
    const struct {
        double scale;
        QMargins frame;
    } cases[] = {{1, {}}, {1, {1, 23, 1, 1}}, {1.5, {}}, {1.5, {1, 23, 1, 1}}, {2, {}}, {2, {4, 30, 4, 4}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", frame top " << c.frame.top());
        const QRect screen(0, 0, int(std::ceil(1366 / c.scale)), int(std::ceil(768 / c.scale)));
        const QRect placed = geometry::fittedOnScreen(design, screen, c.frame);
        EXPECT_TRUE(screen.contains(placed.marginsAdded(c.frame)))
            << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
        EXPECT_GE(placed.width(), geometry::minimumClientSize().width());
        EXPECT_GE(placed.height(), geometry::minimumClientSize().height());
        if (screen.contains(design.marginsAdded(c.frame))) {
            EXPECT_EQ(placed, design) << "the design's place where it fits";
        } else if (screen.height() - c.frame.top() - c.frame.bottom() >= design.height()) {
            EXPECT_EQ(placed.size(), design.size()) << "moved, not shrunk, where the design's size fits";
        }
    }
    EXPECT_EQ(geometry::fittedOnScreen(design, QRect(0, 0, 1366, 768), {}), design);
}

// A place kept from an earlier run is restored when enough of it lies on a
// screen to take hold of the window; one off every screen is not.
TEST(WindowPlace, AKeptPlaceOffEveryScreenIsNotRestored)
{
    const QRect screen(0, 0, 1366, 768), second(1366, 0, 1920, 1080);
    const struct {
        const char *name;
        QRect saved;
        bool restored;
    } cases[] = {
        {"on the screen", {100, 100, 400, 450}, true},
        {"partly off, enough to take hold", {1300, 700, 400, 450}, true},
        {"off to the right", {3400, 100, 400, 450}, false},
        {"above every screen", {100, -600, 400, 450}, false},
        {"on the second screen", {2000, 300, 400, 450}, true},
        {"a sliver on the screen", {-380, 100, 400, 450}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(geometry::placeReachable(c.saved, {screen, second}), c.restored);
    }
}
