#include "ui/NumberingMenu.h"

#include "operations/NumberingChoices.h"
#include "ui/Busy.h"
#include "ui/Desktop.h"
#include "ui/Unit1.h"

#include <QContextMenuEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include "chlist/Layout.h"

NumberingMenu::NumberingMenu(QPushButton *button, std::function<std::int64_t()> highest)
    : QObject(button), button_(button), menu_(new QMenu(button)), highest_(std::move(highest))
{
    menu_->setObjectName(QStringLiteral("NumberingMenu"));
    fromOne = menu_->addAction(QStringLiteral("Пронумеровать с 1"));
    fromNumber = menu_->addAction(QStringLiteral("Пронумеровать с номера…"));
    continueAfterLast = menu_->addAction(continueCaption(0));
    fromEarlierList = menu_->addAction(QStringLiteral("Взять номера из другого списка…"));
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
        if (e->reason() == QContextMenuEvent::Mouse)
            open(e->globalPos(), false);
        else
            open(button_->mapToGlobal(QPoint(0, button_->height())), true);
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto *e = static_cast<QKeyEvent *>(event);
        const bool shiftF10 = e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier;
        if (e->key() == Qt::Key_Menu || shiftF10) {
            open(button_->mapToGlobal(QPoint(0, button_->height())), true);
            return true;
        }
    }
    return false;
}

// --- the window's handlers for the menu's choices -------------------------

void TForm1::addNumberingMenu()
{
    NumberingMenu1 = new NumberingMenu(Button2, [this] { return ops::highestChannelNumber(session_); });
    connect(NumberingMenu1->fromOne, &QAction::triggered, this, [this] { guardedCall([this] { Button2Click(); }); });
    connect(NumberingMenu1->fromNumber, &QAction::triggered, this,
            [this] { guardedCall([this] { NumberFromClick(); }); });
    connect(NumberingMenu1->continueAfterLast, &QAction::triggered, this,
            [this] { guardedCall([this] { ContinueNumberingClick(); }); });
    connect(NumberingMenu1->fromEarlierList, &QAction::triggered, this,
            [this] { guardedCall([this] { NumbersFromListClick(); }); });
    OpenDialog2 = new QFileDialog(this);
    OpenDialog2->setObjectName(QStringLiteral("OpenDialog2"));
    OpenDialog2->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog2->setFileMode(QFileDialog::ExistingFile);
    OpenDialog2->setWindowTitle(QStringLiteral("Прежний список каналов"));
}

void TForm1::NumberFromClick()
{
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("StartNumberDialog"));
    dialog.setWindowTitle(applicationTitle());
    dialog.setLabelText(QStringLiteral("Пронумеровать показанные каналы, начиная с номера (1–%1):")
                            .arg(chlist::kMaxChannelNumber));
    dialog.setInputMode(QInputDialog::IntInput);
    dialog.setIntRange(1, chlist::kMaxChannelNumber);
    dialog.setIntValue(lastStartNumber_);
    if (dialog.exec() != QDialog::Accepted)
        return;
    lastStartNumber_ = dialog.intValue();
    BusyFeedback busy(this, QStringLiteral("Нумерация каналов…"), {model1_, model2_});
    ops::numberChannelsFrom(session_, lastStartNumber_);
}

void TForm1::ContinueNumberingClick()
{
    BusyFeedback busy(this, QStringLiteral("Нумерация каналов…"), {model1_, model2_});
    ops::continueNumbering(session_);
}

void TForm1::NumbersFromListClick()
{
    // The channel table must be there before a file is asked for: the
    // closed-table error, as Numbering gives it, without moving the view.
    if (!session_.table2.isOpen())
        session_.table2.first();
    desktop::prepareDialog(*OpenDialog2);
    const std::optional<QString> fileName = runFileDialog(*OpenDialog2);
    if (!fileName)
        return;
    desktop::rememberFolder(*fileName);
    ops::EarlierNumbers result;
    {
        BusyFeedback busy(this, QStringLiteral("Номера из прежнего списка…"), {model1_, model2_});
        result = ops::numberFromEarlierList(session_, *fileName, {}, busy.progress());
    }
    syncWithSession();
    QMessageBox box(QMessageBox::Information, applicationTitle(), ops::earlierNumbersText(result, *fileName),
                    QMessageBox::Ok, this);
    box.exec();
}

bool TForm1::saveDespiteDuplicates()
{
    const std::vector<ops::DuplicateNumber> duplicates = ops::findDuplicateNumbers(session_);
    if (duplicates.empty())
        return true;
    QMessageBox box(QMessageBox::Warning, applicationTitle(),
                    ops::duplicateNumbersText(duplicates) + QStringLiteral("\n\nСохранить всё равно?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
