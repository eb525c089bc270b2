/*
 * Builds the help as one HTML string and shows it in a dialog. Most of the text is fixed; the
 * table folder, the settings file, the code page and whether it was chosen come in as arguments,
 * while the title and version are asked of the program. helpText joins the sections in reading
 * order, and fillHelpWindow puts the result into the window. Values set into the text are
 * HTML-escaped first, since a name with an ampersand or an angle bracket would otherwise be read
 * as markup.
 */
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

// Nothing here is taken from the shortcuts themselves, so a key changed in the code has to be
// changed here by hand. Enter, F3, Shift+F3 and Esc of the find field, for one, are handled in
// FindBar::eventFilter.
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

// The menu names are quoted as the user sees them and must follow the menus' own texts: «Кодировка
// имён» is the title ListFiles::addCodePageMenu gives its submenu. The number of recent lists is
// written out in words too, not read from the code that keeps them.
QString menusText()
{
    return QStringLiteral(
        "<h3>Контекстные меню</h3><p>Открываются правой кнопкой мыши, клавишей Menu или Shift+F10 на "
        "кнопке.</p><ul>"
        "<li>«Открыть chlist» — пять последних открытых списков (те, которых больше нет, не "
        "предлагаются) и «Кодировка имён»: в какой кодировке читать названия спутников и каналов.</li>"
        "<li>«Пронумеровать» — с 1, с заданного номера, после последнего номера, номера из другого (прежнего) "
        "списка; там же эта справка.</li>"
        "<li>«Сохранить chlist» — «Сохранить список как текст…»: по строке на канал, поля через "
        "табуляцию.</li></ul>"
        "<p>Щелчок по заголовку «№ канала» показывает каналы по номерам (без номера — в конце), по "
        "заголовку «Название канала» — снова по алфавиту. Нумерация всегда идёт по алфавиту. Если набрать "
        "номер, который уже есть у другого показанного канала, программа спросит «Сдвинуть остальные?» — при "
        "любом порядке.</p>"
        "<p>Серым показан номер, который у канала уже был в файле: здесь канал ещё не пронумерован. При "
        "сохранении программа спросит, что с такими номерами делать: Enter — «Оставить номера», Tab и Enter "
        "(или клавиша С) — «Снять номера».</p>");
}

// `chosen` decides only the words in brackets: windows-1251 with `chosen` false reads
// "windows-1251 (как в системе)", with true "windows-1251 (выбрана)". It has to agree with
// `codePage`, as the two are not checked against each other.
QString codePageText(const QString &codePage, bool chosen)
{
    return QStringLiteral(
               "<h3>Кодировка имён</h3><p>Файл каналов не говорит, в какой кодировке записаны названия. Сейчас они "
               "читаются в кодировке %1%2. Другую можно выбрать в меню кнопки «Открыть chlist» (правая кнопка мыши) "
               "— «Кодировка имён»; открытый список тогда читается заново. Выбор запоминается в настройках, как и "
               "ключ --codepage в командной строке. Если кодировка не выбрана, а в Windows задана западная (не "
               "кириллическая) кодировка, список, названия которого похожи на русские, читается как windows-1251, "
               "и строка состояния говорит об этом.</p>")
        .arg(codePage.toHtmlEscaped(), chosen ? QStringLiteral(" (выбрана)") : QStringLiteral(" (как в системе)"));
}

} // namespace

QString helpText(const QString &tableFolder, const QString &settingsFile, const QString &codePage, bool chosen)
{
    // Each arg call belongs to the literal just before it, because it binds tighter than the plus
    // signs. So the last section counts its places from %1 again, and the sections between are not
    // searched for place markers. The values of a section go in with one call, which fills all
    // places in a single pass: a folder with %2 in its name is shown as it is, where chained calls
    // would put the next value into it.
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
           + shortcutsText() + menusText() + codePageText(codePage, chosen)
           + QStringLiteral("<h3>Где хранятся данные</h3><p>Рабочие таблицы SATNAME.db и CHBASE.DB: %1.<br>"
                            "Настройки: %2.</p>"
                            "<h3>Если что-то пошло не так</h3><p>Сообщите об ошибке тому, от кого получили "
                            "программу. Напишите:</p><ul><li>версию программы: %3;</li>"
                            "<li>что делали, шаг за шагом, и что ожидали увидеть;</li>"
                            "<li>какое сообщение показала программа (его текст целиком);</li>"
                            "<li>систему (Windows или Linux, её версию);</li>"
                            "<li>если им можно поделиться — файл каналов, с которым это случилось (названия "
                            "каналов в нём видны всем, кто его получит).</li></ul>")
                 .arg(QDir::toNativeSeparators(tableFolder).toHtmlEscaped(),
                      settingsFile.isEmpty() ? QStringLiteral("не сохраняются: не задана домашняя папка")
                                             : QDir::toNativeSeparators(settingsFile).toHtmlEscaped(),
                      QCoreApplication::applicationVersion().toHtmlEscaped());
}

// The layout, the text and the buttons are children of `dialog` and are deleted with it. A QDialog
// takes one layout, so this is to be called once for a dialog.
void fillHelpWindow(QDialog &dialog, const QString &tableFolder, const QString &settingsFile, const QString &codePage,
                    bool chosen)
{
    dialog.setObjectName(QStringLiteral("HelpWindow"));
    dialog.setWindowTitle(QStringLiteral("Справка — %1").arg(applicationTitle()));
    auto *layout = new QVBoxLayout(&dialog);
    auto *text = new QTextBrowser(&dialog);
    text->setObjectName(QStringLiteral("HelpText"));
    text->setOpenExternalLinks(true);
    // The text is made here once; a code page chosen while the window is open does not change what
    // it says.
    text->setHtml(helpText(tableFolder, settingsFile, codePage, chosen));
    layout->addWidget(text);
    // The standard Close button has the reject role, so a click on it comes as rejected, and the
    // dialog closes the same way as with Esc.
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // A starting size only: the layout lets the text take up what the user adds.
    dialog.resize(520, 560);
}

} // namespace ui
