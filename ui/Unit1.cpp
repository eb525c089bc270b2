#include "ui/Unit1.h"

#include "chlist/ChannelList.h"
#include "chlist/CodePage.h"
#include "chlist/Layout.h"
#include "operations/ChannelOrder.h"
#include "operations/Message.h"
#include "operations/NumberingChoices.h"
#include "operations/Operations.h"
#include "operations/PrintList.h"
#include "operations/Settings.h"
#include "platform/System.h"
#include "store/Failure.h"
#include "store/Fields.h"
#include "ui/Busy.h"
#include "ui/Desktop.h"
#include "ui/FindBar.h"
#include "ui/Help.h"
#include "ui/NumberingMenu.h"
#include "ui/Title.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <tuple>
#include <utility>

namespace {

// The design's client area, in pixels.
constexpr int kClientWidth = 366;
constexpr int kClientHeight = 446;
constexpr int kGrid1Height = 137;
constexpr QRect kGrid2Rect(0, 144, 366, 241);
constexpr int kPanelHeight = 62;
constexpr int kStatusHeight = 19;
// The smallest client height: each grid keeps its titles and two rows.
constexpr int kMinClientHeight = 240;
// A window manager's frame, assumed until the real one is known: a title
// bar and thin borders.
constexpr QMargins kAssumedFrame(4, 30, 4, 4);
// A kept column width is taken only between these.
constexpr int kMinColumnWidth = 16;
constexpr int kMaxColumnWidth = 2000;

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption, QRect geometry)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    // Return (and Enter) on the focused button presses it, as Space does.
    button->setAutoDefault(true);
    return button;
}

QFileDialog *makeDialog(QWidget *parent, const char *name, QFileDialog::AcceptMode mode)
{
    auto *dialog = new QFileDialog(parent);
    dialog->setObjectName(QLatin1String(name));
    dialog->setAcceptMode(mode);
    dialog->setFileMode(QFileDialog::AnyFile); // a typed name need not exist
    if (mode == QFileDialog::AcceptSave)
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
    return dialog;
}

std::optional<QString> execDialog(QFileDialog &dialog)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

// A file dialog's name completion list can outlive the dialog: a name typed
// and confirmed with Return while the list shows closes the dialog but not
// the list. Left open, the list would sit over the window and swallow the
// user's next click, so every popup still open is closed.
void closeLeftoverPopups()
{
    while (QWidget *popup = QApplication::activePopupWidget())
        if (!popup->close())
            break;
}

// The status bar's one panel. A text wider than the panel is set in a
// smaller font, down to kSmallestFont pixels, so that the whole text
// reads at the design size without hovering; only a longer one (a long
// file name) is cut, and hovering shows it whole.
class StatusLabel : public QLabel {
public:
    static constexpr int kSmallestFont = 8;
    using QLabel::QLabel;
    void setStatus(const QString &text)
    {
        setText(text);
        fit();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        fit();
    }

private:
    void fit()
    {
        QFont shown = parentWidget() ? parentWidget()->font() : font();
        const int designSize = shown.pixelSize();
        for (int size = designSize; size >= kSmallestFont; --size) {
            shown.setPixelSize(size);
            if (QFontMetrics(shown).horizontalAdvance(text()) <= contentsRect().width())
                break;
        }
        if (shown != font())
            setFont(shown);
    }
};

} // namespace

TForm1::TForm1(QWidget *parent) : QWidget(parent), runDialog_(execDialog), ansiCodePage_(platform::ansiCodePage())
{
    buildWindow();
    buildGrids();
    buildPanel();
    wire();
    addNumberingMenu();
    addShortcuts();
    addButtonMenus();
    addCodePageMenu();
    takeCodePage();
    restorePlace();
    desktop::addHabits(*this, {Button1, Button3, StatusPanel, [this](const QString &fileName) { openFile(fileName); }});
}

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
    resize(kClientWidth, kClientHeight);
    setMinimumSize(minimumClientSize());
}

