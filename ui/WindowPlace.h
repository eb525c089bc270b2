#pragma once
// The window's place on the screen and its grids' column widths: kept in
// the settings on closing, restored when the window is made, and the
// window fitted on its screen when first shown.

#include <QString>

#include <array>
#include <utility>

class DbGrid;
class QWidget;

class WindowPlace {
public:
    // The grids whose column widths are kept, with their settings' names.
    using KeptColumns = std::array<std::pair<DbGrid *, QString>, 2>;
    WindowPlace(QWidget &window, KeptColumns columns) : window_(window), columns_(std::move(columns)) {}

    void restore();
    void keep();
    // Moves the window, then makes it smaller, so that it lies wholly on
    // its screen.
    void fitOnScreen();

private:
    QWidget &window_;
    KeptColumns columns_;
};
