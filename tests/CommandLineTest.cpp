// The command line and what it shares with the window: renumbering a file
// without the window, the code page setting, and progress reports.

#include "cli/CommandLine.h"
#include "CommandLineRun.h"
#include "Fixtures.h"
#include "chlist/Layout.h"
#include "operations/Message.h"
#include "operations/Operations.h"
#include "operations/Renumber.h"
#include "operations/Settings.h"
#include "store/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <functional>

using fixtures::ChlistBuilder;
using fixtures::errorOf;
using fixtures::WorkDir;

using cmdline::CliRun;
using cmdline::CommandLine;
using cmdline::filesIn;
using cmdline::numbered;
using cmdline::runCli;
using cmdline::threeSatelliteList;

// An empty list of satellites stands for the whole file. The number sequence restarts at 1 for
// each satellite, so alpha, Zeta and бета of 300 get 1, 2, 3 while x of 400 and One of 256 both
// get 1.
TEST_F(CommandLine, EverySatelliteWhenNoneIsListed)
{
    ops::Session session;
    // The third argument is the list of satellites, the fourth the target. The tables used on the
    // way are left in the current folder, which is the fixture's `dir`.
    const auto done = ops::renumber(session, dir.path("chlist.chl"), {}, dir.path("out.chl"));
    // Grid order (by name): Hotbird 300, HotBird 400, Астра 256; ties by ID.
    ASSERT_EQ(done.size(), 3u);
    EXPECT_EQ(done[0].number, 300);
    // Satellite 300 has four records, but the count covers only those that got a number: Off is
    // inactive and stays out.
    EXPECT_EQ(done[0].channels, 3);
    EXPECT_EQ(done[1].number, 400);
    EXPECT_EQ(done[2].name, QStringLiteral("Астра"));
    // The expected numbers stand in record order, not in numbering order: Zeta 2, alpha 1, One 1,
    // Off none, бета 3, x 1, orphan none.
    EXPECT_EQ(fixtures::difference(fixtures::readFile(dir.path("out.chl")), numbered({2, 1, 1, 0, 3, 1, 0})), "");
    EXPECT_EQ(fixtures::readFile(dir.path("chlist.chl")), threeSatelliteList()) << "the input is left alone with -o";
}

// A satellite may be asked for by its number or by its name. A name that fits exactly wins; only
// when none does is letter case ignored, and then each satellite that fits is taken. The two names
// differing in case alone, Hotbird and HotBird, are what make the difference visible.
TEST_F(CommandLine, ListedSatellitesByNameOrNumber)
{
    // `expected` holds the numbers in record order, 0 for none; `order` holds the satellites in
    // the order they were numbered, which the numbers alone can't show because each satellite
    // starts again at 1.
    struct Case {
        QStringList satellites;
        std::vector<std::uint16_t> expected;
        std::vector<std::uint16_t> order;
    };
    // In the last case " 400 " is trimmed before it is matched, and the second "400" adds nothing,
    // so two satellites are numbered from three entries: 400, then 300.
    const Case cases[] = {
        {{"256"}, {0, 0, 1, 0, 0, 0, 0}, {256}},
        {{"Астра"}, {0, 0, 1, 0, 0, 0, 0}, {256}},
        {{"Hotbird"}, {2, 1, 0, 0, 3, 0, 0}, {300}},                  // exact name first
        {{"hotbird"}, {2, 1, 0, 0, 3, 1, 0}, {300, 400}},             // then any letter case: both
        {{" 400 ", "300", "400"}, {2, 1, 0, 0, 3, 1, 0}, {400, 300}}, // each once, in the order given
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.satellites.join(u',').toStdString());
        // Made inside the loop so that each case's session is gone before the next one opens the
        // tables in the same folder.
        ops::Session session;
        const auto done = ops::renumber(session, dir.path("chlist.chl"), c.satellites, dir.path("out.chl"));
        std::vector<std::uint16_t> order;
        for (const auto &s : done)
            order.push_back(s.number);
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(fixtures::difference(fixtures::readFile(dir.path("out.chl")), numbered(c.expected)), "");
    }
}

// The satellites asked for are resolved as a whole before any work starts, so one wrong name stops
// the run with the tables, the target and stdout as they were.
TEST_F(CommandLine, UnknownSatelliteTouchesNothing)
{
    // Tables left by an earlier run, to see that they stay as they were.
    {
        // The inner block ends this session before the command line opens one of its own in the
        // same folder.
        ops::Session earlier;
        ops::importFile(earlier, dir.path("chlist.chl"));
    }
    // The two tables are joined into one byte array, so a single comparison further down covers
    // both.
    const QByteArray tables = fixtures::readFile(dir.path("CHBASE.DB")) + fixtures::readFile(dir.path("SATNAME.db"));
    // 999 is a wrong choice although the file has a channel with that satellite number: orphan's
    // satellite has no entry of its own in the list, and the choice is made among the entries.
    for (const QString &unknown : {QStringLiteral("Sirius"), QStringLiteral("999"), QStringLiteral("")}) {
        SCOPED_TRACE(unknown.toStdString());
        // The valid 300 comes first on purpose: a run that numbered satellites while still reading
        // the list would have written something before it met the unknown one.
        const CliRun run = runCli({"--renumber", dir.path("chlist.chl"), "--satellite", "300", "--satellite", unknown,
                                   "-o", dir.path("out.chl")});
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(run.err.contains(QStringLiteral("Спутника «%1» нет в файле").arg(unknown)))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("Hotbird (300)"))) << "names the satellites there are";
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(dir.path("out.chl")));
        EXPECT_EQ(fixtures::readFile(dir.path("CHBASE.DB")) + fixtures::readFile(dir.path("SATNAME.db")), tables);
    }
}

