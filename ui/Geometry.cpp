#include "ui/Geometry.h"

#include <algorithm>

namespace geometry {
namespace {

// The design's client area, in pixels.
constexpr int kClientWidth = 366;
constexpr int kClientHeight = 446;
constexpr int kGrid1Height = 137;
constexpr int kPanelHeight = 62;
constexpr int kStatusHeight = 19;
// The smallest client height: each grid keeps its titles and two rows.
constexpr int kMinClientHeight = 240;
// A kept column width is taken only between these.
constexpr int kMinColumnWidth = 16;
constexpr int kMaxColumnWidth = 2000;
// Enough of a window on a screen to take hold of it.
constexpr int kReachable = 48;

} // namespace

QSize designSize()
{
    return {kClientWidth, kClientHeight};
}

QSize minimumClientSize()
{
    return {kClientWidth, kMinClientHeight};
}

Layout layoutFor(QSize size)
{
    // Height beyond the design (or missing from it) is shared by the grids
    // in the design's proportion; the panel keeps its height.
    const int extra = size.height() - kClientHeight;
    const int grid1Height = kGrid1Height + extra * kGrid1Height / (kGrid1Height + kGrid2Rect.height());
    const int grid2Top = grid1Height + (kGrid2Rect.top() - kGrid1Height);
    const int grid2Bottom = size.height() - (kClientHeight - kGrid2Rect.bottom());
    Layout layout;
    layout.grid1 = QRect(0, 0, size.width(), grid1Height);
    layout.grid2 = QRect(kGrid2Rect.left(), grid2Top, kGrid2Rect.width() + size.width() - kClientWidth,
                         grid2Bottom - grid2Top + 1);
    layout.panel = QRect(0, size.height() - kPanelHeight, size.width(), kPanelHeight);
    layout.status = QRect(1, kPanelHeight - kStatusHeight - 1, size.width() - 2, kStatusHeight);
    return layout;
}

QRect fittedOnScreen(const QRect &wanted, const QRect &available, const QMargins &frame)
{
    const QSize minimum = minimumClientSize();
    const int roomWidth = available.width() - frame.left() - frame.right();
    const int roomHeight = available.height() - frame.top() - frame.bottom();
    const int width = std::max(minimum.width(), std::min(wanted.width(), roomWidth));
    const int height = std::max(minimum.height(), std::min(wanted.height(), roomHeight));
    const int left = available.left() + frame.left();
    const int top = available.top() + frame.top();
    const int x = std::max(left, std::min(wanted.x(), available.right() + 1 - frame.right() - width));
    const int y = std::max(top, std::min(wanted.y(), available.bottom() + 1 - frame.bottom() - height));
    return {x, y, width, height};
}

bool placeReachable(const QRect &saved, const QList<QRect> &screens)
{
    // Enough of the window on a screen to take hold of it; fitting it on
    // the screen then brings the rest in.
    return std::any_of(screens.begin(), screens.end(), [&](const QRect &screen) {
        const QRect shown = screen.intersected(saved);
        return shown.width() >= kReachable && shown.height() >= kReachable;
    });
}

bool columnWidthTaken(int width)
{
    return width >= kMinColumnWidth && width <= kMaxColumnWidth;
}

} // namespace geometry
