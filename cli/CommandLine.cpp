/*
 * Turns the program's arguments into either one job done without a window or the values the window
 * starts with. wantsConsole() tells which of the two they ask for; run() then parses them into a
 * Request or an exit status and passes a request to the function for its job, while
 * windowArguments() serves the window. Both ways parse with the same Options, so they agree on
 * which options exist. Results go to `out` and messages to `err`; status 0 means done, 1 a job
 * that failed and 2 wrong arguments. enterTableFolder() changes the current folder of the whole
 * process, so relative file names have to be made absolute before it is called.
 */
#include "cli/CommandLine.h"

#include "chlist/ChannelList.h"
#include "chlist/Layout.h"
#include "operations/ErrorText.h"
#include "operations/FileError.h"
#include "operations/Message.h"
#include "operations/PrintList.h"
#include "operations/Renumber.h"
#include "operations/Settings.h"
#include "platform/FileSystem.h"
#include "platform/NativeName.h"
#include "platform/System.h"
#include "store/Reasons.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTextStream>
#include <QTranslator>

#include <cerrno>
#include <optional>
#include <variant>

namespace cli {

namespace {

// Starts each error message and the --version line, and is the application name given to Qt.
// dataFolder() spells the same name out by itself, so a change here does not reach the folder.
const QString kTitle = QStringLiteral("velmora-numerate");

// The options are looked up by their names in the parser, so a parser must have been given them
// through addTo() before isSet() or value() is asked about one.
struct Options {
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Показать эту справку.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Показать версию программы.")};
    QCommandLineOption renumber{QStringLiteral("renumber"),
                                QStringLiteral("Без окна: открыть файл каналов <файл>, пронумеровать каналы "
                                               "спутников (как кнопка «Пронумеровать» после щелчка по спутнику) "
                                               "и сохранить файл."),
                                QStringLiteral("файл")};
    QCommandLineOption print{QStringLiteral("print"),
                             QStringLiteral("Без окна: вывести список каналов из файла каналов <файл> текстом в "
                                            "UTF-8, по строке на канал, поля через табуляцию: номер спутника, "
                                            "название спутника, номер канала (пусто, если номера нет), название "
                                            "канала, 1 — включён или 0 — выключен, номер записи в файле. Рабочие "
                                            "таблицы не затрагиваются."),
                             QStringLiteral("файл")};
    QCommandLineOption output{{QStringLiteral("o"), QStringLiteral("output")},
                              QStringLiteral("С --renumber: сохранить в <файл>, а не в исходный файл."),
                              QStringLiteral("файл")};
    QCommandLineOption satellite{QStringLiteral("satellite"),
                                 QStringLiteral("С --renumber: пронумеровать этот спутник (номер, например 300, "
                                                "или название, как в таблице спутников). Можно указать "
                                                "несколько раз; без него нумеруются все спутники. С --print: "
                                                "вывести каналы только этих спутников."),
                                 QStringLiteral("название или номер")};
    QCommandLineOption dataFolder{QStringLiteral("data-folder"),
                                  QStringLiteral("Хранить рабочие таблицы в папке программы (она названа выше), "
                                                 "а не в текущей папке. Так программу запускает пункт меню.")};
    QCommandLineOption start{QStringLiteral("start"),
                             QStringLiteral("С --renumber: нумеровать каждый спутник с номера <N> (1–65534; по "
                                            "умолчанию 1)."),
                             QStringLiteral("N")};
    QCommandLineOption continueAcross{QStringLiteral("continue"),
                                      QStringLiteral("С --renumber: одна нумерация на все спутники: каждый следующий "
                                                     "спутник продолжает после наибольшего номера предыдущих, первый "
                                                     "начинается с --start. Порядок спутников — как в --satellite, "
                                                     "без него — как в таблице спутников (по названию).")};
    QCommandLineOption numbersFrom{QStringLiteral("numbers-from"),
                                   QStringLiteral("С --renumber: взять номера каналов из прежнего файла каналов "
                                                  "<файл> (например, сохранённого до пересканирования): канал с тем "
                                                  "же спутником и названием получает свой прежний номер, новые "
                                                  "каналы нумеруются после наибольшего номера своего спутника. "
                                                  "Нельзя сочетать с --start и --continue."),
                                   QStringLiteral("файл")};
    QCommandLineOption keepNumbers{QStringLiteral("keep-numbers"),
                                   QStringLiteral("С --renumber: каналам, которые не нумеруются (другие спутники, "
                                                  "выключенные каналы), оставить номера, которые были у них в "
                                                  "файле; такие записи сохраняются байт в байт. Без него им "
                                                  "записывается «без номера» (FF FF).")};
    // The help shows the default for this system, worked out when Options is built. What a run
    // without --codepage really uses is the saved code page, see codePageFrom().
    QCommandLineOption codePage{QStringLiteral("codepage"),
                                QStringLiteral("Кодовая страница названий в файле каналов (однобайтовая, например "
                                               "windows-1252 или ISO-8859-1; по умолчанию %1). "
                                               "Запоминается для следующих запусков окна и командной строки.")
                                    .arg(chlist::defaultCodePage()),
                                QStringLiteral("имя")};

