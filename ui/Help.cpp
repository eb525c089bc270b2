#include "ui/Help.h"

#include "ui/Title.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace ui {

namespace {

QString shortcutsText()
{
    return QStringLiteral(
        "<h3>Клавиши</h3><table>"
        "<tr><td>Ctrl+O</td><td>открыть файл каналов</td></tr>"
        "<tr><td>Ctrl+S</td><td>сохранить файл каналов</td></tr>"
        "<tr><td>Ctrl+Z</td><td>отменить последнее изменение номеров или строк (в любой из двух таблиц)</td></tr>"
        "<tr><td>Ctrl+Y, Ctrl+Shift+Z</td><td>повторить отменённое изменение</td></tr>"
        "<tr><td>Ctrl+F</td><td>найти по названию в таблице, где стоит фокус; Enter и F3 — следующий, "
        "Shift+F3 — предыдущий, Esc — закрыть поле поиска</td></tr>"
        "<tr><td>Ctrl+Up, Ctrl+Down</td><td>в порядке по номерам: поменять номер канала с соседом выше или "
        "ниже</td></tr>"
        "<tr><td>Enter</td><td>на строке спутника — показать его каналы; на кнопке — нажать её</td></tr>"
        "<tr><td>F2 или набор текста</td><td>изменить ячейку; Enter — сохранить, Esc — отменить</td></tr>"
        "<tr><td>Ins, Ctrl+Del</td><td>вставить пустую строку, удалить строку</td></tr>"
        "<tr><td>Tab</td><td>перейти к следующей таблице или кнопке</td></tr>"
        "<tr><td>F1</td><td>эта справка</td></tr></table>");
}

QString menusText()
{
    return QStringLiteral(
        "<h3>Контекстные меню</h3><p>Открываются правой кнопкой мыши, клавишей Menu или Shift+F10 на "
        "кнопке.</p><ul>"
        "<li>«Открыть chlist» — пять последних открытых списков (те, которых больше нет, не "
        "предлагаются).</li>"
        "<li>«Пронумеровать» — с 1, с заданного номера, после последнего номера, номера из другого (прежнего) "
        "списка; там же эта справка.</li>"
        "<li>«Сохранить chlist» — «Сохранить список как текст…»: по строке на канал, поля через "
        "табуляцию.</li></ul>"
        "<p>Щелчок по заголовку «№ канала» показывает каналы по номерам (без номера — в конце), по "
        "заголовку «Название канала» — снова по алфавиту. Нумерация всегда идёт по алфавиту. Если набрать "
        "номер, который уже есть у другого показанного канала, программа спросит «Сдвинуть остальные?».</p>");
}

} // namespace

QString helpText(const QString &tableFolder, const QString &settingsFile)
{
    return QStringLiteral(
               "<h2>%1 %2</h2>"
               "<p>Программа нумерует каналы спутников в файле каналов (chlist.chl) по алфавиту их названий и "
               "сохраняет список, меняя в нём только номера каналов.</p>"
               "<h3>Порядок работы</h3><ol>"
               "<li>«Открыть chlist» — выбрать файл каналов; спутники появятся в верхней таблице.</li>"
               "<li>Щёлкнуть по спутнику — его включённые каналы появятся в нижней таблице по алфавиту.</li>"
               "<li>«Пронумеровать» — каналы получат номера 1, 2, 3, … Повторить для других спутников.</li>"
               "<li>«Сохранить chlist» — сохранить файл; прежний файл остаётся рядом как &lt;имя&gt;.bak.</li>"
               "</ol>")
               .arg(applicationTitle().toHtmlEscaped(), QCoreApplication::applicationVersion().toHtmlEscaped())
           + shortcutsText() + menusText()
           + QStringLiteral("<h3>Где хранятся данные</h3><p>Рабочие таблицы SATNAME.db и CHBASE.DB: %1.<br>"
                            "Настройки: %2.</p>"
                            "<h3>Если что-то пошло не так</h3><p>Сообщите об ошибке на странице программы "
                            "(%3): что делали, какое сообщение показала программа, версию %4 и, если можно, "
                            "файл каналов, с которым это случилось.</p>")
                 .arg(QDir::toNativeSeparators(tableFolder).toHtmlEscaped(),
                      settingsFile.isEmpty() ? QStringLiteral("не сохраняются: не задана домашняя папка")
                                             : QDir::toNativeSeparators(settingsFile).toHtmlEscaped(),
                      QStringLiteral(NUMERATE_HOMEPAGE), QCoreApplication::applicationVersion().toHtmlEscaped());
}

void showHelp(QWidget *parent, const QString &tableFolder, const QString &settingsFile)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("HelpWindow"));
    dialog.setWindowTitle(QStringLiteral("Справка — %1").arg(applicationTitle()));
    auto *layout = new QVBoxLayout(&dialog);
    auto *text = new QTextBrowser(&dialog);
    text->setObjectName(QStringLiteral("HelpText"));
    text->setOpenExternalLinks(true);
    text->setHtml(helpText(tableFolder, settingsFile));
    layout->addWidget(text);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(520, 560);
    dialog.exec();
}

} // namespace ui
