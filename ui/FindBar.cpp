/*
 * Searches the rows of one grid for the typed text and moves the grid's current cell to the match.
 * Typing looks from the current row itself, so a longer text can stay on the row already found;
 * the keys caught in eventFilter ask for the next or previous match instead. A search ends in
 * showResult, or, if it throws, goes out as failed and leaves the result shown before.
 */
#include "ui/FindBar.h"

#include "ui/DbGrid.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

FindBar::FindBar(DbGrid *grid, const QString &field, QWidget *parent) : QFrame(parent), grid_(grid), field_(field)
{
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(new QLabel(QStringLiteral("Найти:"), this));
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("FindEdit"));
    edit_->setToolTip(QStringLiteral("Enter, F3 — следующий; Shift+F3 — предыдущий; Esc — закрыть"));
    layout->addWidget(edit_, 1);
    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("FindResult"));
    layout->addWidget(result_);
    edit_->installEventFilter(this);
    grid_->installEventFilter(this);
    // textEdited comes from the user's typing, not from setText, so code that fills the field
    // starts no search.
    connect(edit_, &QLineEdit::textEdited, this, [this] { find(ops::FindDirection::Forward, true); });
    hide();
}

QString FindBar::notFoundText()
{
    return QStringLiteral("Не найдено");
}

void FindBar::open()
{
    place();
    show();
    raise();
    edit_->setFocus(Qt::ShortcutFocusReason);
    edit_->selectAll();
}

void FindBar::place()
{
    // The grid's geometry is in its parent's coordinates, so the bar must have the same parent to
    // lie over it.
    const QRect area = grid_->geometry();
    const int height = sizeHint().height();
    // QRect's bottom is its last row of pixels, hence the 1: a grid at 0 and 137 high with a bar
    // 30 high gives 136 + 1 - 30 = 107.
    setGeometry(area.left(), area.bottom() + 1 - height, area.width(), height);
}

void FindBar::close()
{
    hide();
    grid_->setFocus(Qt::OtherFocusReason);
}

void FindBar::find(ops::FindDirection direction, bool includeCurrent)
{
    TableModel *model = grid_->tableModel();
    if (edit_->text().isEmpty()) {
        showResult(true);
        return;
    }
    std::optional<int> row;
    try {
        // Without a current cell the row is -1, and the search starts from row 0.
        row = ops::findRow(model->table(), field_, edit_->text(), std::max(0, grid_->currentIndex().row()), direction,
                           includeCurrent);
    } catch (...) {
        emit failed(std::current_exception());
        return;
    }
    showResult(row.has_value());
    if (row) {
        const int column = std::max(0, grid_->currentIndex().column());
        grid_->setCurrentIndex(model->index(*row, column));
        grid_->scrollTo(grid_->currentIndex());
    }
}

void FindBar::showResult(bool found)
{
    notFound_ = !found;
    result_->setText(found ? QString() : notFoundText());
    QPalette palette = edit_->palette();
    palette.setColor(QPalette::Base, found ? QPalette().color(QPalette::Base) : QColor(0xff, 0xd0, 0xd0));
    edit_->setPalette(palette);
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    // No layout ties the bar to the grid, so it is put back whenever the grid moves or changes
    // size.
    if (watched == grid_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move) && isVisible())
        place();
    if (watched != edit_ || event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool shift = key->modifiers() & Qt::ShiftModifier;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F3:
        find(shift ? ops::FindDirection::Backward : ops::FindDirection::Forward, false);
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    default:
        return QFrame::eventFilter(watched, event);
    }
}
