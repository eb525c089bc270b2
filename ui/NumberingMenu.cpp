/*
 * Puts a context menu on a push button and opens it from an event filter, so the button itself
 * needs no subclass. The constructor builds the menu and its actions once; eventFilter() turns a
 * right click or a key into open(), which asks the `highest` callback for a number and refreshes
 * one caption before the menu pops up. Nothing here reacts to a choice: the actions are public for
 * other code to connect.
 */
#include "ui/NumberingMenu.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>

// The button is the parent of this object and of the menu, so both are deleted with it.
NumberingMenu::NumberingMenu(QPushButton *button, std::function<std::int64_t()> highest)
    : QObject(button), button_(button), menu_(new QMenu(button)), highest_(std::move(highest))
{
    menu_->setObjectName(QStringLiteral("NumberingMenu"));
    fromOne = menu_->addAction(QStringLiteral("Пронумеровать с 1"));
    fromNumber = menu_->addAction(QStringLiteral("Пронумеровать с номера…"));
    continueAfterLast = menu_->addAction(continueCaption(0));
    fromEarlierList = menu_->addAction(QStringLiteral("Взять номера из другого списка…"));
    menu_->addSeparator();
    help = menu_->addAction(QStringLiteral("Справка\tF1"));
    button_->setToolTip(QStringLiteral("Нумерует показанные каналы 1, 2, 3, … по названию.\n"
                                       "Другие способы нумерации — в контекстном меню этой кнопки "
                                       "(правая кнопка мыши, клавиша Menu или Shift+F10)."));
    button_->installEventFilter(this);
}

QString NumberingMenu::continueCaption(std::int64_t highest)
{
    return QStringLiteral("Продолжить после последнего номера (%1)").arg(highest);
}

void NumberingMenu::open(const QPoint &globalPos, bool byKeyboard)
{
    // The menu may already be up: the Menu key gives a key press and then
    // a context-menu event from the window system.
    if (menu_->isVisible())
        return;
    // Stays 0 when no callback was given or the callback throws; the menu opens either way, and no
    // exception leaves the event handler.
    std::int64_t highest = 0;
    try {
        highest = highest_ ? highest_() : 0;
    } catch (...) {
        // The tables cannot be read now: the choice itself will tell why.
    }
    continueAfterLast->setText(continueCaption(highest));
    menu_->popup(globalPos);
    // Opened from the keyboard, the first choice is ready for Return.
    if (byKeyboard)
        menu_->setActiveAction(fromOne);
}

bool NumberingMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != button_)
        return false;
    if (event->type() == QEvent::ContextMenu) {
        auto *e = static_cast<QContextMenuEvent *>(event);
        // A mouse click opens the menu at the pointer. Any other reason opens it at the button's
        // lower left corner: for a button 30 pixels high, its point (0, 30) in screen coordinates.
        if (e->reason() == QContextMenuEvent::Mouse)
            open(e->globalPos(), false);
        else
            open(button_->mapToGlobal(QPoint(0, button_->height())), true);
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto *e = static_cast<QKeyEvent *>(event);
        // The modifiers must be exactly Shift, so Ctrl+Shift+F10 passes on to the button.
        const bool shiftF10 = e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier;
        if (e->key() == Qt::Key_Menu || shiftF10) {
            open(button_->mapToGlobal(QPoint(0, button_->height())), true);
            return true;
        }
    }
    return false;
}
