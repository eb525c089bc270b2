// Start-up: the application, the main window, the message loop.

#include "ui/Unit1.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>

namespace {

bool haveDisplay()
{
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY")
           || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char *argv[])
{
    if (!haveDisplay()) {
        std::fputs("velmora-numerate: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                   "the utility needs a graphical desktop to show its window.\n",
                   stderr);
        return EXIT_FAILURE;
    }
    QApplication app(argc, argv);
    try {
        TForm1 form;
        form.show();
        app.exec();
    } catch (...) {
        QString message;
        try {
            throw;
        } catch (const std::exception &e) {
            message = QString::fromLocal8Bit(e.what());
        } catch (...) {
        }
        QMessageBox::critical(nullptr, TForm1::applicationTitle(), TForm1::messageText(message));
    }
    return 0;
}
