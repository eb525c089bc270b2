#include "ui/Busy.h"

#include "ui/TableModel.h"
#include "ui/Title.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QTimer>

namespace {

// Shown a little before half a second, so that it is on screen by then.
int g_showAfter = 400;
// The window is repainted at most this often while the work runs.
constexpr int kRepaintEvery = 50;
constexpr int kSteps = 1000;
int g_active = 0;

} // namespace

BusyFeedback::BusyFeedback(QWidget *window, const QString &label, std::initializer_list<TableModel *> models)
    : window_(window), label_(label), models_(models)
{
    ++g_active;
    for (TableModel *model : models_)
        model->setFrozen(true);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (window_)
        window_->installEventFilter(this);
    started_.start();
    lastRepaint_.start();
    // Whatever a closed file dialog covered is painted again first.
    repaint();
}

BusyFeedback::~BusyFeedback()
{
    delete dialog_;
    if (window_)
        window_->removeEventFilter(this);
    for (TableModel *model : models_)
        model->setFrozen(false);
    QGuiApplication::restoreOverrideCursor();
    --g_active;
    if (closeRequested_ && window_)
        QTimer::singleShot(0, window_.data(), [window = window_] {
            if (window)
                window->close();
        });
}

ops::Progress BusyFeedback::progress()
{
    return [this](qint64 done, qint64 total) { update(done, total); };
}

bool BusyFeedback::active()
{
    return g_active > 0;
}

void BusyFeedback::setShowAfter(int milliseconds)
{
    g_showAfter = milliseconds;
}

int BusyFeedback::showAfter()
{
    return g_showAfter;
}

bool BusyFeedback::eventFilter(QObject *watched, QEvent *event)
{
    // A close asked for by the window manager arrives even while user input
    // waits; the tables must not be closed under the running operation.
    if (event->type() == QEvent::Close && (watched == window_ || watched == dialog_)) {
        if (watched == window_)
            closeRequested_ = true;
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void BusyFeedback::update(qint64 done, qint64 total)
{
    if (!dialog_ && started_.elapsed() >= g_showAfter) {
        dialog_ = new QProgressDialog(label_, QString(), 0, kSteps, window_);
        dialog_->setObjectName(QStringLiteral("ProgressDialog"));
        dialog_->setWindowTitle(ui::applicationTitle());
        dialog_->setCancelButton(nullptr);
        dialog_->setWindowModality(Qt::NonModal);
        dialog_->setMinimumDuration(0);
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        dialog_->installEventFilter(this);
        dialog_->show();
        lastRepaint_.invalidate();
    }
    if (lastRepaint_.isValid() && lastRepaint_.elapsed() < kRepaintEvery)
        return;
    if (dialog_ && total > 0)
        dialog_->setValue(int(std::min<qint64>(kSteps, done * kSteps / total)));
    repaint();
}

void BusyFeedback::repaint()
{
    // Paints and timers, never clicks or keys: those wait in the queue.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    lastRepaint_.start();
}