    void addTo(QCommandLineParser &parser)
    {
        // Both folder paths are put in by one arg() call, so a "%2" that happens to be part of the
        // current folder's name is not taken for the second placeholder.
        parser.setApplicationDescription(
            QStringLiteral("Velmora numerate util: нумерует каналы спутников в файле каналов (chlist.chl) по "
                           "алфавиту их названий.\n"
                           "Без параметров открывает окно; с именем файла открывает окно и сразу этот файл.\n"
                           "Рабочие таблицы SATNAME.db и CHBASE.DB хранятся в текущей папке (сейчас %1), "
                           "а у окна, запущенного из меню, — в папке программы (%2); "
                           "--renumber заменяет их содержимое так же, как кнопка «Открыть chlist».")
                .arg(QDir::toNativeSeparators(QDir::currentPath()),
                     cli::dataFolder().isEmpty() ? QStringLiteral("не определена: не задана домашняя папка")
                                                 : QDir::toNativeSeparators(cli::dataFolder())));
        // An option left out of this list is unknown to the parser: parse() fails when a user
        // gives it. A new option therefore needs its member above, its entry here, and a place in
        // the checks of forTheWindow() and printRequest() if it belongs to a job.
        parser.addOptions({help, version, renumber, print, output, satellite, start, continueAcross, numbersFrom,
                           keepNumbers, codePage, dataFolder});
        // This only describes the argument for the help text. The parser accepts any number of
        // positional arguments, which is why the callers count them themselves.
        parser.addPositionalArgument(QStringLiteral("файл"),
                                     QStringLiteral("Файл каналов, который окно откроет сразу."),
                                     QStringLiteral("[файл]"));
    }
};

void printError(QTextStream &err, const QString &message)
{
    // Qt::endl also flushes, so the message is out before anything the program does next.
    err << kTitle << ": " << ops::messageText(message) << Qt::endl;
}

// Checks --codepage when given and keeps it; returns the code page to use,
// or nothing when the name is refused. A code page that cannot be kept is
// told on stderr and still used for this run; `kept` tells which.
std::optional<QString> codePageFrom(const QCommandLineParser &parser, const Options &options, QTextStream &err,
                                    bool *kept = nullptr)
{
    // Set first, so that it is false only after a failed save. It stays true when the name is
    // refused, so callers look at the returned value before they look at `kept`.
    if (kept)
        *kept = true;
    if (!parser.isSet(options.codePage))
        return ops::savedCodePage();
    // When the option is repeated, value() gives the last one.
    const QString name = parser.value(options.codePage).trimmed();
    // The name is checked before it is saved, so a refused one never replaces the code page kept
    // earlier. The two steps have separate handlers because a refusal ends the run while a failed
    // save does not.
    try {
        ops::checkCodePage(name);
    } catch (const store::Failure &e) {
        printError(err, e.message());
        return std::nullopt;
    }
    try {
        ops::saveCodePage(name);
    } catch (const store::Failure &e) {
        printError(err, e.message());
        if (kept)
            *kept = false;
    }
    return name;
}

// The numbering the options ask for; prints the problem when they are wrong.
std::optional<ops::RenumberOptions> numberingFrom(const QCommandLineParser &parser, const Options &options,
                                                  QTextStream &err)
{
    ops::RenumberOptions numbering;
    // values() rather than value(): the latter would quietly take the last of several, and a
    // repeated option could not be reported.
    const QStringList starts = parser.values(options.start);
    const QStringList earlier = parser.values(options.numbersFrom);
    if (starts.size() > 1 || earlier.size() > 1) {
        printError(err, QStringLiteral("Укажите --start и --numbers-from не больше одного раза"));
        return std::nullopt;
    }
    if (!earlier.isEmpty() && (!starts.isEmpty() || parser.isSet(options.continueAcross))) {
        printError(err, QStringLiteral("--numbers-from нельзя сочетать с --start и --continue: номера берутся из "
                                       "прежнего списка"));
        return std::nullopt;
    }
    if (!starts.isEmpty()) {
        bool ok = false;
        const qlonglong start = starts.constFirst().trimmed().toLongLong(&ok);
        // The text is read into a wide integer before the range check, so 70000 is refused rather
        // than wrapped to 4464. 65534 passes and 65535 does not, because 0xFFFF is the "no number"
        // mark in a record. `ok` is false for text that is no whole number, such as "12a".
        if (!ok || start < 1 || start > chlist::kMaxChannelNumber) {
            printError(err, QStringLiteral("Начальный номер «%1» не подходит: нужно целое число от 1 до %2")
                                .arg(starts.constFirst())
                                .arg(chlist::kMaxChannelNumber));
            return std::nullopt;
        }
        // Without --start this line is not reached and the default of RenumberOptions stands.
        numbering.start = start;
    }
    if (!earlier.isEmpty()) {
        if (earlier.constFirst().isEmpty()) {
            printError(err, QStringLiteral("В --numbers-from укажите файл прежнего списка каналов"));
            return std::nullopt;
        }
        // Kept as typed, possibly relative to the current folder; runRenumber() makes it absolute
        // when the job moves to the program's folder.
        numbering.numbersFrom = earlier.constFirst();
    }
    numbering.continueAcross = parser.isSet(options.continueAcross);
    if (parser.isSet(options.keepNumbers))
        numbering.fileNumbers = ops::FileNumbers::Keep;
    return numbering;
}

void printNumbered(QTextStream &out, const ops::RenumberResult &result)
{
    // `earlier` is filled when the numbers came from an earlier list, and selects the second
    // report: how many were taken over, newly numbered and not found, for each satellite and then
    // in total.
    if (!result.earlier) {
        for (const ops::NumberedSatellite &s : result.satellites)
            out << QStringLiteral("Спутник %1 «%2»: %3 %4")
                       .arg(QString::number(s.number), s.name,
                            ops::pluralForm(s.channels) == 0 ? QStringLiteral("пронумерован")
                                                             : QStringLiteral("пронумерованы"),
                            ops::channelCount(s.channels))
                << Qt::endl;
        return;
    }
    const ops::EarlierNumbers &e = *result.earlier;
    for (const ops::EarlierNumbers::Satellite &s : e.satellites)
        out << QStringLiteral("Спутник %1 «%2»: ").arg(QString::number(s.number), s.name)
                   + ops::earlierNumbersSummary(s.taken, s.numberedNew, s.notFound).join(QStringLiteral(", "))
            << Qt::endl;
    // These satellites have no channels in the new list, so the first two counts are passed as
    // zeros and only the last part of the summary, the channels not found, is printed.
    for (const ops::EarlierNumbers::Satellite &s : e.missingSatellites)
        out << QStringLiteral("Спутник %1 «%2» есть только в прежнем списке: ").arg(QString::number(s.number), s.name)
                   + ops::earlierNumbersSummary(0, 0, s.notFound).constLast()
            << Qt::endl;
    out << QStringLiteral("Всего: ")
               + ops::earlierNumbersSummary(e.taken, e.numberedNew, e.notFound).join(QStringLiteral(", "))
        << Qt::endl;
}

QString unknownArgumentsText(const QStringList &names)
{
    return QStringLiteral("Лишние параметры: %1. Справка: %2 --help").arg(names.join(u' '), kTitle);
}

// The arguments without those Qt's application object takes for itself
// (-platform offscreen, -style fusion, -reverse, ...): those start the
// window.
QStringList withoutQtArguments(const QStringList &arguments)
{
    // Names in `withValue` take the next argument as their value unless it is joined with "=";
    // names in `alone` are plain switches. For {prog, -platform, offscreen, a.chl} the loop skips
    // index 1 and its value at index 2, which leaves {prog, a.chl}. With "-platform=offscreen"
    // only that one argument goes.
    static const QStringList withValue =
        QString::fromLatin1("platform platformpluginpath platformtheme plugin qwindowgeometry "
                            "geometry qwindowicon qwindowtitle session display name title visual "
                            "style stylesheet")
            .split(u' ');
    static const QStringList alone = QString::fromLatin1("reverse widgetcount nograb dograb sync").split(u' ');
    QStringList result;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        // One dash or two make no difference. An argument without a dash gets an empty name and is
        // kept, so a file called "style" is not mistaken for the option.
        const QString name = a.startsWith(u"--") ? a.mid(2) : a.startsWith(u'-') ? a.mid(1) : QString();
        // Index 0 is the program's own name, which parse() expects to find first, so it is kept
        // whatever it looks like. If the option is the last argument, the extra step moves `i`
        // past the end and the loop simply stops.
        if (i > 0 && !name.isEmpty() && withValue.contains(name.section(u'=', 0, 0)) && !name.contains(u'=')) {
            ++i; // and its value
            continue;
        }
        if (i > 0 && !name.isEmpty() && (withValue.contains(name.section(u'=', 0, 0)) || alone.contains(name)))
            continue;
        result << a;
    }
    return result;
}

// True when the arguments are for the window: they parse, ask for no job
// of the command line, and name at most one file (with a code page or the
// program's folder to use with it). A code page given alone is only kept,
// which needs no window.
bool forTheWindow(const QStringList &arguments)
{
    QCommandLineParser parser;
    Options options;
    options.addTo(parser);
    // Arguments that do not parse count as not for the window, so that run() gets them, parses
    // them again and prints the error.
    if (!parser.parse(withoutQtArguments(arguments)))
        return false;
    // --codepage and --data-folder are missing from this list on purpose of the check: both may
    // accompany a window, so they do not make a job by themselves.
    for (const QCommandLineOption *job :
         {&options.help, &options.version, &options.renumber, &options.print, &options.output, &options.satellite,
          &options.start, &options.continueAcross, &options.numbersFrom, &options.keepNumbers})
        if (parser.isSet(*job))
            return false;
    const QStringList files = parser.positionalArguments();
    // No arguments at all give true, and so does "--codepage cp1251 a.chl". "--codepage cp1251"
    // alone gives false, and so do two files.
    return files.size() <= 1 && !(files.isEmpty() && parser.isSet(options.codePage));
}

} // namespace

