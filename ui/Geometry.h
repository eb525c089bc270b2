#pragma once
// The window's geometry as pure functions of sizes and rectangles: the
// design's client size and its parts' rectangles, how they grow and
// shrink with the window, and where a window fits on a screen.

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>

namespace geometry {

// The design's channel grid and buttons, in client pixels.
inline constexpr QRect kGrid2Rect(0, 144, 366, 241);
inline constexpr QRect kButton1Rect(16, 8, 97, 25);
inline constexpr QRect kButton2Rect(128, 8, 97, 25);
inline constexpr QRect kButton3Rect(240, 8, 113, 25);
// A window manager's frame, assumed until the real one is known: a title
// bar and thin borders.
inline constexpr QMargins kAssumedFrame(4, 30, 4, 4);

// The design's client size, and the smallest the window can be made: the
// buttons whole and each grid showing its titles and two rows.
QSize designSize();
QSize minimumClientSize();

// Where each part goes in a client area of `size`: the design's rectangles
// at the design size; larger, the satellite grid grows in height, the
// channel grid in width and height, and the panel stays at the bottom;
// smaller (down to the minimum), the grids give up height.
struct Layout {
    QRect grid1, grid2, panel, status;
    bool operator==(const Layout &) const = default;
};
Layout layoutFor(QSize size);

// The client rectangle for a window asked for at `wanted` so that, with
// its frame, it lies wholly inside `available`: moved first, then made
// smaller down to the minimum size.
QRect fittedOnScreen(const QRect &wanted, const QRect &available, const QMargins &frame);

// Whether enough of the place kept from the last run lies on one of
// `screens` (their available rectangles) to take hold of the window there:
// a place off every screen is not restored.
bool placeReachable(const QRect &saved, const QList<QRect> &screens);

// Whether a column width kept from the last run is one to take.
bool columnWidthTaken(int width);

} // namespace geometry