// Both grids over their tables' models; a failure of a grid's own edit is
// shown, and the grid's cell gets the focus back.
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
    DBGrid2->setGeometry(kGrid2Rect);
    DBGrid2->setColumnWidth(0, 76);
    DBGrid2->setColumnWidth(1, 208);
    DBGrid2->setStretchColumn(1);
    // A channel this session has not numbered shows the number its record
    // had in the file: what the save keeps unless the user drops it.
    // The record is read only for the rows painted without a number.
    const auto id = std::size_t(session_.table2.def().fieldIndex(store::field::ID));
    model2_->setShadow(
        0,
        [this, id](const std::vector<QVariant> &row) {
            if (row[id].isNull())
                return QString();
            const std::int64_t rowId = row[id].toLongLong();
            try {
                const std::optional<store::Table::RowImage> image = session_.table2.imageById(rowId);
                const std::optional<std::uint16_t> number =
                    image && image->blob ? ops::fileNumberLeft(session_, rowId, false, *image->blob) : std::nullopt;
                return number ? QString::number(*number) : QString();
            } catch (...) {
                // A row that cannot be read shows no number; the next
                // action that needs the table tells why.
                return QString();
            }
        },
        QStringLiteral("Номер из файла: канал ещё не пронумерован здесь. При сохранении этот номер можно оставить "
                       "или снять"));
    DBGrid2->setVisible(false);
    DBGrid2->horizontalHeader()->setSortIndicatorShown(true);
    DBGrid2->horizontalHeader()->setSectionsClickable(true);

    for (DbGrid *grid : {DBGrid1, DBGrid2})
        grid->tableModel()->setErrorHandler([this, grid](const std::exception_ptr &error) {
            showError(error);
            refocusAfterMessage(grid);
        });
}

// The panel with the three buttons and the status bar, the tab order and the
// file dialogs.
void TForm1::buildPanel()
{
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Button1 = makeButton(Panel1, "Button1", QStringLiteral("Открыть chlist"), {16, 8, 97, 25});
    Button2 = makeButton(Panel1, "Button2", QStringLiteral("Пронумеровать"), {128, 8, 97, 25});
    Button3 = makeButton(Panel1, "Button3", QStringLiteral("Сохранить chlist"), {240, 8, 113, 25});
    StatusBar1 = new QStatusBar(Panel1);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusPanel = new StatusLabel(session_.status, StatusBar1);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    StatusBar1->addWidget(StatusPanel, 1);

    setTabOrder(DBGrid1, DBGrid2);
    setTabOrder(DBGrid2, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);

    OpenDialog1 = makeDialog(this, "OpenDialog1", QFileDialog::AcceptOpen);
    SaveDialog1 = makeDialog(this, "SaveDialog1", QFileDialog::AcceptSave);
    SaveDialog2 = makeDialog(this, "SaveDialog2", QFileDialog::AcceptSave);
    SaveDialog2->setWindowTitle(QStringLiteral("Сохранить список как текст"));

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
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { Button2Click(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { guarded([this] { Button3Click(); }); });
    connect(DBGrid1, &DbGrid::cellClicked, this,
            [this](const QModelIndex &index) { guarded([this, index] { DBGrid1CellClick(index); }); });
    // Return on a satellite row selects it as a click on it does; moving
    // with the arrow keys still selects nothing.
    connect(DBGrid1, &DbGrid::returnPressed, this,
            [this](const QModelIndex &index) { guarded([this, index] { DBGrid1CellClick(index); }); });
    // Any value typed is a change to undo; a number is also noted as typed.
    connect(model2_, &TableModel::edited, this, [this](const QString &field) {
        guarded([this, field] {
            if (field != store::field::ChNo)
                return;
            ops::numberTyped(session_);
            askToShift();
        });
    });
    connect(DBGrid2->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { guarded([this, column] { DBGrid2TitleClick(column); }); });
    for (DbGrid *grid : {DBGrid1, DBGrid2}) {
        connect(grid, &DbGrid::deleteRequested, this, [this, grid] { guarded([this, grid] { deleteRecord(grid); }); });
        connect(grid, &DbGrid::insertRequested, this, [this, grid] { guarded([this, grid] { insertRecord(grid); }); });
        connect(grid, &DbGrid::cancelRequested, this,
                [this, grid] { guarded([grid] { grid->tableModel()->table().cancel(); }); });
        connect(grid, &DbGrid::left, this,
                [this, grid] { guarded([grid] { grid->tableModel()->table().leaveEditMode(); }); });
    }
}

TForm1::~TForm1() = default;

QString TForm1::messageText(const QString &message)
{
    return ops::messageText(message);
}

template <class Handler> void TForm1::guarded(Handler handler)
{
    try {
        handler();
    } catch (...) {
        showError(std::current_exception());
    }
    noteChange();
    // Whatever the operation set aside on the way (a damaged working table
    // file put under a new name) is told to the user, success or not.
    if (!session_.notice.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, ui::applicationTitle(), std::exchange(session_.notice, QString()),
                        QMessageBox::Ok, this);
        box.exec();
    }
    syncWithSession();
}

