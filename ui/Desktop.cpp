#include "ui/Desktop.h"

#include "operations/Settings.h"
#include "store/Failure.h"
#include "ui/Busy.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QToolTip>

namespace desktop {

namespace {

// Runs a button's handler as a click on it would, through the same guard.
void press(QPushButton *button)
{
    if (BusyFeedback::active())
        return;
    // Taking the focus closes an open cell editor, which posts its value
    // first, as a mouse click on the button does.
    button->setFocus(Qt::ShortcutFocusReason);
    button->click();
}

// Accepts channel list files dragged onto the window and imports the one
// dropped; shows the status text in a tooltip when the bar cuts it.
class Habits : public QObject {
public:
    Habits(QWidget &window, std::function<void(const QString &)> openFile, QLabel *status)
        : QObject(&window), window_(window), openFile_(std::move(openFile)), status_(status)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &window_) {
            switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                auto *drag = static_cast<QDropEvent *>(event);
                if (!droppedChannelList(drag->mimeData()).isEmpty() && !BusyFeedback::active())
                    drag->acceptProposedAction();
                else
                    drag->ignore();
                return true;
            }
            case QEvent::Drop: {
                auto *drop = static_cast<QDropEvent *>(event);
                const QString fileName = droppedChannelList(drop->mimeData());
                if (fileName.isEmpty() || BusyFeedback::active()) {
                    drop->ignore();
                    return true;
                }
                drop->acceptProposedAction();
                // Opened once the drop has ended: the questions before it
                // (unsaved numbers, an odd file) do not keep the program the
                // file came from waiting.
                QMetaObject::invokeMethod(
                    &window_, [open = openFile_, fileName] { open(fileName); }, Qt::QueuedConnection);
                return true;
            }
            default:
                break;
            }
        }
        // Only pointers are compared here: the filter also sees the events
        // of a window being destroyed.
        if (watched == status_ && event->type() == QEvent::ToolTip) {
            QLabel *label = status_;
            const QString text = label->text();
            auto *help = static_cast<QHelpEvent *>(event);
            if (label->fontMetrics().horizontalAdvance(text) > label->contentsRect().width())
                QToolTip::showText(help->globalPos(), text, label);
            else
                QToolTip::hideText();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget &window_;
    std::function<void(const QString &)> openFile_;
    QLabel *status_;
};

} // namespace

QIcon appIcon()
{
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/velmora-numerate-%1.png").arg(size), QSize(size, size));
    return icon;
}

void addHabits(QWidget &window, const HabitTargets &targets)
{
    window.setWindowIcon(appIcon());
    auto *open = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), &window);
    open->setObjectName(QStringLiteral("OpenShortcut"));
    QObject::connect(open, &QShortcut::activated, &window, [button = targets.openButton] { press(button); });
    auto *save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), &window);
    save->setObjectName(QStringLiteral("SaveShortcut"));
    QObject::connect(save, &QShortcut::activated, &window, [button = targets.saveButton] { press(button); });

    auto *habits = new Habits(window, targets.openFile, targets.statusPanel);
    window.setAcceptDrops(true);
    window.installEventFilter(habits);
    targets.statusPanel->installEventFilter(habits);
}

QString droppedChannelList(const QMimeData *data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return QString();
    const QUrl url = data->urls().constFirst();
    if (!url.isLocalFile())
        return QString();
    const QString fileName = url.toLocalFile();
    if (!fileName.endsWith(QStringLiteral(".chl"), Qt::CaseInsensitive) || QFileInfo(fileName).isDir())
        return QString();
    return fileName;
}

QString rememberFolder(const QString &fileName)
{
    try {
        ops::saveLastFolder(QFileInfo(fileName).absolutePath());
    } catch (const store::Failure &e) {
        // Told once a run: the same failure at every dialog would only nag,
        // and the operation the dialog was for goes on.
        static bool told = false;
        if (!std::exchange(told, true))
            return e.message();
    }
    return QString();
}

} // namespace desktop
