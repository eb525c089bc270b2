#include "ui/DbGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace {

// Paints a row's note (TableModel::NoteRole) after its first value.
class NoteDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString note = index.data(TableModel::NoteRole).toString();
        if (!note.isEmpty())
            option->text += note;
    }
};

} // namespace

DbGrid::DbGrid(QWidget *parent) : QTableView(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::AnyKeyPressed
                    | QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setItemDelegate(new NoteDelegate(this));

    QHeaderView *rows = verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(fontMetrics().height() + 4);
    rows->setMinimumSectionSize(fontMetrics().height() + 4);
    rows->setFixedWidth(12);
    rows->setDefaultAlignment(Qt::AlignCenter);
    rows->setSectionsClickable(false);

    QHeaderView *columns = horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setSectionsMovable(true);
    columns->setHighlightSections(false);
    columns->setSectionsClickable(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    connect(qApp, &QApplication::focusChanged, this, &DbGrid::focusMoved);
    showFocus(false);
}

void DbGrid::focusMoved(QWidget *from, QWidget *to)
{
    // Focus that moves inside the grid (into its in-place editor and back)
    // does not leave the row; neither does the whole window losing focus.
    auto inside = [this](QWidget *w) { return w && (w == this || isAncestorOf(w)); };
    if (inside(from) && to && !inside(to))
        emit left();
    // A message box taking the keyboard for a while leaves the window's
    // focus where it was: the grid still looks focused behind it.
    if (to && to->window() == window())
        showFocus(inside(to));
}

void DbGrid::showFocus(bool focused)
{
    if (showsFocus_ == focused)
        return;
    showsFocus_ = focused;
    // The focused grid's current cell in the highlight colour, the other
    // grid's in a quiet grey, whether the window is active or not.
    QPalette colours = QApplication::palette(this);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        if (focused) {
            colours.setColor(group, QPalette::Highlight, colours.color(QPalette::Active, QPalette::Highlight));
            colours.setColor(group, QPalette::HighlightedText,
                             colours.color(QPalette::Active, QPalette::HighlightedText));
        } else {
            colours.setColor(group, QPalette::Highlight, colours.color(QPalette::Active, QPalette::Midlight));
            colours.setColor(group, QPalette::HighlightedText, colours.color(QPalette::Active, QPalette::Text));
        }
    }
    setPalette(colours);
    viewport()->update();
}

void DbGrid::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    if (!showsFocus_)
        return;
    // The focused grid is framed, and so is its current cell.
    QPainter painter(viewport());
    const QColor mark = palette().color(QPalette::Active, QPalette::Highlight);
    painter.setPen(QPen(mark, 2));
    painter.drawRect(viewport()->rect().adjusted(1, 1, -1, -1));
    const QModelIndex current = currentIndex();
    if (current.isValid() && !isEditing()) {
        painter.setPen(QPen(mark.darker(160), 2));
        painter.drawRect(visualRect(current).adjusted(1, 1, -1, -1));
    }
}

void DbGrid::setStretchColumn(int column)
{
    stretchColumn_ = column;
    horizontalHeader()->setSectionResizeMode(column, QHeaderView::Stretch);
}

QString DbGrid::toolTipFor(const QModelIndex &index) const
{
    if (!index.isValid())
        return QString();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    if (itemDelegateForIndex(index)->sizeHint(option, index).width() > option.rect.width()) {
        const QString whole = index.data(Qt::DisplayRole).toString() + index.data(TableModel::NoteRole).toString();
        if (!whole.isEmpty())
            return whole;
    }
    return index.data(Qt::ToolTipRole).toString();
}

bool DbGrid::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QTableView::viewportEvent(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex index = indexAt(help->pos());
    const QString tip = toolTipFor(index);
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(index));
    return true;
}

void DbGrid::setTableModel(TableModel *model)
{
    model_ = model;
    setModel(model);
    connect(model, &TableModel::synced, this, &DbGrid::followTable);
    // A reset of the model lays the header's sections out afresh, each
    // resized by hand again: the stretching column is set once more.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        if (stretchColumn_ >= 0)
            horizontalHeader()->setSectionResizeMode(stretchColumn_, QHeaderView::Stretch);
    });
    followTable();
}

void DbGrid::followTable()
{
    if (!model_)
        return;
    const int row = std::max(0, model_->currentRow());
    const int column = std::max(0, currentIndex().column());
    following_ = true;
    setCurrentIndex(model_->index(row, column));
    following_ = false;
}

void DbGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (following_ || !model_ || !current.isValid() || current.row() == previous.row() || !model_->hasRows())
        return;
    // The grid's row and the table's record move together. Errors here
    // (posting a pending edit) go where the model reports them.
    model_->moveTable(current.row());
}

void DbGrid::discardEdit()
{
    if (!isEditing())
        return;
    if (QWidget *editor = indexWidget(currentIndex()))
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void DbGrid::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    pressed_ = index;
    pressedWasCurrent_ = index.isValid() && index == currentIndex();
    QTableView::mousePressEvent(event);
}

void DbGrid::mouseReleaseEvent(QMouseEvent *event)
{
    // The left button coming up over a data cell is a click on that cell,
    // wherever in the cells it went down, except when it went down and came
    // up on the cell that was already current: that opens the in-place
    // editor instead; the blank row of a closed table has nothing to edit,
    // so every click on it is a click. Releases over the titles, the
    // indicator column, at the end of a column resize or inside the editor
    // go to those widgets and never arrive here.
    const QModelIndex index = indexAt(event->position().toPoint());
    const bool opensEditor = index == pressed_ && pressedWasCurrent_ && model_ && model_->hasRows();
    const bool click = event->button() == Qt::LeftButton && index.isValid() && !opensEditor;
    pressed_ = QModelIndex();
    QTableView::mouseReleaseEvent(event);
    if (!click)
        return;
    if (currentIndex() != index)
        setCurrentIndex(index); // the row under the pointer is the one chosen
    emit cellClicked(index);
}

void DbGrid::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
        emit deleteRequested();
        return;
    }
    if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
        emit insertRequested();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !isEditing()) {
        if (currentIndex().isValid())
            emit returnPressed(currentIndex());
        return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && !isEditing()) {
        emit cancelRequested();
        return;
    }
    QTableView::keyPressEvent(event);
}