// Two points of failure are covered, reading the input and creating the target. They leave
// different traces: the second comes after the import, so by then the working tables exist.
TEST_F(CommandLine, FailuresPrintTheWindowsMessageAndWriteNothing)
{
    ops::Session probe;
    const QString missing = dir.path("missing.chl");
    // The wording is taken from the operation itself, so this test holds when the message is
    // reworded and fails only when the command line prints something else.
    const QString expected = ops::messageText(errorOf([&] { ops::importFile(probe, missing); }));
    // `errorOf` gives an empty string when nothing was thrown. Without this stop the comparison
    // below would go on with no message to compare.
    ASSERT_FALSE(expected.isEmpty());

    CliRun run = runCli({"--renumber", missing, "-o", dir.path("out.chl")});
    EXPECT_EQ(run.code, 1);
    // Compared whole, not by a part: the program's name, the message, one line end and nothing
    // after it.
    EXPECT_EQ(run.err, QStringLiteral("velmora-numerate: ") + expected + QLatin1Char('\n'));
    EXPECT_TRUE(run.out.isEmpty());

    // A target that cannot be created.
    run = runCli({"--renumber", dir.path("chlist.chl"), "-o", dir.path("no-such-folder/out.chl")});
    EXPECT_EQ(run.code, 1);
    // The message shows the path with the system's own separators, so the expected path has to be
    // converted the same way.
    EXPECT_TRUE(run.err.contains(QDir::toNativeSeparators(dir.path("no-such-folder/out.chl"))))
        << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << "no line for satellites whose numbers were not saved";
    // The two tables come from the import, which had succeeded. What counts is that nothing else
    // is there, neither a target nor a half-written file beside the list.
    EXPECT_EQ(filesIn(dir.path(".")), (QStringList{"CHBASE.DB", "SATNAME.db", "chlist.chl"}));
    EXPECT_EQ(fixtures::readFile(dir.path("chlist.chl")), threeSatelliteList());
}

// Without -o the list itself is the target, so the result is read back from chlist.chl.
TEST_F(CommandLine, WritesBackToTheFileAndPrintsALinePerSatellite)
{
    // The satellites are given in the reverse of the grid order and one by name, one by number.
    // The output lines follow the order of the arguments.
    const CliRun run = runCli({"--renumber", dir.path("chlist.chl"), "--satellite", "Астра", "--satellite", "300"});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    // The noun and the verb agree with the count: 1 takes the singular, 3 the form for few. A
    // change to the message has to keep both forms.
    EXPECT_EQ(run.out, QStringLiteral("Спутник 256 «Астра»: пронумерован 1 канал\n"
                                      "Спутник 300 «Hotbird»: пронумерованы 3 канала\n"));
    // Every record of the sample had a number; those left unnumbered
    // (satellite 400's, the inactive one, the one of no satellite) lose it.
    EXPECT_TRUE(run.err.contains(QStringLiteral("3 канала сохранены без номера, хотя в файле номер был")))
        << run.err.toStdString();
    // x has no number here although its satellite 400 is in the file: with satellites listed, the
    // channels of the others are saved without one.
    EXPECT_EQ(fixtures::difference(fixtures::readFile(dir.path("chlist.chl")), numbered({2, 1, 1, 0, 3, 0, 0})), "");
}

// A file with no satellite in use is refused before anything is touched;
// a length that is not whole records is warned about on stderr, and the
// job goes on.
TEST_F(CommandLine, OddFiles)
{
    // Six bytes of text hold no list at all, while nosat.chl is a well-formed list whose one
    // channel names a satellite that was not entered. Both end in the same message, since both
    // leave nothing to number.
    fixtures::writeFile(dir.path("text.txt"), "hello\n");
    fixtures::writeFile(dir.path("nosat.chl"), ChlistBuilder().channel(300, true, "x").bytes());
    for (const char *name : {"text.txt", "nosat.chl"}) {
        SCOPED_TRACE(name);
        const CliRun run = runCli({"--renumber", dir.path(QString::fromLatin1(name)), "-o", dir.path("x.chl")});
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(run.err.contains(QStringLiteral("нет ни одного спутника"))) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(dir.path("x.chl")));
        // Looked at in each pass: the refusal has to come before the import creates its tables,
        // not merely before the target is written.
        EXPECT_FALSE(QFileInfo::exists(dir.path("CHBASE.DB"))) << "no table touched";
    }

    // The 100 extra bytes are less than a record, so they can't be read as an eighth channel of
    // their own.
    const QByteArray partial = threeSatelliteList() + QByteArray(100, 'z');
    fixtures::writeFile(dir.path("partial.chl"), partial);
    const CliRun run = runCli({"--renumber", dir.path("partial.chl"), "--satellite", "300", "-o", dir.path("x.chl")});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("последние 100 байт — неполная запись"))) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("Спутник 300 «Hotbird»: пронумерованы 3 канала\n"));
    // The fragment is not cut off: the result is one whole record longer than the complete list,
    // so 100 bytes of input have become a full record in the output.
    EXPECT_EQ(fixtures::readFile(dir.path("x.chl")).size(),
              threeSatelliteList().size() + qsizetype(chlist::kRecordSize));
}

// A table file is only a working copy of the list and can be made again, so a damaged one must not
// stop the job. The run succeeds, and stderr names the file so that the user knows about it.
TEST_F(CommandLine, DamagedTableFileSetAsideIsTold)
{
    // Written before the run, so the program finds a file under the table's name whose content is
    // no table.
    fixtures::writeFile(dir.path("SATNAME.db"), QByteArray(4096, 'x'));
    const CliRun run = runCli({"--renumber", dir.path("chlist.chl"), "-o", dir.path("out.chl")});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("SATNAME.db"))) << run.err.toStdString();
    EXPECT_TRUE(QFile::exists(dir.path("out.chl")));
}

