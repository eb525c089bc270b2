// The text each kind of failure shows the user, whichever way it was caught.

#include "operations/ErrorText.h"
#include "operations/FileError.h"
#include "store/Error.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

namespace {

struct ErrorCase {
    const char *what;
    // Throws instead of returning an exception object, so every type goes through the same handler
    // with its own type intact.
    std::function<void()> raise;
    QString expected;
};

TEST(ErrorText, EachKindOfFailureGivesItsMessage)
{
    const QString russian = QStringLiteral("Файл «каналы.chl» не найден");
    const std::string russianUtf8 = russian.toStdString();
    // The text of a plain std::exception is up to the standard library, so the last case asks
    // what() for it instead of spelling it out.
    const ErrorCase cases[] = {
        {"store::Failure", [&] { throw store::Failure(russian); }, russian},
        {"store::Error", [&] { throw store::Error(russian, 5, QStringLiteral("database is locked")); }, russian},
        {"store::DamagedFile",
         [&] { throw store::DamagedFile(russian, QStringLiteral("CHBASE.DB"), QStringLiteral("повреждён")); }, russian},
        {"ops::FileError", [&] { throw ops::FileError(russian, QStringLiteral("каналы.chl"), 2); }, russian},
        {"std::bad_alloc", [] { throw std::bad_alloc(); }, QStringLiteral("Недостаточно памяти")},
        // what() of any other exception is UTF-8, whatever the system's
        // code page: a Russian one must not come out as mojibake.
        {"std::runtime_error, Russian UTF-8", [&] { throw std::runtime_error(russianUtf8); }, russian},
        {"std::logic_error", [] { throw std::logic_error("vector::_M_range_check"); },
         QStringLiteral("vector::_M_range_check")},
        {"std::exception", [] { throw std::exception(); }, QString::fromUtf8(std::exception().what())},
    };
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.raise();
            // Ends the whole test, so the cases after it do not run.
            FAIL() << "nothing thrown";
        } catch (const std::exception &e) {
            EXPECT_EQ(ops::errorText(e), c.expected);
            // Must stay inside the handler: outside it std::current_exception() gives a null
            // pointer, and the check would no longer concern this exception.
            EXPECT_EQ(ops::errorText(std::current_exception()), c.expected);
        }
    }
}

TEST(ErrorText, AnExceptionOfNoStandardTypeHasNoText)
{
    try {
        throw 42;
    } catch (...) {
        // An int has no what(), so the result is a null text and nothing is thrown on to the
        // caller.
        EXPECT_EQ(ops::errorText(std::current_exception()), QString());
    }
    // A null pointer needs its own check, since rethrowing one is undefined behaviour.
    EXPECT_EQ(ops::errorText(std::exception_ptr()), QString());
}

} // namespace
