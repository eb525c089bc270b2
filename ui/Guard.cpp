/*
 * Passes changes to the undo history and errors to a message box; a failed recording is shown, not
 * thrown on.
 */
#include "ui/Guard.h"

#include "operations/ErrorText.h"
#include "operations/History.h"

void Guard::noteChange()
{
    if (changesHeld_ > 0)
        return;
    try {
        ops::recordChange(session_);
    } catch (...) {
        showError(std::current_exception());
    }
}

void Guard::showError(const std::exception_ptr &error)
{
    prompts_.error(ops::errorText(error));
}