// Exit code 2 is for arguments that make no sense, 1 for a job that failed. Scripts can tell them
// apart, so a new check has to pick the right one.
TEST_F(CommandLine, WrongArguments)
{
    struct Case {
        QStringList arguments;
        const char *says;
    };
    // The files a.chl and b.chl don't exist in the folder. That the result is still 2 and not 1
    // shows that the arguments are judged before any file is looked for.
    const Case cases[] = {
        {{"-o", "x.chl"}, "только вместе с --renumber"},
        {{"--satellite", "300"}, "только вместе с --renumber"},
        {{"--renumber"}, "--renumber"}, // the option's value is missing
        {{"--renumber", "a.chl", "b.chl"}, "Лишние параметры: b.chl"},
        {{"--renumber", "a.chl", "--renumber", "b.chl"}, "один файл"},
        {{"--renumber", "a.chl", "--frobnicate"}, "frobnicate"},
        {{"--renumber", "a.chl", "--codepage", "UTF-8"}, "не подходит"},
        {{"--renumber", "a.chl", "--codepage", "no-such-code"}, "Неизвестная кодовая страница «no-such-code»"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const CliRun run = runCli(c.arguments);
        EXPECT_EQ(run.code, 2);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.says))) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
    // The folder is compared as a whole after the loop, so a table left behind by any one of the
    // cases would show up here.
    EXPECT_EQ(filesIn(dir.path(".")), QStringList{"chlist.chl"}) << "no table opened for wrong arguments";
    EXPECT_EQ(ops::savedCodePage(), chlist::defaultCodePage()) << "a refused code page is not kept";
}

// Both options answer and end with code 0 without a list being named.
TEST_F(CommandLine, HelpAndVersion)
{
    CliRun run = runCli({"--help"});
    EXPECT_EQ(run.code, 0);
    for (const char *text :
         {"--renumber", "--output", "--satellite", "--codepage", "SATNAME.db", "CHBASE.DB", "текущей папке"})
        EXPECT_TRUE(run.out.contains(QString::fromUtf8(text))) << text;
    // The working tables are put in the current folder, so the help text has to say which folder
    // that is at the moment.
    EXPECT_TRUE(run.out.contains(QDir::toNativeSeparators(QDir::currentPath()))) << "names the folder";
    run = runCli({"--version"});
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("velmora-numerate "))) << run.out.toStdString();
    // Asking for help or the version must leave the folder alone; the list written by SetUp is
    // still the only file.
    EXPECT_EQ(filesIn(dir.path(".")), QStringList{"chlist.chl"});
}

// `wantsConsole` decides from the arguments alone whether the window is needed, before a display
// is touched. A wrong answer either opens a window for a script or keeps it from a user who named
// a file.
TEST(CommandLineMode, WhichArgumentsAskForTheConsole)
{
    // The function expects the program's own name as the first argument, as `main` gets it, so the
    // helper puts it in front of each case.
    const auto console = [](QStringList a) {
        a.prepend(QStringLiteral("velmora-numerate"));
        return cli::wantsConsole(a);
    };
    // The window: no file, one file, a file with the code page to read it
    // in, and Qt's own arguments.
    for (const QStringList &a :
         {QStringList{}, QStringList{"chlist.chl"}, QStringList{"--codepage", "windows-1252", "chlist.chl"},
          QStringList{"-platform", "offscreen"}, QStringList{"-style=fusion", "-reverse", "a.chl"},
          QStringList{"--platform", "xcb", "-geometry", "400x500"}})
        EXPECT_FALSE(console(a)) << a.join(u' ').toStdString();
    // The console: the jobs, wrong arguments (told with exit code 2, no
    // display needed), and a code page given alone (kept).
    for (const char *a : {"--help", "-h", "-?", "--version", "-v", "--renumber", "--renumber=x.chl", "-o", "--output=x",
                          "--satellite", "--frobnicate", "-x", "--codepage"})
        EXPECT_TRUE(console({QString::fromUtf8(a)})) << a;
    // A code page with a file opens the window, the same code page without a file does not. UTF-8
    // is here too, although it is refused: the console is where the refusal gets printed. Two
    // files are one too many for the window, so they count as wrong arguments.
    for (const QStringList &a : {QStringList{"--codepage", "windows-1252"}, QStringList{"--codepage=UTF-8"},
                                 QStringList{"a.chl", "b.chl"}, QStringList{"a.chl", "--bogus"}})
        EXPECT_TRUE(console(a)) << a.join(u' ').toStdString();
}

// Qt's own arguments beside a code page given alone: the code page is kept,
// and they are no wrong arguments.
TEST_F(CommandLine, QtArgumentsBesideACodePageGivenAlone)
{
    // Qt takes such arguments in two forms, with the value as a separate argument or after an
    // equals sign. The first form matters most: "offscreen" must not be taken for the name of a
    // file.
    for (const QStringList &qt : {QStringList{"-platform", "offscreen"}, QStringList{"-style=fusion"}}) {
        SCOPED_TRACE(qt.join(u' ').toStdString());
        // Set back in each pass; otherwise the second case would find the windows-1252 kept by the
        // first and pass without having saved anything.
        ops::saveCodePage(chlist::kDefaultCodePage);
        const CliRun run = runCli(qt + QStringList{"--codepage", "windows-1252"});
        EXPECT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_EQ(ops::savedCodePage(), QStringLiteral("windows-1252"));
    }
    // The setting outlives the test, so it is put back for whatever runs next in this process.
    ops::saveCodePage(chlist::kDefaultCodePage);
}

