#pragma once
// Feedback while an Import or Export works on the one user-interface
// thread: a busy cursor at once and, when the work lasts, a progress dialog
// that keeps the window painted. User input waits until the work is done,
// so no other handler can start meanwhile; a request to close the window
// is carried out once the work has ended.

#include "operations/Operations.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <initializer_list>
#include <vector>

class QProgressDialog;
class QWidget;
class TableModel;

class BusyFeedback : public QObject {
    Q_OBJECT
public:
    // `label` says what is being done; the grids over `models` repaint from
    // what they have read and do not touch the tables meanwhile.
    BusyFeedback(QWidget *window, const QString &label, std::initializer_list<TableModel *> models);
    ~BusyFeedback() override;

    // The callback to hand to the operation.
    ops::Progress progress();

    // True while any feedback is active (an operation is running).
    static bool active();
    // How long the work must last before the progress dialog shows; tests
    // set 0 to see it at once.
    static void setShowAfter(int milliseconds);
    static int showAfter();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update(qint64 done, qint64 total);
    void repaint();

    QPointer<QWidget> window_;
    QString label_;
    std::vector<TableModel *> models_;
    QProgressDialog *dialog_ = nullptr;
    QElapsedTimer started_;
    QElapsedTimer lastRepaint_;
    bool closeRequested_ = false;
};
