#pragma once
// Answers for the window's modal boxes in offscreen window tests: QTest
// cannot click into a box that runs its own event loop, so a timer waits
// for it and answers it from inside that loop.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace fixtures {

// Runs `answer` on the next modal window, once it is up.
inline void onNextModal(std::function<void(QWidget *)> answer)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            answer(modal);
        }
    });
    timer->start(5);
}

struct Shown {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Answers the next message box with `button` and tells what it showed.
inline std::shared_ptr<Shown> answerMessageBox(QMessageBox::StandardButton button)
{
    auto shown = std::make_shared<Shown>();
    onNextModal([shown, button](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_NE(box, nullptr);
        *shown = {box->windowTitle(), box->text(), box->icon()};
        box->button(button)->click();
    });
    return shown;
}

} // namespace fixtures