void TForm1::noteChange()
{
    if (changesHeld_ > 0)
        return;
    try {
        ops::recordChange(session_);
    } catch (...) {
        showError(std::current_exception());
    }
}

void TForm1::showError(const std::exception_ptr &error)
{
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const store::Failure &e) {
        message = e.message();
    } catch (const std::exception &e) {
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
    }
    QMessageBox box(QMessageBox::Critical, ui::applicationTitle(), messageText(message), QMessageBox::Ok, this);
    box.exec();
}

void TForm1::syncWithSession()
{
    // A save that worked is told in place of the status text until there
    // is something unsaved again (a selection or an Import clears it too).
    if (session_.unsavedNumbers)
        savedMessage_.clear();
    static_cast<StatusLabel *>(StatusPanel)->setStatus(savedMessage_.isEmpty() ? session_.status : savedMessage_);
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

void TForm1::refocusAfterMessage(DbGrid *grid)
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

std::optional<QString> TForm1::runFileDialog(QFileDialog &dialog)
{
    std::optional<QString> fileName = runDialog_(dialog);
    closeLeftoverPopups();
    return fileName;
}

void TForm1::Button1Click()
{
    if (!mayDropNumbers())
        return;
    desktop::prepareDialog(*OpenDialog1);
    const std::optional<QString> fileName = runFileDialog(*OpenDialog1);
    if (!fileName) {
        ops::cancelImport(session_);
        return;
    }
    desktop::rememberFolder(*fileName);
    importChosen(*fileName);
}

void TForm1::openFile(const QString &fileName)
{
    guarded([this, fileName] {
        if (mayDropNumbers())
            importChosen(fileName);
    });
}

void TForm1::importChosen(const QString &fileName)
{
    takeCodePage();
    if (!openDespiteOddities(fileName))
        return;
    {
        BusyFeedback busy(this, QStringLiteral("Чтение файла каналов…"), {model1_, model2_});
        ops::importFile(session_, fileName, busy.progress());
    }
    savedMessage_ = codePageNote();
    lastImported_ = QFileInfo(fileName).absoluteFilePath();
    desktop::rememberFolder(fileName);
    try {
        ops::rememberRecentList(QFileInfo(fileName).absoluteFilePath());
    } catch (const store::Failure &) {
        // The settings cannot be written: the folder's failure is told
        // once (rememberFolder), and the list is open all the same.
    }
}

bool TForm1::openDespiteOddities(const QString &fileName)
{
    const QString odd = ops::notAChannelList(session_, fileName);
    if (odd.isEmpty())
        return true;
    QMessageBox box(QMessageBox::Warning, ui::applicationTitle(),
                    messageText(odd) + QStringLiteral("\n\nОткрыть всё равно?"), QMessageBox::Yes | QMessageBox::No,
                    this);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void TForm1::DBGrid1CellClick(const QModelIndex &)
{
    ops::selectSatellite(session_);
    savedMessage_.clear();
}

void TForm1::Button2Click()
{
    ops::numberChannels(session_);
}

void TForm1::Button3Click()
{
    ops::checkExportable(session_);
    const std::optional<ops::FileNumbers> fileNumbers = askAboutFileNumbers();
    if (!fileNumbers || !saveDespiteDuplicates(*fileNumbers))
        return;
    desktop::prepareDialog(*SaveDialog1, lastImported_);
    const std::optional<QString> fileName = runFileDialog(*SaveDialog1);
    if (!fileName || !mayReplace(*fileName))
        return;
    desktop::rememberFolder(*fileName);
    // The walk over every row stays out of the channel grid's sight.
    DBGrid2->setVisible(false);
    BusyFeedback busy(this, QStringLiteral("Запись файла каналов…"), {model1_, model2_});
    ops::exportFile(session_, *fileName, busy.progress(), *fileNumbers);
    savedMessage_ =
        QStringLiteral("Файл сохранён: %1").arg(QDir::toNativeSeparators(QFileInfo(*fileName).absoluteFilePath()));
}

void TForm1::addNumberingMenu()
{
    NumberingMenu1 = new NumberingMenu(Button2, [this] { return ops::highestChannelNumber(session_); });
    NumberingMenu1->setObjectName(QStringLiteral("NumberingMenu1"));
    connect(NumberingMenu1->fromOne, &QAction::triggered, this, [this] { guarded([this] { Button2Click(); }); });
    connect(NumberingMenu1->fromNumber, &QAction::triggered, this, [this] { guarded([this] { NumberFromClick(); }); });
    connect(NumberingMenu1->continueAfterLast, &QAction::triggered, this,
            [this] { guarded([this] { ContinueNumberingClick(); }); });
    connect(NumberingMenu1->fromEarlierList, &QAction::triggered, this,
            [this] { guarded([this] { NumbersFromListClick(); }); });
    connect(NumberingMenu1->help, &QAction::triggered, this, [this] { guarded([this] { HelpClick(); }); });
    OpenDialog2 = new QFileDialog(this);
    OpenDialog2->setObjectName(QStringLiteral("OpenDialog2"));
    OpenDialog2->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog2->setFileMode(QFileDialog::ExistingFile);
    OpenDialog2->setWindowTitle(QStringLiteral("Прежний список каналов"));
}

void TForm1::addShortcuts()
{
    const auto add = [this](const QKeySequence &keys, const char *name, void (TForm1::*handler)()) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setObjectName(QLatin1String(name));
        connect(shortcut, &QShortcut::activated, this,
                [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    };
    add(QKeySequence(Qt::CTRL | Qt::Key_Z), "UndoShortcut", &TForm1::UndoClick);
    add(QKeySequence(Qt::CTRL | Qt::Key_Y), "RedoShortcut", &TForm1::RedoClick);
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), "RedoShortcut2", &TForm1::RedoClick);
    add(QKeySequence(Qt::CTRL | Qt::Key_F), "FindShortcut", &TForm1::FindClick);
    add(QKeySequence(Qt::Key_F1), "HelpShortcut", &TForm1::HelpClick);
    FindBar1 = new FindBar(DBGrid1, store::field::SatName, this);
    FindBar1->setObjectName(QStringLiteral("FindBar1"));
    FindBar2 = new FindBar(DBGrid2, store::field::ChName, this);
    FindBar2->setObjectName(QStringLiteral("FindBar2"));
    for (FindBar *bar : {FindBar1, FindBar2})
        connect(bar, &FindBar::failed, this, [this](const std::exception_ptr &error) {
            showError(error);
            syncWithSession();
        });
    // Moving a channel is the channel grid's own.
    for (const auto &[key, name, handler] : {std::tuple{Qt::Key_Up, "MoveUpShortcut", &TForm1::MoveUpClick},
                                             std::tuple{Qt::Key_Down, "MoveDownShortcut", &TForm1::MoveDownClick}}) {
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | key), DBGrid2, nullptr, nullptr, Qt::WidgetShortcut);
        shortcut->setObjectName(QLatin1String(name));
        connect(shortcut, &QShortcut::activated, this,
                [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    }
}

void TForm1::addButtonMenus()
{
    RecentMenu1 = new QMenu(this);
    RecentMenu1->setObjectName(QStringLiteral("RecentMenu1"));
    Button1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Button1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { openRecentMenu(Button1->mapToGlobal(at)); });
    auto *saveText = new QAction(QStringLiteral("Сохранить список как текст…"), Button3);
    saveText->setObjectName(QStringLiteral("SaveTextAction"));
    Button3->addAction(saveText);
    Button3->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(saveText, &QAction::triggered, this, [this] { guarded([this] { SaveTextClick(); }); });
    // Shift+F10 opens a button's menu as the Menu key does.
    for (QPushButton *button : {Button1, Button3}) {
        auto *keys = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), button, nullptr, nullptr, Qt::WidgetShortcut);
        connect(keys, &QShortcut::activated, this, [this, button] {
            const QPoint at = button->mapToGlobal(QPoint(0, button->height()));
            if (button == Button1)
                openRecentMenu(at);
            else
                QMenu::exec(button->actions(), at, nullptr, button);
        });
    }
}