// Prints nothing, even for wrong arguments; the message comes from run(), which parses the same
// list again.
bool wantsConsole(const QStringList &arguments)
{
    // The jobs and wrong arguments are told, and a code page given alone is
    // kept, without a display.
    return !forTheWindow(arguments);
}

namespace {

// A --renumber job, as the arguments give it.
struct RenumberJob {
    QString input, output; // output: the input unless -o names another file
    // Names or numbers as typed, resolved by ops::findSatellites() when the job runs. Empty means
    // that no satellite was chosen, which stands for all of them.
    QStringList satellites;
    ops::RenumberOptions numbering;
    // Already resolved by codePageFrom(): the one given, or else the saved one.
    QString codePage;
    bool dataFolder = false;
};

// What the arguments ask for.
struct Request {
    // renumberRequest() relies on Renumber being the default and does not set the kind itself.
    enum Kind { Help, Version, CodePageKept, Renumber, Print } kind = Renumber;
    QString text; // the help text, or the code page kept
    // Filled for Renumber and Print only; a Print request sets just the input, the satellites and
    // the code page.
    RenumberJob job;
};

// The request, or the exit status when the arguments are wrong (2) or a
// code page given alone could not be kept (1); the message is on `err`.
using Parsed = std::variant<Request, int>;

// The arguments of a --renumber job.
Parsed renumberRequest(const QCommandLineParser &parser, const Options &options, QTextStream &err)
{
    // parseRequest() comes here whenever it found no other job, for example with "--start 5"
    // alone, so --renumber may well be absent. Past this check values(options.renumber) has at
    // least one entry, which the constFirst() calls below need.
    if (!parser.isSet(options.renumber)) {
        printError(err, QStringLiteral("Параметры -o, --satellite, --start, --continue, --numbers-from и "
                                       "--keep-numbers действуют только вместе с --renumber"));
        return 2;
    }
    std::optional<ops::RenumberOptions> numbering = numberingFrom(parser, options, err);
    if (!numbering)
        return 2;
    if (!parser.positionalArguments().isEmpty()) {
        printError(err, unknownArgumentsText(parser.positionalArguments()));
        return 2;
    }
    const QStringList inputs = parser.values(options.renumber);
    const QStringList outputs = parser.values(options.output);
    if (inputs.size() > 1 || outputs.size() > 1) {
        printError(err, QStringLiteral("Укажите один файл в --renumber и не больше одного в --output"));
        return 2;
    }
    // An empty name names no file: never taken to mean the input.
    if (inputs.constFirst().isEmpty() || (!outputs.isEmpty() && outputs.constFirst().isEmpty())) {
        printError(
            err,
            QStringLiteral("Пустое имя файла в %1").arg(inputs.constFirst().isEmpty() ? "--renumber" : "--output"));
        return 2;
    }
    // Comes after the other argument checks because it writes the setting: a command refused for
    // its file names or numbering leaves the saved code page as it was.
    const std::optional<QString> codePage = codePageFrom(parser, options, err);
    if (!codePage)
        return 2;
    Request request;
    // The fields are given by position, in the order RenumberJob declares them: input, output,
    // satellites, numbering, code page, data folder. Without -o the output is the input's own
    // name, so the file is saved over itself.
    request.job = RenumberJob{inputs.constFirst(),
                              outputs.isEmpty() ? inputs.constFirst() : outputs.constFirst(),
                              parser.values(options.satellite),
                              *numbering,
                              *codePage,
                              parser.isSet(options.dataFolder)};
    return request;
}

// The arguments of a --print job: the file, the satellites, the code page.
Parsed printRequest(const QCommandLineParser &parser, const Options &options, QTextStream &err)
{
    // --satellite and --codepage are left out since printing uses them. --data-folder is accepted
    // too but not carried into the request, as printing does not touch the working tables.
    for (const QCommandLineOption *other : {&options.renumber, &options.output, &options.start, &options.continueAcross,
                                            &options.numbersFrom, &options.keepNumbers})
        if (parser.isSet(*other)) {
            // The last name is the long one: for {"o", "output"} the message says --output.
            printError(err, QStringLiteral("Параметр --%1 нельзя сочетать с --print").arg(other->names().constLast()));
            return 2;
        }
    if (!parser.positionalArguments().isEmpty()) {
        printError(err, unknownArgumentsText(parser.positionalArguments()));
        return 2;
    }
    const QStringList inputs = parser.values(options.print);
    if (inputs.size() > 1 || inputs.constFirst().isEmpty()) {
        printError(err, QStringLiteral("Укажите в --print один файл"));
        return 2;
    }
    // As in renumberRequest(), the code page is saved only once the other arguments have passed.
    const std::optional<QString> codePage = codePageFrom(parser, options, err);
    if (!codePage)
        return 2;
    Request request;
    request.kind = Request::Print;
    request.job.input = inputs.constFirst();
    request.job.satellites = parser.values(options.satellite);
    request.job.codePage = *codePage;
    return request;
}

// The order of the tests decides which option wins: --help, then --version, then --print, then
// --renumber. "--help --start 5" therefore shows the help, but an argument that does not parse is
// reported before any of them.
Parsed parseRequest(const QStringList &arguments, QTextStream &err)
{
    QCommandLineParser parser;
    Options options;
    options.addTo(parser);
    // Qt's own arguments (-platform offscreen, -style fusion, ...) are
    // taken for the window; here they are no mistake of the user's.
    if (!parser.parse(withoutQtArguments(arguments))) {
        printError(err, parser.errorText());
        return 2;
    }
    if (parser.isSet(options.help))
        return Request{Request::Help, parser.helpText(), {}};
    if (parser.isSet(options.version))
        return Request{Request::Version, QString(), {}};
    if (parser.isSet(options.print))
        return printRequest(parser, options, err);
    if (!parser.isSet(options.renumber) && !parser.isSet(options.output) && !parser.isSet(options.satellite)) {
        // Without a job: a code page to keep, or what the window would refuse.
        const QStringList files = parser.positionalArguments();
        // The first file is the one a window would open, so only those after it are called
        // superfluous: for "a b c" the message names "b c".
        if (files.size() > 1) {
            printError(err, unknownArgumentsText(files.mid(1)));
            return 2;
        }
        if (parser.isSet(options.codePage) && files.isEmpty()) {
            bool kept = true;
            const std::optional<QString> codePage = codePageFrom(parser, options, err, &kept);
            if (!codePage)
                return 2;
            if (!kept)
                return 1; // keeping it was the whole job
            return Request{Request::CodePageKept, *codePage, {}};
        }
    }
    return renumberRequest(parser, options, err);
}

// Runs a --renumber job: 0 when the file was saved, 1 with the message on
// `err` when not.
int runRenumber(RenumberJob job, QTextStream &out, QTextStream &err)
{
    // Everything from choosing the folder to the report is inside the block, so a failure at any
    // step ends in one message and status 1. `job` is a copy, which lets the steps below rewrite
    // its file names.
    try {
        if (job.dataFolder) {
            // The files named stay where they were named from.
            for (QString *name : {&job.input, &job.output, &job.numbering.numbersFrom})
                if (!name->isEmpty())
                    *name = QFileInfo(*name).absoluteFilePath();
            // Has to follow the loop above, because absoluteFilePath() resolves names against the
            // current folder, and to come before the session, because the working tables are kept
            // in the current folder.
            enterTableFolder(dataFolder());
        }
        // An unknown satellite is refused before the working tables are
        // opened (and created, when missing).
        ops::findSatellites(job.input, job.satellites, job.codePage);
        ops::Session session;
        session.codePage = job.codePage;
        // A damaged working table set aside by the Import is told on
        // stderr, whether the job then succeeds or not.
        struct Notice {
            ops::Session &session;
            QTextStream &err;
            // Runs at the end of the block and also when an exception leaves it, in that case
            // before the handler, so the notice is printed ahead of the error. `notice` is
            // declared after `session` and is destroyed before it, so the reference still holds
            // here.
            ~Notice()
            {
                if (!session.notice.isEmpty())
                    err << session.notice << Qt::endl;
            }
        } notice{session, err};
        // Printed at the moment renumber() reports the duplicates, so this warning is seen even if
        // the job fails afterwards, unlike the one about dropped numbers below.
        job.numbering.duplicatesFound = [&err](const std::vector<ops::DuplicateNumber> &duplicates) {
            err << kTitle << ": " << QStringLiteral("предупреждение: ") << ops::duplicateNumbersText(duplicates)
                << Qt::endl;
        };
        // Told once the file is saved: the warning says what was written.
        std::optional<ops::DroppedNumbers> dropped;
        // The numbers are copied because they are used after the callback has returned. The
        // callback refers to `dropped`, which ends with this block while `job` lives on, so
        // job.numbering must not be used for another run after it.
        job.numbering.numbersDropped = [&dropped](const ops::DroppedNumbers &numbers) { dropped = numbers; };
        // renumber() finishes before printNumbered() starts, so nothing is reported on `out` when
        // it throws.
        printNumbered(out, ops::renumber(session, job.input, job.satellites, job.output, job.numbering));
        if (dropped)
            err << kTitle << ": " << QStringLiteral("предупреждение: ") << ops::droppedNumbersWarning(*dropped)
                << Qt::endl;
    } catch (const std::exception &e) {
        printError(err, ops::errorText(e));
        return 1;
    }
    return 0;
}

// Runs a --print job: 0 when the whole list was written, 1 with the
// message on `err` when the file cannot be read (what was written before
// stays on `out`).
int runPrint(const RenumberJob &job, QTextStream &out, QTextStream &err)
{
    try {
        std::vector<std::uint16_t> satellites = ops::findSatellites(job.input, job.satellites, job.codePage);
        // Satellites were asked for but none came back. Passing the empty list on would look the
        // same as no --satellite at all; 0 is no satellite in use, since those have a high byte of
        // 1 (256 to 511).
        if (!job.satellites.isEmpty() && satellites.empty())
            satellites.push_back(0); // the file cannot be read: the listing tells why
        // Lines end in a plain '\n' so that the stream is not flushed for every channel; the flush
        // after the call writes out the rest.
        ops::printList(job.input, satellites, job.codePage, [&out](const QString &line) { out << line << '\n'; });
        out.flush();
    } catch (const store::Failure &e) {
        // Flushed before the message, so that the lines already listed come first when both
        // streams go to the same terminal.
        out.flush();
        printError(err, e.message());
        return 1;
    }
    return 0;
}

} // namespace

