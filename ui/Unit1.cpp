#include "ui/Unit1.h"

#include "operations/ChannelOrder.h"
#include "operations/Message.h"
#include "operations/NumberingChoices.h"
#include "operations/Operations.h"
#include "operations/Settings.h"
#include "store/Database.h"
#include "store/Fields.h"
#include "ui/Busy.h"
#include "ui/DbGrid.h"
#include "ui/Desktop.h"
#include "ui/FindBar.h"
#include "ui/Geometry.h"
#include "ui/GridEdits.h"
#include "ui/ListFiles.h"
#include "ui/NumberingMenu.h"
#include "ui/StatusLabel.h"
#include "ui/TableModel.h"
#include "ui/Title.h"
#include "ui/WindowPlace.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>

#include <utility>

namespace {

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption, QRect geometry)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    // Return (and Enter) on the focused button presses it, as Space does.
    button->setAutoDefault(true);
    return button;
}

// The number a channel row without one shows in grey: what its record had
// in the file, kept by the save unless the user drops it. The record is
// read only for the rows painted without a number.
TableModel::Shadow fileNumberShadow(ops::Session &session)
{
    const auto id = std::size_t(session.table2.def().fieldIndex(store::field::ID));
    return [&session, id](const std::vector<QVariant> &row) {
        if (row[id].isNull())
            return QString();
        const std::int64_t rowId = row[id].toLongLong();
        try {
            const std::optional<store::Table::RowImage> image = session.table2.imageById(rowId);
            const std::optional<std::uint16_t> number =
                image && image->blob ? ops::fileNumberLeft(session, rowId, false, *image->blob) : std::nullopt;
            return number ? QString::number(*number) : QString();
        } catch (...) {
            // A row that cannot be read shows no number; the next action
            // that needs the table tells why.
            return QString();
        }
    };
}

} // namespace

TForm1::TForm1(QWidget *parent)
    : QWidget(parent), prompts_(this), guard_(this, session_, prompts_, [this] { syncWithSession(); })
{
    buildWindow();
    buildGrids();
    buildPanel();
    files_ = std::make_unique<ListFiles>(ListFiles::Window{this, session_, prompts_, StatusPanel, DBGrid2, model1_,
                                                           model2_, guard_, [this] { return mayDropNumbers(); },
                                                           [this] { syncWithSession(); }});
    place_ =
        std::make_unique<WindowPlace>(*this, WindowPlace::KeptColumns{std::pair{DBGrid1, QStringLiteral("satellites")},
                                                                      std::pair{DBGrid2, QStringLiteral("channels")}});
    edits_ = std::make_unique<GridEdits>(guard_, session_, prompts_, DBGrid1, DBGrid2);
    wire();
    addMenusAndShortcuts();
    place_->restore();
    desktop::addHabits(*this, {Button1, Button3, StatusPanel, [this](const QString &fileName) { openFile(fileName); }});
}

TForm1::~TForm1() = default;

// The window itself, at its design place and size.
void TForm1::buildWindow()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Velmora numerate util"));
    QFont font(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11); // "MS Sans Serif" at height -11
    setFont(font);
    move(192, 114);
    resize(geometry::designSize());
    setMinimumSize(geometry::minimumClientSize());
}

// Both grids over their tables' models.
void TForm1::buildGrids()
{
    model1_ = new TableModel(
        session_.table1,
        {{store::field::SatName, QStringLiteral("Спутник")}, {store::field::SatNo, QStringLiteral("Позиция")}}, this);
    model2_ = new TableModel(
        session_.table2,
        {{store::field::ChNo, QStringLiteral("№ канала")}, {store::field::ChName, QStringLiteral("Название канала")}},
        this);
    DBGrid1 = new DbGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setTableModel(model1_);
    DBGrid1->setColumnWidth(0, 200);
    DBGrid1->setColumnWidth(1, 64);
    DBGrid1->setStretchColumn(0);

    DBGrid2 = new DbGrid(this);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    DBGrid2->setTableModel(model2_);
    DBGrid2->setGeometry(geometry::kGrid2Rect);
    DBGrid2->setColumnWidth(0, 76);
    DBGrid2->setColumnWidth(1, 208);
    DBGrid2->setStretchColumn(1);
    model2_->setShadow(
        0, fileNumberShadow(session_),
        QStringLiteral("Номер из файла: канал ещё не пронумерован здесь. При сохранении этот номер можно оставить "
                       "или снять"));
    DBGrid2->setVisible(false);
    DBGrid2->horizontalHeader()->setSortIndicatorShown(true);
    DBGrid2->horizontalHeader()->setSectionsClickable(true);
}