void TForm1::openRecentMenu(const QPoint &globalPos)
{
    RecentMenu1->clear();
    const QStringList lists = ops::recentLists();
    for (const QString &fileName : lists)
        connect(RecentMenu1->addAction(QDir::toNativeSeparators(fileName)), &QAction::triggered, this,
                [this, fileName] { openFile(fileName); });
    if (lists.isEmpty())
        RecentMenu1->addAction(QStringLiteral("Недавних списков нет"))->setEnabled(false);
    RecentMenu1->addSeparator();
    // The choice kept in the settings is the one checked, read afresh.
    const QString chosen = ops::chosenCodePage();
    for (QAction *choice : CodePageChoices1->actions())
        choice->setChecked(choice->data().toString() == chosen);
    SystemCodePage1->setText(QStringLiteral("Как в системе (%1)").arg(chlist::defaultCodePageFor(ansiCodePage_)));
    RecentMenu1->addMenu(CodePageMenu1);
    RecentMenu1->popup(globalPos);
}

void TForm1::addCodePageMenu()
{
    CodePageMenu1 = new QMenu(QStringLiteral("Кодировка имён"), this);
    CodePageMenu1->setObjectName(QStringLiteral("CodePageMenu1"));
    CodePageChoices1 = new QActionGroup(CodePageMenu1);
    const auto add = [this](QMenu *menu, const QString &text, const QString &name) {
        QAction *choice = menu->addAction(text);
        choice->setCheckable(true);
        choice->setData(name);
        CodePageChoices1->addAction(choice);
        connect(choice, &QAction::triggered, this, [this, name] { guarded([this, name] { chooseCodePage(name); }); });
        return choice;
    };
    SystemCodePage1 = add(CodePageMenu1, QString(), QString());
    CodePageMenu1->addSeparator();
    // The code pages of lists with Russian names first, then the usual
    // Western and Central European ones; the rest in a submenu.
    const QStringList usual = {QStringLiteral("windows-1251"), QStringLiteral("KOI8-R"),
                               QStringLiteral("IBM866"),       QStringLiteral("ISO-8859-5"),
                               QStringLiteral("windows-1252"), QStringLiteral("windows-1250")};
    for (const QString &name : usual)
        add(CodePageMenu1, name, name);
    QMenu *others = CodePageMenu1->addMenu(QStringLiteral("Другие"));
    for (const QString &name : chlist::CodePage::names())
        if (!usual.contains(name))
            add(others, name, name);
}

