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

// Closes every modal window that comes up while it lives, and tells
// whether one did.
class ModalWatch {
public:
    ModalWatch()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                came_ = true;
                modal->close();
            }
        });
        timer_.start(5);
    }
    void stop() { timer_.stop(); }
    bool came() const { return came_; }

private:
    QTimer timer_;
    bool came_ = false;
};

struct Shown {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Answers the next message box with `button` and tells what it showed;
// `then` runs once it is answered, to answer the box that comes after it.
inline std::shared_ptr<Shown> answerMessageBox(QMessageBox::StandardButton button, std::function<void()> then = {})
{
    auto shown = std::make_shared<Shown>();
    onNextModal([shown, button, then](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_NE(box, nullptr);
        *shown = {box->windowTitle(), box->text(), box->icon()};
        ASSERT_NE(box->button(button), nullptr) << box->text().toStdString();
        box->button(button)->click();
        if (then)
            then();
    });
    return shown;
}

// Answers the next message box with the button labelled `label` (Qt's "&"
// marks aside) and tells what it showed; `then` runs once it is answered,
// to answer the box that comes after it.
inline std::shared_ptr<Shown> answerMessageBox(const QString &label, std::function<void()> then = {})
{
    auto shown = std::make_shared<Shown>();
    onNextModal([shown, label, then](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_NE(box, nullptr);
        *shown = {box->windowTitle(), box->text(), box->icon()};
        QAbstractButton *chosen = nullptr;
        for (QAbstractButton *button : box->buttons())
            if (button->text().remove(QLatin1Char('&')) == label)
                chosen = button;
        ASSERT_NE(chosen, nullptr) << "no button " << label.toStdString() << " in " << box->text().toStdString();
        chosen->click();
        if (then)
            then();
    });
    return shown;
}

} // namespace fixtures