// What the window takes from its command line.
TEST_F(CommandLine, WindowArguments)
{
    // `opens` tells whether a result comes back at all, `file` is the list to open as typed (empty
    // for none), and `says` is a part of the error text, empty where no particular text is
    // expected.
    struct Case {
        QStringList arguments;
        bool opens;
        QString file;
        const char *says;
    };
    const Case cases[] = {
        {{}, true, {}, ""},
        {{"chlist.chl"}, true, "chlist.chl", ""},
        {{"--codepage", "ISO-8859-1", "chlist.chl"}, true, "chlist.chl", ""},
        {{"a.chl", "b.chl"}, false, {}, "Лишние параметры: b.chl"},
        {{"--codepage", "UTF-8"}, false, {}, "не подходит"},
        {{"--frobnicate"}, false, {}, "frobnicate"},
    };
    // Success and refusal are told twice, by the optional result and by the exit code, and the two
    // have to agree: a value goes with 0, no value with 2.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        ops::saveCodePage(chlist::kDefaultCodePage);
        QString err;
        QTextStream errStream(&err);
        // Starts at -1, which is neither of the expected values, so a call that leaves the code
        // unset is noticed.
        int code = -1;
        const auto result = cli::windowArguments(QStringList{"velmora-numerate"} + c.arguments, errStream, code);
        errStream.flush();
        EXPECT_EQ(result.has_value(), c.opens);
        EXPECT_EQ(code, c.opens ? 0 : 2);
        if (result) {
            // A relative name is resolved against the current folder, here the fixture's:
            // "chlist.chl" becomes `dir.path("chlist.chl")`. No file has to stay empty and not
            // turn into the path of the folder.
            EXPECT_EQ(result->fileToOpen, c.file.isEmpty() ? QString() : dir.path(c.file)) << "made absolute";
        }
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.says))) << err.toStdString();
    }
    EXPECT_EQ(ops::savedCodePage(), chlist::kDefaultCodePage) << "the refused code page is not kept";
    int code = -1;
    QString err;
    QTextStream errStream(&err);
    // `wantsConsole` sends a code page given alone to the console, but this function accepts it as
    // well and saves it, so the result does not depend on which of the two handles it.
    ASSERT_TRUE(cli::windowArguments({"velmora-numerate", "--codepage", "KOI8-R"}, errStream, code));
    EXPECT_EQ(ops::savedCodePage(), QStringLiteral("KOI8-R")) << "kept for the window";
}

// The code page: which names are accepted, that it is kept, and that the
// tables and the order follow it while the file keeps its bytes.
TEST(CodePage, OnlySingleByteCodePagesAreAccepted)
{
    // IBM866 and KOI8-R are here beside the Windows and ISO names: what counts is one byte a
    // letter, not the family the name belongs to.
    for (const char *name : {"windows-1251", "windows-1252", "ISO-8859-1", "ISO-8859-15", "KOI8-R", "IBM866"})
        EXPECT_TRUE(ops::isSingleByteCodePage(QString::fromUtf8(name))) << name;
    // Three kinds are refused alike: encodings with several bytes a letter, names nobody knows,
    // and "System", which names no particular code page.
    for (const char *name : {"UTF-8", "UTF-16", "UTF-16LE", "UTF-32", "Shift_JIS", "GB18030", "Big5", "EUC-KR",
                             "ISO-2022-JP", "UTF-7", "no-such-code", "", "System"})
        EXPECT_FALSE(ops::isSingleByteCodePage(QString::fromUtf8(name))) << name;
    // `errorOf` returns an empty string when the call throws nothing, so comparing with
    // `QString()` means that the code page was accepted.
    EXPECT_EQ(errorOf([] { ops::checkCodePage(QStringLiteral("windows-1252")); }), QString());
    EXPECT_TRUE(errorOf([] { ops::checkCodePage(QStringLiteral("UTF-8")); }).contains(QStringLiteral("однобайтов")));
}

// Goes through one list four times: with the code page given, with the saved one, with a session
// that is told the saved one, and with a session left at its default.
TEST_F(CommandLine, CodePageIsKeptAndNamesFollowIt)
{
    // The names are written as raw bytes because the test is about how they are read. 0xD6 is Ö in
    // windows-1252 and Ц in windows-1251. A hexadecimal escape runs on while hexadecimal digits
    // follow, so the next letter must not be one; here s and t end it.
    const QByteArray input = ChlistBuilder()
                                 .satellite(0, 300, "ZDF \xD6sterreich") // Ö in windows-1252
                                 .channel(300, true, "\xC9toile")        // Étoile
                                 .channel(300, true, "Fun")
                                 .channel(300, true, "Alpha")
                                 .bytes();
    fixtures::writeFile(dir.path("west.chl"), input);

    // The satellite is named in decoded form, with a real Ö. It is found only if the code page
    // from the same command line is in force before the names are compared.
    CliRun run = runCli({"--renumber", dir.path("west.chl"), "--codepage", "windows-1252", "--satellite",
                         "ZDF Österreich", "-o", dir.path("out.chl")});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("Спутник 300 «ZDF Österreich»: пронумерованы 3 канала\n"));
    EXPECT_EQ(ops::savedCodePage(), QStringLiteral("windows-1252"));

    // Kept for the next run; the order is by the decoded names, upper-cased,
    // letter by letter (Alpha, Fun, Étoile: É comes after the Latin
    // alphabet), and only the number bytes change.
    run = runCli({"--renumber", dir.path("west.chl"), "-o", dir.path("out.chl")});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    {
        // One session at a time in a working folder.
        ops::Session session;
        // A session does not pick up the saved setting by itself; the caller has to hand it over,
        // and before the import, which is where the names get decoded.
        session.codePage = ops::savedCodePage();
        ops::importFile(session, dir.path("out.chl"));
        EXPECT_EQ(session.table1.asText(QStringLiteral("SatName")), QStringLiteral("ZDF Österreich"));
    }
    // In record order: Étoile 3, Fun 2, Alpha 1. É is U+00C9 and F is U+0046, so É sorts last;
    // sorting by language rules would put Étoile before Fun. The comparison with `input` also
    // shows that the names went back as the bytes they came in.
    EXPECT_EQ(fixtures::difference(fixtures::readFile(dir.path("out.chl")), fixtures::withNumbers(input, {3, 2, 1})),
              "");

    // The default reads the same bytes as Cyrillic.
    ops::Session cyrillic;
    // The saved setting is windows-1252 at this point, yet the name is read as Cyrillic, because
    // this session was not given the setting and keeps its default.
    ops::importFile(cyrillic, dir.path("west.chl"));
    EXPECT_EQ(cyrillic.table1.asText(QStringLiteral("SatName")), QStringLiteral("ZDF Цsterreich"));

    // A saved name that is no longer usable falls back to windows-1251.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("velmora"),
              QStringLiteral("velmora-numerate"))
        .setValue(QStringLiteral("codePage"), QStringLiteral("UTF-8"));
    // The value was written straight into the settings, past `saveCodePage`, as an edited or
    // outdated setting would be. The check therefore has to be made on reading too.
    EXPECT_EQ(ops::savedCodePage(), chlist::kDefaultCodePage);
}