void TForm1::takeCodePage()
{
    const QString chosen = ops::chosenCodePage();
    session_.codePage = chosen.isEmpty() ? chlist::defaultCodePageFor(ansiCodePage_) : chosen;
    session_.guessCyrillic = chosen.isEmpty() && chlist::isLatinAnsiCodePage(ansiCodePage_);
}

QString TForm1::codePageNote() const
{
    if (session_.cyrillicGuessed)
        return QStringLiteral("%1 — имена похожи на русские и прочитаны в кодировке %2 (другая кодировка — в меню "
                              "кнопки «Открыть chlist»)")
            .arg(session_.status, chlist::kDefaultCodePage);
    if (session_.codePage != chlist::defaultCodePageFor(ansiCodePage_))
        return QStringLiteral("%1 — имена прочитаны в кодировке %2").arg(session_.status, session_.codePage);
    return QString();
}

void TForm1::chooseCodePage(const QString &name)
{
    ops::saveCodePage(name);
    takeCodePage();
    // The list open is read again in the code page chosen, once its
    // unsaved numbers are saved or given up.
    if (session_.keptHeader && !lastImported_.isEmpty() && QFileInfo(lastImported_).isFile()) {
        if (mayDropNumbers())
            importChosen(lastImported_);
        return;
    }
    savedMessage_ = QStringLiteral("Имена будут прочитаны в кодировке %1").arg(session_.codePage);
}

