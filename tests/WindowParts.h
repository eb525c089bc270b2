#pragma once
// The main window's parts as tests reach them: by the object names the
// window's design gives them, as any outside code would find them.

#include "ui/DbGrid.h"
#include "ui/NumberingMenu.h"

#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QWidget>

#include <stdexcept>
#include <string>

namespace fixtures {

// The one child of `parent` of type T named `name`. A part missing (or
// named twice) throws, which fails the running test.
template <class T> T *part(const QObject &parent, const char *name)
{
    const QList<T *> found = parent.findChildren<T *>(QLatin1String(name));
    if (found.size() != 1)
        throw std::logic_error("the window has " + std::to_string(found.size()) + " parts named " + name);
    return found.constFirst();
}

struct WindowParts {
    explicit WindowParts(const QWidget &form)
        : DBGrid1(part<DbGrid>(form, "DBGrid1")), DBGrid2(part<DbGrid>(form, "DBGrid2")),
          Panel1(part<QFrame>(form, "Panel1")), Button1(part<QPushButton>(form, "Button1")),
          Button2(part<QPushButton>(form, "Button2")), Button3(part<QPushButton>(form, "Button3")),
          StatusBar1(part<QStatusBar>(form, "StatusBar1")), StatusPanel(part<QLabel>(form, "StatusPanel")),
          OpenDialog1(part<QFileDialog>(form, "OpenDialog1")), SaveDialog1(part<QFileDialog>(form, "SaveDialog1")),
          OpenDialog2(part<QFileDialog>(form, "OpenDialog2")),
          NumberingMenu1(part<NumberingMenu>(form, "NumberingMenu1"))
    {
    }

    DbGrid *DBGrid1;
    DbGrid *DBGrid2;
    QFrame *Panel1;
    QPushButton *Button1;
    QPushButton *Button2;
    QPushButton *Button3;
    QStatusBar *StatusBar1;
    QLabel *StatusPanel;
    QFileDialog *OpenDialog1;
    QFileDialog *SaveDialog1;
    QFileDialog *OpenDialog2;
    NumberingMenu *NumberingMenu1;
};

} // namespace fixtures
