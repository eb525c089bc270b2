#include "ui/Guard.h"

#include "operations/History.h"
#include "store/Failure.h"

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
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const store::Failure &e) {
        message = e.message();
    } catch (const std::exception &e) {
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
    }
    prompts_.error(message);
}