// Returns the exit status of the program. Meant for arguments wantsConsole() is true for: a single
// file name, which is the window's case, would end here as status 2 because renumberRequest() asks
// for --renumber.
int run(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    const Parsed parsed = parseRequest(arguments, err);
    if (const int *status = std::get_if<int>(&parsed))
        return *status;
    const Request &request = std::get<Request>(parsed);
    switch (request.kind) {
    case Request::Help:
        out << request.text;
        out.flush();
        return 0;
    case Request::Version:
        out << kTitle << ' ' << QStringLiteral(NUMERATE_VERSION) << Qt::endl;
        return 0;
    case Request::CodePageKept:
        out << QStringLiteral("Кодовая страница %1 сохранена; она действует со следующего открытия файла каналов.")
                   .arg(request.text)
            << Qt::endl;
        return 0;
    case Request::Print:
        return runPrint(request.job, out, err);
    case Request::Renumber:
        break;
    }
    // The job is passed by value out of the constant request, since runRenumber() changes its file
    // names.
    return runRenumber(request.job, out, err);
}

// Returns nothing when the program should stop, with the status in `exitCode` and the message
// already on `err`. Unlike run() it parses the list as given, so Qt's own arguments, such as
// -platform, must have been taken out before.
std::optional<WindowArguments> windowArguments(const QStringList &arguments, QTextStream &err, int &exitCode)
{
    QCommandLineParser parser;
    Options options;
    options.addTo(parser);
    // The status for each early return below, except where a code page that could not be kept
    // makes it 1. It becomes 0 only when all checks have passed.
    exitCode = 2;
    if (!parser.parse(arguments)) {
        printError(err, parser.errorText());
        return std::nullopt;
    }
    if (parser.positionalArguments().size() > 1) {
        printError(err, unknownArgumentsText(parser.positionalArguments().mid(1)));
        return std::nullopt;
    }
    if (parser.isSet(options.codePage)) {
        // The window reads the code page from the settings: one that cannot
        // be kept there cannot be used by it either.
        bool kept = true;
        if (!codePageFrom(parser, options, err, &kept))
            return std::nullopt;
        if (!kept) {
            exitCode = 1;
            return std::nullopt;
        }
    }
    exitCode = 0;
    WindowArguments result;
    // Made absolute now, while the current folder is still the one the user typed the name in;
    // entering the table folder would change its meaning.
    if (!parser.positionalArguments().isEmpty())
        result.fileToOpen = QFileInfo(parser.positionalArguments().constFirst()).absoluteFilePath();
    // The folder is only named here. Creating, checking and entering it is left to
    // enterTableFolder().
    if (parser.isSet(options.dataFolder))
        result.tableFolder = dataFolder();
    return result;
}

