/*
 * Turns the running executable's file name into a caption.
 */
#include "ui/Title.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace ui {

QString applicationTitle()
{
    return titleFromExecutable(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

QString titleFromExecutable(const QString &fileName)
{
    // "myTOOL.v2.exe" gives "mytool": the first letter keeps its case, and an empty name stays
    // empty.
    const QString name = fileName.section(QLatin1Char('.'), 0, 0);
    return name.left(1) + name.mid(1).toLower();
}

} // namespace ui
