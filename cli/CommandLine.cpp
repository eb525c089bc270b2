#include "cli/CommandLine.h"

#include "operations/Message.h"
#include "operations/Renumber.h"
#include "operations/Settings.h"
#include "store/Error.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTextStream>
#include <QTranslator>

namespace cli {

namespace {

const QString kTitle = QStringLiteral("velmora-numerate");

struct Options {
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Показать эту справку.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Показать версию программы.")};
    QCommandLineOption renumber{QStringLiteral("renumber"),
                                QStringLiteral("Без окна: открыть файл каналов <файл>, пронумеровать каналы "
                                               "спутников (как кнопка «Пронумеровать» после щелчка по спутнику) "
                                               "и сохранить файл."),
                                QStringLiteral("файл")};
    QCommandLineOption output{{QStringLiteral("o"), QStringLiteral("output")},
                              QStringLiteral("С --renumber: сохранить в <файл>, а не в исходный файл."),
                              QStringLiteral("файл")};
    QCommandLineOption satellite{QStringLiteral("satellite"),
                                 QStringLiteral("С --renumber: пронумеровать этот спутник (номер, например 300, "
                                                "или название, как в таблице спутников). Можно указать "
                                                "несколько раз; без него нумеруются все спутники."),
                                 QStringLiteral("название или номер")};
    QCommandLineOption codePage{QStringLiteral("codepage"),
                                QStringLiteral("Кодовая страница названий в файле каналов (однобайтовая, например "
                                               "windows-1252 или ISO-8859-1; по умолчанию windows-1251). "
                                               "Запоминается для следующих запусков окна и командной строки."),
                                QStringLiteral("имя")};

    void addTo(QCommandLineParser &parser)
    {
        parser.setApplicationDescription(
            QStringLiteral("Velmora numerate util: нумерует каналы спутников в файле каналов (chlist.chl) по "
                           "алфавиту их названий.\n"
                           "Без параметров открывает окно; с именем файла открывает окно и сразу этот файл.\n"
                           "Рабочие таблицы SATNAME.db и CHBASE.DB хранятся в текущей папке (сейчас %1); "
                           "--renumber заменяет их содержимое так же, как кнопка «Открыть chlist».")
                .arg(QDir::toNativeSeparators(QDir::currentPath())));
        parser.addOptions({help, version, renumber, output, satellite, codePage});
        parser.addPositionalArgument(QStringLiteral("файл"), QStringLiteral("Файл каналов, который окно откроет сразу."),
                                     QStringLiteral("[файл]"));
    }
};

void printError(QTextStream &err, const QString &message)
{
    err << kTitle << ": " << ops::messageText(message) << Qt::endl;
}

// Checks --codepage when given and keeps it; returns the code page to use.
std::optional<QString> codePageFrom(const QCommandLineParser &parser, const Options &options, QTextStream &err)
{
    if (!parser.isSet(options.codePage))
        return ops::savedCodePage();
    const QString name = parser.value(options.codePage).trimmed();
    try {
        ops::checkCodePage(name);
    } catch (const store::Error &e) {
        printError(err, e.message());
        return std::nullopt;
    }
    try {
        ops::saveCodePage(name);
    } catch (const store::Error &e) {
        printError(err, e.message()); // a choice not kept is not a choice made
        return std::nullopt;
    }
    return name;
}

QString unknownArgumentsText(const QStringList &names)
{
    return QStringLiteral("Лишние параметры: %1. Справка: %2 --help").arg(names.join(u' '), kTitle);
}

} // namespace

bool wantsConsole(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a == u"-h" || a == u"-?" || a == u"-v" || a.startsWith(u"-o") || a.startsWith(u"--help")
            || a.startsWith(u"--version") || a.startsWith(u"--renumber") || a.startsWith(u"--output")
            || a.startsWith(u"--satellite"))
            return true;
    }
    return false;
}

int run(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    Options options;
    options.addTo(parser);
    if (!parser.parse(arguments)) {
        printError(err, parser.errorText());
        return 2;
    }
    if (parser.isSet(options.help)) {
        out << parser.helpText();
        out.flush();
        return 0;
    }
    if (parser.isSet(options.version)) {
        out << kTitle << ' ' << QStringLiteral(NUMERATE_VERSION) << Qt::endl;
        return 0;
    }
    if (!parser.isSet(options.renumber)) {
        printError(err, QStringLiteral("Параметры -o и --satellite действуют только вместе с --renumber"));
        return 2;
    }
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
        printError(err, QStringLiteral("Пустое имя файла в %1").arg(inputs.constFirst().isEmpty() ? "--renumber" : "--output"));
        return 2;
    }
    const std::optional<QString> codePage = codePageFrom(parser, options, err);
    if (!codePage)
        return 2;

    try {
        // An unknown satellite is refused before the working tables are
        // opened (and created, when missing).
        ops::findSatellites(inputs.constFirst(), parser.values(options.satellite), *codePage);
        ops::Session session;
        session.codePage = *codePage;
        const QString output = outputs.isEmpty() ? inputs.constFirst() : outputs.constFirst();
        // A damaged working table set aside by the Import is told on
        // stderr, whether the job then succeeds or not.
        struct Notice {
            ops::Session &session;
            QTextStream &err;
            ~Notice()
            {
                if (!session.notice.isEmpty())
                    err << session.notice << Qt::endl;
            }
        } notice{session, err};
        const std::vector<ops::NumberedSatellite> numbered =
            ops::renumber(session, inputs.constFirst(), parser.values(options.satellite), output);
        for (const ops::NumberedSatellite &s : numbered)
            out << QStringLiteral("Спутник %1 «%2»: пронумеровано каналов: %3").arg(s.number).arg(s.name).arg(s.channels)
                << Qt::endl;
    } catch (const store::Error &e) {
        printError(err, e.message());
        return 1;
    } catch (const std::exception &e) {
        printError(err, QString::fromLocal8Bit(e.what()));
        return 1;
    }
    return 0;
}

std::optional<WindowArguments> windowArguments(const QStringList &arguments, QTextStream &err, int &exitCode)
{
    QCommandLineParser parser;
    Options options;
    options.addTo(parser);
    exitCode = 2;
    if (!parser.parse(arguments)) {
        printError(err, parser.errorText());
        return std::nullopt;
    }
    if (parser.positionalArguments().size() > 1) {
        printError(err, unknownArgumentsText(parser.positionalArguments().mid(1)));
        return std::nullopt;
    }
    if (parser.isSet(options.codePage) && !codePageFrom(parser, options, err))
        return std::nullopt;
    exitCode = 0;
    WindowArguments result;
    if (!parser.positionalArguments().isEmpty())
        result.fileToOpen = parser.positionalArguments().constFirst();
    return result;
}

bool installQtTranslations(QCoreApplication &app)
{
    auto *translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

void describeApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("velmora"));
    QCoreApplication::setApplicationName(kTitle);
    QCoreApplication::setApplicationVersion(QStringLiteral(NUMERATE_VERSION));
}

} // namespace cli
