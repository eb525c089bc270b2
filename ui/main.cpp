// Start-up: the command line without a display, or the application, the
// main window and the message loop.

#include "cli/CommandLine.h"
#include "operations/ErrorText.h"
#include "platform/Console.h"
#include "platform/System.h"
#include "store/Failure.h"
#include "ui/Desktop.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

// The command line without a window (--help, --renumber, ...).
int runCommandLine(int &argc, char *argv[], QIODevice &outDevice, QIODevice &errDevice)
{
    QCoreApplication app(argc, argv);
    cli::describeApplication();
    cli::installQtTranslations(app);
    QTextStream out(&outDevice);
    QTextStream err(&errDevice);
    return cli::run(app.arguments(), out, err);
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // What the program prints goes to the console it was started from: on
    // Windows the window's executable has none of its own.
    platform::attachParentConsole();
    platform::StandardDevice outDevice(platform::StandardStream::Output);
    platform::StandardDevice errDevice(platform::StandardStream::Error);
    if (cli::wantsConsole(arguments))
        return runCommandLine(argc, argv, outDevice, errDevice);

    if (!platform::haveDisplay()) {
        std::fputs("velmora-numerate: не найден экран (не заданы ни DISPLAY, ни WAYLAND_DISPLAY); "
                   "окну программы нужен графический рабочий стол. "
                   "Командная строка без окна: velmora-numerate --help\n",
                   stderr);
        return EXIT_FAILURE;
    }
    QApplication app(argc, argv);
    cli::describeApplication();
    cli::installQtTranslations(app);
    QApplication::setWindowIcon(desktop::appIcon());
    int exitCode = 0;
    std::optional<cli::WindowArguments> options;
    {
        QTextStream err(&errDevice);
        options = cli::windowArguments(app.arguments(), err, exitCode);
    }
    if (!options)
        return exitCode;
    if (options->tableFolder) {
        // Started from the menu: the working tables live in the program's
        // own folder, not wherever the launcher runs programs.
        try {
            cli::enterTableFolder(*options->tableFolder);
        } catch (const store::Failure &e) {
            Prompts::startupError(ops::errorText(e));
            return 1;
        }
    }
    try {
        TForm1 form;
        form.show();
        if (!options->fileToOpen.isEmpty())
            QTimer::singleShot(0, &form, [&form, file = options->fileToOpen] { form.openFile(file); });
        app.exec();
    } catch (...) {
        Prompts::startupError(ops::errorText(std::current_exception()));
    }
    return 0;
}
