#include "ui/GridEdits.h"

#include "operations/ChannelOrder.h"
#include "operations/History.h"
#include "operations/Operations.h"
#include "store/Fields.h"
#include "ui/DbGrid.h"
#include "ui/Guard.h"
#include "ui/Prompts.h"
#include "ui/TableModel.h"

#include <QTimer>

GridEdits::GridEdits(Guard &guard, ops::Session &session, Prompts &prompts, DbGrid *satellites, DbGrid *channels)
    : guard_(guard), session_(session), prompts_(prompts), channels_(channels)
{
    // Any value typed is a change to undo; a number is also noted as typed.
    guard_.on(channels->tableModel(), &TableModel::edited, [this](const QString &field) {
        if (field != store::field::ChNo)
            return;
        ops::numberTyped(session_);
        askToShift();
    });
    for (DbGrid *grid : {satellites, channels}) {
        grid->tableModel()->setErrorHandler([this, grid](const std::exception_ptr &error) {
            guard_.showError(error);
            refocusAfterMessage(grid);
        });
        guard_.on(grid, &DbGrid::deleteRequested, [this, grid] { deleteRecord(grid); });
        // An empty row to type into, shown above the current one; it is
        // stored only if something is typed into it before the user moves
        // off it.
        guard_.on(grid, &DbGrid::insertRequested, [grid] {
            grid->discardEdit();
            grid->tableModel()->table().insert();
        });
        guard_.on(grid, &DbGrid::cancelRequested, [grid] { grid->tableModel()->table().cancel(); });
        guard_.on(grid, &DbGrid::left, [grid] { grid->tableModel()->table().leaveEditMode(); });
    }
}

void GridEdits::deleteRecord(DbGrid *grid)
{
    TableModel *model = grid->tableModel();
    if (!model->hasRows() || !prompts_.deleteRecord())
        return;
    store::Table &table = model->table();
    if (grid == channels_ && table.state() != store::Table::State::Insert && !table.isNull(store::field::ID))
        ops::keepRowForUndo(session_, table.asInteger(store::field::ID));
    table.deleteRecord();
    if (grid == channels_)
        session_.unsavedNumbers = true; // the row is left out of the next save
}

void GridEdits::askToShift()
{
    if (!ops::numberTakenInView(session_))
        return;
    const bool shift =
        guard_.holdingChanges([this] { return prompts_.shiftFollowing(session_.table2.asText(store::field::ChNo)); });
    // The keys go on to the channel grid, not to whatever took the focus
    // when the box closed.
    QTimer::singleShot(0, channels_, [grid = channels_] { grid->setFocus(Qt::OtherFocusReason); });
    if (shift)
        ops::shiftFollowingChannels(session_);
}

void GridEdits::refocusAfterMessage(DbGrid *grid)
{
    const QModelIndex cell = grid->currentIndex();
    const int row = cell.row(), column = cell.column();
    // Once the editor that gave the value has gone.
    QTimer::singleShot(0, grid, [grid, row, column] {
        grid->setFocus(Qt::OtherFocusReason);
        const QModelIndex again = grid->model()->index(row, column);
        if (again.isValid())
            grid->setCurrentIndex(again);
    });
}