void TForm1::setAnsiCodePage(unsigned ansiCodePage)
{
    ansiCodePage_ = ansiCodePage;
    takeCodePage();
}

bool TForm1::mayReplace(const QString &fileName)
{
    const QFileInfo target(fileName);
    // The list open is saved in place without a question, as ever; any
    // other file already there is replaced only when the user says so.
    if (!target.exists() || target == QFileInfo(lastImported_))
        return true;
    QMessageBox box(
        QMessageBox::Warning, ui::applicationTitle(),
        QStringLiteral("Файл %1 уже существует.\n\nОткрыт другой список: %2.\n\nЗаменить файл %1?")
            .arg(QDir::toNativeSeparators(target.absoluteFilePath()), QDir::toNativeSeparators(lastImported_)),
        QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void TForm1::HelpClick()
{
    takeCodePage();
    ui::showHelp(this, store::Database::workingFolder(), ops::settingsFileName(), session_.codePage,
                 !ops::chosenCodePage().isEmpty());
}

void TForm1::SaveTextClick()
{
    ops::checkExportable(session_);
    const QFileInfo list(lastImported_);
    desktop::prepareDialog(*SaveDialog2, lastImported_.isEmpty()
                                             ? QString()
                                             : list.absoluteDir().filePath(list.completeBaseName() + ".txt"));
    const std::optional<QString> fileName = runFileDialog(*SaveDialog2);
    if (!fileName || !mayReplace(*fileName))
        return;
    ops::saveSessionText(session_, *fileName);
    savedMessage_ =
        QStringLiteral("Список сохранён: %1").arg(QDir::toNativeSeparators(QFileInfo(*fileName).absoluteFilePath()));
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

void TForm1::DBGrid2TitleClick(int column)
{
    ops::showChannelsInOrder(session_, column == 0 ? store::index::ChNo : store::index::ChName);
}

void TForm1::MoveUpClick()
{
    if (!DBGrid2->isEditing())
        ops::moveChannel(session_, -1);
}

void TForm1::MoveDownClick()
{
    if (!DBGrid2->isEditing())
        ops::moveChannel(session_, +1);
}

void TForm1::askToShift()
{
    if (!ops::numberTakenInView(session_))
        return;
    QMessageBox box(QMessageBox::Question, ui::applicationTitle(),
                    QStringLiteral("Номер %1 уже есть у другого канала списка.\n\nСдвинуть остальные?")
                        .arg(session_.table2.asText(store::field::ChNo)),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::Yes);
    ++changesHeld_;
    const int answer = box.exec();
    --changesHeld_;
    // The keys go on to the channel grid, not to whatever took the focus
    // when the box closed.
    QTimer::singleShot(0, DBGrid2, [grid = DBGrid2] { grid->setFocus(Qt::OtherFocusReason); });
    if (answer == QMessageBox::Yes)
        ops::shiftFollowingChannels(session_);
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

void TForm1::NumberFromClick()
{
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("StartNumberDialog"));
    dialog.setWindowTitle(ui::applicationTitle());
    dialog.setLabelText(
        QStringLiteral("Пронумеровать показанные каналы, начиная с номера (1–%1):").arg(chlist::kMaxChannelNumber));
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
    takeCodePage();
    ops::EarlierNumbers result;
    {
        BusyFeedback busy(this, QStringLiteral("Номера из прежнего списка…"), {model1_, model2_});
        result = ops::numberFromEarlierList(session_, *fileName, {}, busy.progress());
    }
    syncWithSession();
    QMessageBox box(QMessageBox::Information, ui::applicationTitle(), ops::earlierNumbersText(result, *fileName),
                    QMessageBox::Ok, this);
    box.exec();
}

std::optional<ops::FileNumbers> TForm1::askAboutFileNumbers()
{
    const ops::DroppedNumbers dropped = ops::findDroppedNumbers(session_);
    if (dropped.channels == 0)
        return ops::FileNumbers::Drop;
    QMessageBox box(this);
    const FileNumbersButtons buttons = makeFileNumbersQuestion(box, dropped);
    box.exec();
    if (box.clickedButton() == buttons.drop)
        return ops::FileNumbers::Drop;
    if (box.clickedButton() == buttons.keep)
        return ops::FileNumbers::Keep;
    return std::nullopt;
}

TForm1::FileNumbersButtons TForm1::makeFileNumbersQuestion(QMessageBox &box, const ops::DroppedNumbers &dropped)
{
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(ui::applicationTitle());
    box.setText(ops::droppedNumbersText(dropped));
    box.setStandardButtons(QMessageBox::Cancel);
    // "Оставить номера" first and by default: Return saves the numbers the
    // window shows. "Снять номера" is one key away: its underlined letter.
    FileNumbersButtons buttons{};
    buttons.keep = box.addButton(QLatin1Char('&') + keepNumbersButton(), QMessageBox::AcceptRole);
    buttons.drop = box.addButton(QLatin1Char('&') + dropNumbersButton(), QMessageBox::AcceptRole);
    box.setDefaultButton(buttons.keep);
    box.setEscapeButton(QMessageBox::Cancel);
    return buttons;
}

QString TForm1::dropNumbersButton()
{
    return QStringLiteral("Снять номера");
}

QString TForm1::keepNumbersButton()
{
    return QStringLiteral("Оставить номера");
}

bool TForm1::saveDespiteDuplicates(ops::FileNumbers fileNumbers)
{
    const std::vector<ops::DuplicateNumber> duplicates = ops::findDuplicateNumbers(session_, fileNumbers);
    if (duplicates.empty())
        return true;
    QMessageBox box(QMessageBox::Warning, ui::applicationTitle(),
                    ops::duplicateNumbersText(duplicates) + QStringLiteral("\n\nСохранить всё равно?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void TForm1::FormShow() {}

bool TForm1::placeReachable(const QRect &saved, const QList<QRect> &screens)
{
    // Enough of the window on a screen to take hold of it; fitOnScreen()
    // then brings the rest in.
    constexpr int kReachable = 48;
    return std::any_of(screens.begin(), screens.end(), [&](const QRect &screen) {
        const QRect shown = screen.intersected(saved);
        return shown.width() >= kReachable && shown.height() >= kReachable;
    });
}

std::array<std::pair<DbGrid *, QString>, 2> TForm1::keptColumns() const
{
    return {std::pair{DBGrid1, QStringLiteral("satellites")}, std::pair{DBGrid2, QStringLiteral("channels")}};
}

void TForm1::restorePlace()
{
    if (const std::optional<QRect> place = ops::savedWindowPlace()) {
        QList<QRect> screens;
        for (const QScreen *screen : QGuiApplication::screens())
            screens << screen->availableGeometry();
        const QSize size = place->size().expandedTo(minimumClientSize());
        if (placeReachable(*place, screens))
            setGeometry(QRect(place->topLeft(), size));
        else
            resize(size);
    }
    // The number columns keep the widths the user gave them; the name
    // columns take what is left.
    for (const auto &[grid, key] : keptColumns()) {
        const QList<int> widths = ops::savedColumnWidths(key);
        for (int column = 0; column < widths.size() && column < grid->model()->columnCount(); ++column)
            if (grid->horizontalHeader()->sectionResizeMode(column) != QHeaderView::Stretch
                && widths[column] >= kMinColumnWidth && widths[column] <= kMaxColumnWidth)
                grid->setColumnWidth(column, widths[column]);
    }
}

void TForm1::keepPlace()
{
    try {
        ops::saveWindowPlace(geometry());
        for (const auto &[grid, key] : keptColumns()) {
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

void TForm1::FormClose()
{
    // An edit typed into a cell but not yet posted is discarded.
    DBGrid1->discardEdit();
    DBGrid2->discardEdit();
    session_.table1.close();
    session_.table2.close();
}

void TForm1::deleteRecord(DbGrid *grid)
{
    TableModel *model = grid->tableModel();
    if (!model->hasRows())
        return;
    const auto answer = QMessageBox::question(this, ui::applicationTitle(), QStringLiteral("Delete record?"),
                                              QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer != QMessageBox::Ok)
        return;
    if (grid == DBGrid2 && model->table().state() != store::Table::State::Insert
        && !model->table().isNull(store::field::ID))
        ops::keepRowForUndo(session_, model->table().asInteger(store::field::ID));
    model->table().deleteRecord();
    if (grid == DBGrid2)
        session_.unsavedNumbers = true; // the row is left out of the next save
}

void TForm1::insertRecord(DbGrid *grid)
{
    // An empty row to type into, shown above the current one; it is stored
    // only if something is typed into it before the user moves off it.
    grid->discardEdit();
    grid->tableModel()->table().insert();
}

QString TForm1::closeQuestion()
{
    return QStringLiteral("Сохранить изменения в списке каналов?");
}

bool TForm1::mayDropNumbers()
{
    noteChange();
    if (!session_.hasUnsavedNumbers())
        return true;
    QMessageBox box(QMessageBox::Question, ui::applicationTitle(), closeQuestion(),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setDefaultButton(QMessageBox::Yes);
    switch (box.exec()) {
    case QMessageBox::Yes:
        // The window closes (or the other list opens) only once the
        // numbers are saved: a cancelled save dialog or a failed save keeps
        // them.
        guarded([this] { Button3Click(); });
        return !session_.hasUnsavedNumbers();
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!std::exchange(placed_, true))
        fitOnScreen();
    guarded([this] { FormShow(); });
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (!mayDropNumbers()) {
        event->ignore();
        return;
    }
    guarded([this] { FormClose(); });
    keepPlace();
    QWidget::closeEvent(event);
}

QSize TForm1::designSize()
{
    return {kClientWidth, kClientHeight};
}

QSize TForm1::minimumClientSize()
{
    return {kClientWidth, kMinClientHeight};
}

TForm1::Layout TForm1::layoutFor(QSize size)
{
    // Height beyond the design (or missing from it) is shared by the grids
    // in the design's proportion; the panel keeps its height.
    const int extra = size.height() - kClientHeight;
    const int grid1Height = kGrid1Height + extra * kGrid1Height / (kGrid1Height + kGrid2Rect.height());
    const int grid2Top = grid1Height + (kGrid2Rect.top() - kGrid1Height);
    const int grid2Bottom = size.height() - (kClientHeight - kGrid2Rect.bottom());
    Layout layout;
    layout.grid1 = QRect(0, 0, size.width(), grid1Height);
    layout.grid2 = QRect(kGrid2Rect.left(), grid2Top, kGrid2Rect.width() + size.width() - kClientWidth,
                         grid2Bottom - grid2Top + 1);
    layout.panel = QRect(0, size.height() - kPanelHeight, size.width(), kPanelHeight);
    layout.status = QRect(1, kPanelHeight - kStatusHeight - 1, size.width() - 2, kStatusHeight);
    return layout;
}

QRect TForm1::fittedOnScreen(const QRect &wanted, const QRect &available, const QMargins &frame)
{
    const QSize minimum = minimumClientSize();
    const int roomWidth = available.width() - frame.left() - frame.right();
    const int roomHeight = available.height() - frame.top() - frame.bottom();
    const int width = std::max(minimum.width(), std::min(wanted.width(), roomWidth));
    const int height = std::max(minimum.height(), std::min(wanted.height(), roomHeight));
    const int left = available.left() + frame.left();
    const int top = available.top() + frame.top();
    const int x = std::max(left, std::min(wanted.x(), available.right() + 1 - frame.right() - width));
    const int y = std::max(top, std::min(wanted.y(), available.bottom() + 1 - frame.bottom() - height));
    return {x, y, width, height};
}

void TForm1::fitOnScreen()
{
    const QScreen *screen = this->screen();
    if (!screen)
        return;
    // Until the window manager has framed the window its frame is unknown:
    // a usual one is allowed for.
    QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                   frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
    if (frame.isNull())
        frame = kAssumedFrame;
    const QRect fitted = fittedOnScreen(geometry(), screen->availableGeometry(), frame);
    if (fitted != geometry())
        setGeometry(fitted);
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const Layout layout = layoutFor(size());
    DBGrid1->setGeometry(layout.grid1);
    DBGrid2->setGeometry(layout.grid2);
    Panel1->setGeometry(layout.panel);
    StatusBar1->setGeometry(layout.status);
}
