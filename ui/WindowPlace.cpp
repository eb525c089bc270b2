#include "ui/WindowPlace.h"

#include "operations/Settings.h"
#include "store/Failure.h"
#include "ui/DbGrid.h"
#include "ui/Geometry.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QWidget>

void WindowPlace::restore()
{
    if (const std::optional<QRect> place = ops::savedWindowPlace()) {
        QList<QRect> screens;
        for (const QScreen *screen : QGuiApplication::screens())
            screens << screen->availableGeometry();
        const QSize size = place->size().expandedTo(geometry::minimumClientSize());
        if (geometry::placeReachable(*place, screens))
            window_.setGeometry(QRect(place->topLeft(), size));
        else
            window_.resize(size);
    }
    // The number columns keep the widths the user gave them; the name
    // columns take what is left.
    for (const auto &[grid, key] : columns_) {
        const QList<int> widths = ops::savedColumnWidths(key);
        for (int column = 0; column < widths.size() && column < grid->model()->columnCount(); ++column)
            if (grid->horizontalHeader()->sectionResizeMode(column) != QHeaderView::Stretch
                && geometry::columnWidthTaken(widths[column]))
                grid->setColumnWidth(column, widths[column]);
    }
}

void WindowPlace::keep()
{
    try {
        ops::saveWindowPlace(window_.geometry());
        for (const auto &[grid, key] : columns_) {
            QList<int> widths;
            for (int column = 0; column < grid->model()->columnCount(); ++column)
                widths << grid->columnWidth(column);
            ops::saveColumnWidths(key, widths);
        }
    } catch (const store::Failure &) {
        // Settings that cannot be written were told of when the program
        // first tried (the dialogs' folder); the window closes all the same
        // and opens at its design place next time.
    }
}

void WindowPlace::fitOnScreen()
{
    const QScreen *screen = window_.screen();
    if (!screen)
        return;
    // Until the window manager has framed the window its frame is unknown:
    // a usual one is allowed for.
    const QRect inner = window_.geometry(), outer = window_.frameGeometry();
    QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                   outer.bottom() - inner.bottom());
    if (frame.isNull())
        frame = geometry::kAssumedFrame;
    const QRect fitted = geometry::fittedOnScreen(inner, screen->availableGeometry(), frame);
    if (fitted != inner)
        window_.setGeometry(fitted);
}
