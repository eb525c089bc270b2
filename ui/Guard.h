#pragma once
// How the window runs what the user asks for: what fails is shown in a
// message box and the window goes on; the change the action made to the
// rows is taken into the history of changes to undo; what the session set
// aside on the way is told; and the window is brought up to date.

#include "operations/Session.h"
#include "ui/Prompts.h"

#include <QObject>

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

class Guard {
public:
    Guard(QObject *context, ops::Session &session, Prompts &prompts, std::function<void()> showSession)
        : context_(context), session_(session), prompts_(prompts), showSession_(std::move(showSession))
    {
    }

    template <class Handler> void run(Handler handler)
    {
        try {
            handler();
        } catch (...) {
            showError(std::current_exception());
        }
        noteChange();
        // Whatever the operation set aside on the way (a damaged working
        // table file put under a new name) is told, success or not.
        if (!session_.notice.isEmpty())
            prompts_.notice(std::exchange(session_.notice, QString()));
        showSession_();
    }

    // Connects `signal` of `sender` to `handler`, run through the guard;
    // the signal's arguments are passed on when the handler takes them.
    template <class Sender, class Signal, class Handler> void on(Sender *sender, Signal signal, Handler handler)
    {
        QObject::connect(sender, signal, context_, [this, handler](const auto &...args) {
            run([&] {
                if constexpr (std::is_invocable_v<Handler, decltype(args)...>)
                    handler(args...);
                else
                    handler();
            });
        });
    }

    // Takes the change the last action made to the rows into the history
    // of changes to undo; a failure to read them is shown.
    void noteChange();
    void showError(const std::exception_ptr &error);

    // While a question about a change is open, what other handlers do
    // meanwhile is not yet a change of its own: the change and what the
    // answer adds to it are one to undo.
    template <class Question> auto holdingChanges(Question question)
    {
        ++changesHeld_;
        struct Release {
            int &held;
            ~Release() { --held; }
        } release{changesHeld_};
        return question();
    }

private:
    QObject *context_;
    ops::Session &session_;
    Prompts &prompts_;
    std::function<void()> showSession_;
    int changesHeld_ = 0;
};