// The two directions count in different units: the import reports bytes of the file, the export
// reports records. In both, the last call must reach the total, or a progress bar would stop short
// of its end.
TEST_F(CommandLine, ProgressReachesTheEndOfImportAndExport)
{
    ChlistBuilder builder;
    builder.satellite(0, 300, "S");
    for (int i = 0; i < 100; ++i)
        builder.channel(300, true, QByteArray::number(i));
    // The fragment counts as a record of its own for the progress, so 100 channels make 101 calls.
    const QByteArray input = builder.bytes() + QByteArray(100, 'p'); // and a partial record
    fixtures::writeFile(dir.path("big.chl"), input);

    ops::Session session;
    std::vector<std::pair<qint64, qint64>> calls;
    ops::importFile(session, dir.path("big.chl"), [&](qint64 done, qint64 total) { calls.emplace_back(done, total); });
    // Has to stop the test on failure: the lines below read the first and the last element, which
    // an empty list doesn't have.
    ASSERT_EQ(calls.size(), 101u);
    // Starts at 1 because each call is compared with the one before it. Progress may stand still
    // between two calls but not go back.
    for (std::size_t i = 1; i < calls.size(); ++i) {
        EXPECT_LE(calls[i - 1].first, calls[i].first);
        EXPECT_EQ(calls[i].second, input.size());
    }
    // Reaches the full size only if the 100 bytes of the unfinished record are counted as well.
    EXPECT_EQ(calls.back().first, input.size());

    calls.clear();
    ops::exportFile(session, dir.path("out.chl"), [&](qint64 done, qint64 total) { calls.emplace_back(done, total); });
    ASSERT_EQ(calls.size(), 101u);
    // The export reports a record after it is done, so the count starts at 1 of 101 and not at 0.
    EXPECT_EQ(calls.front(), std::make_pair(qint64(1), qint64(101)));
    EXPECT_EQ(calls.back(), std::make_pair(qint64(101), qint64(101)));
}

