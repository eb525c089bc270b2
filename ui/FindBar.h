#pragma once
// The find field of a grid: a line over the lower part of the grid, so that
// the window's parts keep their places. Return and F3 go to the next match,
// Shift+F3 to the previous one, Esc closes it; typing looks from the
// current row on. A text that matches nothing is shown as such.

#include <QFrame>

#include "operations/Find.h"

class DbGrid;
class QLabel;
class QLineEdit;

class FindBar : public QFrame {
    Q_OBJECT
public:
    // Finds in `grid`'s rows by `field`.
    FindBar(DbGrid *grid, const QString &field, QWidget *parent);

    // Shows the field over the grid's lower part, with the focus.
    void open();
    QLineEdit *edit() const { return edit_; }
    // Whether the last search found nothing.
    bool notFound() const { return notFound_; }
    static QString notFoundText();

signals:
    // A search failed (the table could not be read): for the window's guard.
    void failed(const std::exception_ptr &error);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void find(ops::FindDirection direction, bool includeCurrent);
    void place();
    void close();
    void showResult(bool found);

    DbGrid *grid_;
    QString field_;
    QLineEdit *edit_;
    QLabel *result_;
    bool notFound_ = false;
};