// The folder need not exist. The result is empty when the system names none, and users of it have
// to handle that: the help shows a text in its place, and enterTableFolder() throws.
QString dataFolder()
{
    // Qt takes "/" for a missing home folder: the system says whether the
    // user has a folder of their own to name.
    const QString folder = platform::fromNativeName(platform::userDataFolder("velmora-numerate"));
    return folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

namespace {

// Why the folder `path` could not be made: the nearest part of its path
// that is there is no folder (or a link that leads nowhere), or making the
// next part fails for the reason the system gives.
QString whyNotCreated(const QString &path)
{
    // cleanPath() drops a trailing slash, without which absolutePath() would return the folder
    // itself and not its parent.
    QString missing = QDir::cleanPath(path);
    QString above = QFileInfo(missing).absolutePath();
    // `above` stays the parent of `missing`. For /home/u/x/y with only /home/u present, the loop
    // makes one step and ends with `missing` at /home/u/x. exists() follows links and is false for
    // one that leads nowhere, so the link test is needed to stop there; the root test ends the
    // climb in any case.
    while (!QFileInfo::exists(above) && !QFileInfo(above).isSymLink() && above != QDir::rootPath()) {
        missing = above;
        above = QFileInfo(above).absolutePath();
    }
    const QFileInfo info(above);
    const QString shown = QDir::toNativeSeparators(above);
    if (info.isSymLink() && !info.exists())
        return QStringLiteral("%1 — ссылка, которая никуда не ведёт").arg(shown);
    if (!info.isDir())
        return QStringLiteral("%1 — файл, а не папка").arg(shown);
    platform::FileSystem &calls = platform::systemFiles();
    // mkpath() gives no reason for its failure, so the step that failed is repeated with a call
    // that leaves one in errno. Should it succeed this time, the new folder is removed again and
    // the answer stays general.
    if (calls.makeFolder(platform::nativeName(missing)) == 0) {
        calls.removeFolder(platform::nativeName(missing));
        return QStringLiteral("папку %1 не удалось создать").arg(QDir::toNativeSeparators(path));
    }
    return QStringLiteral("папку %1 не создать: %2")
        .arg(QDir::toNativeSeparators(missing), store::reasonForErrno(errno));
}

// Whether `path` is a link itself: a symbolic link, or on Windows a
// junction too.
bool isLink(const QString &path)
{
    platform::FileInfo info;
    // A failed call, as for a path that is not there, counts as "no link".
    return platform::systemFiles().linkInfoOf(platform::nativeName(path), info) == 0
           && info.kind == platform::Kind::Link;
}

} // namespace

// Makes the folder when it is missing, checks it, and makes it the current folder of the process.
// Throws ops::FileError when any step is refused; entering is the last step, so after a refusal
// the current folder is still the old one.
void enterTableFolder(const QString &folder)
{
    // dataFolder() returned no path. The message tells a missing HOME from one that is set but is
    // not a full path.
    if (folder.isEmpty()) {
        const QString home = qEnvironmentVariable("HOME");
        throw ops::FileError(QStringLiteral("Папка программы для рабочих таблиц не определена: %1. Рабочие таблицы "
                                            "никуда не положены; запустите программу из нужной папки без "
                                            "--data-folder")
                                 .arg(home.isEmpty() ? QStringLiteral("не задана домашняя папка (переменная HOME)")
                                                     : QStringLiteral("домашняя папка в переменной HOME (%1) задана "
                                                                      "не полным путём")
                                                           .arg(home)));
    }
    const QString shown = QDir::toNativeSeparators(folder);
    // Never returns: the checks below rely on it throwing and have no return of their own.
    const auto refuse = [&](const QString &why) {
        throw ops::FileError(QStringLiteral("Папка рабочих таблиц %1 %2. Рабочие таблицы туда не положены; "
                                            "исправьте это или запустите программу из нужной папки без --data-folder")
                                 .arg(shown, why),
                             folder);
    };
    QFileInfo info(folder);
    // exists() is also false for a link that leads nowhere. The second test keeps mkpath() away
    // from such a link, and the link check further down then refuses it with the right reason.
    if (!QFileInfo::exists(folder) && !isLink(folder)) {
        if (!QDir().mkpath(folder))
            refuse(QStringLiteral("не создана: %1").arg(whyNotCreated(folder)));
        // Only a folder made here gets owner-only permissions, and only the last one of the path.
        // A folder that was already there keeps its own, which are checked below.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // QFileInfo remembers what it has read, so it is made to look again before isDir() is
        // asked about the new folder.
        info.refresh();
    }
    // Must come before the isDir() check, which follows links and would accept a link to a folder.
    if (isLink(folder))
        refuse(QStringLiteral("— символическая ссылка, а не папка"));
    if (!info.isDir())
        refuse(QStringLiteral("— не папка"));
    platform::FileInfo own;
    // `own` is filled only when the call succeeds, so its result is tested first; a folder that
    // cannot be examined is refused with the same message.
    if (platform::systemFiles().infoOf(platform::nativeName(folder), own) != 0 || !own.mine)
        refuse(QStringLiteral("принадлежит другому пользователю"));
    // Either write bit is enough to refuse: a folder with mode 0775 is turned down, one with 0755
    // passes.
    if (own.permissions & (platform::kGroupWrite | platform::kOthersWrite))
        refuse(QStringLiteral("открыта для записи другим пользователям"));
    if (!QDir::setCurrent(folder))
        refuse(QStringLiteral("недоступна"));
}

// Loads Qt's own Russian texts, such as those of its standard dialogs and the command line parser.
// False when the translation file is not found or cannot be installed; the program's own messages
// do not depend on it.
bool installQtTranslations(QCoreApplication &app)
{
    // Owned by the application, because an installed translator has to live as long as it is in
    // use.
    auto *translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Without this the unused translator would stay with the application until its end.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

// Qt derives the default place of QSettings from the organization and application names, so a
// setting stored through those defaults would no longer be found after a change of either. Call it
// before anything that relies on these names.
void describeApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("velmora"));
    QCoreApplication::setApplicationName(kTitle);
    QCoreApplication::setApplicationVersion(QStringLiteral(NUMERATE_VERSION));
}

} // namespace cli