// The panel with the three buttons and the status bar, and the tab order.
void TForm1::buildPanel()
{
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Button1 = makeButton(Panel1, "Button1", QStringLiteral("Открыть chlist"), geometry::kButton1Rect);
    Button2 = makeButton(Panel1, "Button2", QStringLiteral("Пронумеровать"), geometry::kButton2Rect);
    Button3 = makeButton(Panel1, "Button3", QStringLiteral("Сохранить chlist"), geometry::kButton3Rect);
    StatusBar1 = new QStatusBar(Panel1);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusPanel = new StatusLabel(session_.status, StatusBar1);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    StatusBar1->addWidget(StatusPanel, 1);

    setTabOrder(DBGrid1, DBGrid2);
    setTabOrder(DBGrid2, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);

    // Each button names its shortcut.
    Button1->setToolTip(QStringLiteral("Открыть файл каналов (Ctrl+O). Правая кнопка мыши — недавние списки"));
    Button2->setToolTip(QStringLiteral("Пронумеровать показанные каналы по алфавиту. Правая кнопка мыши — "
                                       "другие способы нумерации; F1 — справка"));
    Button3->setToolTip(QStringLiteral("Сохранить файл каналов (Ctrl+S). Правая кнопка мыши — сохранить список "
                                       "как текст"));
}

// Each user action to its handler, every one guarded: what fails is shown
// in a message box and the window goes on.
void TForm1::wire()
{
    guard_.on(Button1, &QPushButton::clicked, [this] { Button1Click(); });
    guard_.on(Button2, &QPushButton::clicked, [this] { Button2Click(); });
    guard_.on(Button3, &QPushButton::clicked, [this] { Button3Click(); });
    guard_.on(DBGrid1, &DbGrid::cellClicked, [this](const QModelIndex &index) { DBGrid1CellClick(index); });
    // Return on a satellite row selects it as a click on it does; moving
    // with the arrow keys still selects nothing.
    guard_.on(DBGrid1, &DbGrid::returnPressed, [this](const QModelIndex &index) { DBGrid1CellClick(index); });
    guard_.on(DBGrid2->horizontalHeader(), &QHeaderView::sectionClicked,
              [this](int column) { DBGrid2TitleClick(column); });
}

