#pragma once
// A data-aware grid over a TableModel: the grid's current row and the
// table's current record are one. It has an indicator column (the vertical
// header), column titles, resizable and movable columns and editing in
// place; Ctrl+Del and Ins ask for a row to be deleted or inserted. Rows have
// a fixed height, so a grid of many rows opens and scrolls at once.

#include "ui/TableModel.h"

#include <QTableView>

class DbGrid : public QTableView {
    Q_OBJECT
public:
    explicit DbGrid(QWidget *parent = nullptr);

    void setTableModel(TableModel *model);
    TableModel *tableModel() const { return model_; }
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }
    // Closes an open in-place editor without writing what was typed.
    void discardEdit();
    // Whether the keyboard focus is in the grid (its in-place editor
    // included): only then does its current cell look focused.
    bool showsFocus() const { return showsFocus_; }
    // The column that takes the width the other columns leave: a name
    // column gains what the grid gains as the window grows.
    void setStretchColumn(int column);
    // What hovering over the cell `index` shows: its whole text when the
    // cell is too narrow for it, else the cell's own tooltip, if any.
    QString toolTipFor(const QModelIndex &index) const;

signals:
    // The left mouse button came up over a data cell, after going down on
    // another cell or on a cell that was not current (a click on the
    // current cell opens the editor instead).
    void cellClicked(const QModelIndex &index);
    // Return or Enter on a data cell, outside the in-place editor.
    void returnPressed(const QModelIndex &index);
    void deleteRequested();
    void insertRequested();
    // Esc outside the in-place editor: drop the row being inserted or edited.
    void cancelRequested();
    // The keyboard focus went from this grid to another part of the window:
    // the user has moved off the grid's row.
    void left();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void paintEvent(QPaintEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void followTable();
    void focusMoved(QWidget *from, QWidget *to);
    void showFocus(bool focused);

    TableModel *model_ = nullptr;
    int stretchColumn_ = -1;
    QPersistentModelIndex pressed_;
    bool pressedWasCurrent_ = false;
    bool following_ = false;
    bool showsFocus_ = true; // set to the truth at construction
};