// --start sets the first number, and each satellite starts from it again. With --continue one
// sequence runs on through the satellites, in the order they are numbered.
TEST_F(CommandLine, StartAndContinue)
{
    // `arguments` are added to a fixed --renumber with -o, so each case starts from the same
    // unchanged list.
    struct Case {
        QStringList arguments;
        std::vector<std::uint16_t> expected;
    };
    // Grid order: Hotbird 300 (alpha, Zeta, бета), HotBird 400 (x), Астра 256 (One).
    const Case cases[] = {
        {{"--start", "10"}, {11, 10, 10, 0, 12, 10, 0}},
        {{"--continue"}, {2, 1, 5, 0, 3, 4, 0}},
        {{"--continue", "--start", "100", "--satellite", "256", "--satellite", "300"}, {102, 101, 100, 0, 103, 0, 0}},
        {{"--start", "65532", "--satellite", "300"}, {65533, 65532, 0, 0, 65534, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const CliRun run =
            runCli(QStringList{"--renumber", dir.path("chlist.chl"), "-o", dir.path("out.chl")} + c.arguments);
        EXPECT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_EQ(fixtures::difference(fixtures::readFile(dir.path("out.chl")), numbered(c.expected)), "");
    }
}

// Whether the numbers suffice is worked out for all chosen satellites in advance. The first case
// would fit for 400, whose x takes 65533, but 300 needs 65533 to 65535, one too many, so 400 isn't
// saved either.
TEST_F(CommandLine, NumbersPastTheLastAreRefusedBeforeAnythingIsWritten)
{
    const std::pair<QStringList, QString> cases[] = {
        {{"--start", "65533", "--satellite", "400", "--satellite", "300"}, "спутника «Hotbird» (300)"},
        // 300 takes 65532 ... 65534; 400, next, would start at 65535.
        {{"--start", "65532", "--continue"}, "спутника «HotBird» (400)"},
    };
    for (const auto &[arguments, names] : cases) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        // No -o here, so the list itself would be overwritten. That makes it the hardest case for
        // the promise that nothing is written.
        const CliRun run = runCli(QStringList{"--renumber", dir.path("chlist.chl")} + arguments);
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(run.err.contains(names)) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_EQ(fixtures::readFile(dir.path("chlist.chl")), threeSatelliteList());
        // The refusal has to come before a backup is made as well; a backup without a change would
        // only puzzle the user.
        EXPECT_FALSE(QFileInfo::exists(dir.path("chlist.chl.bak")));
    }
}

// Channels found in the earlier list get their old number back, and only the rest are numbered
// anew. This keeps the numbers people are used to when a receiver delivers a fresh list.
TEST_F(CommandLine, NumbersFromAnEarlierList)
{
    // The earlier list: бета had no number, the inactive one had one.
    fixtures::writeFile(dir.path("old.chl"), numbered({7, 3, 9, 12, 0, 4, 6}));
    const CliRun run = runCli(
        {"--renumber", dir.path("chlist.chl"), "--numbers-from", dir.path("old.chl"), "-o", dir.path("out.chl")});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    // бета had no number in the earlier list and gets 8, the one after Zeta's 7. The free numbers
    // below 7 are not filled, and the 12 of the inactive Off does not count, or бета would have
    // got 13.
    EXPECT_EQ(fixtures::difference(fixtures::readFile(dir.path("out.chl")), numbered({7, 3, 9, 0, 8, 4, 0})), "");
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    // The total is not just the sum of the lines above it: each satellite reports 0 channels not
    // found, the total reports 1. The lines come in grid order, and the nouns agree with each
    // count.
    EXPECT_EQ(lines, (QStringList{"Спутник 300 «Hotbird»: 2 канала получили прежний номер, 1 канал пронумерован "
                                  "как новый, 0 каналов прежнего списка не найдены",
                                  "Спутник 400 «HotBird»: 1 канал получил прежний номер, 0 каналов пронумерованы "
                                  "как новые, 0 каналов прежнего списка не найдены",
                                  "Спутник 256 «Астра»: 1 канал получил прежний номер, 0 каналов пронумерованы "
                                  "как новые, 0 каналов прежнего списка не найдены",
                                  "Всего: 4 канала получили прежний номер, 1 канал пронумерован как новый, "
                                  "1 канал прежнего списка не найден"}))
        << run.out.toStdString();
    // The inactive channel and the one of no satellite lose the numbers the
    // file had: told, with how to keep them.
    EXPECT_EQ(run.err, QStringLiteral("velmora-numerate: предупреждение: 2 канала сохранены без номера, хотя в файле "
                                      "номер был (спутник «Hotbird» (300) — 1 канал, спутник 999 — 1 канал). Чтобы "
                                      "оставить номера из файла, добавьте --keep-numbers\n"));

    // One satellite: the others keep no number, and only its channels count.
    const CliRun one = runCli({"--renumber", dir.path("chlist.chl"), "--numbers-from", dir.path("old.chl"),
                               "--satellite", "400", "-o", dir.path("one.chl")});
    EXPECT_EQ(one.code, 0) << one.err.toStdString();
    // x keeps its old 4. The other records lose their numbers although the earlier list had some
    // for them, because only satellite 400 was asked for.
    EXPECT_EQ(fixtures::readFile(dir.path("one.chl")), numbered({0, 0, 0, 0, 0, 4, 0}));
    EXPECT_TRUE(one.out.contains(QStringLiteral("0 каналов прежнего списка не найдены"))) << one.out.toStdString();
}

// Numbers taken from an earlier list may clash. They are carried over as they are and the clash is
// reported, with exit code 0, since which channel should give way is for the user to decide.
TEST_F(CommandLine, SharedNumbersAreWarnedAboutAndSaved)
{
    // Zeta, alpha and бета, all of satellite 300, share number 5. The same number on two different
    // satellites would be no clash.
    fixtures::writeFile(dir.path("old.chl"), numbered({5, 5, 0, 0, 5, 0, 0}));
    const CliRun run = runCli({"--renumber", dir.path("chlist.chl"), "--numbers-from", dir.path("old.chl")});
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(run.err.contains(QStringLiteral("предупреждение"))) << run.err.toStdString();
    // The message gives the satellite, the number and the channels in grid order, not in record
    // order: alpha before Zeta.
    EXPECT_TRUE(run.err.contains(QStringLiteral("спутник «Hotbird» (300), номер 5: «alpha», «Zeta», «бета»")))
        << run.err.toStdString();
    // One and x had no number in the earlier list and nobody on their satellites had one either,
    // so both start at 1. The three fives are saved unchanged.
    EXPECT_EQ(fixtures::readFile(dir.path("chlist.chl")), numbered({5, 5, 1, 0, 5, 1, 0}));
}

// The numbers the file had in the records not numbered: dropped (FF FF)
// and told on stderr with how to keep them, or with --keep-numbers kept
// byte for byte; the check for shared numbers sees what is written.
TEST_F(CommandLine, KeepNumbersKeepsTheFilesNumbersOfRecordsNotNumbered)
{
    // Each record stands for one case: y and x are renumbered, p and s share number 1, q is
    // inactive with a number, and r has 00 00, which means no number just as x's FF FF does.
    const QByteArray input = ChlistBuilder()
                                 .satellite(0, 300, "A")
                                 .satellite(1, 256, "B")
                                 .channel(300, true, "y", 5)
                                 .channel(300, true, "x", 0xFFFF)
                                 .channel(256, true, "p", 1)
                                 .channel(256, false, "q", 7)
                                 .channel(256, true, "s", 1)
                                 .channel(256, true, "r", 0)
                                 .bytes();
    fixtures::writeFile(dir.path("in.chl"), input);
    QByteArray kept = input; // only satellite 300's records renumbered: x 1, y 2
    // Patched by hand because `withNumbers` also clears the records it is given no number for, and
    // here those must stay byte for byte. The number of record i lies at header size + i × record
    // size + `kRecordChNo`; y is record 0, x is record 1.
    fixtures::putU16(kept, chlist::kHeaderSize + chlist::kRecordChNo, 2);
    fixtures::putU16(kept, chlist::kHeaderSize + chlist::kRecordSize + chlist::kRecordChNo, 1);
    // `told` and `notTold` are checked against stderr. Each case rules out the other's warning:
    // dropped numbers can no longer clash, so p and s are reported only when their numbers are
    // kept.
    const struct {
        const char *name;
        QStringList options;
        QByteArray expected;
        QStringList told, notTold;
    } cases[] = {
        {"dropped",
         {},
         fixtures::withNumbers(input, {2, 1}),
         // r's bytes 00 00 are no number: 3 numbers dropped, not 4.
         {"velmora-numerate: предупреждение: 3 канала сохранены без номера, хотя в файле номер был (спутник «B» "
          "(256) — 3 канала). Чтобы оставить номера из файла, добавьте --keep-numbers"},
         {"Один номер"}},
        {"kept",
         {"--keep-numbers"},
         kept,
         {"Один номер у нескольких каналов одного спутника:\nспутник «B» (256), номер 1: «p», «s»"},
         {"без номера"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun run = runCli(
            QStringList{"--renumber", dir.path("in.chl"), "--satellite", "300", "-o", dir.path("out.chl")} + c.options);
        EXPECT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_EQ(fixtures::difference(fixtures::readFile(dir.path("out.chl")), c.expected), "");
        // The line on stdout is the same in both cases; what happens to the other satellites'
        // numbers is told on stderr only.
        EXPECT_EQ(run.out, QStringLiteral("Спутник 300 «A»: пронумерованы 2 канала\n"));
        for (const QString &text : c.told)
            EXPECT_TRUE(run.err.contains(text)) << run.err.toStdString();
        for (const QString &text : c.notTold)
            EXPECT_FALSE(run.err.contains(text)) << run.err.toStdString();
    }
    // Every satellite numbered: only the inactive channel's number is dropped.
    const CliRun all = runCli(
        {"--renumber", dir.path("in.chl"), "--satellite", "300", "--satellite", "256", "-o", dir.path("out.chl")});
    EXPECT_EQ(all.code, 0);
    // p, s and r are now numbered themselves, so of the three numbers lost before only q's is left
    // to report.
    EXPECT_TRUE(all.err.contains(QStringLiteral("1 канал сохранён без номера")))
        << "the inactive one" << all.err.toStdString();
    EXPECT_EQ(runCli({"--keep-numbers", dir.path("in.chl")}).code, 2) << "only with --renumber";
}

TEST_F(CommandLine, UnreadableEarlierListTouchesNothing)
{
    // A file that isn't there and a folder in place of a file: one can't be found, the other can't
    // be read as a file.
    for (const QString &earlier : {dir.path("missing.chl"), dir.path(".")}) {
        SCOPED_TRACE(earlier.toStdString());
        const CliRun run = runCli({"--renumber", dir.path("chlist.chl"), "--numbers-from", earlier});
        EXPECT_EQ(run.code, 1);
        EXPECT_FALSE(run.err.isEmpty());
        // The earlier list has to be read before the session opens its tables, otherwise CHBASE.DB
        // and SATNAME.db would be in the folder by now.
        EXPECT_EQ(filesIn(dir.path(".")), QStringList{"chlist.chl"}) << "no table opened, no file written";
    }
}

// An earlier list that is no channel list is refused as the main input
// is: nothing numbered "as new" from 1, nothing written, the tables not
// even opened.
TEST_F(CommandLine, AnEarlierListThatIsNoListIsRefused)
{
    // The header alone carries all three satellites. The oversized file below is built on it so
    // that it can't be refused for having no satellite, only for its length.
    const QByteArray header = threeSatelliteList().left(qsizetype(chlist::kHeaderSize));
    // `make` prepares the file and returns its path. It is a function and not a ready path because
    // most cases use the same old.chl, each with other content.
    const struct {
        const char *what;
        std::function<QString()> make;
        const char *says;
    } cases[] = {
        {"an empty file",
         [&] {
             fixtures::writeFile(dir.path("old.chl"), QByteArray());
             return dir.path("old.chl");
         },
         "меньше заголовка"},
        {"5,000 bytes",
         [&] {
             fixtures::writeFile(dir.path("old.chl"), QByteArray(5000, 'x'));
             return dir.path("old.chl");
         },
         "меньше заголовка"},
        {"2 MB of zeros",
         [&] {
             // Long enough to have a header and records, so the length gives no reason to refuse
             // it. It fails one step later, as no satellite is entered in the zeros.
             fixtures::writeFile(dir.path("old.chl"), QByteArray(2 * 1024 * 1024, '\0'));
             return dir.path("old.chl");
         },
         "нет ни одного спутника"},
        {"a file of the system", [] { return QStringLiteral("/proc/self/status"); }, "меньше заголовка"},
        // The size alone tells: the records are never read (a sparse file).
        {"more records than a list holds",
         [&] {
             // The order matters: the header is written first, then `resize` lengthens the file to
             // one record more than allowed without writing the records.
             fixtures::writeFile(dir.path("old.chl"), header);
             QFile(dir.path("old.chl"))
                 .resize(qint64(chlist::kHeaderSize + (chlist::kMaxRecords + 1) * chlist::kRecordSize));
             return dir.path("old.chl");
         },
         "больше 65535 записей каналов"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Called right before the run, so that old.chl holds this case's content and not that of a
        // later one.
        const QString earlier = c.make();
        const CliRun run = runCli({"--renumber", dir.path("chlist.chl"), "--numbers-from", earlier});
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(run.err.contains(QStringLiteral("не подходит как прежний список каналов")))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.says))) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_EQ(fixtures::readFile(dir.path("chlist.chl")), threeSatelliteList());
        QStringList files = filesIn(dir.path("."));
        // The test's own file is taken out of the listing; what remains must be the list alone.
        files.removeAll(QStringLiteral("old.chl"));
        EXPECT_EQ(files, QStringList{"chlist.chl"}) << "no table opened, no file written";
    }
}

// An earlier list ending in part of a record is used, with a warning; its
// satellites that the new list lacks are named in the summary.
TEST_F(CommandLine, AnEarlierListWithAPartialRecordIsWarnedAboutAndItsLostSatellitesNamed)
{
    // Satellite 410 exists only in this earlier list. Its name is given in windows-1251 bytes,
    // which read as Ушедший under the code page that SetUp has saved.
    QByteArray earlier = fixtures::sampleList()
                             .satellite(2, 400, "HotBird")
                             .satellite(3, 410, "\xD3\xF8\xE5\xE4\xF8\xE8\xE9") // Ушедший
                             .channel(400, true, "x")
                             .channel(999, true, "orphan")
                             .channel(410, true, "gone one")
                             .channel(410, true, "gone two")
                             .bytes();
    // In record order, orphan has no number this time, and the two channels of 410 have 5 and 6.
    // The 100 bytes are added after the numbers are set, so they follow the last whole record.
    earlier = fixtures::withNumbers(earlier, {7, 3, 9, 12, 0, 4, 0, 5, 6}) + QByteArray(100, 'p');
    fixtures::writeFile(dir.path("old.chl"), earlier);
    const CliRun run = runCli(
        {"--renumber", dir.path("chlist.chl"), "--numbers-from", dir.path("old.chl"), "-o", dir.path("out.chl")});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("последние 100 байт — неполная запись"))) << run.err.toStdString();
    // A satellite the new list lacks gets a line of its own; otherwise its two lost channels would
    // show up in no satellite's line.
    EXPECT_TRUE(run.out.contains(
        QStringLiteral("Спутник 410 «Ушедший» есть только в прежнем списке: 2 канала прежнего списка не найдены")))
        << run.out.toStdString();
    // The same result as with the undamaged earlier list: neither the fragment nor the extra
    // satellite shifts a number.
    EXPECT_EQ(fixtures::difference(fixtures::readFile(dir.path("out.chl")), numbered({7, 3, 9, 0, 8, 4, 0})), "");
}