// Button2's menu, Button1's and Button3's, the find fields and the
// shortcuts.
void TForm1::addMenusAndShortcuts()
{
    NumberingMenu1 = new NumberingMenu(Button2, [this] { return ops::highestChannelNumber(session_); });
    NumberingMenu1->setObjectName(QStringLiteral("NumberingMenu1"));
    guard_.on(NumberingMenu1->fromOne, &QAction::triggered, [this] { Button2Click(); });
    guard_.on(NumberingMenu1->fromNumber, &QAction::triggered, [this] { NumberFromClick(); });
    guard_.on(NumberingMenu1->continueAfterLast, &QAction::triggered, [this] { ContinueNumberingClick(); });
    guard_.on(NumberingMenu1->fromEarlierList, &QAction::triggered, [this] { NumbersFromListClick(); });
    guard_.on(NumberingMenu1->help, &QAction::triggered, [this] { HelpClick(); });

    Button1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Button1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { files_->showRecentMenu(Button1->mapToGlobal(at)); });
    auto *saveText = new QAction(QStringLiteral("Сохранить список как текст…"), Button3);
    saveText->setObjectName(QStringLiteral("SaveTextAction"));
    Button3->addAction(saveText);
    Button3->setContextMenuPolicy(Qt::ActionsContextMenu);
    guard_.on(saveText, &QAction::triggered, [this] { SaveTextClick(); });
    // Shift+F10 opens a button's menu as the Menu key does.
    for (QPushButton *button : {Button1, Button3}) {
        auto *keys = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), button, nullptr, nullptr, Qt::WidgetShortcut);
        connect(keys, &QShortcut::activated, this, [this, button] {
            const QPoint at = button->mapToGlobal(QPoint(0, button->height()));
            if (button == Button1)
                files_->showRecentMenu(at);
            else
                QMenu::exec(button->actions(), at, nullptr, button);
        });
    }

    FindBar1 = new FindBar(DBGrid1, store::field::SatName, this);
    FindBar1->setObjectName(QStringLiteral("FindBar1"));
    FindBar2 = new FindBar(DBGrid2, store::field::ChName, this);
    FindBar2->setObjectName(QStringLiteral("FindBar2"));
    for (FindBar *bar : {FindBar1, FindBar2})
        connect(bar, &FindBar::failed, this, [this](const std::exception_ptr &error) {
            guard_.showError(error);
            syncWithSession();
        });

    const auto add = [this](QWidget *parent, const QKeySequence &keys, const char *name, auto handler,
                            Qt::ShortcutContext context = Qt::WindowShortcut) {
        auto *shortcut = new QShortcut(keys, parent, nullptr, nullptr, context);
        shortcut->setObjectName(QLatin1String(name));
        guard_.on(shortcut, &QShortcut::activated, handler);
    };
    add(this, Qt::CTRL | Qt::Key_Z, "UndoShortcut", [this] { UndoClick(); });
    add(this, Qt::CTRL | Qt::Key_Y, "RedoShortcut", [this] { RedoClick(); });
    add(this, Qt::CTRL | Qt::SHIFT | Qt::Key_Z, "RedoShortcut2", [this] { RedoClick(); });
    add(this, Qt::CTRL | Qt::Key_F, "FindShortcut", [this] { FindClick(); });
    add(this, Qt::Key_F1, "HelpShortcut", [this] { HelpClick(); });
    // Moving a channel is the channel grid's own.
    add(
        DBGrid2, Qt::CTRL | Qt::Key_Up, "MoveUpShortcut", [this] { MoveClick(-1); }, Qt::WidgetShortcut);
    add(
        DBGrid2, Qt::CTRL | Qt::Key_Down, "MoveDownShortcut", [this] { MoveClick(+1); }, Qt::WidgetShortcut);
}

void TForm1::syncWithSession()
{
    // A note (a save that worked) is told in place of the status text until
    // there is something unsaved again (a selection or an Import clears it
    // too).
    if (session_.unsavedNumbers)
        StatusPanel->clearNote();
    StatusPanel->setStatus(session_.status);
    DBGrid2->setVisible(session_.channelGridVisible);
    if (!session_.channelGridVisible)
        FindBar2->hide();
    // The title of the column the channels are ordered by shows it.
    DBGrid2->horizontalHeader()->setSortIndicator(session_.table2.indexName() == store::index::ChNo ? 0 : 1,
                                                  Qt::AscendingOrder);
    // The channel grid first: its rows, read afresh where needed (a read
    // that fails is told by the model), give the marked satellite's count.
    model2_->sync();
    // The satellite whose channels the channel grid lists is marked.
    const bool satelliteShown = session_.channelGridVisible && session_.table2.isOpen() && session_.table2.filtered()
                                && !session_.viewSatNo.isEmpty();
    model1_->setMark(store::field::SatNo, satelliteShown ? session_.viewSatNo : QString(),
                     satelliteShown ? QStringLiteral(" — ") + ops::channelCount(model2_->tableRows()) : QString());
    model1_->sync();
}

