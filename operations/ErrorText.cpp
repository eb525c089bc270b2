#include "operations/ErrorText.h"

#include "store/Failure.h"

#include <new>

namespace ops {

QString errorText(const std::exception &error)
{
    if (const auto *failure = dynamic_cast<const store::Failure *>(&error))
        return failure->message();
    if (dynamic_cast<const std::bad_alloc *>(&error))
        return QStringLiteral("Недостаточно памяти");
    // The program's own texts and the libraries' are UTF-8 whatever the
    // system's code page is.
    return QString::fromUtf8(error.what());
}

QString errorText(const std::exception_ptr &error)
{
    if (!error)
        return QString();
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
        return QString();
    }
}

} // namespace ops