// The numbering options need --renumber and exclude one another where they would contradict:
// numbers come either from an earlier list or from a starting point, not from both.
TEST_F(CommandLine, WrongNumberingArguments)
{
    // The allowed range for --start is 1 to 65534, so the cases 0 and 65535 lie just outside it on
    // either side.
    const QStringList cases[] = {
        {"--start", "5"},
        {"--continue"},
        {"--numbers-from", "old.chl"},
        {"--renumber", "a.chl", "--start", "0"},
        {"--renumber", "a.chl", "--start", "65535"},
        {"--renumber", "a.chl", "--start", "abc"},
        {"--renumber", "a.chl", "--start", "1", "--start", "2"},
        {"--renumber", "a.chl", "--numbers-from", "old.chl", "--start", "1"},
        {"--renumber", "a.chl", "--numbers-from", "old.chl", "--continue"},
        {"--renumber", "a.chl", "--numbers-from", ""},
    };
    for (const QStringList &arguments : cases) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const CliRun run = runCli(arguments);
        EXPECT_EQ(run.code, 2);
        EXPECT_FALSE(run.err.isEmpty());
        EXPECT_TRUE(run.out.isEmpty());
    }
    EXPECT_EQ(filesIn(dir.path(".")), QStringList{"chlist.chl"});
    // Without --renumber these options are wrong, yet they must lead to the console, where the
    // error can be printed, and not open the window.
    for (const char *a : {"--start", "--continue", "--numbers-from=x"}) {
        EXPECT_TRUE(cli::wantsConsole({"velmora-numerate", QString::fromUtf8(a)})) << a;
    }
    const CliRun help = runCli({"--help"});
    for (const char *text : {"--start", "--continue", "--numbers-from"})
        EXPECT_TRUE(help.out.contains(QString::fromUtf8(text))) << text;
}