void TForm1::setAnsiCodePage(unsigned ansiCodePage)
{
    files_->setAnsiCodePage(ansiCodePage);
}

void TForm1::openFile(const QString &fileName)
{
    files_->openFile(fileName);
}

void TForm1::Button1Click()
{
    files_->open();
}

void TForm1::Button2Click()
{
    ops::numberChannels(session_);
}

void TForm1::Button3Click()
{
    files_->save();
}

void TForm1::DBGrid1CellClick(const QModelIndex &)
{
    ops::selectSatellite(session_);
    StatusPanel->clearNote();
}

void TForm1::FormShow() {}

void TForm1::FormClose()
{
    // An edit typed into a cell but not yet posted is discarded.
    DBGrid1->discardEdit();
    DBGrid2->discardEdit();
    session_.table1.close();
    session_.table2.close();
}

void TForm1::NumberFromClick()
{
    const std::optional<int> start = prompts_.startNumber(lastStartNumber_);
    if (!start)
        return;
    lastStartNumber_ = *start;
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
    files_->numbersFromEarlierList();
}

void TForm1::UndoClick()
{
    // Inside a cell's editor the keys belong to the editor's own text.
    if (DBGrid1->isEditing() || DBGrid2->isEditing())
        return;
    session_.table1.leaveEditMode();
    session_.table2.leaveEditMode();
    BusyFeedback busy(this, QStringLiteral("Отмена изменения…"), {model1_, model2_});
    ops::undo(session_);
}

void TForm1::RedoClick()
{
    if (DBGrid1->isEditing() || DBGrid2->isEditing())
        return;
    session_.table1.leaveEditMode();
    session_.table2.leaveEditMode();
    BusyFeedback busy(this, QStringLiteral("Повтор изменения…"), {model1_, model2_});
    ops::redo(session_);
}

void TForm1::DBGrid2TitleClick(int column)
{
    ops::showChannelsInOrder(session_, column == 0 ? store::index::ChNo : store::index::ChName);
}

void TForm1::MoveClick(int step)
{
    if (!DBGrid2->isEditing())
        ops::moveChannel(session_, step);
}

void TForm1::HelpClick()
{
    files_->takeCodePage();
    prompts_.help(store::Database::workingFolder(), ops::settingsFileName(), session_.codePage,
                  !ops::chosenCodePage().isEmpty());
}

void TForm1::SaveTextClick()
{
    files_->saveText();
}

void TForm1::FindClick()
{
    const QWidget *focus = QApplication::focusWidget();
    const bool satellites =
        focus && (DBGrid1->isAncestorOf(focus) || focus == DBGrid1 || FindBar1->isAncestorOf(focus));
    if (!satellites && !DBGrid2->isVisible())
        return;
    (satellites ? FindBar1 : FindBar2)->open();
}

bool TForm1::mayDropNumbers()
{
    guard_.noteChange();
    if (!session_.hasUnsavedNumbers())
        return true;
    switch (prompts_.unsavedNumbers()) {
    case Prompts::Unsaved::Save:
        // The window closes (or the other list opens) only once the
        // numbers are saved: a cancelled save dialog or a failed save keeps
        // them.
        guard_.run([this] { Button3Click(); });
        return !session_.hasUnsavedNumbers();
    case Prompts::Unsaved::Drop:
        return true;
    case Prompts::Unsaved::Keep:
        return false;
    }
    return false;
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!std::exchange(placed_, true))
        place_->fitOnScreen();
    guard_.run([this] { FormShow(); });
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (!mayDropNumbers()) {
        event->ignore();
        return;
    }
    guard_.run([this] { FormClose(); });
    place_->keep();
    QWidget::closeEvent(event);
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const geometry::Layout layout = geometry::layoutFor(size());
    DBGrid1->setGeometry(layout.grid1);
    DBGrid2->setGeometry(layout.grid2);
    Panel1->setGeometry(layout.panel);
    StatusBar1->setGeometry(layout.status);
}
