#pragma once
// Answers for the window's questions in offscreen window tests, queued
// before the action that asks them: each acts on its dialog as the user
// would, in place of the dialog's own event loop.

#include "ui/Prompts.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace fixtures {

// Runs `answer` on the next dialog the window shows.
inline void onNextModal(std::function<void(QWidget *)> answer)
{
    Prompts::answerNext([answer = std::move(answer)](QDialog &dialog) { answer(&dialog); });
}

// Cancels every dialog that comes up, unasked for, while it lives, and
// tells whether one did.
class ModalWatch {
public:
    ModalWatch()
    {
        Prompts::answerOthers([came = came_](QDialog &dialog) {
            *came = true;
            dialog.reject();
        });
    }
    ~ModalWatch() { stop(); }
    void stop() { Prompts::answerOthers(nullptr); }
    bool came() const { return *came_; }

private:
    std::shared_ptr<bool> came_ = std::make_shared<bool>(false);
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