// --print: the list as read from the file, one channel a line, tab-separated,
// in record order; the working tables are not touched.
TEST_F(CommandLine, PrintListsTheFileAsText)
{
    // Numbers are set so that the cases differ: One, Off and orphan have none, the others do.
    fixtures::writeFile(dir.path("chlist.chl"), numbered({2, 1, 0, 0, 3, 7, 0}));
    // The columns are satellite number, satellite name, channel number, channel name, 1 for active
    // or 0 for inactive, and the record's place counted from 1. A missing number leaves its column
    // empty instead of showing 0, and orphan has no satellite name, so its line has three tabs in
    // a row.
    const QStringList all = {
        "300\tHotbird\t2\tZeta\t1\t1", "300\tHotbird\t1\talpha\t1\t2", "256\tАстра\t\tOne\t1\t3",
        "300\tHotbird\t\tOff\t0\t4",   "300\tHotbird\t3\tбета\t1\t5",  "400\tHotBird\t7\tx\t1\t6",
        "999\t\t\torphan\t1\t7",
    };
    struct Case {
        const char *what;
        QStringList arguments;
        int code;
        QStringList lines; // stdout, line by line
        QString error;     // a text stderr must hold
    };
    // "HotBird" fits one name exactly, so 300 "Hotbird" stays out. With windows-1252 only бета
    // changes: its bytes E1 E5 F2 E0 read as áåòà, while the Latin names are the same in both code
    // pages.
    const std::vector<Case> cases = {
        {"every channel", {"--print", "chlist.chl"}, 0, all, {}},
        {"chosen satellites, by number and by name",
         {"--print", "chlist.chl", "--satellite", "256", "--satellite", "HotBird"},
         0,
         {all[2], all[5]},
         {}},
        {"another code page",
         {"--print", "chlist.chl", "--satellite", "300", "--codepage", "windows-1252"},
         0,
         {all[0], all[1], all[3], "300\tHotbird\t3\táåòà\t1\t5"},
         {}},
        {"an unknown satellite", {"--print", "chlist.chl", "--satellite", "500"}, 1, {}, "Спутника «500» нет"},
        {"a missing file", {"--print", "missing.chl"}, 1, {}, "missing.chl"},
        {"with --renumber", {"--print", "chlist.chl", "--renumber", "chlist.chl"}, 2, {}, "--print"},
        {"with a second file", {"--print", "chlist.chl", "other.chl"}, 2, {}, "other.chl"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const CliRun run = runCli(c.arguments);
        EXPECT_EQ(run.code, c.code) << run.err.toStdString();
        // The text ends with a line end, so splitting leaves an empty piece at the end, and output
        // that is empty gives one empty piece. Dropping it makes both comparable with the expected
        // lines.
        QStringList lines = run.out.split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.constLast().isEmpty())
            lines.removeLast();
        EXPECT_EQ(lines, c.lines);
        // An empty `error` is contained in any text, so for the successful cases this says
        // nothing; the check below demands an empty stderr for them.
        EXPECT_TRUE(run.err.contains(c.error)) << run.err.toStdString();
        if (c.code == 0) {
            EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        }
    }
    // Printing works from the file directly, so it can be used beside an open session without
    // disturbing its tables.
    EXPECT_FALSE(QFileInfo::exists(dir.path("CHBASE.DB"))) << "no working table made";
}

// The program's own stdout carries UTF-8, whatever the code page of the
// names in the file.
TEST_F(CommandLine, PrintWritesUtf8)
{
    // Starts the built program, because `runCli` collects the text in a string and so can't show
    // which bytes reach stdout.
    QProcess program;
    program.start(QStringLiteral(NUMERATE_EXE), {QStringLiteral("--print"), dir.path("chlist.chl"),
                                                 QStringLiteral("--satellite"), QStringLiteral("300")});
    // Gives up after 30 seconds, and also fails if the program did not start, so the exit code
    // below belongs to a run that has ended.
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    const QByteArray out = program.readAllStandardOutput();
    // Compared as bytes: бета takes four bytes in the file's windows-1251 but eight in UTF-8. The
    // number is the one the sample gives the record, since printing doesn't renumber.
    EXPECT_TRUE(out.contains(QStringLiteral("300\tHotbird\t4660\tбета\t1\t5\n").toUtf8())) << out.toStdString();
}
