#pragma once
// The context menu of "Пронумеровать": the other ways of numbering, beside
// its plain click (1, 2, 3, ...). It opens on a right click, and on the Menu
// key or Shift+F10 while the button has the focus.

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class QAction;
class QMenu;
class QPoint;
class QPushButton;

class NumberingMenu : public QObject {
    Q_OBJECT
public:
    // `highest` tells the highest channel number now given, for the
    // caption of "continue after the last number".
    NumberingMenu(QPushButton *button, std::function<std::int64_t()> highest);

    QMenu *menu() const { return menu_; }
    QAction *fromOne;
    QAction *fromNumber;
    QAction *continueAfterLast;
    QAction *fromEarlierList;
    QAction *help; // the help window, as F1 opens it

    // Shows the menu at `globalPos`, its captions brought up to date; from
    // the keyboard, with its first choice active.
    void open(const QPoint &globalPos, bool byKeyboard);

    static QString continueCaption(std::int64_t highest);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPushButton *button_;
    QMenu *menu_;
    std::function<std::int64_t()> highest_;
};
