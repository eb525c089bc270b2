// The command line on a Linux desktop: the tables' folder under
// XDG_DATA_HOME with its links and mode bits, and the built program run
// without an X or Wayland display, its settings under XDG_CONFIG_HOME.

#include "CommandLineRun.h"
#include "Fixtures.h"
#include "cli/CommandLine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <tuple>

using cmdline::CliRun;
using cmdline::CommandLine;
using cmdline::filesIn;
using cmdline::numbered;
using cmdline::runCli;
using fixtures::errorOf;

// Started from the menu entry (--data-folder), the working tables live in
// the program's own folder, made for this user alone; a folder there that
// is not safely this user's is refused with a message.
TEST_F(CommandLine, TheMenuEntryKeepsTheTablesInTheProgramsFolder)
{
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir.path("data").toLocal8Bit());
    const QString folder = dir.path("data/velmora-numerate");
    EXPECT_EQ(cli::dataFolder(), folder);

    int code = -1;
    QString err;
    QTextStream errStream(&err);
    auto window = cli::windowArguments({"velmora-numerate", "--data-folder", "chlist.chl"}, errStream, code);
    ASSERT_TRUE(window.has_value()) << err.toStdString();
    EXPECT_EQ(window->tableFolder, std::optional<QString>(folder));
    EXPECT_EQ(window->fileToOpen, dir.path("chlist.chl")) << "named from the folder it was started in";
    window = cli::windowArguments({"velmora-numerate", "chlist.chl"}, errStream, code);
    EXPECT_EQ(window->tableFolder, std::nullopt) << "from a terminal: the current folder";

    // The command line honours it too; file names stay where they were named.
    CliRun run = runCli({"--renumber", "chlist.chl", "-o", "out.chl", "--data-folder"});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(QDir::currentPath(), folder);
    QDir::setCurrent(dir.path("."));
    EXPECT_TRUE(QFileInfo::exists(dir.path("out.chl")));
    EXPECT_EQ(filesIn(folder), (QStringList{"CHBASE.DB", "SATNAME.db"}));
    EXPECT_EQ(filesIn(dir.path(".")), (QStringList{"chlist.chl", "out.chl"})) << "no table where it was started";
    EXPECT_EQ(QFileInfo(folder).permissions()
                  & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions())
        << "made for this user alone";

    // Folders that are not safely this user's.
    QDir().mkpath(dir.path("elsewhere"));
    const struct {
        const char *what;
        std::function<void(const QString &)> make;
        const char *says;
    } cases[] = {
        {"a link to another folder", [&](const QString &f) { QFile::link(dir.path("elsewhere"), f); },
         "символическая ссылка"},
        {"a file", [](const QString &f) { fixtures::writeFile(f, "x"); }, "не папка"},
        {"writable by others",
         [](const QString &f) {
             QDir().mkpath(f);
             QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::WriteOther
                                          | QFile::ExeOther);
         },
         "открыта для записи другим пользователям"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString bad = dir.path(QStringLiteral("bad-%1").arg(QString::fromLatin1(c.what).section(u' ', -1)));
        c.make(bad);
        const QString message = errorOf([&] { cli::enterTableFolder(bad); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("Папка рабочих таблиц %1").arg(bad))) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.says))) << message.toStdString();
        EXPECT_EQ(QDir::currentPath(), dir.path(".").chopped(2)) << "stays where it was";
    }
    EXPECT_TRUE(filesIn(dir.path("elsewhere")).isEmpty());

    // A folder that cannot be made is told by what stands in the way.
    fixtures::writeFile(dir.path("data-file"), "x");
    const QString underAFile = errorOf([&] { cli::enterTableFolder(dir.path("data-file/velmora-numerate")); });
    EXPECT_TRUE(underAFile.contains(QStringLiteral("не создана: %1 — файл, а не папка").arg(dir.path("data-file"))))
        << underAFile.toStdString();

    // A home folder named by a relative path is told as such.
    const QByteArray homeBefore = qgetenv("HOME");
    qputenv("HOME", "relative/home");
    qunsetenv("XDG_DATA_HOME");
    const QString relative = errorOf([&] { cli::enterTableFolder(cli::dataFolder()); });
    EXPECT_TRUE(relative.contains(QStringLiteral("(relative/home) задана не полным путём"))) << relative.toStdString();
    qputenv("HOME", homeBefore);

    // No home folder at all: nothing to name, so nothing is made (Qt would
    // take "/" for the home folder).
    const QByteArray oldHome = qgetenv("HOME");
    qunsetenv("HOME");
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(cli::dataFolder(), QString());
    window = cli::windowArguments({"velmora-numerate", "--data-folder"}, errStream, code);
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->tableFolder, std::optional<QString>(QString())) << "asked for, and refused at start";
    const QString message = errorOf([&] { cli::enterTableFolder(cli::dataFolder()); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Папка программы для рабочих таблиц не определена")))
        << message.toStdString();
    EXPECT_EQ(QDir::currentPath(), dir.path(".").chopped(2)) << "stays where it was";
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/.local/share/velmora-numerate")));
    qputenv("HOME", oldHome);
    qputenv("XDG_DATA_HOME", oldData);
}

// The built program, as a script runs it: no display at all.
TEST_F(CommandLine, TheProgramRunsWithoutADisplay)
{
    QTemporaryDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromUtf8(name));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    const auto start = [&](const QStringList &arguments) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir.path("."));
        process.start(QStringLiteral(NUMERATE_EXE), arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        return std::make_tuple(process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                               QString::fromUtf8(process.readAllStandardError()));
    };
    auto [code, out, err] = start({"--help"});
    EXPECT_EQ(code, 0) << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("CHBASE.DB")));
    EXPECT_TRUE(out.contains(QStringLiteral("--data-folder")));
    EXPECT_TRUE(out.contains(QStringLiteral("velmora-numerate)"))) << "names the program's folder";
    std::tie(code, out, err) = start({"--version"});
    EXPECT_EQ(code, 0);
    std::tie(code, out, err) = start({"--renumber", "chlist.chl", "--satellite", "300", "-o", "out.chl"});
    EXPECT_EQ(code, 0) << err.toStdString();
    EXPECT_EQ(out, QStringLiteral("Спутник 300 «Hotbird»: пронумерованы 3 канала\n"));
    EXPECT_EQ(fixtures::difference(fixtures::readFile(dir.path("out.chl")), numbered({2, 1, 0, 0, 3, 0, 0})), "");
    std::tie(code, out, err) = start({"--renumber", "missing.chl", "-o", "out2.chl"});
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(err.startsWith(QStringLiteral("velmora-numerate: "))) << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.path("out2.chl")));
    // Without arguments it still wants the window, and says so.
    std::tie(code, out, err) = start({});
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(err.contains(QStringLiteral("--help")));
    EXPECT_TRUE(err.startsWith(QStringLiteral("velmora-numerate: не найден экран")))
        << "in Russian, as every message" << err.toStdString();

    // The code page given alone is kept, as the README shows it.
    std::tie(code, out, err) = start({"--codepage", "windows-1252"});
    EXPECT_EQ(code, 0) << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("windows-1252"))) << out.toStdString();
    EXPECT_EQ(QSettings(config.path() + QStringLiteral("/velmora/velmora-numerate.conf"), QSettings::IniFormat)
                  .value(QStringLiteral("codePage"))
                  .toString(),
              QStringLiteral("windows-1252"));

    // Wrong arguments: exit code 2 and the message, never "no display".
    const struct {
        QStringList arguments;
        const char *says;
    } wrong[] = {
        {{"--frobnicate"}, "Неизвестный параметр «frobnicate»"},
        {{"--codepage", "UTF-8"}, "не подходит"},
        {{"--codepage"}, "Отсутствует значение после «--codepage»"},
        {{"a.chl", "b.chl"}, "Лишние параметры: b.chl"},
        {{"chlist.chl", "--bogus"}, "bogus"},
        {{"-o", "x.chl"}, "только вместе с --renumber"},
    };
    for (const auto &w : wrong) {
        SCOPED_TRACE(w.arguments.join(u' ').toStdString());
        std::tie(code, out, err) = start(w.arguments);
        EXPECT_EQ(code, 2);
        EXPECT_TRUE(err.contains(QString::fromUtf8(w.says))) << err.toStdString();
        EXPECT_FALSE(err.contains(QStringLiteral("экран"))) << err.toStdString();
    }
    EXPECT_EQ(QSettings(config.path() + QStringLiteral("/velmora/velmora-numerate.conf"), QSettings::IniFormat)
                  .value(QStringLiteral("codePage"))
                  .toString(),
              QStringLiteral("windows-1252"))
        << "a refused code page is not kept";
}
